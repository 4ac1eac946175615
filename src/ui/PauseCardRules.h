#pragma once

#include "state/MimoraManager.h"

#include <QList>
#include <QString>

namespace mimora {

// The pause card's buttons while capture runs, one per duration, in order.
struct PauseButton {
    QString label;
    MimoraManager::PauseDuration duration;
};
const QList<PauseButton>& pauseButtons();

// What the pause card shows: the duration buttons while capture runs; while paused the
// status line, for a timed pause a bar, and "Resume now".
struct PauseCardState {
    bool showsDurations = false;
    bool showsStatus = false;
    bool showsBar = false;
    bool showsResume = false;

    bool operator==(const PauseCardState&) const = default;
};
PauseCardState pauseCardState(bool isPaused, const QString& pauseStatusText);

// The share of a timed pause still ahead, 0 to 1: a fresh pause fills the bar. `length`
// is the pause's length in seconds, 0 when not known (a pause restored at launch): then
// the shortest of the pause lengths that holds the time left.
double pauseBarFill(double secondsLeft, double length);

} // namespace mimora
