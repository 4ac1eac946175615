import QtQuick
import Mimora.UI
import QtQuick.Layouts
import QtQuick.Templates as T

// One topic of the Memory Brief: its app's dot, the app and the time, the topic on one
// line. A tap opens its menu.
T.AbstractButton {
    id: root
    property BriefCardModel card
    // {key, app, time, topic, dot}
    property var entry
    property bool showingActions: false

    objectName: "threadRow-" + entry.topic
    leftPadding: 14
    rightPadding: 14
    topPadding: 8
    bottomPadding: 8
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    onClicked: showingActions = true

    contentItem: RowLayout {
        spacing: 10
        Rectangle {
            objectName: "dot"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
            implicitWidth: 6
            implicitHeight: 6
            radius: 3
            color: root.entry.dot
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 1
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                MMText {
                    text: root.entry.app
                    size: 11.5
                    weight: Font.DemiBold
                    letterSpacing: -0.05
                    color: Theme.fg
                }
                MMText {
                    text: "·"
                    size: 10
                    color: Theme.dim
                }
                MMText {
                    Layout.fillWidth: true
                    text: root.entry.time
                    size: 11
                    color: Theme.muted
                    elide: Text.ElideRight
                }
            }
            MMText {
                Layout.fillWidth: true
                text: root.entry.topic
                size: 12.5
                letterSpacing: -0.1
                color: Theme.body
                elide: Text.ElideRight
                maximumLineCount: 1
            }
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

    MMBriefActionMenu {
        parent: root
        card: root.card
        key: root.entry.key
        showing: root.showingActions
        onDismissed: root.showingActions = false
    }
}
