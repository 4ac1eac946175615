import QtQuick
import Mimora.UI
import QtQuick.Templates as T

// A borderless text button, as in the footer.
T.AbstractButton {
    id: root
    property string label
    // Screen readers find a button by the words it shows.
    Accessible.name: label
    property real size: 11
    property int weight: Font.Medium
    property color ink: Theme.muted

    padding: 2
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: MMText {
        text: root.label
        size: root.size
        weight: root.weight
        color: root.ink
        opacity: root.down ? 0.7 : root.enabled ? 1 : 0.5
    }
}
