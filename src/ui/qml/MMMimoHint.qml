import QtQuick
import Mimora.UI

// The Brief card's foot: how to pin from a chat.
Item {
    id: root
    objectName: "mimoHint"
    implicitHeight: row.implicitHeight + 22

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.border
    }
    Row {
        id: row
        x: 14
        y: 10
        width: parent.width - 28
        spacing: 6
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: chip.implicitWidth + 10
            implicitHeight: chip.implicitHeight + 2
            radius: 4
            color: Theme.surface2
            border.color: Theme.border
            border.width: 1
            MMText {
                id: chip
                anchors.centerIn: parent
                text: "mimo:"
                mono: true
                size: 10.5
                color: Theme.body
            }
        }
        MMText {
            anchors.verticalCenter: parent.verticalCenter
            text: "<topic> · pin this"
            size: 11
            color: Theme.muted
        }
    }
}
