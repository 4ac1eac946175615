import QtQuick
import QtQuick.Shapes

// Obsidian's mark as a small violet crystal, drawn rather than shipped as a picture.
Item {
    id: root
    implicitWidth: 18
    implicitHeight: 18

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillColor: "#7C5CE0"
            startX: root.width * 0.52; startY: 0
            PathLine { x: root.width * 0.88; y: root.height * 0.3 }
            PathLine { x: root.width * 0.78; y: root.height * 0.82 }
            PathLine { x: root.width * 0.44; y: root.height }
            PathLine { x: root.width * 0.14; y: root.height * 0.66 }
            PathLine { x: root.width * 0.22; y: root.height * 0.24 }
            PathLine { x: root.width * 0.52; y: 0 }
        }
        ShapePath {
            strokeWidth: -1
            fillColor: "#A88BFA"
            startX: root.width * 0.52; startY: 0
            PathLine { x: root.width * 0.88; y: root.height * 0.3 }
            PathLine { x: root.width * 0.5; y: root.height * 0.55 }
            PathLine { x: root.width * 0.22; y: root.height * 0.24 }
            PathLine { x: root.width * 0.52; y: 0 }
        }
    }
}
