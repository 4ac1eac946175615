import QtQuick
import Mimora.UI
import QtQuick.Layouts
import QtQuick.Templates as T

// One filter of the search window: an app (with its colour) or a period.
T.AbstractButton {
    id: root
    property string label
    property color dot: "transparent"
    property bool chosen: false

    focusPolicy: Qt.NoFocus
    leftPadding: 9
    rightPadding: 9
    implicitHeight: 24
    implicitWidth: implicitContentWidth + leftPadding + rightPadding

    contentItem: RowLayout {
        spacing: 5
        Rectangle {
            visible: root.dot.a > 0
            implicitWidth: 6
            implicitHeight: 6
            radius: 3
            color: root.dot
        }
        MMText {
            text: root.label
            size: 11.5
            weight: root.chosen ? Font.DemiBold : Font.Normal
            color: root.chosen ? Theme.fg : Theme.muted
        }
    }
    background: Rectangle {
        radius: 12
        color: root.chosen ? Theme.surface2 : "transparent"
        border.width: 1
        border.color: root.chosen ? Theme.border2 : Theme.border
    }
}
