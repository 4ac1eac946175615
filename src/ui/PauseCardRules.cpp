#include "PauseCardRules.h"

#include <QRegularExpression>
#include <algorithm>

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
    // Only a countdown names its unit, as a word of its own: "Resuming…" holds the letters
    // "min" too, and by then the bar has to go.
    static const QRegularExpression unit(QStringLiteral(R"(\b(min|hours?)\b)"));
    const bool timed = unit.match(text).hasMatch();
    return {.showsStatus = true, .showsBar = timed, .showsResume = true};
}

double pauseBarFill(double secondsLeft, double length) {
    if (length <= 0)
        length = secondsLeft > 1800 ? 3600 : 1800;
    return std::clamp(secondsLeft / length, 0.0, 1.0);
}

} // namespace mimora
