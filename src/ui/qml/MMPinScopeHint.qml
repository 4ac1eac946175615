import QtQuick
import Mimora.UI

// The Pinned card's foot: how pins are made, and that a section can grow later.
Item {
    id: root
    property string text

    objectName: "pinScopeHint"
    implicitHeight: label.implicitHeight + 19

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.border
    }
    MMText {
        id: label
        x: 14
        y: 9
        width: parent.width - 28
        text: root.text
        size: 10.5
        color: Theme.muted
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
