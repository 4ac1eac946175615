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
    // Chips keep their natural width; those that no longer fit the row go on to a second
    // one rather than lose their words (a chat site's states are longer than "off").
    Flow {
        width: root.width
        spacing: 3 // between rows; chips keep their own gap beside them
        Repeater {
            model: root.chips
            Item {
                id: slot
                required property SourceChipModel modelData
                width: Math.min(chipItem.implicitWidth + 10, root.width)
                height: chipItem.implicitHeight
                MMSourceChip {
                    id: chipItem
                    width: Math.min(implicitWidth, root.width)
                    chip: slot.modelData
                    header: root.header
                }
            }
        }
    }
}
