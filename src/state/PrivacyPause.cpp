// Privacy pause on MimoraManager: stop capture for a while, remember a timed pause across
// relaunches, and resume by the user's word or when the time is up.

#include "MimoraManager.h"
#include "SettingsKeys.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <cmath>

namespace mimora {

namespace {

// Tells the capture service that capture is paused ("paused": it ends, or does not start)
// and, when the pause ends, that its stop was a pause ("resumed"): whatever chat pages
// showed and session files got meanwhile is not taken, however short the pause. The
// service takes the "resumed" mark away once it has started by it.
QString pausedMarkerPath(const Profile& profile) {
    return profile.dataFolder + QStringLiteral("/capture-paused");
}

void markPaused(const Profile& profile, bool paused) {
    // No data folder, no capture service installed to tell.
    QSaveFile marker(pausedMarkerPath(profile));
    if (QFileInfo::exists(profile.dataFolder) && marker.open(QIODevice::WriteOnly)) {
        marker.write(paused ? "paused\n" : "resumed\n");
        marker.commit();
    }
}

double pauseSeconds(MimoraManager::PauseDuration duration) {
    return duration == MimoraManager::PauseDuration::thirtyMinutes ? 1800.0 : 3600.0;
}

} // namespace

void MimoraManager::pause(PauseDuration duration) {
    markPaused(services_.profile, true);
    stopCapture();
    setIsPaused(true);
    if (duration == PauseDuration::indefinite) {
        // An indefinite pause is never stored, and an older timer must not end it.
        ++pauseTimerGeneration_;
        setPauseExpiresAt(std::nullopt);
        services_.settings.remove(keys::pauseExpiresAt);
        Q_EMIT pauseStatusTextChanged();
        return;
    }
    pauseLengthSeconds = pauseSeconds(duration);
    const QDateTime end = services_.clock.now().addSecs(static_cast<qint64>(pauseLengthSeconds));
    setPauseExpiresAt(end);
    services_.settings.setValue(keys::pauseExpiresAt, static_cast<double>(end.toMSecsSinceEpoch()) / 1000.0);
    startPauseTimer(end);
    Q_EMIT pauseStatusTextChanged();
}

void MimoraManager::resume() {
    ++pauseTimerGeneration_;
    setIsPaused(false);
    setPauseExpiresAt(std::nullopt);
    services_.settings.remove(keys::pauseExpiresAt);
    Q_EMIT pauseStatusTextChanged();
    markPaused(services_.profile, false);
    startCapture();
}

void MimoraManager::restorePauseAtLaunch() {
    if (isPaused_ && pauseExpiresAt_)
        startPauseTimer(*pauseExpiresAt_);
    // A pause that ended while Mimora was not running (an indefinite one is not kept, a
    // timed one ran out) still says "paused" to the capture service, which would then never
    // start: it learns that capture may run again.
    if (!isPaused_ && QFileInfo::exists(pausedMarkerPath(services_.profile)))
        markPaused(services_.profile, false);
}

void MimoraManager::startPauseTimer(const QDateTime& end) {
    const int generation = ++pauseTimerGeneration_;
    QPointer<MimoraManager> self(this);
    services_.dispatcher.mainAfter(pauseTimerInterval, [self, end, generation] {
        if (self)
            self->pauseTimerTick(end, generation);
    });
}

void MimoraManager::pauseTimerTick(const QDateTime& end, int generation) {
    if (generation != pauseTimerGeneration_)
        return; // invalidated by a newer pause or a resume
    if (services_.clock.now() < end) {
        Q_EMIT pauseStatusTextChanged(); // the minutes count down in the card
        QPointer<MimoraManager> self(this);
        services_.dispatcher.mainAfter(pauseTimerInterval, [self, end, generation] {
            if (self)
                self->pauseTimerTick(end, generation);
        });
        return;
    }
    resume();
}

QString MimoraManager::pauseStatusText() const {
    if (!isPaused_)
        return {};
    if (!pauseExpiresAt_)
        return QStringLiteral("Paused indefinitely");
    const qint64 secondsLeft = services_.clock.now().msecsTo(*pauseExpiresAt_) / 1000;
    const qint64 n = secondsLeft / 60 + 1;
    if (n < 1)
        return QStringLiteral("Resuming…");
    return QStringLiteral("Resuming in %1 min").arg(n);
}

} // namespace mimora
