import QtQuick
import Mimora.UI

// Every text of the interface. Qt lays text out at whole pixel sizes, so a fractional
// size such as 12.5 is set at a whole multiple (25) and drawn scaled back down; the
// item measures in the sizes the interface asks for.
Item {
    id: root
    property alias text: inner.text
    property real size: 12
    property int weight: Font.Normal
    property real letterSpacing: 0
    property bool mono: false
    property alias color: inner.color
    property alias wrapMode: inner.wrapMode
    property alias elide: inner.elide
    property alias maximumLineCount: inner.maximumLineCount
    property alias horizontalAlignment: inner.horizontalAlignment
    property alias verticalAlignment: inner.verticalAlignment
    property alias lineHeight: inner.lineHeight
    readonly property alias lineCount: inner.lineCount
    readonly property alias truncated: inner.truncated

    readonly property real factor: Theme.textScale(size)

    implicitWidth: Math.ceil(inner.implicitWidth / factor)
    implicitHeight: inner.implicitHeight / factor

    Text {
        id: inner
        width: root.width * root.factor
        height: root.height * root.factor
        scale: 1 / root.factor
        transformOrigin: Item.TopLeft
        // Texts come from chats and the back-end; markup in them is shown, never obeyed
        // (a rich-text image tag would fetch its address).
        textFormat: Text.PlainText
        font: root.mono ? Theme.monoFont(root.size * root.factor)
                        : Theme.font(root.size * root.factor, root.weight, root.letterSpacing * root.factor)
    }
}
