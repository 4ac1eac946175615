import QtQuick
import Mimora.UI

// The popover's root, 360 × 540: the first-run screen until the helper is installed, the
// history import until the user leaves it, then the main view. The palette follows the
// system's colour scheme through the Theme singleton.
//
// Required initial property:
//   popover: PopoverModel, made by the shell from the manager, the installer state, the
//            first-run model, the desktop, the dialogs and its quit and uninstall actions.
Rectangle {
    id: root
    required property PopoverModel popover

    width: 360
    height: 540
    color: Theme.bg

    Loader {
        id: screen
        objectName: "screen"
        anchors.fill: parent
        sourceComponent: {
            switch (root.popover.screen) {
            case "import": return importScreen
            case "main": return mainView
            default: return firstRun
            }
        }
    }

    // Quitting is always at hand, also on the setup screens that have no footer. One
    // sequence only: Qt's standard Quit is the same Ctrl+Q on Linux, and a key bound twice is
    // ambiguous, which fires neither.
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.WindowShortcut
        onActivated: root.popover.footer.quit()
    }
    // Esc closes the popover. A key handler rather than a shortcut: an open menu has the
    // focus and takes Esc first to close itself, and a shortcut would compete with it.
    focus: true
    Keys.onEscapePressed: root.popover.close()

    Component { id: firstRun; FirstRunView { firstRun: root.popover.firstRun } }
    Component { id: importScreen; OnboardingView { popover: root.popover } }
    Component { id: mainView; MainView { popover: root.popover } }
}
