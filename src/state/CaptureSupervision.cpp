// Capture service control and recovery on MimoraManager: start, stop and restart of the
// capture agent, automatic recovery of stalled apps, and sleep and wake.

#include "MimoraManager.h"
#include "capture/ChipRules.h"
#include "capture/DenialLog.h"
#include "capture/ServiceControl.h"
#include "capture/StatusFiles.h"
#include "platform/Clock.h"
#include "platform/Power.h"
#include "platform/Profile.h"
#include "platform/Workspace.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace mimora {

namespace {

// How long connecting may last: 45 s after a start or restart, and 60 s after a wake.
constexpr double kStartConnectingSeconds = 45.0;
constexpr double kWakeConnectingSeconds = 60.0;
// A heartbeat at most 30 s old counts as alive when connecting begins; the reporting restart
// allows 45 s.
constexpr qint64 kAliveHeartbeatMs = 30 * 1000;
constexpr qint64 kPanelHeartbeatMs = 45 * 1000;

const QString kHelperNotRunning = QStringLiteral(
    "Capture helper is not running. Open Accessibility Settings, enable Mimora Helper, then try again.");

} // namespace

// work runs even if the manager has gone; only then is skipped in that case, and it runs on the
// main thread after work returns.
void MimoraManager::inBackground(Qos qos, std::function<void()> work, std::function<void(MimoraManager&)> then) {
    QPointer<MimoraManager> self(this);
    Dispatcher* dispatcher = &services_.dispatcher;
    dispatcher->global(qos, [self, dispatcher, work = std::move(work), then = std::move(then)] {
        work();
        dispatcher->main([self, then] {
            if (self && then)
                then(*self);
        });
    });
}

void MimoraManager::beginCaptureConnecting(double seconds) {
    // Reading the small heartbeat file here keeps the switch's feedback immediate.
    const QDateTime now = services_.clock.now();
    const auto heartbeat = readHeartbeat(services_.profile.heartbeatFile);
    // Example: a heartbeat 10 s old ends connecting at once; one 40 s old, or none, sets the
    // deadline to now plus seconds, e.g. 45 s for a start.
    if (heartbeat && heartbeat->msecsTo(now) <= kAliveHeartbeatMs) {
        captureConnectingUntil = now;
        setIsCaptureConnecting(false);
    } else {
        captureConnectingUntil = now.addMSecs(static_cast<qint64>(seconds * 1000.0));
        setIsCaptureConnecting(true);
    }
    setCaptureStalled(false);
}

void MimoraManager::startCapture() {
    setIsCapturing(true);
    beginCaptureConnecting(kStartConnectingSeconds);
    const Profile* profile = &services_.profile;
    Clock* clock = &services_.clock;
    inBackground(
        Qos::background, [profile, clock] { restartCaptureService(*profile, *clock, false); },
        [](MimoraManager& m) {
            QPointer<MimoraManager> self(&m);
            // The refresh runs 2 s after the background restart returns.
            m.services_.dispatcher.mainAfter(2.0, [self] {
                if (self)
                    self->refresh();
            });
        });
}

void MimoraManager::stopCapture() {
    setIsCapturing(false);
    setIsCaptureConnecting(false);
    setCaptureStalled(false);
    // The cache is saved on the calling thread before the service is stopped in the background.
    saveCache();
    const Profile* profile = &services_.profile;
    inBackground(
        Qos::background, [profile] { stopCaptureService(*profile); },
        [](MimoraManager& m) {
            QPointer<MimoraManager> self(&m);
            m.services_.dispatcher.mainAfter(2.0, [self] {
                if (self)
                    self->refresh();
            });
        });
}

void MimoraManager::restartCapture() {
    // A second restart while one is running is ignored; the flag is cleared only in the completion
    // below.
    if (isRestartingCapture_)
        return;
    setIsRestartingCapture(true);
    beginCaptureConnecting(kStartConnectingSeconds);
    setCaptureRecoveringApps({});
    const Profile* profile = &services_.profile;
    Clock* clock = &services_.clock;
    // Written by the background work and read in the completion, which runs only after that work
    // has finished.
    auto denied = std::make_shared<bool>(false);
    inBackground(
        Qos::userInitiated,
        [profile, clock, denied] {
            restartCaptureService(*profile, *clock, true);
            // The error log is read 3 s after the restart returns, checked against the current
            // time.
            clock->sleep(3.0);
            *denied = captureLogShowsAccessibilityDenied(profile->captureErrorLog, clock->now());
        },
        [denied](MimoraManager& m) {
            m.setIsRestartingCapture(false);
            m.setCaptureStalled(false);
            // A denial ends connecting at once by moving the deadline to now.
            if (*denied) {
                m.setCaptureAccessibilityDenied(true);
                m.setIsCaptureConnecting(false);
                m.captureConnectingUntil = m.services_.clock.now();
            }
            m.refresh();
        });
}

// Unlike restartCapture, this has no in-flight guard. Success means the service is loaded and,
// after a 5 s wait, its heartbeat is at most 45 s old.
void MimoraManager::restartCaptureReportingResult(std::function<void(bool ok, const QString& message)> completion) {
    beginCaptureConnecting(kStartConnectingSeconds);
    const Profile* profile = &services_.profile;
    Clock* clock = &services_.clock;
    struct Outcome {
        bool ok = false;
        QString message;
    };
    auto outcome = std::make_shared<Outcome>();
    inBackground(
        Qos::userInitiated,
        [profile, clock, outcome] {
            const QString output = restartCaptureService(*profile, *clock, false);
            clock->sleep(5.0);
            const auto heartbeat = readHeartbeat(profile->heartbeatFile);
            outcome->ok = isCaptureServiceLoaded(*profile) && heartbeat &&
                          heartbeat->msecsTo(clock->now()) <= kPanelHeartbeatMs;
            if (!outcome->ok) {
                const QString trimmed = output.trimmed();
                // On failure the restart's own trimmed output is the message; with no output, the
                // generic helper-not-running text is used.
                outcome->message = trimmed.isEmpty() ? kHelperNotRunning : trimmed;
            }
        },
        [outcome, completion](MimoraManager& m) {
            m.refresh();
            if (completion)
                completion(outcome->ok, outcome->message);
        });
}

