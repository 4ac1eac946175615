import QtQuick
import QtQuick.Layouts
import Mimora.UI

// Every shared component in its states, on the popover background.
Rectangle {
    width: 360
    height: column.implicitHeight + 32
    color: Theme.bg

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        MMCard {
            Layout.fillWidth: true
            MMCardHead {
                width: parent.width
                icon: "sparkles"
                title: "Memory Brief"
                trailing: Component { MMCtaButton { label: "Copy recall prompt" } }
            }
            MMText {
                x: 14
                width: parent.width - 28
                text: "A card with a head, an accent icon and a trailing call to action."
                wrapMode: Text.WordWrap
                size: 11.5
                color: Theme.body
            }
            Item { width: 1; height: 12 }
        }
        MMCard {
            Layout.fillWidth: true
            dim: true
            MMCardHead {
                width: parent.width
                icon: "hand.raised"
                iconColor: Theme.amber
                title: "Privacy Pause (dimmed card, attention icon, no trailing view)"
            }
        }
        RowLayout {
            spacing: 10
            MMCtaButton { label: "Set up" }
            MMGhostButton { label: "Use existing" }
            MMSwitch { isOn: true }
            MMSwitch { isOn: false }
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: ["connecting", "capturing", "paused", "sleeping", "off", "unknown"]
                MMStatusBadge { kind: modelData }
            }
        }
        Flow {
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: ["Claude", "ChatGPT", "Codex", "Gemini", "Perplexity"]
                Rectangle {
                    width: 58
                    height: 18
                    radius: 9
                    color: Theme.sourceColor(modelData)
                    MMText {
                        anchors.centerIn: parent
                        text: modelData
                        size: 9.5
                        weight: Font.DemiBold
                        color: "white"
                    }
                }
            }
        }
    }
}
