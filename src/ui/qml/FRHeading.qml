import QtQuick
import Mimora.UI
import QtQuick.Layouts

Text {
    property real size: 15
    Layout.fillWidth: true
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.WordWrap
    font: Theme.font(size, Font.DemiBold)
    color: Theme.fg
}
