import QtQuick
import Mimora.UI
import QtQuick.Shapes

// A track circle with a gradient arc over 72 % of it, turning once every 1.1 s.
Item {
    id: root
    property bool running: true

    readonly property real stroke: 4
    readonly property real radius: (width - stroke) / 2
    readonly property real sweep: 0.72 * 360

    implicitWidth: 52
    implicitHeight: 52

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: Theme.pbTrack
            strokeWidth: root.stroke
            fillColor: "transparent"
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: root.radius
                radiusY: root.radius
                startAngle: 0
                sweepAngle: 360
            }
        }
    }

    // Shapes cannot stroke with a gradient, so the arc is drawn as the outline of a
    // 4-point band with round ends, filled with the gradient.
    Shape {
        id: arc
        objectName: "spinnerArc"
        anchors.fill: parent

        readonly property real c: root.width / 2
        readonly property real ro: root.radius + root.stroke / 2
        readonly property real ri: root.radius - root.stroke / 2
        readonly property real endRad: root.sweep * Math.PI / 180

        ShapePath {
            strokeColor: "transparent"
            fillGradient: ConicalGradient {
                centerX: arc.c
                centerY: arc.c
                // The leading end (where the arc turns to) is full accent, fading back
                // along the arc to 30 %.
                angle: 360 - root.sweep - 6
                GradientStop { position: 0; color: Theme.mint }
                GradientStop { position: 0.76; color: Qt.rgba(Theme.mint.r, Theme.mint.g, Theme.mint.b, 0.3) }
                GradientStop { position: 1; color: Qt.rgba(Theme.mint.r, Theme.mint.g, Theme.mint.b, 0.3) }
            }
            startX: arc.c + arc.ro
            startY: arc.c
            PathArc {
                x: arc.c + arc.ro * Math.cos(arc.endRad)
                y: arc.c + arc.ro * Math.sin(arc.endRad)
                radiusX: arc.ro
                radiusY: arc.ro
                useLargeArc: root.sweep > 180
            }
            PathArc {
                x: arc.c + arc.ri * Math.cos(arc.endRad)
                y: arc.c + arc.ri * Math.sin(arc.endRad)
                radiusX: root.stroke / 2
                radiusY: root.stroke / 2
            }
            PathArc {
                x: arc.c + arc.ri
                y: arc.c
                radiusX: arc.ri
                radiusY: arc.ri
                useLargeArc: root.sweep > 180
                direction: PathArc.Counterclockwise
            }
            PathArc {
                x: arc.c + arc.ro
                y: arc.c
                radiusX: root.stroke / 2
                radiusY: root.stroke / 2
            }
        }

        RotationAnimator on rotation {
            objectName: "spin"
            from: 0
            to: 360
            duration: 1100
            loops: Animation.Infinite
            running: root.running
        }
    }
}
