import QtQuick
import Mimora.UI

// A symbol from the icon table, drawn in the icon font at `size` points.
Text {
    property string symbol
    property real size: 12

    text: Theme.glyph(symbol)
    font: Theme.iconFont(size)
    color: Theme.mint
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
