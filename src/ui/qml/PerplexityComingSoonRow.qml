import QtQuick
import Mimora.UI
import QtQuick.Layouts

// Perplexity has no import yet: a faded row that says so.
Item {
    id: root
    property color iconColor
    property string instructions

    objectName: "importRow-perplexity"
    implicitHeight: column.implicitHeight + 24

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.surface
        opacity: 0.6
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.color: Qt.rgba(Theme.border.r, Theme.border.g, Theme.border.b, Theme.border.a * 0.6)
        border.width: 1
    }
    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            ImportTile {
                symbol: "bolt.fill"
                tint: root.iconColor
                fillOpacity: 0.08
                symbolOpacity: 0.5
            }
            MMText {
                text: "Perplexity"
                size: 13
                weight: Font.DemiBold
                letterSpacing: -0.15
                color: Theme.fg
            }
            MMText {
                text: "Coming soon"
                size: 11
                color: Theme.muted
            }
            Item { Layout.fillWidth: true }
        }
        MMText {
            Layout.fillWidth: true
            Layout.leftMargin: 34
            text: root.instructions
            size: 11
            color: Theme.muted
            wrapMode: Text.WordWrap
        }
    }
}
