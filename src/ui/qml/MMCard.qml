import QtQuick
import Mimora.UI
import QtQuick.Shapes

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
    // The software renderer clips to rectangles only: the corners outside the rounding
    // are painted over in the popover's background, so children that paint to the edge
    // keep the card's rounded shape.
    Repeater {
        model: 4
        Shape {
            objectName: "cornerMask"
            width: 10
            height: 10
            x: index % 2 === 0 ? 0 : root.width - width
            y: index < 2 ? 0 : root.height - height
            rotation: [0, 90, 270, 180][index]
            ShapePath {
                strokeWidth: -1
                fillColor: Theme.bg
                startX: 0; startY: 0
                PathLine { x: 10; y: 0 }
                PathArc { x: 0; y: 10; radiusX: 10; radiusY: 10; direction: PathArc.Counterclockwise }
                PathLine { x: 0; y: 0 }
            }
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
