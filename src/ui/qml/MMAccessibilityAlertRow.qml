import QtQuick
import Mimora.UI
import QtQuick.Layouts

// The helper lacks the Accessibility permission: how to grant it, and the three steps as
// buttons.
Item {
    id: root
    property bool isRestarting: false
    property string title
    property string text
    property string hint
    signal openSettings()
    signal revealHelper()
    signal restart()

    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 5

        RowLayout {
            spacing: 8
            MMIcon {
                symbol: "exclamationmark.triangle"
                size: 12
                color: Theme.amber
            }
            MMText {
                text: root.title
                size: 11.5
                weight: Font.DemiBold
                color: Theme.fg
            }
        }
        MMText {
            Layout.fillWidth: true
            text: root.text
            size: 11
            color: Theme.body
            wrapMode: Text.WordWrap
        }
        MMText {
            Layout.fillWidth: true
            text: root.hint
            size: 10
            color: Theme.muted
            wrapMode: Text.WordWrap
        }
        RowLayout {
            Layout.topMargin: 3
            spacing: 6
            MMGhostButton {
                label: "Open Settings"
                onClicked: root.openSettings()
            }
            MMGhostButton {
                label: "Reveal Helper"
                onClicked: root.revealHelper()
            }
            MMGhostButton {
                visible: !root.isRestarting
                label: "Restart"
                onClicked: root.restart()
            }
            Item {
                objectName: "restartSpinner"
                visible: root.isRestarting
                implicitWidth: 22
                implicitHeight: 16
                MMSmallSpinner {
                    anchors.centerIn: parent
                    factor: 0.65
                }
            }
        }
    }
}
