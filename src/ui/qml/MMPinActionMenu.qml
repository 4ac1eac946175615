import QtQuick
import Mimora.UI

// The menu of a pinned row.
MMActionMenu {
    id: root
    property PinnedCardModel card
    property string key

    objectName: "pinActionMenu"
    entries: showing ? card.menu(key) : []
    onChosen: (actionId) => card.act(key, actionId)
}
