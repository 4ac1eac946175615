import QtQuick
import Mimora.UI

// A source's symbol on a faint tile of its own colour.
Rectangle {
    id: root
    property string symbol
    property color tint
    property real fillOpacity: 0.12
    property real symbolOpacity: 1

    implicitWidth: 24
    implicitHeight: 24
    radius: 7
    color: Qt.rgba(tint.r, tint.g, tint.b, fillOpacity)

    MMIcon {
        anchors.centerIn: parent
        symbol: root.symbol
        size: 12
        color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, root.symbolOpacity)
    }
}
