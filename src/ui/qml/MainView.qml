import QtQuick
import Mimora.UI

Rectangle {
    required property PopoverModel popover
    width: 360
    height: 540
    color: Theme.bg
}
