/*
 * Builds the manager's start-up state. It sets defaults, reads persisted settings and the stored
 * pause, restores the cached status, loads the brief cache and pins, then starts the first
 * refresh, a brief fetch and the refresh timer. It also writes the status cache back to settings
 * and shows toasts whose dismissal is keyed by a revision counter. Version and feedback labels
 * come from the bundle's info strings.
 */
#include "MimoraManager.h"

#include "Labels.h"
#include "SettingsKeys.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Dispatcher.h"
#include "platform/Profile.h"
#include "platform/Settings.h"

#include <QPointer>
#include <cmath>

namespace mimora {

namespace {

// Beyond this a stored pause end is not a real moment (past the year 9999).
constexpr double kLatestPauseEndSeconds = 253402300799.0;

} // namespace

MimoraManager::MimoraManager(const Services& services, QObject* parent)
    : QObject(parent), services_(services), runner_(services.profile, services.dispatcher) {
    // Initial values; everything not set here starts false, zero or empty.
    lastIndexed_ = QStringLiteral("—");
    isCaptureConnecting_ = true;
    obsidianAutoSyncEnabled_ = true;
    obsidianExportMode_ = QStringLiteral("all");
    obsidianTranscriptMode_ = QStringLiteral("readable");
    // Capture shows as connecting for up to 45 seconds after launch, unless a cached status ends
    // the window earlier.
    captureConnectingUntil = services_.clock.now().addSecs(45);

    homedir = services_.profile.home;

    readPersistedSettings();
    restoreStoredPause();
    restorePauseAtLaunch();
    // The cached values are in place before the first refresh starts gathering live ones.
    restoreCache();
    obsidianInstalled_ = isObsidianInstalled();
    loadBriefCache();
    loadPins();
    registerSleepWakeObservers();
    refresh();
    // A brief is fetched at every launch, whatever the due check would say.
    generateBrief();
    scheduleRefreshTimer();
}

MimoraManager::~MimoraManager() = default;

void MimoraManager::readPersistedSettings() {
    Settings& settings = services_.settings;
    hasCompletedOnboarding_ = settings.boolValue(keys::onboardingComplete);
    hasImportedHistory_ = settings.boolValue(keys::hasImportedHistory);
    obsidianVaultPath_ = settings.stringValue(keys::obsidianVaultPath);
    // The auto-sync default of true set above is kept unless a value was actually stored.
    if (settings.contains(keys::obsidianAutoSyncEnabled))
        obsidianAutoSyncEnabled_ = settings.boolValue(keys::obsidianAutoSyncEnabled);
}

void MimoraManager::restoreStoredPause() {
    Settings& settings = services_.settings;
    if (!settings.contains(keys::pauseExpiresAt))
        return;
    const std::optional<double> seconds = settings.numberValue(keys::pauseExpiresAt);
    if (!seconds)
        return; // not a number: ignored, as any other stored value
    const QDateTime now = services_.clock.now();
    // The magnitude test rejects both far-future and far-past values, and clears the key so later
    // launches skip it.
    if (std::fabs(*seconds) > kLatestPauseEndSeconds) {
        settings.remove(keys::pauseExpiresAt);
        return;
    }
    // Seconds become rounded milliseconds; for example, 1700000000.4 becomes 1700000000400 ms,
    // read as UTC.
    const QDateTime end =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(*seconds * 1000.0)), Qt::UTC);
    if (end > now) {
        isPaused_ = true;
        pauseExpiresAt_ = end;
    } else {
        // An expired end is cleared, so the pause stays off.
        settings.remove(keys::pauseExpiresAt);
    }
}

void MimoraManager::restoreCache() {
    Settings& settings = services_.settings;
    // Without a stored session count nothing is restored, and the 45-second connecting window
    // stays in force.
    if (!settings.contains(keys::cacheSessionCount))
        return;
    setSessionCount(static_cast<int>(settings.integerValue(keys::cacheSessionCount)));
    setRecentSessionCount(static_cast<int>(settings.integerValue(keys::cacheRecentSessionCount)));
    // An empty stored label leaves the "—" placeholder.
    if (const auto label = settings.stringValue(keys::cacheLastIndexed); label && !label->isEmpty())
        setLastIndexed(*label);
    setIsCapturing(settings.boolValue(keys::cacheIsCapturing));
    // A cached status ends the start-up window at once.
    setIsCaptureConnecting(false);
    captureConnectingUntil = services_.clock.now();
    // Data that fails to decode is skipped, leaving that map as it was.
    if (const auto data = settings.dataValue(keys::cacheAppStatusDetails)) {
        if (auto details = decodeStatusDetails(*data))
            setAppStatusDetails(*details);
    }
    if (const auto data = settings.dataValue(keys::cacheAppStatuses)) {
        if (auto running = decodeRunningMap(*data))
            setAppStatuses(*running);
    }
}

void MimoraManager::saveCache() {
    // Writes the six keys that `restoreCache` reads back in one call.
    services_.settings.setValues({
        {keys::cacheSessionCount, sessionCount_},
        {keys::cacheRecentSessionCount, recentSessionCount_},
        {keys::cacheLastIndexed, lastIndexed_},
        {keys::cacheIsCapturing, isCapturing_},
        {keys::cacheAppStatusDetails, encodeStatusDetails(appStatusDetails_)},
        {keys::cacheAppStatuses, encodeRunningMap(appStatuses_)},
    });
}

void MimoraManager::completeOnboarding() {
    services_.settings.setValue(keys::onboardingComplete, true);
    setHasCompletedOnboarding(true);
    setShowingImportScreen(false);
    refresh();
}

void MimoraManager::showToast(const QString& message) {
    setToastMessage(message);
    scheduleToastDismiss();
}

void MimoraManager::scheduleToastDismiss() {
    // Clearing the toast schedules no dismissal.
    if (toastMessage_.isEmpty())
        return;
    // Each toast takes a new revision. Example: toast A gets 1 and toast B, shown 1.5 s later,
    // gets 2. A's timer at 2.0 s sees 2 ≠ 1 and leaves B, which clears at 3.5 s.
    const int revision = ++toastRevision;
    QPointer<MimoraManager> self(this);
    services_.dispatcher.mainAfter(2.0, [self, revision] {
        if (self && self->toastRevision == revision)
            self->setToastMessage(QString());
    });
}

QUrl MimoraManager::feedbackURL() const {
    const QString site = services_.bundle.infoString(kProductSiteKey).value_or(QString());
    return mimora::feedbackURL(site, appVersion(), services_.bundle.osVersionString(), buildNumber());
}

QString MimoraManager::appVersion() const {
    // "1.0" is the fallback when the bundle has no short version string.
    return services_.bundle.infoString(kShortVersionKey).value_or(QStringLiteral("1.0"));
}

QString MimoraManager::buildNumber() const {
    return services_.bundle.infoString(kBuildVersionKey).value_or(QString());
}

QString MimoraManager::versionLabel() const { return mimora::versionLabel(appVersion(), buildNumber()); }

QString MimoraManager::relativeTimeLabel(const QDateTime& date) const {
    // The seconds run from `date` to now, so a date in the future gives a negative count and reads
    // "just now".
    return mimora::relativeTimeLabel(date.secsTo(services_.clock.now()));
}

} // namespace mimora
