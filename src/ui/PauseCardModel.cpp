/*
 * Serves the pause card to QML. The visibility flags come from pauseCardState applied to the
 * manager's paused flag and status text, recomputed on each read, and the bar's fill comes from
 * the time left until the pause ends. changed fires only when the paused flag or the status text
 * changes, so barFill is re-read only then.
 */
#include "PauseCardModel.h"

#include "PauseCardRules.h"
#include "platform/Clock.h"
#include "state/MimoraManager.h"

namespace mimora {

namespace {

PauseCardState stateOf(const MimoraManager& m) {
    return pauseCardState(m.isPaused(), m.pauseStatusText());
}

} // namespace

PauseCardModel::PauseCardModel(MimoraManager& manager, QObject* parent)
    : QObject(parent), manager_(manager) {
    connect(&manager_, &MimoraManager::isPausedChanged, this, &PauseCardModel::changed);
    connect(&manager_, &MimoraManager::pauseStatusTextChanged, this, &PauseCardModel::changed);
}

bool PauseCardModel::showsDurations() const {
    return stateOf(manager_).showsDurations;
}

bool PauseCardModel::showsStatus() const {
    return stateOf(manager_).showsStatus;
}

bool PauseCardModel::showsBar() const {
    return stateOf(manager_).showsBar;
}

bool PauseCardModel::showsResume() const {
    return stateOf(manager_).showsResume;
}

QString PauseCardModel::statusText() const {
    return manager_.pauseStatusText();
}

QStringList PauseCardModel::durationLabels() const {
    QStringList labels;
    for (const PauseButton& b : pauseButtons())
        labels << b.label;
    return labels;
}

double PauseCardModel::barFill() const {
    const auto& end = manager_.pauseExpiresAt();
    // Not paused, or paused without an end time, gives an empty bar.
    if (!manager_.isPaused() || !end)
        return 0;
    // Milliseconds to the end over 1000. After the end this is negative and pauseBarFill clamps it
    // to 0; 900 s left of 1800 gives 0.5.
    const double secondsLeft = static_cast<double>(manager_.services().clock.now().msecsTo(*end)) / 1000.0;
    return pauseBarFill(secondsLeft, manager_.pauseLengthSeconds);
}

void PauseCardModel::pauseFor(int index) {
    // An index outside the button list is ignored rather than pausing.
    if (index < 0 || index >= pauseButtons().size())
        return;
    manager_.pause(pauseButtons().at(index).duration);
}

void PauseCardModel::resume() {
    manager_.resume();
}

} // namespace mimora
