import QtQuick
import Mimora.UI
import QtQuick.Templates as T

// The card's call to action: mint text in a mint capsule outline.
T.AbstractButton {
    id: root
    property string label
    // Screen readers find a button by the words it shows.
    Accessible.name: label

    leftPadding: 11
    rightPadding: 11
    topPadding: 3
    bottomPadding: 3
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: MMText {
        text: root.label
        size: 11
        weight: Font.DemiBold
        color: Theme.mint
    }
    background: Rectangle {
        radius: height / 2
        color: "transparent"
        border.color: Theme.mintBr
        border.width: 1
    }
}
