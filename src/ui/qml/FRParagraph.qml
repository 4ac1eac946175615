import QtQuick
import Mimora.UI
import QtQuick.Layouts

Text {
    property real size: 12.5
    Layout.fillWidth: true
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.WordWrap
    lineHeight: 1.15
    font: Theme.font(size)
    color: Theme.body
}
