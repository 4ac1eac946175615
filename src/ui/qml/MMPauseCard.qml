import QtQuick
import Mimora.UI
import QtQuick.Layouts

// Privacy pause: three durations while capture runs; while paused the time left, a bar
// for a timed pause, and "Resume now".
MMCard {
    id: root
    property PauseCardModel pauseCard

    MMCardHead {
        width: root.width
        icon: "hand.raised"
        iconColor: Theme.amber
        title: "Privacy Pause"
    }
    Item {
        width: root.width
        implicitHeight: body.implicitHeight + 14

        ColumnLayout {
            id: body
            x: 14
            width: parent.width - 28
            spacing: 9

            RowLayout {
                objectName: "durations"
                visible: root.pauseCard.showsDurations
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: root.pauseCard.durationLabels
                    MMOutlineButton {
                        required property string modelData
                        required property int index
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        label: modelData
                        padding: 5
                        onClicked: root.pauseCard.pauseFor(index)
                    }
                }
            }
            RowLayout {
                visible: root.pauseCard.showsStatus
                spacing: 6
                MMIcon {
                    symbol: "pause.fill"
                    size: 12
                    color: Theme.amber
                }
                MMText {
                    objectName: "pauseStatus"
                    text: root.pauseCard.statusText
                    size: 12
                    weight: Font.Medium
                    color: Theme.fg
                }
            }
            Rectangle {
                objectName: "pauseBar"
                visible: root.pauseCard.showsBar
                Layout.fillWidth: true
                implicitHeight: 3
                radius: 1.5
                color: Theme.pbTrack
                Rectangle {
                    width: parent.width * root.pauseCard.barFill
                    height: parent.height
                    radius: 1.5
                    color: Theme.amber
                }
            }
            MMOutlineButton {
                objectName: "resumeNow"
                visible: root.pauseCard.showsResume
                label: "Resume now"
                size: 11.5
                weight: Font.DemiBold
                ink: Theme.amber
                outline: Theme.amberBr
                leftPadding: 11
                rightPadding: 11
                topPadding: 4
                bottomPadding: 4
                onClicked: root.pauseCard.resume()
            }
        }
    }
}
