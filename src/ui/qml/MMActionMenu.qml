import QtQuick
import Mimora.UI
import QtQuick.Templates as T

// A row's action menu: a small popover under the row with the entries the card model
// lists for it. Opens while `showing` is true; choosing an entry or pressing elsewhere
// asks the row to close it through `dismissed`.
T.Popup {
    id: root
    property bool showing: false
    // [{id, label, icon, destructive, dividerBefore}]
    property var entries: []
    signal chosen(string actionId)
    signal dismissed()

    objectName: "actionMenu"
    y: parent ? parent.height : 0
    width: 228
    margins: 8
    padding: 0
    implicitHeight: implicitContentHeight
    // A press on the row itself is the row's to handle.
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
    onClosed: if (showing) dismissed()

    contentItem: Column {
        spacing: 0
        Repeater {
            model: root.entries
            Column {
                id: entry
                required property var modelData
                width: root.width
                Rectangle {
                    visible: entry.modelData.dividerBefore
                    width: parent.width
                    height: 1
                    color: Theme.border
                }
                MMActionMenuItem {
                    width: parent.width
                    label: entry.modelData.label
                    symbol: entry.modelData.icon
                    destructive: entry.modelData.destructive
                    onClicked: {
                        root.chosen(entry.modelData.id)
                        root.dismissed()
                    }
                }
            }
        }
    }
    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -3
            anchors.leftMargin: -1
            anchors.rightMargin: -1
            radius: 11
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.35 : 0.1)
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Theme.surface
            border.color: Theme.border2
            border.width: 1
        }
    }
    // A popup opens only once its row is in a window.
    readonly property bool wanted: showing && parent !== null && parent.Window.window !== null
    onWantedChanged: wanted ? open() : close()
    Component.onCompleted: if (wanted) open()
}
