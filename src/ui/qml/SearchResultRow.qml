import QtQuick
import Mimora.UI
import QtQuick.Layouts
import QtQuick.Templates as T

// One conversation among the results: its app's colour, the app, the time, the title,
// and the matching snippets with the matched words in bold.
T.AbstractButton {
    id: root
    // {sessionId, app, title, time, snippets: [{seq, role, html}]}
    property var conversation
    property bool selected: false
    property bool compact: false

    objectName: "result-" + conversation.title
    focusPolicy: Qt.NoFocus
    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: ColumnLayout {
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 7
            Rectangle {
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: Theme.sourceColor(root.conversation.app)
            }
            MMText {
                text: root.conversation.app
                size: 11.5
                weight: Font.DemiBold
                color: Theme.fg
            }
            MMText {
                text: "·"
                size: 10
                color: Theme.dim
            }
            MMText {
                text: root.conversation.time
                size: 11
                color: Theme.muted
            }
        }
        MMText {
            Layout.fillWidth: true
            text: root.conversation.title
            size: 13
            weight: Font.Medium
            color: Theme.fg
            elide: Text.ElideRight
        }
        Repeater {
            model: root.compact ? root.conversation.snippets.slice(0, 1) : root.conversation.snippets
            Text {
                objectName: "snippet"
                Layout.fillWidth: true
                // Escaped in C++: only the bold of the matched words is markup.
                textFormat: Text.StyledText
                text: modelData.html
                font: Theme.font(12)
                color: Theme.body
                wrapMode: Text.Wrap
                maximumLineCount: root.compact ? 2 : 3
                elide: Text.ElideRight
            }
        }
    }
    background: Item {
        Rectangle {
            anchors.fill: parent
            color: root.selected ? Theme.mintBg : root.hovered ? Theme.surface2 : "transparent"
        }
        Rectangle {
            visible: root.selected
            width: 3
            height: parent.height
            color: Theme.mint
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }
    }
}
