import QtQuick
import Mimora.UI
import QtQuick.Templates as T

// An on/off switch that keeps no state: it shows `isOn` and reports taps as clicked().
T.AbstractButton {
    id: root
    property bool isOn: false

    padding: 0
    implicitWidth: 32
    implicitHeight: 19

    background: Rectangle {
        radius: height / 2
        color: root.isOn ? Theme.mint : Theme.trackOff
        Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.InOutQuad } }

        Item {
            id: knob
            width: 15
            height: 15
            y: 2
            x: root.isOn ? parent.width - width - 2 : 2
            Behavior on x { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }

            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 1
                anchors.bottomMargin: -1
                radius: width / 2
                color: Qt.rgba(0, 0, 0, 0.25)
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "white"
            }
        }
    }
    contentItem: Item {}
}
