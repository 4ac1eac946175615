import QtQuick
import Mimora.UI
import QtQuick.Layouts

// Says once that the local helper was upgraded; "Done" puts it away.
MMCard {
    id: root
    property string message
    signal done()

    Item {
        width: root.width
        implicitHeight: row.implicitHeight + 24

        RowLayout {
            id: row
            x: 14
            y: 12
            width: parent.width - 28
            spacing: 10

            MMIcon {
                Layout.alignment: Qt.AlignTop
                symbol: "arrow.triangle.2.circlepath.circle.fill"
                size: 18
                color: Theme.mint
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                MMText {
                    text: "Local helper updated"
                    size: 12.5
                    weight: Font.DemiBold
                    color: Theme.fg
                }
                MMText {
                    Layout.fillWidth: true
                    text: root.message
                    size: 11.5
                    color: Theme.body
                    wrapMode: Text.WordWrap
                }
            }
            MMCtaButton {
                label: "Done"
                onClicked: root.done()
            }
        }
    }
}
