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
                sourceComponent: {
                    switch (kind) {
                    case "autoAndManual": return autoAndManual
                    case "queued": return queued
                    case "importing": return importing
                    default: return manual
                    }
                }
            }
        }
        // The last result, whole and wrapped: a reason cut mid-sentence helps nobody.
        Row {
            objectName: "result"
            visible: root.row.result !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 34
            spacing: 4
            readonly property bool ok: root.row.result === "done"
            MMIcon {
                id: resultIcon
                symbol: parent.ok ? "checkmark" : "exclamationmark.circle"
                size: 11
                color: parent.ok ? Theme.mint : Theme.amber
            }
            MMText {
                objectName: "resultMessage"
                width: column.width - 34 - resultIcon.implicitWidth - 4
                text: root.row.message
                size: 11.5
                weight: parent.ok ? Font.DemiBold : Font.Normal
                color: parent.ok ? Theme.mint : Theme.amber
                wrapMode: Text.Wrap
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
}
