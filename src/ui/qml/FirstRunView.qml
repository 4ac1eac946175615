import QtQuick
import Mimora.UI

// The whole first-run screen: title bar above the content for the installer's phase.
Rectangle {
    id: root
    required property FirstRunModel firstRun

    width: 360
    height: 540
    color: Theme.bg

    FRHeader {
        id: header
        width: parent.width
        dot: root.firstRun.statusDot
    }
    FRBody {
        firstRun: root.firstRun
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
    }
}
