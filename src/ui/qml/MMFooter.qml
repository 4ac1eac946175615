import QtQuick
import Mimora.UI
import QtQuick.Layouts
import QtQuick.Controls.Basic as C

// The bottom line: the version, the import screen, the Help menu, feedback and quit.
Column {
    id: root
    property FooterModel footer

    Rectangle {
        width: root.width
        height: 1
        color: Theme.border
    }
    Item {
        width: root.width
        implicitHeight: row.implicitHeight + 20

        RowLayout {
            id: row
            x: 14
            width: parent.width - 28
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            MMText {
                objectName: "version"
                text: root.footer.versionText
                size: 11
                color: Theme.dim
            }
            Item { Layout.fillWidth: true }
            MMTextButton {
                objectName: "searchButton"
                label: "Search"
                onClicked: root.footer.openSearch()
            }
            MMTextButton {
                label: "Import"
                onClicked: root.footer.showImport()
            }
            MMTextButton {
                id: help
                objectName: "helpButton"
                label: "Help"
                onClicked: menu.open()

                C.Menu {
                    id: menu
                    objectName: "helpMenu"
                    // Opens above the button; the margins keep it inside the popover.
                    y: -height - 4
                    x: (help.width - width) / 2
                    margins: 6
                    padding: 4
                    implicitWidth: 190

                    delegate: MMMenuItem {}
                    background: Rectangle {
                        radius: 8
                        color: Theme.surface
                        border.color: Theme.border2
                        border.width: 1
                    }

                    C.Action { text: "Open Guide"; onTriggered: root.footer.openGuide() }
                    C.Action { text: "Open Logs"; onTriggered: root.footer.openLogs() }
                    C.Action { text: "Restore from Backup…"; onTriggered: root.footer.restoreFromBackup() }
                    C.MenuSeparator {
                        contentItem: Rectangle {
                            implicitHeight: 1
                            color: Theme.border
                        }
                    }
                    C.Action { text: "Uninstall Mimora…"; onTriggered: root.footer.uninstall() }
                }
            }
            MMTextButton {
                label: "Feedback"
                onClicked: root.footer.openFeedback()
            }
            MMTextButton {
                label: "Quit"
                onClicked: root.footer.quit()
            }
        }
    }
}
