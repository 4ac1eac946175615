import QtQuick
import QtQuick.Layouts
import Mimora.UI

MMText {
    Layout.fillWidth: true
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.WordWrap
    lineHeight: 1.15
    size: 12.5
    color: Theme.body
}
