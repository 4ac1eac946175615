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

// The bar's fill is fixed: it marks a timed pause, it does not measure the time left.
constexpr double kPauseBarFill = 0.46;

} // namespace mimora
