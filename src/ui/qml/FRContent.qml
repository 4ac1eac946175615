import QtQuick
import Mimora.UI
import QtQuick.Layouts

// The frame every first-run content shares: its items stacked and centred in the body.
Item {
    default property alias items: column.data
    property alias spacing: column.spacing

    ColumnLayout {
        id: column
        width: parent.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14
    }
}
