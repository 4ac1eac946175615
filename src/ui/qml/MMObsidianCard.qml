import QtQuick
import Mimora.UI
import QtQuick.Layouts

// The Obsidian card: download Obsidian, then create or connect a vault, then the wiki
// sync with its settings behind "Advanced".
MMCard {
    id: root
    property ObsidianCardModel card
    readonly property bool advancedExpanded: card.advancedExpanded
    objectName: "obsidianCard"

    readonly property bool connected: card.state === "connected"

    // The header of the first two states: logo, title, one call to action.
    Item {
        visible: !root.connected
        width: root.width
        implicitHeight: headRow.implicitHeight + 15
        RowLayout {
            id: headRow
            x: 14
            y: 11
            width: parent.width - 28
            spacing: 8
            MMObsidianLogo {}
            MMText {
                Layout.fillWidth: true
                text: root.card.state === "getObsidian" ? "Obsidian Wiki" : "Obsidian Sync"
                size: 12
                weight: Font.DemiBold
                color: Theme.fg
            }
            MMCtaButton {
                objectName: root.card.state === "getObsidian" ? "getObsidian" : "createVault"
                label: root.card.state === "getObsidian" ? "Get Obsidian" : "Create vault"
                onClicked: root.card.state === "getObsidian" ? root.card.getObsidian() : root.card.createVault()
            }
        }
    }
    Item {
        visible: !root.connected
        width: root.width
        implicitHeight: description.implicitHeight + (root.card.state === "getObsidian" ? 12 : 8)
        MMText {
            id: description
            x: 40
            width: parent.width - 54
            wrapMode: Text.WordWrap
            size: 11.5
            color: Theme.muted
            text: root.card.state === "getObsidian"
                  ? "Download Obsidian to read your AI conversations as a private local wiki. Mimora can sync every session into a vault you own."
                  : "Creates a Mimora-Wiki folder in your Documents and starts syncing your AI conversations into it as Markdown notes you can browse in Obsidian."
        }
    }
    Item {
        visible: root.card.state === "setUp"
        width: root.width
        implicitHeight: useRow.implicitHeight + 17
        Rectangle { x: 14; width: parent.width - 28; height: 1; color: Theme.border }
        RowLayout {
            id: useRow
            x: 14
            y: 9
            width: parent.width - 28
            RowLabel { symbol: "folder"; label: "Already have an Obsidian vault?" }
            Item { Layout.fillWidth: true }
            MMGhostButton {
                objectName: "useExisting"
                label: "Use existing"
                onClicked: root.card.useExisting()
            }
        }
    }

    // Connected: the vault, what is synced and when, and the controls.
    Item {
        visible: root.connected
        width: root.width
        implicitHeight: connectedHead.implicitHeight + 19
        RowLayout {
            id: connectedHead
            x: 14
            y: 11
            width: parent.width - 28
            spacing: 8
            MMObsidianLogo { Layout.alignment: Qt.AlignTop }
            // A positioner, not a layout: its height follows the wrapped lines' heights at
            // the width it is given, where a layout built with a new scene could keep a
            // line's height from before it wrapped and draw the next line over it.
            Column {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 1
                Row {
                    spacing: 4
                    MMText { text: "Obsidian Sync"; size: 12; weight: Font.DemiBold; color: Theme.fg }
                    MMIcon { objectName: "readyMark"; visible: !root.card.busy; symbol: "checkmark"; size: 10; color: Theme.mint; anchors.verticalCenter: parent.verticalCenter }
                }
                MMText { objectName: "vaultName"; width: parent.width; elide: Text.ElideMiddle; text: root.card.vaultName; size: 11; color: Theme.muted }
                MMText { objectName: "syncLine"; width: parent.width; wrapMode: Text.WordWrap; text: root.card.syncLine; size: 10; color: Theme.muted }
                MMText { objectName: "autoSyncLine"; width: parent.width; wrapMode: Text.WordWrap; text: root.card.autoSyncLine; size: 10; color: Theme.muted }
            }
            MMSmallSpinner {
                visible: root.card.exporting
                factor: 0.65
                Layout.alignment: Qt.AlignTop
            }
            RowLayout {
                visible: !root.card.exporting
                Layout.alignment: Qt.AlignTop
                spacing: 6
                MMGhostButton {
                    objectName: "openVault"
                    visible: root.card.showsOpen
                    label: "Open"
                    enabled: !root.card.busy
                    opacity: enabled ? 1 : 0.4
                    onClicked: root.card.openVault()
                }
                MMGhostButton {
                    objectName: "changeVault"
                    label: "Change"
                    enabled: !root.card.busy
                    opacity: enabled ? 1 : 0.4
                    onClicked: root.card.useExisting()
                }
            }
        }
    }
    Item {
        visible: root.connected
        width: root.width
        implicitHeight: actionRow.implicitHeight + 8
        RowLayout {
            id: actionRow
            x: 40
            width: parent.width - 54
            spacing: 6
            MMSmallSpinner { visible: root.card.exporting; factor: 0.55 }
            MMText { objectName: "syncing"; visible: root.card.exporting; text: "Syncing…"; size: 11; weight: Font.Medium; color: Theme.muted }
            MMGhostButton {
                objectName: "syncNow"
                visible: !root.card.exporting
                label: "Sync now"
                enabled: !root.card.busy
                opacity: enabled ? 1 : 0.4
                onClicked: root.card.syncNow()
            }
            Item { Layout.fillWidth: true }
            MMGhostButton {
                objectName: "autoSync"
                label: root.card.autoSyncButton
                onClicked: root.card.toggleAutoSync()
            }
        }
    }
    Item {
        visible: root.connected
        width: root.width
        implicitHeight: 1
        Rectangle { x: 14; width: parent.width - 28; height: 1; color: Theme.border }
    }
    Item {
        visible: root.connected
        width: root.width
        implicitHeight: advancedRow.implicitHeight + 16
        RowLayout {
            id: advancedRow
            x: 14
            y: 8
            spacing: 5
            MMIcon { symbol: "slider.horizontal.3"; size: 10; color: Theme.muted }
            MMText { text: "Advanced"; size: 11; color: Theme.muted }
            MMIcon { symbol: root.advancedExpanded ? "chevron.up" : "chevron.down"; size: 9; color: Theme.muted }
        }
        MouseArea {
            objectName: "advancedToggle"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.card.advancedExpanded = !root.card.advancedExpanded
        }
    }

    // Advanced: sync scope, note detail and the title improvement.
    Column {
        objectName: "advanced"
        visible: root.connected && root.advancedExpanded
        width: root.width
        SettingRow {
            symbol: "rectangle.stack"
            label: "Sync scope"
            value: root.card.scopeLabel
            entries: root.card.scopeMenu
            menuName: "scopeMenu"
            onChosen: (id) => root.card.chooseScope(id)
        }
        SettingRow {
            symbol: "text.alignleft"
            label: "Note detail"
            value: root.card.detailLabel
            entries: root.card.detailMenu
            menuName: "detailMenu"
            hint: root.card.detailHint
            onChosen: (id) => root.card.chooseDetail(id)
        }
        Item {
            visible: root.card.showsTitleImprovement
            width: root.width
            implicitHeight: improveColumn.implicitHeight + 17
            Rectangle { x: 14; width: parent.width - 28; height: 1; color: Theme.border }
            ColumnLayout {
                id: improveColumn
                x: 14
                y: 9
                width: parent.width - 28
                spacing: 6
                MMText {
                    objectName: "titleImprovementText"
                    Layout.leftMargin: 16
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: root.card.titleImprovementText
                    size: 10
                    color: Theme.muted
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    MMSmallSpinner { visible: root.card.improvingTitles; factor: 0.55 }
                    MMText { visible: root.card.improvingTitles; text: "Improving titles…"; size: 11; color: Theme.muted }
                    RowLabel { visible: !root.card.improvingTitles; symbol: "sparkles"; label: "Improve old titles" }
                    Item { Layout.fillWidth: true }
                    MMGhostButton {
                        objectName: "improveTitles"
                        visible: !root.card.improvingTitles
                        label: "Improve"
                        enabled: !root.card.busy
                        opacity: enabled ? 1 : 0.4
                        onClicked: root.card.improveTitles()
                    }
                }
            }
        }
    }

    component RowLabel: RowLayout {
        property string symbol
        property string label
        spacing: 5
        MMIcon { symbol: parent.symbol; size: 10; color: Theme.muted }
        MMText { text: parent.label; size: 11; color: Theme.muted }
    }

    // A setting with its current value as a borderless menu, and an optional hint under it.
    component SettingRow: Item {
        id: setting
        property string symbol
        property string label
        property string value
        property var entries: []
        property string menuName
        property string hint
        property bool showingMenu: false
        signal chosen(string id)

        width: root.width
        implicitHeight: settingColumn.implicitHeight + 17
        Rectangle { x: 14; width: parent.width - 28; height: 1; color: Theme.border }
        ColumnLayout {
            id: settingColumn
            x: 14
            y: 9
            width: parent.width - 28
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                RowLabel { symbol: setting.symbol; label: setting.label }
                Item { Layout.fillWidth: true }
                Item {
                    implicitWidth: valueRow.implicitWidth
                    implicitHeight: valueRow.implicitHeight
                    RowLayout {
                        id: valueRow
                        spacing: 4
                        MMText { objectName: setting.menuName + "Label"; text: setting.value; size: 11; color: Theme.fg }
                        MMIcon { symbol: "chevron.up.chevron.down"; size: 8; color: Theme.muted }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: setting.showingMenu = !setting.showingMenu
                    }
                    MMActionMenu {
                        objectName: setting.menuName
                        x: parent.width - width
                        showing: setting.showingMenu
                        entries: setting.entries
                        onChosen: (id) => setting.chosen(id)
                        onDismissed: setting.showingMenu = false
                    }
                }
            }
            MMText {
                visible: setting.hint !== ""
                Layout.leftMargin: 16
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: setting.hint
                size: 10
                color: Theme.muted
            }
        }
    }
}
