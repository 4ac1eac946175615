import QtQuick
import Mimora.UI
import QtQuick.Layouts

// Local AI: the offer to set Ollama up, the setup's progress, and what is ready.
MMCard {
    id: root
    property LocalAiCardModel card

    objectName: "localAiCard"

    component CardIcon: MMIcon {
        symbol: "sparkle.magnifyingglass"
        size: 12
        color: Theme.mint
        Layout.preferredWidth: 16
        Layout.preferredHeight: 16
        Layout.alignment: Qt.AlignTop
    }
    component Title: MMText {
        Layout.alignment: Qt.AlignLeft
        elide: Text.ElideRight
        text: "Local AI (Ollama)"
        size: 12
        weight: Font.DemiBold
        color: Theme.fg
    }
    component Description: Item {
        property alias text: label.text
        width: root.width
        implicitHeight: label.implicitHeight + 12
        MMText {
            id: label
            x: 40
            width: parent.width - 40 - 14
            size: 11.5
            color: Theme.muted
            wrapMode: Text.WordWrap
        }
    }

    // Installing: the current step beside a spinner.
    Item {
        objectName: "localAiInstalling"
        visible: root.card.state === "installing"
        width: root.width
        implicitHeight: visible ? installingRow.implicitHeight + 22 : 0
        RowLayout {
            id: installingRow
            x: 14
            y: 11
            width: parent.width - 28
            spacing: 8
            CardIcon {}
            MMText {
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                text: root.card.installingText
                size: 11.5
                color: Theme.muted
                wrapMode: Text.WordWrap
            }
            MMSmallSpinner {
                factor: 0.65
                Layout.alignment: Qt.AlignTop
            }
        }
    }

    // Ready: both models in place, nothing to press.
    Item {
        objectName: "localAiReady"
        visible: root.card.state === "ready"
        width: root.width
        implicitHeight: visible ? readyRow.implicitHeight + 22 : 0
        RowLayout {
            id: readyRow
            x: 14
            y: 11
            width: parent.width - 28
            spacing: 8
            CardIcon {}
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                spacing: 2
                RowLayout {
                    Layout.alignment: Qt.AlignLeft
                    spacing: 4
                    Title {}
                    MMIcon {
                        symbol: "checkmark"
                        size: 10
                        color: Theme.mint
                    }
                }
                MMText {
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: "Search + smart Obsidian titles ready"
                    size: 11
                    color: Theme.muted
                }
            }
        }
    }

    // Search only, or nothing yet: a header with its button, then what the button does.
    Item {
        objectName: "localAiOffer"
        visible: root.card.state === "searchOnly" || root.card.state === "notSetUp"
        width: root.width
        implicitHeight: visible ? offerRow.implicitHeight + 15 : 0
        RowLayout {
            id: offerRow
            x: 14
            y: 11
            width: parent.width - 28
            spacing: 8
            CardIcon {}
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                spacing: 2
                Title {
                    Layout.fillWidth: true
                }
                MMText {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    visible: root.card.state === "searchOnly"
                    text: "Semantic search ready · smart titles need setup"
                    size: 11
                    color: Theme.muted
                }
            }
            MMCtaButton {
                objectName: "localAiButton"
                Layout.alignment: Qt.AlignVCenter
                label: root.card.state === "searchOnly" ? "Set up" : "Enable"
                onClicked: root.card.state === "searchOnly" ? root.card.setUpChatModel() : root.card.enable()
            }
        }
    }
    // The last attempt's failure stays readable until the next attempt.
    Item {
        visible: root.card.failureText !== ""
        width: root.width
        implicitHeight: visible ? failure.implicitHeight + 6 : 0
        MMText {
            id: failure
            objectName: "localAiFailure"
            x: 40
            width: parent.width - 40 - 14
            wrapMode: Text.WordWrap
            text: root.card.failureText
            size: 11.5
            color: Theme.amber
        }
    }
    Description {
        visible: root.card.state === "searchOnly"
        text: "Smart titles, summaries, and Regenerate title with AI need an extra ~2 GB chat model. Search works without it."
    }
    Description {
        visible: root.card.state === "notSetUp"
        text: root.card.description
    }
}
