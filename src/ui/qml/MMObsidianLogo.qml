import QtQuick

// Obsidian's mark as a small violet crystal: a turned square with a lighter top, drawn from
// plain rectangles, which every scene-graph backend draws where it belongs.
Item {
    id: root
    implicitWidth: 18
    implicitHeight: 18

    Rectangle {
        anchors.centerIn: parent
        width: root.width * 0.62
        height: root.height * 0.62
        rotation: 45
        radius: 2
        antialiasing: true
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#A88BFA" }
            GradientStop { position: 0.5; color: "#A88BFA" }
            GradientStop { position: 0.51; color: "#7C5CE0" }
            GradientStop { position: 1.0; color: "#7C5CE0" }
        }
    }
}
