import QtQuick
import Mimora.UI

// A card: its children stacked with no spacing on the surface colour, inside a rounded
// outline. A dimmed card fades to 0.55.
Item {
    id: root
    property bool dim: false
    default property alias content: stack.data

    implicitWidth: stack.implicitWidth
    implicitHeight: stack.implicitHeight
    opacity: dim ? 0.55 : 1
    Behavior on opacity { NumberAnimation { duration: 240; easing.type: Easing.InOutQuad } }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.surface
    }
    Column {
        id: stack
        width: root.width
        spacing: 0
        // Children narrower than the card sit in its middle.
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i)
                children[i].anchors.horizontalCenter = stack.horizontalCenter
        }
    }
    // Drawn over the content so children that paint to the edge keep the rounded corners.
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.color: Theme.border
        border.width: 1
    }
}
