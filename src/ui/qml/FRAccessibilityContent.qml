import QtQuick
import Mimora.UI
import QtQuick.Layouts

// The helper is in place; the user grants Accessibility and confirms.
FRContent {
    id: root
    property FirstRunModel firstRun
    spacing: 12

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 52
        Layout.preferredHeight: 52
        radius: 26
        color: Theme.mint
        MMIcon {
            anchors.centerIn: parent
            symbol: "checkmark"
            size: 30
            color: Theme.onMint
        }
    }
    FRHeading {
        text: root.firstRun.heading
    }
    FRParagraph {
        Layout.topMargin: -6
        text: root.firstRun.accessibilityIntro
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 2
        spacing: 8
        Repeater {
            model: root.firstRun.accessibilitySteps
            FRStep {
                number: String(index + 1)
                text: modelData
            }
        }
    }
    FRButton {
        kind: "plain"
        symbol: "gear"
        label: root.firstRun.accessibilityButton
        onClicked: root.firstRun.openSystemSettings()
    }
    FRParagraph {
        objectName: "settingsHint"
        visible: text !== ""
        text: root.firstRun.settingsHint
    }
    FRButton {
        label: "Done — I've granted access"
        onClicked: root.firstRun.finishSetup()
    }
}
