import QtQuick
import Mimora.UI

// The menu of a Memory Brief row.
MMActionMenu {
    id: root
    property BriefCardModel card
    property string key

    objectName: "briefActionMenu"
    entries: showing ? card.menu(key) : []
    onChosen: (actionId) => card.act(key, actionId)
}
