import QtQuick
import Mimora.UI
import QtQuick.Layouts

// One group of app chips under its label.
Column {
    id: root
    property string label
    property var chips: []
    property StatusHeaderModel header

    spacing: 5

    MMText {
        text: root.label
        size: 9.5
        weight: Font.DemiBold
        letterSpacing: 0.6
        color: Theme.dim
    }
    // Chips keep their natural width and shrink only when the row is too narrow for all.
    RowLayout {
        width: Math.min(root.width, implicitWidth)
        spacing: 10
        Repeater {
            model: root.chips
            MMSourceChip {
                required property SourceChipModel modelData
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                Layout.minimumWidth: 50
                chip: modelData
                header: root.header
            }
        }
    }
}
