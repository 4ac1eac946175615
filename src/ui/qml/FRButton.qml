import QtQuick
import Mimora.UI
import QtQuick.Layouts
import QtQuick.Templates as T

// The first-run buttons. "primary" is filled with the accent, "secondary" is outlined,
// "plain" is accent text alone.
T.AbstractButton {
    id: root
    property string kind: "primary"
    property string symbol
    property string label
    // Screen readers find a button by the words it shows.
    Accessible.name: label
    property real labelSize: kind === "primary" ? 13.5 : 12.5

    Layout.fillWidth: kind !== "plain"
    Layout.alignment: Qt.AlignHCenter
    leftPadding: 14
    rightPadding: 14
    topPadding: kind === "plain" ? 4 : 9
    bottomPadding: topPadding
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    readonly property color ink: kind === "primary" ? Theme.onMint : kind === "plain" ? Theme.mint : Theme.fg

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            MMIcon {
                visible: root.symbol !== ""
                symbol: root.symbol
                size: root.labelSize + 1.5
                color: root.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            MMText {
                text: root.label
                size: root.labelSize
                weight: root.kind === "primary" ? Font.DemiBold : Font.Medium
                color: root.ink
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    background: Rectangle {
        visible: root.kind !== "plain"
        radius: 8
        color: root.kind === "primary" ? Theme.mint : "transparent"
        border.color: root.kind === "primary" ? "transparent" : Theme.border2
        border.width: 1
        opacity: root.down ? 0.8 : 1
    }
}
