import QtQuick
import Mimora.UI
import QtQuick.Layouts
import QtQuick.Templates as T

// What a stalled app's chip opens: why the app needs a refresh, a restart of the helper
// with its outcome, and the way to the Accessibility settings.
Item {
    id: root
    property RecoveryPanelModel panel
    signal closeRequested()

    implicitWidth: 270
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        spacing: 9

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            MMText {
                Layout.fillWidth: true
                text: root.panel.title
                size: 12.5
                weight: Font.DemiBold
                color: Theme.fg
                elide: Text.ElideRight
            }
            T.AbstractButton {
                objectName: "closePanel"
                implicitWidth: 18
                implicitHeight: 18
                onClicked: root.closeRequested()
                contentItem: MMIcon {
                    symbol: "xmark"
                    size: 12
                    color: Theme.muted
                }
            }
        }
        MMText {
            Layout.fillWidth: true
            text: root.panel.text
            size: 11.5
            color: Theme.body
            wrapMode: Text.WordWrap
        }
        RowLayout {
            visible: root.panel.showsRestartedRow
            spacing: 5
            MMIcon {
                symbol: "checkmark.circle.fill"
                size: 12
                color: Theme.mint
            }
            MMText {
                text: "Helper restarted"
                size: 11
                color: Theme.muted
            }
        }
        MMCtaButton {
            objectName: "restartHelper"
            label: root.panel.buttonLabel
            enabled: root.panel.buttonEnabled
            opacity: enabled ? 1 : 0.5
            onClicked: root.panel.restart()
        }
        MMText {
            objectName: "restartResult"
            Layout.fillWidth: true
            visible: text !== ""
            text: root.panel.resultText
            size: 10.5
            color: root.panel.resultIsFailure ? Theme.amber : Theme.muted
            wrapMode: Text.WordWrap
        }
        MMTextButton {
            label: "Open Accessibility Settings"
            ink: Theme.mint
            leftPadding: 0
            onClicked: root.panel.openAccessibilitySettings()
        }
    }
}
