import QtQuick
import Mimora.UI
import QtQuick.Layouts

// A numbered instruction: the number in a small accent badge, then the text.
RowLayout {
    id: root
    property string number
    property string text

    Layout.fillWidth: true
    spacing: 10

    Rectangle {
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: 18
        Layout.preferredHeight: 18
        radius: 9
        color: Theme.mintBg
        border.color: Theme.mintBr
        border.width: 1

        MMText {
            anchors.centerIn: parent
            text: root.number
            size: 11
            weight: Font.Bold
            color: Theme.mint
        }
    }
    MMText {
        Layout.fillWidth: true
        Layout.topMargin: 1
        text: root.text
        size: 12
        color: Theme.body
        wrapMode: Text.WordWrap
        lineHeight: 1.1
    }
}
