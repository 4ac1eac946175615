import QtQuick
import Mimora.UI
import QtQuick.Layouts

// The import screen: what importing does, one row per source with its live status, and
// the way on to the main view.
Rectangle {
    id: root
    required property PopoverModel popover
    readonly property ImportScreenModel screen: popover.importScreen

    width: 360
    height: 540
    color: Theme.bg

    Column {
        id: top
        width: parent.width

        Item {
            width: parent.width
            height: title.implicitHeight + 26
            Row {
                x: 16
                y: 14
                spacing: 9
                Rectangle {
                    width: 8
                    height: 8
                    radius: 4
                    color: Theme.mint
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
    Flickable {
        id: scroll
        objectName: "importScroll"
        anchors { top: top.bottom; bottom: bottom.top; left: parent.left; right: parent.right }
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: scroll.width - 32
            spacing: 14

            MMText {
                text: "Import your AI history"
                size: 17
                weight: Font.DemiBold
                color: Theme.fg
            }
            MMText {
                Layout.fillWidth: true
                text: root.screen.intro
                size: 12.5
                color: Theme.muted
                wrapMode: Text.WordWrap
            }
            MMText {
                Layout.fillWidth: true
                text: "Add any histories you want. Mimora imports them one at a time."
                size: 11
                color: Theme.dim
                wrapMode: Text.WordWrap
            }
            MMText {
                Layout.fillWidth: true
                text: "Imports stay local. Mimora reads conversation files only and skips account, auth, and config files when present."
                size: 11
                color: Theme.dim
                wrapMode: Text.WordWrap
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: root.screen.rows
                    Loader {
                        id: slot
                        required property ImportRowModel modelData
                        Layout.fillWidth: true
                        sourceComponent: modelData.comingSoon ? comingSoon : importRow
                        Component {
                            id: importRow
                            ImportRow {
                                row: slot.modelData
                                onAutoImport: root.screen.autoImport(slot.modelData.source)
                                onChooseFile: root.screen.chooseImportFile(slot.modelData.source)
                            }
                        }
                        Component {
                            id: comingSoon
                            PerplexityComingSoonRow {
                                iconColor: slot.modelData.iconColor
                                instructions: slot.modelData.instructions
                            }
                        }
                    }
                }
            }
            MMText {
                Layout.fillWidth: true
                text: "Each import is optional — skip any app you don't use."
                size: 11
                color: Theme.muted
                wrapMode: Text.WordWrap
            }
        }
    }
    Column {
        id: bottom
        anchors.bottom: parent.bottom
        width: parent.width

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.border
        }
        Item {
            width: parent.width
            implicitHeight: footerRow.implicitHeight + 20
            RowLayout {
                id: footerRow
                x: 14
                width: parent.width - 28
                anchors.verticalCenter: parent.verticalCenter

                MMTextButton {
                    label: "Skip for now"
                    weight: Font.Normal
                    onClicked: root.screen.completeOnboarding()
                }
                Item { Layout.fillWidth: true }
                ContinueButton {
                    onClicked: root.screen.completeOnboarding()
                }
            }
        }
    }
}
