import QtQuick
import Mimora.UI
import QtQuick.Layouts

// Installer output, one entry a line in a monospaced font. `rows` fixes the height
// (so the box does not jump as lines arrive); with `maxHeight` it scrolls instead.
Rectangle {
    id: root
    property var entries: []
    property int rows: 0
    property real maxHeight: 0

    readonly property real lineHeight: Math.ceil(probe.implicitHeight)
    readonly property real contentHeight: (rows > 0 ? rows : entries.length) * lineHeight

    Layout.fillWidth: true
    implicitHeight: maxHeight > 0 ? Math.min(maxHeight, contentHeight + 16) : contentHeight + 16
    radius: 8
    color: Theme.surface2
    border.color: Theme.border
    border.width: 1
    clip: true

    MMText { id: probe; visible: false; text: "M"; mono: true; size: 10.5 }

    Flickable {
        id: scroller
        objectName: "logScroller"
        anchors.fill: parent
        anchors.margins: 8
        contentHeight: lines.implicitHeight
        // The newest lines stay in view: the failure is told last.
        onContentHeightChanged: contentY = Math.max(0, contentHeight - height)
        onHeightChanged: contentY = Math.max(0, contentHeight - height)
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: lines
            width: parent.width
            Repeater {
                model: root.entries
                MMText {
                    width: lines.width
                    height: root.lineHeight
                    text: modelData
                    mono: true
                    size: 10.5
                    color: Theme.muted
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }
}