// Restarts the capture service for stalled apps, at most once per app per cooldown and one
// recovery at a time.
void MimoraManager::autoRecoverStalledApps(const StatusDetailsMap& statuses, bool serviceRunning, bool connecting,
                                           bool denied) {
    const QDateTime now = services_.clock.now();
    const QStringList stalledList = stalledAppNames(statuses, now);
    const AppNameSet stalled(stalledList.begin(), stalledList.end());
    if (stalled.isEmpty()) {
        if (!captureRecoveringApps_.isEmpty())
            setCaptureRecoveringApps({});
        return;
    }
    // Apps that are no longer stalled drop out of the recovering set, even when no recovery
    // follows.
    setCaptureRecoveringApps(AppNameSet(captureRecoveringApps_).intersect(stalled));
    // No recovery while the service is down or connecting, capture is paused, the system is
    // asleep, access is denied, a restart is running, or a recovery is already in flight.
    if (!serviceRunning || connecting || isPaused_ || isSystemSleeping_ || denied || isRestartingCapture_ ||
        captureAutoRecoveryInFlight)
        return;

    AppNameSet due;
    for (const QString& app : stalled) {
        const auto attempted = captureAutoRecoveryAttemptedAt.find(app);
        // Example: with a cooldown of 120 s, an app tried 100 s ago is skipped, and one tried 120
        // s ago or never tried is due.
        if (attempted == captureAutoRecoveryAttemptedAt.end() ||
            attempted->msecsTo(now) >= static_cast<qint64>(captureAutoRecoveryCooldown * 1000.0))
            due.insert(app);
    }
    if (due.isEmpty())
        return;

    // The in-flight flag is cleared by the timer below, after the whole recovery window, not by
    // the restart's completion.
    captureAutoRecoveryInFlight = true;
    setCaptureRecoveringApps(AppNameSet(captureRecoveringApps_).unite(due));
    for (const QString& app : due)
        captureAutoRecoveryAttemptedAt.insert(app, now);
    beginCaptureConnecting(captureAutoRecoveryWindow);

    const Profile* profile = &services_.profile;
    Clock* clock = &services_.clock;
    inBackground(
        Qos::utility,
        [profile, clock] {
            restartCaptureService(*profile, *clock, false);
            clock->sleep(6.0);
        },
        [](MimoraManager& m) { m.refresh(); });

    QPointer<MimoraManager> self(this);
    // When the window ends, the apps of this attempt leave the recovering set and the status is
    // refreshed.
    services_.dispatcher.mainAfter(captureAutoRecoveryWindow, [self, due] {
        if (!self)
            return;
        self->captureAutoRecoveryInFlight = false;
        self->setCaptureRecoveringApps(AppNameSet(self->captureRecoveringApps_).subtract(due));
        self->refresh();
    });
}

// Shows the installed helper in the file manager; when it is missing, posts a toast on the main
// thread instead.
void MimoraManager::revealHelperApp() {
    const QString helper = services_.profile.helperApp;
    if (QFileInfo::exists(helper)) {
        services_.workspace.revealInFileManager(helper);
        return;
    }
    QPointer<MimoraManager> self(this);
    services_.dispatcher.main([self] {
        if (self)
            self->showToast(QStringLiteral("Helper not installed yet. Open Mimora first."));
    });
}

void MimoraManager::registerSleepWakeObservers() {
    // Qt drops the connections when the manager goes away.
    connect(&services_.power, &Power::willSleep, this, &MimoraManager::handleSystemWillSleep);
    connect(&services_.power, &Power::didWake, this, &MimoraManager::handleSystemDidWake);
}

void MimoraManager::handleSystemWillSleep() {
    // Set only when capture was on and not paused, so a wake restarts capture only if sleep
    // interrupted it.
    captureWasEnabledBeforeSystemSleep = isCapturing_ && !isPaused_;
    setIsSystemSleeping(true);
    setIsCaptureConnecting(false);
    setCaptureStalled(false);
    setCaptureAccessibilityDenied(false);
}

void MimoraManager::handleSystemDidWake() {
    const bool wasCapturing = captureWasEnabledBeforeSystemSleep;
    captureWasEnabledBeforeSystemSleep = false;
    setIsSystemSleeping(false);
    // Capture that was off before sleep, or is paused now, gets only a refresh and no restart.
    if (!wasCapturing || isPaused_) {
        refresh();
        return;
    }
    beginCaptureConnecting(kWakeConnectingSeconds);
    QPointer<MimoraManager> self(this);
    // The restart starts 5 s after wake, inside the 60 s connecting window opened just above.
    services_.dispatcher.mainAfter(5.0, [self] {
        if (!self)
            return;
        const Profile* profile = &self->services_.profile;
        Clock* clock = &self->services_.clock;
        self->inBackground(
            Qos::userInitiated,
            [profile, clock] {
                restartCaptureService(*profile, *clock, false);
                clock->sleep(2.0);
            },
            [](MimoraManager& m) { m.refresh(); });
    });
}

} // namespace mimora
