import QtQuick
import Mimora.UI

// The capture state as a capsule: dot and label in the kind's colours; the live kinds
// have a halo that breathes behind the dot.
Item {
    id: root
    property string kind

    readonly property var badge: Theme.badgeStyle(kind)
    readonly property color ink: Theme[badge.text]

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 6

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme[root.badge.background]
        border.color: Theme[root.badge.outline]
        border.width: 1
    }
    Row {
        id: row
        x: 8
        y: 3
        spacing: 5

        Item {
            width: 6
            height: 6
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                id: halo
                objectName: "halo"
                visible: root.badge.pulses
                anchors.centerIn: parent
                width: 14
                height: 14
                radius: 7
                color: root.ink
                opacity: 0.4

                SequentialAnimation {
                    objectName: "pulse"
                    // A hidden popover keeps its items "visible": without the window's own
                    // state the halo would wake the process 60 times a second all day.
                    running: halo.visible && root.visible && Theme.motion && root.Window.window !== null
                             && root.Window.window.visible
                    loops: Animation.Infinite
                    ParallelAnimation {
                        NumberAnimation { target: halo; property: "scale"; from: 1.0; to: 1.6; duration: 1800; easing.type: Easing.InOutQuad }
                        NumberAnimation { target: halo; property: "opacity"; from: 0.4; to: 0; duration: 1800; easing.type: Easing.InOutQuad }
                    }
                    ParallelAnimation {
                        NumberAnimation { target: halo; property: "scale"; from: 1.6; to: 1.0; duration: 1800; easing.type: Easing.InOutQuad }
                        NumberAnimation { target: halo; property: "opacity"; from: 0; to: 0.4; duration: 1800; easing.type: Easing.InOutQuad }
                    }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 3
                color: root.ink
            }
        }
        MMText {
            text: root.badge.label
            size: 9.5
            weight: Font.Bold
            letterSpacing: 0.8
            color: root.ink
        }
    }
}
