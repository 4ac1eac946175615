import QtQuick
import Mimora.UI
import QtQuick.Layouts

// One problem in a line: a warning sign, what is wrong, and a spinner while it is being
// handled or else the button that handles it.
Item {
    id: root
    property string text
    property string actionLabel
    property bool isLoading: false
    signal action()

    implicitHeight: Math.max(row.implicitHeight, 22) + 18

    RowLayout {
        id: row
        x: 12
        width: parent.width - 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        MMIcon {
            symbol: "exclamationmark.triangle"
            size: 12
            color: Theme.amber
        }
        MMText {
            Layout.fillWidth: true
            objectName: "alertText"
            text: root.text
            size: 11.5
            color: Theme.fg
            wrapMode: Text.WordWrap
        }
        MMSmallSpinner {
            objectName: "spinner"
            visible: root.isLoading
            factor: 0.8
        }
        MMGhostButton {
            visible: !root.isLoading && root.actionLabel !== ""
            label: root.actionLabel
            onClicked: root.action()
        }
    }
}
