import QtQuick
import Mimora.UI
import QtQuick.Layouts

// One line of the feature list: an accent icon and its label.
Item {
    id: root
    property string icon
    property string label

    width: parent ? parent.width : implicitWidth
    implicitWidth: row.implicitWidth + 28
    implicitHeight: row.implicitHeight + 16

    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        anchors { leftMargin: 14; rightMargin: 14 }
        spacing: 10

        MMIcon {
            symbol: root.icon
            size: 14
            Layout.preferredWidth: 18
        }
        MMText {
            text: root.label
            size: 12
            color: Theme.body
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }
}
