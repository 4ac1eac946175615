import QtQuick
import Mimora.UI
import QtQuick.Templates as T

// One entry of a row's action menu: its icon and label, red for the destructive one.
T.AbstractButton {
    id: root
    property string label
    // Screen readers find a button by the words it shows.
    Accessible.name: label
    property string symbol
    property bool destructive: false

    objectName: "action-" + label
    readonly property color ink: destructive ? "#E05252" : Theme.fg

    leftPadding: 13
    rightPadding: 13
    topPadding: 9
    bottomPadding: 9
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    hoverEnabled: true

    contentItem: Row {
        spacing: 10
        MMIcon {
            width: 18
            anchors.verticalCenter: parent.verticalCenter
            symbol: root.symbol
            size: 12
            color: root.destructive ? root.ink : Theme.mint
        }
        MMText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            size: 12
            color: root.ink
        }
    }
    background: Rectangle {
        color: root.down || root.hovered ? Theme.surface2 : "transparent"
    }
}
