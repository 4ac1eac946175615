import QtQuick
import Mimora.UI
import QtQuick.Layouts

// While the installer runs: spinner, the current step, and its latest output.
FRContent {
    id: root
    property FirstRunModel firstRun
    // Set once the content is on screen; the spinner turns only while it is.
    property bool animPhase: false
    Component.onCompleted: animPhase = true

    FRSpinner {
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 4
        running: root.animPhase && root.visible && Theme.motion
    }
    FRHeading {
        text: root.firstRun.heading
    }
    Text {
        id: stepText
        objectName: "step"
        Layout.fillWidth: true
        Layout.topMargin: -8
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: root.firstRun.step
        font: Theme.font(12)
        color: Theme.muted

        // A new step fades in over the old one.
        Behavior on text {
            SequentialAnimation {
                NumberAnimation { target: stepText; property: "opacity"; to: 0; duration: 100; easing.type: Easing.InOutQuad }
                PropertyAction {}
                NumberAnimation { target: stepText; property: "opacity"; to: 1; duration: 100; easing.type: Easing.InOutQuad }
            }
        }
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
        Text {
            Layout.fillWidth: true
            text: root.firstRun.recallAppsHint
            font: Theme.font(11.5)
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
