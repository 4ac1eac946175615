import QtQuick
import Mimora.UI
import QtQuick.Templates as T

// The import screen's way on: "Continue" with a chevron on a mint capsule.
T.AbstractButton {
    id: root
    property string label: "Continue"
    // Screen readers find a button by the words it shows.
    Accessible.name: label

    leftPadding: 16
    rightPadding: 16
    topPadding: 6
    bottomPadding: 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: Row {
        spacing: 5
        MMText {
            text: root.label
            size: 12.5
            weight: Font.Bold
            color: Theme.onMint
            anchors.verticalCenter: parent.verticalCenter
        }
        MMIcon {
            symbol: "chevron.right"
            size: 12.5
            color: Theme.onMint
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    background: Rectangle {
        radius: height / 2
        color: Theme.mint
        opacity: root.down ? 0.8 : 1
    }
}
