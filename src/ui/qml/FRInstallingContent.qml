import QtQuick
import Mimora.UI
import QtQuick.Layouts

// While the installer runs: spinner, the current step, and its latest output.
FRContent {
    id: root
    property FirstRunModel firstRun
    // Set once the content is on screen; the spinner turns only while it is.
    property bool animPhase: false

    FRSpinner {
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 4
        // Stops with the popover's window, whose items stay "visible" while it is hidden.
        running: root.animPhase && root.visible && Theme.motion && root.Window.window !== null
                 && root.Window.window.visible
    }
    FRHeading {
        text: root.firstRun.heading
    }
    MMText {
        id: stepText
        objectName: "step"
        Layout.fillWidth: true
        Layout.topMargin: -8
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: root.shownStep
        size: 12
        color: Theme.muted
    }
    // A new step replaces the old one with a fade, 0.2 s in all, eased in and out.
    property string shownStep
    Component.onCompleted: {
        shownStep = firstRun.step
        animPhase = true
    }
    Connections {
        target: root.firstRun
        function onChanged() {
            if (root.firstRun.step !== root.shownStep && root.firstRun.content === "installing")
                stepFade.restart()
        }
    }
    SequentialAnimation {
        id: stepFade
        NumberAnimation { target: stepText; property: "opacity"; to: 0; duration: 100; easing.type: Easing.InOutQuad }
        ScriptAction { script: root.shownStep = root.firstRun.step }
        NumberAnimation { target: stepText; property: "opacity"; to: 1; duration: 100; easing.type: Easing.InOutQuad }
    }
    RowLayout {
        visible: root.firstRun.showRecallApps
        Layout.fillWidth: true
        spacing: 8
        MMIcon {
            symbol: "arrow.clockwise.circle.fill"
            size: 14
            Layout.alignment: Qt.AlignTop
        }
        MMText {
            Layout.fillWidth: true
            text: root.firstRun.recallAppsHint
            size: 11.5
            color: Theme.body
            wrapMode: Text.WordWrap
        }
    }
    FRLogBox {
        objectName: "installLog"
        rows: 4
        entries: root.firstRun.logEntries
    }
}
