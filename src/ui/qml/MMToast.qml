import QtQuick
import Mimora.UI

// A short message over the view; it fades in when set and out when cleared, keeping its
// last words while it fades.
Item {
    id: root
    property string message

    property string shownMessage
    onMessageChanged: if (message !== "") shownMessage = message
    Component.onCompleted: shownMessage = message

    objectName: "toast"
    implicitWidth: box.implicitWidth
    implicitHeight: box.implicitHeight
    opacity: message !== "" ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

    Rectangle {
        id: box
        implicitWidth: Math.min(text.implicitWidth + 26, 320)
        implicitHeight: text.implicitHeight + 14
        radius: 8
        color: Theme.surface
        border.color: Theme.border2
        border.width: 1

        MMText {
            id: text
            x: 13
            y: 7
            width: box.width - 26
            text: root.shownMessage
            size: 11.5
            color: Theme.fg
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }
}
