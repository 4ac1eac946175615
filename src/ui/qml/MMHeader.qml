import QtQuick
import Mimora.UI
import QtQuick.Layouts

// The main view's header: title, capture badge and switch; the app chips by group; the
// session counts. Ends in a hairline.
Column {
    id: root
    property StatusHeaderModel header

    Item {
        width: root.width
        height: content.implicitHeight + 26

        ColumnLayout {
            id: content
            x: 16
            y: 14
            width: parent.width - 32
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                MMText {
                    text: "Mimora"
                    size: 14
                    weight: Font.DemiBold
                    letterSpacing: -0.3
                    color: Theme.fg
                }
                MMStatusBadge {
                    objectName: "statusBadge"
                    kind: root.header.statusKind
                }
                Item { Layout.fillWidth: true }
                MMSwitch {
                    objectName: "captureSwitch"
                    visible: root.header.switchShown
                    isOn: root.header.switchOn
                    onClicked: root.header.toggleCaptureFromSwitch()
                }
            }
            Repeater {
                model: root.header.groups
                MMSourceGroup {
                    required property var modelData
                    Layout.fillWidth: true
                    label: modelData.label
                    chips: modelData.chips
                    header: root.header
                }
            }
            Row {
                spacing: 7
                MMText {
                    objectName: "sessionsText"
                    text: root.header.sessionsText
                    size: 11
                    color: Theme.muted
                }
                Rectangle {
                    width: 3
                    height: 3
                    radius: 1.5
                    color: Theme.dim
                    anchors.verticalCenter: parent.verticalCenter
                }
                MMText {
                    objectName: "recentText"
                    text: root.header.recentText
                    size: 11
                    color: Theme.muted
                }
            }
        }
    }
    Rectangle {
        width: root.width
        height: 1
        color: Theme.border
    }
}
