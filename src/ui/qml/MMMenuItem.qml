import QtQuick
import Mimora.UI
import QtQuick.Controls.Basic as C

// An entry of the popover's menus, in the popover's palette.
C.MenuItem {
    id: root
    objectName: "menuItem-" + text
    property string label: text

    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: MMText {
        text: root.text
        size: 12
        color: Theme.fg
    }
    background: Rectangle {
        radius: 5
        color: root.highlighted ? Theme.mintBg : "transparent"
    }
}
