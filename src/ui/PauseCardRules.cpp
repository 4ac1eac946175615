#include "PauseCardRules.h"

namespace mimora {

const QList<PauseButton>& pauseButtons() {
    using D = MimoraManager::PauseDuration;
    static const QList<PauseButton> buttons = {{QStringLiteral("30 min"), D::thirtyMinutes},
                                               {QStringLiteral("1 hour"), D::oneHour},
                                               {QStringLiteral("Indefinitely"), D::indefinite}};
    return buttons;
}

PauseCardState pauseCardState(bool isPaused, const QString& text) {
    if (!isPaused)
        return {.showsDurations = true};
    // Only a countdown names its unit; "Paused indefinitely" and "Resuming…" do not.
    const bool timed = text.contains(QLatin1String("min")) || text.contains(QLatin1String("hour"));
    return {.showsStatus = true, .showsBar = timed, .showsResume = true};
}

} // namespace mimora
