import QtQuick
import Mimora.UI
import QtQuick.Layouts

// The hint that Claude or Codex must be reopened once setup is done.
Rectangle {
    id: root
    property string title
    property string text

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 22
    radius: 10
    color: Theme.mintBg
    border.color: Theme.mintBr
    border.width: 1

    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 11 }
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10

        MMIcon {
            symbol: "arrow.clockwise.circle.fill"
            size: 16
            Layout.alignment: Qt.AlignTop
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            MMText {
                Layout.fillWidth: true
                text: root.title
                size: 12.5
                weight: Font.DemiBold
                color: Theme.fg
                wrapMode: Text.WordWrap
            }
            MMText {
                Layout.fillWidth: true
                text: root.text
                size: 11.5
                color: Theme.body
                wrapMode: Text.WordWrap
            }
        }
    }
}
