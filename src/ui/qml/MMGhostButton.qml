import QtQuick
import Mimora.UI
import QtQuick.Templates as T

// A quiet secondary button: body text in a capsule outline.
T.AbstractButton {
    id: root
    property string label
    // Screen readers find a button by the words it shows.
    Accessible.name: label

    leftPadding: 9
    rightPadding: 9
    topPadding: 3
    bottomPadding: 3
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: MMText {
        text: root.label
        size: 11
        weight: Font.Medium
        color: Theme.body
    }
    background: Rectangle {
        radius: height / 2
        color: "transparent"
        border.color: Theme.border2
        border.width: 1
    }
}
