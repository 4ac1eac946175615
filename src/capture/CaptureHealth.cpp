/*
 * Gathers, in one blocking pass, every signal that capture health rests on. These are the service
 * state, the installed and running tracked apps, the back-end's apps with history, the per-app
 * status file, the heartbeat and the error log. evaluateCaptureHealth reads them in a fixed order
 * and fills one CaptureHealth. The smaller functions hold the individual decisions and reuse
 * chipState for per-app stalls.
 */
#include "CaptureHealth.h"

#include "ChipRules.h"
#include "DenialLog.h"
#include "ServiceControl.h"
#include "StatusFiles.h"
#include "TrackedApps.h"
#include "backend/BackendRunner.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/Workspace.h"

#include <QFileInfo>

namespace mimora {

namespace {

// A heartbeat at most this old closes the connecting window early.
constexpr qint64 kFreshHeartbeatMs = 15 * 1000;
// A heartbeat older than this marks the whole service as stalled.
constexpr qint64 kStaleHeartbeatMs = 60 * 1000;

QSet<QString> fetchAppsWithHistory(const BackendRunner& runner) {
    return parseAppsWithHistory(runner.runBackend({QStringLiteral("ui"), QStringLiteral("apps-with-history")}));
}

} // namespace

QMap<QString, bool> buildAppStatuses(Workspace& workspace, const QSet<QString>& history) {
    // Read once, so every app is checked against the same snapshot.
    const QStringList running = workspace.runningBundleIds();
    QMap<QString, bool> out;
    for (const TrackedApp& app : trackedApps()) {
        const bool installed = workspace.urlForApplication(app.bundleId).has_value();
        // An app with history is listed even when it is not installed; one with neither is left
        // out.
        if (installed || history.contains(app.name))
            out.insert(app.name, running.contains(app.bundleId));
    }
    return out;
}

bool isCaptureConnectingNow(const Profile& profile, bool serviceLoaded, const QDateTime& until, const QDateTime& now) {
    if (serviceLoaded && QFileInfo::exists(profile.appStatusFile)) {
        const auto heartbeat = readHeartbeat(profile.heartbeatFile);
        // Example: a heartbeat 10 s old closes the window; one 20 s old leaves it open until
        // `until`.
        if (heartbeat && heartbeat->msecsTo(now) <= kFreshHeartbeatMs)
            return false;
    }
    return now < until;
}

bool captureLooksStalled(const QMap<QString, AppCaptureStatus>& details, const std::optional<QDateTime>& heartbeat,
                         const QDateTime& now) {
    // No heartbeat at all is not stale; a heartbeat 61 s old is, one 60 s old is not.
    const bool heartbeatStale = heartbeat && heartbeat->msecsTo(now) > kStaleHeartbeatMs;
    bool anyRunning = false;
    // Starts true so the loop can only clear it; with no running app the first term is false
    // anyway.
    bool allRunningStalled = true;
    for (const AppCaptureStatus& s : details) {
        if (!s.isRunning)
            continue;
        anyRunning = true;
        allRunningStalled = allRunningStalled && chipState(s, false, now) == ChipState::stalled;
    }
    return (anyRunning && allRunningStalled) || heartbeatStale;
}

CaptureHealth evaluateCaptureHealth(const Profile& profile, Workspace& workspace, const BackendRunner& runner,
                                    Clock& clock, const CaptureHealthInputs& inputs) {
    CaptureHealth h;
    // While paused or asleep, nothing counts as running or connecting.
    const bool active = !inputs.isPaused && !inputs.isSystemSleeping;
    h.serviceRunning = active && isCaptureServiceLoaded(profile);
    h.connecting =
        active && isCaptureConnectingNow(profile, h.serviceRunning, inputs.captureConnectingUntil, clock.now());

    // One history answer serves both the app list and the Perplexity check.
    h.history = fetchAppsWithHistory(runner);
    h.appStatuses = buildAppStatuses(workspace, h.history);
    h.appStatusDetails = readAppCaptureStatuses(profile.appStatusFile, h.appStatuses);

    h.codexInstalled = workspace.urlForApplication(kCodexBundleId).has_value();

    // A second read of the clock, taken after the back-end call and file reads; the connecting
    // check above used an earlier one.
    const QDateTime now = clock.now();
    // A stall is judged only when the service runs and the start-up window has closed.
    h.stalled = h.serviceRunning && !h.connecting &&
                captureLooksStalled(h.appStatusDetails, readHeartbeat(profile.heartbeatFile), now);
    // Chat windows are read over the accessibility bus while agent sessions come from
    // files: a service that heartbeats and keeps Codex current can still be shut out of
    // every chat window, so a fresh denial counts whenever the service runs.
    h.denied = h.serviceRunning && captureLogShowsAccessibilityDenied(profile.captureErrorLog, now);

    h.perplexityInstalled = workspace.urlForApplication(kPerplexityBundleId).has_value();
    h.perplexityHasHistory = h.history.contains(QStringLiteral("Perplexity"));
    // Active and trouble stay false when the status file has no Perplexity row.
    if (const auto it = h.appStatusDetails.find(QStringLiteral("Perplexity")); it != h.appStatusDetails.end()) {
        const ChipState state = chipState(*it, h.connecting, now);
        h.perplexityActive = state == ChipState::connecting || state == ChipState::capturing;
        h.perplexityTrouble =
            state == ChipState::stalled || it->consecutiveAxFailures > 2 || !it->lastError.value_or(QString()).isEmpty();
    }
    return h;
}

} // namespace mimora
