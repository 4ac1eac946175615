import QtQuick
import Mimora.UI

// Title bar: the status dot (the tray dot's colour) and "Mimora", over a hairline.
Column {
    id: root
    property color dot: Theme.mint
    Item {
        width: parent.width
        height: title.implicitHeight + 28

        Row {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Rectangle {
                width: 8
                height: 8
                radius: 4
                objectName: "statusDot"
                color: root.dot
                anchors.verticalCenter: parent.verticalCenter
            }
            MMText {
                id: title
                text: "Mimora"
                size: 14
                weight: Font.DemiBold
                letterSpacing: -0.3
                color: Theme.fg
            }
        }
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Theme.border
    }
}
