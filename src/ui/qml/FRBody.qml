import QtQuick
import Mimora.UI

// The content block for the current phase; which one is decided by the model.
Item {
    id: root
    property FirstRunModel firstRun

    Loader {
        id: loader
        anchors.fill: parent
        anchors.leftMargin: 22
        anchors.rightMargin: 22
        sourceComponent: {
            switch (root.firstRun.content) {
            case "installing": return installing
            case "accessibility": return accessibility
            case "done": return done
            case "error": return error
            default: return idle
            }
        }
    }

    Component { id: idle; FRIdleContent { firstRun: root.firstRun } }
    Component { id: installing; FRInstallingContent { firstRun: root.firstRun } }
    Component { id: accessibility; FRAccessibilityContent { firstRun: root.firstRun } }
    Component { id: done; FRDoneContent { firstRun: root.firstRun } }
    Component { id: error; FRErrorContent { firstRun: root.firstRun } }
}
