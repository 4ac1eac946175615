import QtQuick
import Mimora.UI

// The popover's everyday screen: the header, the cards in a scrolling column, the footer,
// and the toast over all of it.
Rectangle {
    id: root
    required property PopoverModel popover

    width: 360
    height: 540
    color: Theme.bg

    MMHeader {
        id: header
        width: parent.width
        header: root.popover.header
    }
    Flickable {
        id: cards
        objectName: "cards"
        anchors { top: header.bottom; bottom: footer.top; left: parent.left; right: parent.right }
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // Back where the last closing left it, once the cards have their heights.
        property bool placed: false
        Component.onCompleted: {
            contentY = Math.max(0, Math.min(root.popover.scrollY, contentHeight - height))
            placed = true
        }
        onContentYChanged: if (placed) root.popover.scrollY = contentY

        // Cards take the column's width outright: a card's height follows from its width.
        Column {
            id: column
            x: 12
            y: 12
            width: cards.width - 24
            spacing: 10

            MMAlertCard {
                width: column.width
                visible: root.popover.alerts.shown
                alerts: root.popover.alerts
            }
            MMHelperUpdateNoticeCard {
                width: column.width
                visible: root.popover.showsHelperNotice
                message: root.popover.helperNotice
                onDone: root.popover.dismissHelperNotice()
            }
            MMPinnedCard {
                width: column.width
                visible: root.popover.pinnedCard.present
                card: root.popover.pinnedCard
            }
            MMBriefCard {
                width: column.width
                visible: root.popover.briefCard.present
                card: root.popover.briefCard
            }
            MMPauseCard {
                width: column.width
                pauseCard: root.popover.pauseCard
            }
            MMLocalAICard {
                width: column.width
                card: root.popover.localAiCard
            }
            MMObsidianCard {
                width: column.width
                card: root.popover.obsidianCard
            }
        }
    }
    MMFooter {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width
        footer: root.popover.footer
    }
    MMToast {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 44
        message: root.popover.toastMessage
    }
}
