import QtQuick
import Mimora.UI
import QtQuick.Layouts
import QtQuick.Templates as T

// One app: its dot, its name and what its capture is doing. A chip that needs a refresh
// opens the recovery panel under it.
T.AbstractButton {
    id: root
    property SourceChipModel chip
    property StatusHeaderModel header

    objectName: "chip-" + chip.name
    // Only a chip that opens something looks like a button; the others are plain text,
    // which leaves three chips room on one row.
    leftPadding: chip.opensRecovery ? 6 : 0
    rightPadding: chip.opensRecovery ? 6 : 0
    topPadding: 3
    bottomPadding: 3
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    hoverEnabled: chip.opensRecovery

    onClicked: header.tapChip(chip.name)

    contentItem: RowLayout {
        spacing: 4
        Rectangle {
            objectName: "dot"
            implicitWidth: 6
            implicitHeight: 6
            radius: 3
            color: root.chip.dot === "brand" ? Theme.sourceColor(root.chip.name) : Theme[root.chip.dot]
        }
        MMText {
            text: root.chip.name
            size: 10.5
            weight: Font.DemiBold
            color: Theme.fg
        }
        // Where a row of chips runs short of room, the state gives way first.
        MMText {
            Layout.fillWidth: true
            text: root.chip.label
            size: 10
            color: root.chip.dot === "amber" ? Theme.amber : Theme.muted
            elide: Text.ElideRight
        }
    }
    background: Rectangle {
        visible: root.chip.opensRecovery
        radius: height / 2
        color: root.down ? Theme.amberBg : "transparent"
        border.color: Theme.amberBr
        border.width: 1
    }

    T.Popup {
        id: panel
        objectName: "recoveryPopup"
        parent: root
        y: root.height + 6
        width: 270
        margins: 8
        padding: 0
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        // A press on the chip itself leaves the panel open.
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
        onClosed: {
            if (root.header.recoveryApp === root.chip.name)
                root.header.closeRecovery()
        }
        // Built for each opening from a fresh panel model, so a restart is offered again.
        contentItem: Loader {
            active: root.header.recoveryApp === root.chip.name && root.header.recovery !== null
            sourceComponent: MMStalledRecoveryPanel {
                panel: root.header.recovery
                onCloseRequested: root.header.closeRecovery()
            }
        }
        background: Item {
            // A soft edge below, so the panel lifts off the cards it covers.
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 2
                anchors.bottomMargin: -3
                anchors.leftMargin: -1
                anchors.rightMargin: -1
                radius: 11
                color: Qt.rgba(0, 0, 0, Theme.dark ? 0.35 : 0.1)
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: Theme.surface
                border.color: Theme.border2
                border.width: 1
            }
        }
    }
    // A popup opens only once the chip is in a window.
    readonly property bool panelWanted: header.recoveryApp === chip.name && Window.window !== null
    onPanelWantedChanged: panelWanted ? panel.open() : panel.close()
    Component.onCompleted: if (panelWanted) panel.open()
}
