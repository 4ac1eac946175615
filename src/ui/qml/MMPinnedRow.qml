import QtQuick
import Mimora.UI
import QtQuick.Layouts
import QtQuick.Templates as T

// One pinned section: its app's dot, its title on one line, its scope and a pin. A tap
// opens or closes its menu.
T.AbstractButton {
    id: root
    property PinnedCardModel card
    // {key, title, scope, dot}
    property var pin
    property bool showingActions: false

    objectName: "pinnedRow-" + pin.key
    leftPadding: 14
    rightPadding: 14
    topPadding: 7
    bottomPadding: 7
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    onClicked: showingActions = !showingActions

    contentItem: RowLayout {
        spacing: 10
        Rectangle {
            objectName: "dot"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
            implicitWidth: 6
            implicitHeight: 6
            radius: 3
            color: root.pin.dot
        }
        MMText {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            text: root.pin.title
            size: 12.5
            letterSpacing: -0.1
            color: Theme.body
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Rectangle {
            objectName: "scopeBadge"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            implicitWidth: badge.implicitWidth + 10
            implicitHeight: badge.implicitHeight + 4
            radius: 5
            color: Theme.surface2
            MMText {
                id: badge
                anchors.centerIn: parent
                text: root.pin.scope
                size: 9
                weight: Font.Medium
                color: Theme.muted
            }
        }
        MMIcon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
            symbol: "pin.fill"
            size: 9
            color: Theme.mint
            opacity: 0.65
        }
    }
    background: Item {
        Rectangle {
            anchors.fill: parent
            color: Theme.surface2
            opacity: root.down || root.showingActions ? 1 : 0
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.border
        }
    }

    MMPinActionMenu {
        parent: root
        card: root.card
        key: root.pin.key
        showing: root.showingActions
        onDismissed: root.showingActions = false
    }
}
