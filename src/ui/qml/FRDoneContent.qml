import QtQuick
import Mimora.UI
import QtQuick.Layouts

// Seen at most in passing: the popover leaves the first-run screen once installed.
FRContent {
    id: root
    property FirstRunModel firstRun

    MMIcon {
        Layout.alignment: Qt.AlignHCenter
        symbol: "checkmark.circle.fill"
        size: 52
    }
    FRHeading {
        text: root.firstRun.heading
    }
}
