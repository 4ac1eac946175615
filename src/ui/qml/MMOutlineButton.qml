import QtQuick
import Mimora.UI
import QtQuick.Templates as T

// A capsule-outlined text button whose text stays centred however wide it is laid out.
T.AbstractButton {
    id: root
    property string label
    // Screen readers find a button by the words it shows.
    Accessible.name: label
    property real size: 11
    property int weight: Font.Medium
    property color ink: Theme.body
    property color outline: Theme.border2

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: MMText {
        text: root.label
        size: root.size
        weight: root.weight
        color: root.ink
        horizontalAlignment: Text.AlignHCenter
        opacity: root.down ? 0.7 : 1
    }
    background: Rectangle {
        radius: height / 2
        color: "transparent"
        border.color: root.outline
        border.width: 1
    }
}
