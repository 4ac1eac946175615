import QtQuick
import Mimora.UI

// What needs the user's attention, one row per problem, in the alert colours.
Item {
    id: root
    property AlertCardModel alerts

    implicitHeight: column.implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.alertBg
        border.color: Theme.alertBr
        border.width: 1
    }
    Column {
        id: column
        width: root.width

        Repeater {
            model: root.alerts.rows
            Column {
                id: entry
                required property var modelData
                required property int index
                width: column.width

                Rectangle {
                    visible: entry.index > 0
                    x: 1
                    width: parent.width - 2
                    height: 1
                    color: Theme.alertDiv
                }
                Loader {
                    width: parent.width
                    sourceComponent: entry.modelData.kind === "accessibility" ? accessibility : plain
                    Component {
                        id: plain
                        MMAlertRow {
                            objectName: "alert-" + entry.modelData.id
                            text: entry.modelData.text
                            actionLabel: entry.modelData.actionLabel
                            isLoading: entry.modelData.isLoading
                            onAction: root.alerts.act(entry.modelData.id)
                        }
                    }
                    Component {
                        id: accessibility
                        MMAccessibilityAlertRow {
                            objectName: "alert-accessibility"
                            isRestarting: entry.modelData.isLoading
                            title: root.alerts.accessibilityTitle
                            text: root.alerts.accessibilityText
                            hint: root.alerts.accessibilityHint
                            onOpenSettings: root.alerts.openSettings()
                            onRevealHelper: root.alerts.revealHelper()
                            onRestart: root.alerts.restart()
                        }
                    }
                }
            }
        }
    }
}
