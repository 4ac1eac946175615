import QtQuick
import Mimora.UI
import QtQuick.Layouts
import QtQuick.Templates as T

// The search window's root: the query field and its filters, the results grouped by
// conversation, and the reader of one conversation beside them. Keyboard first: the
// arrows move through the results, Enter opens one, Esc backs out, Ctrl+F finds the field.
//
// Required initial property:
//   search: SearchSession, the state this view shows and drives.
Rectangle {
    id: root
    required property var search

    width: 860
    height: 580
    color: Theme.bg

    function focusField() {
        field.forceActiveFocus()
        field.selectAll()
    }

    Component.onCompleted: focusField()

    // One sequence each: Qt's standard Find and Quit are these same keys on Linux, and a
    // key bound twice is ambiguous, which fires neither.
    Shortcut {
        sequence: "Ctrl+F"
        context: Qt.WindowShortcut
        onActivated: root.focusField()
    }
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.WindowShortcut
        onActivated: root.search.requestQuit()
    }
    Shortcut {
        sequence: "Esc"
        context: Qt.WindowShortcut
        onActivated: {
            if (!root.search.back())
                root.search.requestClose()
            else if (!root.search.readerOpen)
                root.focusField()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The query and its filters.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: top.implicitHeight + 24
            color: Theme.surface
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }

            ColumnLayout {
                id: top
                x: 16
                y: 12
                width: parent.width - 32
                spacing: 10

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 36
                    radius: 8
                    color: Theme.bg
                    border.width: 1
                    border.color: field.activeFocus ? Theme.mint : Theme.border2

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        spacing: 8
                        MMIcon {
                            symbol: "magnifyingglass"
                            size: 16
                            color: Theme.muted
                        }
                        TextInput {
                            id: field
                            objectName: "queryField"
                            Layout.fillWidth: true
                            text: root.search.query
                            font: Theme.font(14)
                            color: Theme.fg
                            selectionColor: Theme.mintBg
                            selectedTextColor: Theme.fg
                            clip: true
                            onTextEdited: root.search.query = text
                            Keys.onUpPressed: root.search.move(-1)
                            Keys.onDownPressed: root.search.move(1)
                            Keys.onReturnPressed: root.search.openSelected()
                            Keys.onEnterPressed: root.search.openSelected()

                            MMText {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: field.text.length === 0
                                text: "Search your conversations"
                                size: 14
                                color: Theme.dim
                            }
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    // The apps wrap onto a second line in a narrow window; the periods stay.
                    Flow {
                        Layout.fillWidth: true
                        spacing: 6
                        Repeater {
                            model: root.search.appChoices
                            SearchChip {
                                objectName: "app-" + modelData
                                label: modelData
                                dot: index === 0 ? "transparent" : Theme.sourceColor(modelData)
                                chosen: index === 0 ? root.search.app === "" : root.search.app === modelData
                                onClicked: root.search.app = modelData
                            }
                        }
                    }
                    RowLayout {
                        Layout.alignment: Qt.AlignTop
                        spacing: 6
                        Repeater {
                        model: [["any", "Any time"], ["today", "Today"], ["week", "This week"], ["month", "This month"]]
                            SearchChip {
                                objectName: "period-" + modelData[0]
                                label: modelData[1]
                                chosen: root.search.period === modelData[0]
                                onClicked: root.search.period = modelData[0]
                            }
                        }
                    }
                }
            }
        }

        // Capture is paused: said once, above whatever the window shows.
        Rectangle {
            objectName: "pausedNote"
            Layout.fillWidth: true
            visible: root.search.pausedNote !== ""
            implicitHeight: visible ? 30 : 0
            color: Theme.amberBg
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                spacing: 8
                MMIcon { symbol: "pause.fill"; size: 12; color: Theme.amber }
                MMText {
                    Layout.fillWidth: true
                    text: root.search.pausedNote
                    size: 11.5
                    color: Theme.body
                    elide: Text.ElideRight
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // Results, or the line that says why there are none; nothing of it paints
            // over the query and its filters.
            Item {
                clip: true
                Layout.fillHeight: true
                Layout.fillWidth: !root.search.readerOpen
                Layout.preferredWidth: root.search.readerOpen ? 320 : -1

                ColumnLayout {
                    id: message
                    objectName: "message"
                    visible: root.search.screen !== "results"
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 420)
                    spacing: 6
                    readonly property bool serviceMissing: root.search.screen === "daemonNotRunning"
                                                           || root.search.screen === "notSetUp"
                    MMIcon {
                        Layout.alignment: Qt.AlignHCenter
                        symbol: message.serviceMissing ? "exclamationmark.triangle" : "magnifyingglass"
                        size: 26
                        color: message.serviceMissing ? Theme.amber : Theme.dim
                    }
                    // One line: a long query is cut short rather than piled up.
                    MMText {
                        objectName: "messageTitle"
                        Layout.fillWidth: true
                        text: root.search.messageTitle
                        size: 15
                        weight: Font.DemiBold
                        color: Theme.fg
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    MMText {
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: root.search.messageDetail
                        size: 12.5
                        color: Theme.muted
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                }

                ListView {
                    id: results
                    objectName: "results"
                    anchors.fill: parent
                    visible: root.search.screen === "results"
                    clip: true
                    model: root.search.conversations
                    currentIndex: root.search.selected
                    highlightMoveDuration: 0
                    boundsBehavior: Flickable.StopAtBounds
                    delegate: SearchResultRow {
                        width: results.width
                        conversation: modelData
                        selected: index === root.search.selected
                        compact: root.search.readerOpen
                        onClicked: {
                            root.search.selected = index
                            root.search.open(index)
                        }
                    }
                }
            }

            Rectangle {
                visible: root.search.readerOpen
                Layout.fillHeight: true
                implicitWidth: 1
                color: Theme.border
            }

            SearchReader {
                objectName: "reader"
                visible: root.search.readerOpen
                Layout.fillWidth: true
                Layout.fillHeight: true
                search: root.search
            }
        }
    }

    MMToast {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        message: root.search.toast
    }
}
