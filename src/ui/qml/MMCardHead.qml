import QtQuick
import Mimora.UI
import QtQuick.Layouts

// A card's title row: icon, title, and an optional trailing control at the far end.
Item {
    id: root
    property string icon
    property string title
    property color iconColor: Theme.mint
    property Component trailing: null

    implicitWidth: row.implicitWidth + 28
    implicitHeight: row.implicitHeight + 21

    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; top: parent.top }
        anchors { leftMargin: 14; rightMargin: 14; topMargin: 11 }
        spacing: 8

        MMIcon {
            symbol: root.icon
            size: 12
            color: root.iconColor
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
        }
        // Takes the free width, so a trailing view sits at the far end and a long
        // title is cut rather than pushing it out.
        MMText {
            Layout.fillWidth: true
            text: root.title
            elide: Text.ElideRight
            size: 12
            weight: Font.DemiBold
            letterSpacing: -0.1
            color: Theme.fg
        }
        Loader {
            active: root.trailing !== null
            sourceComponent: root.trailing
        }
    }
}
