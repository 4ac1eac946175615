import QtQuick
import QtQuick.Layouts
import Mimora.UI

MMText {
    Layout.fillWidth: true
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.WordWrap
    size: 15
    weight: Font.DemiBold
    color: Theme.fg
}
