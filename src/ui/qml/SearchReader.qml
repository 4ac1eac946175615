import QtQuick
import Mimora.UI
import QtQuick.Layouts
import QtQuick.Templates as T

// One conversation, paged in from the daemon and scrolled to the match, with the Brief's
// actions on it.
Item {
    id: root
    property var search
    readonly property var reader: search.reader

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 14
            spacing: 4
            RowLayout {
                spacing: 7
                Rectangle {
                    implicitWidth: 8
                    implicitHeight: 8
                    radius: 4
                    color: Theme.sourceColor(root.reader.app || "")
                }
                MMText {
                    text: root.reader.app || ""
                    size: 11.5
                    weight: Font.DemiBold
                    color: Theme.fg
                }
                MMText { text: "·"; size: 10; color: Theme.dim }
                MMText {
                    text: root.reader.time || ""
                    size: 11
                    color: Theme.muted
                }
            }
            MMText {
                objectName: "readerTitle"
                Layout.fillWidth: true
                text: root.reader.title || ""
                size: 15
                weight: Font.DemiBold
                color: Theme.fg
                elide: Text.ElideRight
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 6
                spacing: 6
                Repeater {
                    model: root.search.readerActions
                    T.AbstractButton {
                        objectName: "action-" + modelData.id
                        focusPolicy: Qt.NoFocus
                        leftPadding: 8
                        rightPadding: 9
                        implicitHeight: 24
                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                        // Done (a pinned conversation): it says so and does nothing more.
                        enabled: !modelData.done
                        onClicked: root.search.act(modelData.id)
                        contentItem: RowLayout {
                            spacing: 5
                            MMIcon { symbol: modelData.icon; size: 12; color: Theme.mint }
                            MMText { text: modelData.label; size: 11.5; color: modelData.done ? Theme.muted : Theme.fg }
                        }
                        background: Rectangle {
                            radius: 6
                            color: modelData.done ? Theme.mintBg : parent.down ? Theme.surface2 : Theme.surface
                            border.width: 1
                            border.color: modelData.done ? Theme.mintBr : Theme.border2
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.border }

        ListView {
            id: messages
            objectName: "readerMessages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 10
            topMargin: 12
            bottomMargin: 12
            boundsBehavior: Flickable.StopAtBounds
            model: root.reader.messages || []
            property int matchIndex: root.reader.matchIndex === undefined ? -1 : root.reader.matchIndex
            onMatchIndexChanged: if (matchIndex >= 0) Qt.callLater(() => positionViewAtIndex(matchIndex, ListView.Center))
            onCountChanged: if (matchIndex >= 0) Qt.callLater(() => positionViewAtIndex(matchIndex, ListView.Center))
            onAtYEndChanged: if (atYEnd && root.reader.hasMore) root.search.loadMore()
            delegate: Rectangle {
                objectName: modelData.match ? "matchedMessage" : "message-" + index
                x: 14
                width: messages.width - 28
                implicitHeight: body.implicitHeight + 20
                radius: 8
                color: modelData.match ? Theme.mintBg : modelData.role === "user" ? Theme.surface2 : Theme.surface
                border.width: modelData.match ? 1 : 0
                border.color: Theme.mintBr
                ColumnLayout {
                    id: body
                    x: 10
                    y: 10
                    width: parent.width - 20
                    spacing: 3
                    MMText {
                        text: modelData.role === "user" ? "You" : modelData.role === "assistant" ? "AI" : modelData.role
                        size: 10.5
                        weight: Font.DemiBold
                        color: Theme.muted
                    }
                    MMText {
                        Layout.fillWidth: true
                        text: modelData.text
                        size: 12.5
                        color: Theme.body
                        wrapMode: Text.Wrap
                    }
                }
            }
            footer: Item {
                width: messages.width
                height: root.reader.loading ? 28 : 0
                MMText {
                    anchors.centerIn: parent
                    visible: root.reader.loading === true
                    text: "Loading…"
                    size: 11
                    color: Theme.muted
                }
            }
        }
    }
}
