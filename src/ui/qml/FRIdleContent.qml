import QtQuick
import Mimora.UI
import QtQuick.Layouts

// Before setup (or while an upgrade is about to start by itself).
FRContent {
    id: root
    property FirstRunModel firstRun

    FRHeading {
        size: 17
        text: root.firstRun.heading
    }
    FRParagraph {
        text: root.firstRun.explanation
    }
    MMCard {
        visible: root.firstRun.showFeatureRows
        Layout.fillWidth: true
        Layout.topMargin: 2

        Item { width: 1; height: 5 }
        Repeater {
            model: root.firstRun.featureRows
            FRFeatureRow {
                icon: modelData.icon
                label: modelData.label
            }
        }
        Item { width: 1; height: 5 }
    }
    FRRecallAppsRestartCard {
        visible: root.firstRun.showRecallApps
        title: root.firstRun.recallAppsTitle
        text: root.firstRun.recallAppsText
    }
    FRButton {
        visible: root.firstRun.showSetupButton
        Layout.topMargin: 4
        symbol: "arrow.down.circle.fill"
        label: "Set Up Mimora"
        onClicked: root.firstRun.setUp()
    }
}
