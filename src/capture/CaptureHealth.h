#pragma once

#include "backend/AppCaptureStatus.h"

#include <QDateTime>
#include <QMap>
#include <QSet>

namespace mimora {

class BackendRunner;
class Clock;
class Workspace;
struct Profile;

// The manager's state that capture health depends on, read before the work leaves the
// main thread.
struct CaptureHealthInputs {
    bool isPaused = false;
    bool isSystemSleeping = false;
    QDateTime captureConnectingUntil;
};

// What one evaluation found, to be published in one main-thread step.
struct CaptureHealth {
    bool serviceRunning = false;
    bool connecting = false;
    QMap<QString, bool> appStatuses;
    QMap<QString, AppCaptureStatus> appStatusDetails;
    QSet<QString> history;
    bool codexInstalled = false;
    bool stalled = false;
    bool denied = false;
    bool perplexityInstalled = false;
    bool perplexityHasHistory = false;
    bool perplexityActive = false;
    bool perplexityTrouble = false;
};

// Tracked apps that are installed or have history, each with whether it runs now.
QMap<QString, bool> buildAppStatuses(Workspace& workspace, const QSet<QString>& history);

// Whether the start-up window is still open: a loaded service with a status file and a
// heartbeat at most 15 s old closes it; otherwise it lasts until `until`.
bool isCaptureConnectingNow(const Profile& profile, bool serviceLoaded, const QDateTime& until, const QDateTime& now);

// The stall decision for running capture: every running app stalled, or the heartbeat
// over 60 s old.
bool captureLooksStalled(const QMap<QString, AppCaptureStatus>& details, const std::optional<QDateTime>& heartbeat,
                         const QDateTime& now);

// Blocking: reads the service state, the status files, the running apps and the error
// log. Background threads only.
CaptureHealth evaluateCaptureHealth(const Profile& profile, Workspace& workspace, const BackendRunner& runner,
                                    Clock& clock, const CaptureHealthInputs& inputs);

} // namespace mimora
