import QtQuick
import Mimora.UI
import QtQuick.Templates as T

// The Memory Brief: recent topics across the AI apps, each with a menu that copies a
// recall prompt. The refresh button fetches a new brief.
MMCard {
    id: root
    property BriefCardModel card

    objectName: "briefCard"
    dim: card.dimmed

    MMCardHead {
        width: root.width
        icon: "sparkles"
        title: "Memory Brief"
        trailing: T.AbstractButton {
            id: refresh
            objectName: "briefRefresh"
            implicitWidth: 22
            implicitHeight: 22
            enabled: !root.card.generating
            onClicked: root.card.refresh()
            contentItem: MMIcon {
                id: turning
                symbol: "arrow.clockwise"
                size: 11
                color: Theme.dim
                // Turns while a brief is fetched, and only while it can be seen.
                readonly property bool turns: root.card.generating && Theme.motion && refresh.visible &&
                                              refresh.Window.window !== null && refresh.Window.window.visible
                onTurnsChanged: if (!turns) rotation = 0
                RotationAnimator on rotation {
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                    running: turning.turns
                }
            }
        }
    }
    // Fetching with nothing to show yet.
    Item {
        objectName: "briefGenerating"
        visible: root.card.body === "generating"
        width: root.width
        implicitHeight: visible ? generatingRow.implicitHeight + 25 : 0
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.border
        }
        Row {
            id: generatingRow
            x: 14
            y: 13
            spacing: 6
            MMSmallSpinner {
                anchors.verticalCenter: parent.verticalCenter
                factor: 0.65
                visible: root.card.body === "generating"
            }
            MMText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Generating…"
                size: 11.5
                color: Theme.muted
            }
        }
    }
    Column {
        objectName: "briefRows"
        visible: root.card.body === "entries"
        width: root.width
        Repeater {
            model: root.card.body === "entries" ? root.card.rows : []
            MMThreadRow {
                required property var modelData
                width: root.width
                card: root.card
                entry: modelData
            }
        }
    }
    Item {
        objectName: "briefEmpty"
        visible: root.card.body === "empty"
        width: root.width
        implicitHeight: visible ? emptyText.implicitHeight + 25 : 0
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.border
        }
        MMText {
            id: emptyText
            x: 14
            y: 13
            width: parent.width - 28
            text: root.card.emptyText
            size: 11.5
            color: Theme.muted
            wrapMode: Text.WordWrap
        }
    }
    MMMimoHint {
        visible: root.card.showsHint
        width: root.width
    }
}
