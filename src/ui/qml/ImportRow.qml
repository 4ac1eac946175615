import QtQuick
import Mimora.UI
import QtQuick.Layouts

// One importable source: its tile and name, its buttons or its import's progress and
// result, and where to get its export.
Rectangle {
    id: root
    property ImportRowModel row
    signal autoImport()
    signal chooseFile()

    objectName: "importRow-" + row.source
    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: Theme.surface
    border.color: Theme.border
    border.width: 1

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: 8

        RowLayout {
            id: head
            Layout.fillWidth: true
            spacing: 10

            ImportTile {
                symbol: root.row.iconName
                tint: root.row.iconColor
            }
            MMText {
                id: label
                text: root.row.label
                size: 13
                weight: Font.DemiBold
                letterSpacing: -0.15
                color: Theme.fg
            }
            Item { Layout.fillWidth: true }
            Loader {
                id: trailing
                objectName: "trailing"
                property string kind: root.row.trailing
                // What the tile and the label leave; a long result wraps within it.
                readonly property real room: column.width - 24 - label.implicitWidth - 3 * head.spacing
                sourceComponent: {
                    switch (kind) {
                    case "autoAndManual": return autoAndManual
                    case "queued": return queued
                    case "importing": return importing
                    case "done": return done
                    case "error": return error
                    default: return manual
                    }
                }
            }
        }
        MMText {
            Layout.fillWidth: true
            Layout.leftMargin: 34
            text: root.row.instructions
            size: 11
            color: Theme.muted
            wrapMode: Text.WordWrap
        }
    }

    Component {
        id: autoAndManual
        Row {
            spacing: 6
            MMGhostButton { label: "Auto-import"; onClicked: root.autoImport() }
            MMGhostButton { label: root.row.manualLabel; onClicked: root.chooseFile() }
        }
    }
    Component {
        id: manual
        MMGhostButton { label: root.row.manualLabel; onClicked: root.chooseFile() }
    }
    Component {
        id: queued
        Row {
            spacing: 4
            MMIcon {
                symbol: "clock"
                size: 11
                color: Theme.muted
                anchors.verticalCenter: parent.verticalCenter
            }
            MMText {
                text: "Queued"
                size: 11.5
                color: Theme.muted
            }
        }
    }
    Component {
        id: importing
        Row {
            spacing: 4
            MMSmallSpinner {
                factor: 0.65
                anchors.verticalCenter: parent.verticalCenter
            }
            MMText {
                text: "Importing + indexing…"
                size: 11.5
                color: Theme.muted
            }
        }
    }
    Component {
        id: done
        Row {
            spacing: 4
            MMIcon {
                symbol: "checkmark"
                size: 11
                color: Theme.mint
                anchors.verticalCenter: parent.verticalCenter
            }
            MMText {
                objectName: "resultMessage"
                text: root.row.message
                size: 11.5
                weight: Font.DemiBold
                color: Theme.mint
            }
        }
    }
    Component {
        id: error
        Item {
            implicitWidth: Math.min(icon.implicitWidth + 4 + message.implicitWidth, trailing.room)
            implicitHeight: Math.max(icon.implicitHeight, message.implicitHeight)
            MMIcon {
                id: icon
                symbol: "exclamationmark.circle"
                size: 11
                color: Theme.amber
            }
            MMText {
                id: message
                objectName: "resultMessage"
                x: icon.implicitWidth + 4
                width: parent.width - x
                text: root.row.message
                size: 11.5
                color: Theme.amber
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }
}
