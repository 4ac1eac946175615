import QtQuick
import Mimora.UI
import QtQuick.Shapes

// The small progress indicator: a three-quarter ring that turns while motion is on,
// drawn 16 points across and shrunk by `factor`.
Item {
    id: root
    property real factor: 1
    property color color: Theme.muted

    implicitWidth: 16 * factor
    implicitHeight: 16 * factor

    Shape {
        id: ring
        width: 16
        height: 16
        anchors.centerIn: parent
        scale: root.factor
        ShapePath {
            strokeColor: root.color
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: 8
                centerY: 8
                radiusX: 6.5
                radiusY: 6.5
                startAngle: -90
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            objectName: "spin"
            // Stops with the popover's window, whose items stay "visible" while it is hidden.
            running: Theme.motion && root.visible && root.Window.window !== null && root.Window.window.visible
        }
    }
}
