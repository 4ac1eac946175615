import QtQuick
import Mimora.UI
import QtQuick.Layouts

// The install failed: the message, the newest output, and the way back.
FRContent {
    id: root
    property FirstRunModel firstRun

    MMIcon {
        Layout.alignment: Qt.AlignHCenter
        symbol: "exclamationmark.triangle.fill"
        size: 52
        color: Theme.amber
    }
    FRHeading {
        text: root.firstRun.heading
    }
    MMText {
        objectName: "message"
        Layout.fillWidth: true
        Layout.topMargin: -8
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: root.firstRun.errorMessage
        size: 12
        color: Theme.body
    }
    FRLogBox {
        objectName: "errorLog"
        visible: root.firstRun.logEntries.length > 0
        maxHeight: 100
        entries: root.firstRun.logEntries
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 2
        spacing: 10
        FRButton {
            kind: "secondary"
            symbol: "doc.text"
            label: "Open Logs"
            Layout.preferredWidth: 1
            onClicked: root.firstRun.openLogs()
        }
        FRButton {
            symbol: "arrow.clockwise"
            label: "Retry"
            Layout.preferredWidth: 1
            onClicked: root.firstRun.retry()
        }
    }
}
