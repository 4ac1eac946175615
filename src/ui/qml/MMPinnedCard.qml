import QtQuick
import Mimora.UI
import QtQuick.Controls.Basic as C

// The pinned sections, newest as the back-end orders them. A few stand in the card; a
// longer list scrolls inside a bounded area.
MMCard {
    id: root
    property PinnedCardModel card

    objectName: "pinnedCard"

    Item {
        width: root.width
        implicitHeight: head.implicitHeight + 18
        Row {
            id: head
            x: 14
            y: 10
            spacing: 8
            MMIcon {
                width: 16
                height: 16
                symbol: "pin.fill"
                size: 10
                color: Theme.muted
            }
            MMText {
                objectName: "pinnedTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: root.card.title
                size: 12
                weight: Font.DemiBold
                letterSpacing: -0.1
                color: Theme.fg
            }
        }
    }
    ListView {
        id: list
        objectName: "pinList"
        width: root.width
        height: root.card.scrolls ? Math.min(contentHeight, root.card.listMaxHeight) : contentHeight
        interactive: root.card.scrolls
        boundsBehavior: Flickable.StopAtBounds
        clip: root.card.scrolls
        spacing: 0
        model: root.card.rows
        delegate: MMPinnedRow {
            required property var modelData
            width: list.width
            // Clear of the scroll bar.
            rightPadding: root.card.scrolls ? 20 : 14
            card: root.card
            pin: modelData
        }
        C.ScrollBar.vertical: C.ScrollBar {
            objectName: "pinScrollBar"
            policy: root.card.scrolls ? C.ScrollBar.AlwaysOn : C.ScrollBar.AlwaysOff
            visible: root.card.scrolls
        }
    }
    MMPinScopeHint {
        width: root.width
        text: root.card.hint
    }
}
