#pragma once

#include "JobScheduler.h"
#include "ObservableProperty.h"
#include "RefreshBundle.h"
#include "Services.h"
#include "platform/Dispatcher.h"
#include "backend/AppCaptureStatus.h"
#include "backend/BackendRunner.h"
#include "backend/BriefEntry.h"
#include "backend/PinEntry.h"
#include "backend/SessionOverride.h"
#include "memory/ImportStatus.h"
#include "localai/LocalAiLimits.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mimora {

struct ImportOutcome;

using ImportStatusMap = QMap<QString, ImportStatus>;
using RunningMap = QMap<QString, bool>;
using StatusDetailsMap = QMap<QString, AppCaptureStatus>;
using AppNameSet = QSet<QString>;
using OptionalString = std::optional<QString>;
using OptionalDate = std::optional<QDateTime>;
using OverrideMap = QMap<QString, SessionOverride>;
using BriefList = std::vector<BriefEntry>;
using PinList = std::vector<PinEntry>;

// The one observable state object: every view reads it and every operation that reaches
// the back-end goes through it. Observable properties change on the main thread only.
class MimoraManager : public QObject {
    Q_OBJECT

    MM_OBSERVABLE(bool, hasCompletedOnboarding, setHasCompletedOnboarding);
    MM_OBSERVABLE(bool, showingImportScreen, setShowingImportScreen);
    MM_OBSERVABLE(bool, hasImportedHistory, setHasImportedHistory);
    MM_OBSERVABLE(ImportStatusMap, importStatuses, setImportStatuses);
    MM_OBSERVABLE(bool, isCapturing, setIsCapturing);
    MM_OBSERVABLE(int, sessionCount, setSessionCount);
    MM_OBSERVABLE(int, recentSessionCount, setRecentSessionCount);
    MM_OBSERVABLE(QString, lastIndexed, setLastIndexed);
    MM_OBSERVABLE(RunningMap, appStatuses, setAppStatuses);
    MM_OBSERVABLE(StatusDetailsMap, appStatusDetails, setAppStatusDetails);
    MM_OBSERVABLE(bool, codexNeedsSetup, setCodexNeedsSetup);
    MM_OBSERVABLE(bool, isConnectingCodex, setIsConnectingCodex);
    MM_OBSERVABLE(bool, claudeCodeNeedsSetup, setClaudeCodeNeedsSetup);
    MM_OBSERVABLE(bool, isConnectingClaudeCode, setIsConnectingClaudeCode);
    MM_OBSERVABLE(bool, geminiNeedsSetup, setGeminiNeedsSetup);
    MM_OBSERVABLE(bool, isConnectingGemini, setIsConnectingGemini);
    MM_OBSERVABLE(bool, perplexityNeedsAccessibility, setPerplexityNeedsAccessibility);
    MM_OBSERVABLE(bool, captureStalled, setCaptureStalled);
    MM_OBSERVABLE(bool, captureAccessibilityDenied, setCaptureAccessibilityDenied);
    MM_OBSERVABLE(bool, isRestartingCapture, setIsRestartingCapture);
    MM_OBSERVABLE(bool, isCaptureConnecting, setIsCaptureConnecting);
    MM_OBSERVABLE(bool, isSystemSleeping, setIsSystemSleeping);
    MM_OBSERVABLE(AppNameSet, captureRecoveringApps, setCaptureRecoveringApps);
    MM_OBSERVABLE(bool, semanticSearchEnabled, setSemanticSearchEnabled);
    MM_OBSERVABLE(bool, chatModelReady, setChatModelReady);
    MM_OBSERVABLE(bool, isInstallingOllama, setIsInstallingOllama);
    MM_OBSERVABLE(bool, isInstallingChatModel, setIsInstallingChatModel);
    MM_OBSERVABLE(QString, ollamaInstallProgress, setOllamaInstallProgress);
    MM_OBSERVABLE(bool, obsidianInstalled, setObsidianInstalled);
    MM_OBSERVABLE(OptionalString, obsidianVaultPath, publishObsidianVaultPath);
    MM_OBSERVABLE(bool, obsidianExporting, setObsidianExporting);
    MM_OBSERVABLE(bool, obsidianImprovingTitles, setObsidianImprovingTitles);
    MM_OBSERVABLE(OptionalDate, obsidianLastExported, setObsidianLastExported);
    MM_OBSERVABLE(bool, obsidianAutoSyncEnabled, setObsidianAutoSyncEnabled);
    MM_OBSERVABLE(QString, obsidianExportMode, publishObsidianExportMode);
    MM_OBSERVABLE(QString, obsidianTranscriptMode, publishObsidianTranscriptMode);
    MM_OBSERVABLE(int, obsidianTitleUpgradeCount, setObsidianTitleUpgradeCount);
    MM_OBSERVABLE(OverrideMap, sessionOverrides, setSessionOverrides);
    MM_OBSERVABLE(BriefList, briefEntries, setBriefEntries);
    MM_OBSERVABLE(bool, isGeneratingBrief, setIsGeneratingBrief);
    MM_OBSERVABLE(PinList, pins, setPins);
    MM_OBSERVABLE(QString, toastMessage, setToastMessage);
    MM_OBSERVABLE(bool, isPaused, setIsPaused);
    MM_OBSERVABLE(OptionalDate, pauseExpiresAt, setPauseExpiresAt);
    Q_PROPERTY(QString pauseStatusText READ pauseStatusText NOTIFY pauseStatusTextChanged)

public:
    // Runs the start-up sequence; the returned object is ready.
    explicit MimoraManager(const Services& services, QObject* parent = nullptr);
    ~MimoraManager() override;

    // Ends the first-run import step.
    void completeOnboarding();
    // Shows a transient message for 2 seconds; a newer toast replaces an older one.
    void showToast(const QString& message);

    void saveCache();
    void restoreCache();

    QUrl feedbackURL() const;
    QString appVersion() const;
    QString buildNumber() const;
    QString versionLabel() const;
    QString relativeTimeLabel(const QDateTime& date) const;

    const Services& services() const { return services_; }
    const BackendRunner& runner() const { return runner_; }

    // Gathers the back-end's state on a background worker and publishes it in one
    // main-thread step. Any thread; returns at once; does nothing while the system sleeps.
    void refresh();
    // The 30-second timer's body.
    void refreshTick();
    // Whether the popover is on screen: while it is, every tick refreshes the Brief it
    // shows (new sessions, their ages), quietly.
    void setPopoverShown(bool shown);
    void publishRefresh(const RefreshBundle& bundle);

    static constexpr double refreshInterval = 30.0;

    // Capture service control and recovery.
    void beginCaptureConnecting(double seconds);
    void startCapture();
    void stopCapture();
    // The user's forced restart; a second press while one runs is ignored.
    void restartCapture();
    // The recovery panel's restart; reports on the main thread whether capture came back.
    void restartCaptureReportingResult(std::function<void(bool ok, const QString& message)> completion);
    void autoRecoverStalledApps(const StatusDetailsMap& statuses, bool serviceRunning, bool connecting, bool denied);
    void revealHelperApp();
    void handleSystemWillSleep();
    void handleSystemDidWake();

    // Privacy pause.
    enum class PauseDuration { thirtyMinutes, oneHour, indefinite };
    void pause(PauseDuration duration);
    void resume();
    QString pauseStatusText() const;
    Q_SIGNAL void pauseStatusTextChanged();

    static constexpr double pauseTimerInterval = 60.0;

    // History import, one source at a time.
    void enqueueImport(const QString& source, const QString& filePath);
    void startImport(const QString& source, const QString& filePath);
    void finishImport(const QString& source, const ImportOutcome& outcome);
    ImportStatus importStatus(const QString& source) const { return importStatuses_.value(source); }

    // Backup restore: list, choose, confirm, restore, report.
    void startBackupRestore();

    // Has the back-end add Mimora's tool server to Codex's configuration; reports on
    // the main thread whether it did. A press while one runs is ignored.
    void connectCodex(std::function<void(bool)> completion);
    // The same for Claude Code (and Claude Desktop where it has a configuration).
    void connectClaudeCode(std::function<void(bool)> completion);
    // The same for Gemini CLI.
    void connectGemini(std::function<void(bool)> completion);

    // Memory Brief: the back-end's cache at start, fetches that keep the last good list,
    // and the timer's due check.
    void loadBriefCache();
    void generateBrief();
    void autoRefreshBriefIfDue();
    void applyBriefResult(const BriefList& list);

    // Pins, and recall prompts copied to the clipboard.
    void loadPins();
    void unpin(const QString& pinId);
    void copyPinRecallPrompt(const PinEntry& pin);
    void copyBriefRecallPrompt(const BriefEntry& entry);

    // Local AI: finds or installs Ollama, starts it and pulls both models ("Enable"); or
    // pulls only the chat model ("Set up"). A press while a setup runs is ignored.
    void setUpLocalAI();
    void setUpChatModel();
    // A refresh's word on which models are installed; a running setup owns its flags.
    void applyModelState(bool embeddingInstalled, bool chatInstalled);
    static constexpr double localAiFailureDisplayTime = 5.0;
    // Obsidian vault: presence, the chosen folder, registration and opening in Obsidian.
    bool isObsidianInstalled() const;
    // Stores the vault folder and starts an export into it.
    void setObsidianVaultPath(const QString& path);
    void createDefaultVault();
    // The folder chooser of "Use existing" and "Change".
    void chooseExistingVault();
    void openVaultInObsidian(const OptionalString& path);
    // The vault's id in Obsidian's registries, or none when no registry could take it.
    OptionalString registerObsidianVault(const QString& path);

    // Wiki sync: exports into the vault, the auto-sync switch and the back-end's export
    // settings. `startObsidianExport` may be called on any thread.
    bool startObsidianExport(const QString& vault);
    void syncObsidianNow();
    void setObsidianAutoSync(bool enabled);
    void setObsidianExportMode(const QString& mode);
    void setObsidianTranscriptMode(const QString& mode);
    void loadObsidianSettings();
    void improveOldTitles();

    // Note actions: open a session's or a pin's note, hide a session from the vault.
    void openSessionNoteInObsidian(const QString& sessionId);
    void openPinNoteInObsidian(const PinEntry& pin);
    void toggleHiddenFromObsidian(const QString& sessionId);
    bool isHiddenFromObsidian(const QString& sessionId) const;

    // Plain fields.
    QDateTime captureConnectingUntil;
    bool captureWasEnabledBeforeSystemSleep = false;
    bool captureAutoRecoveryInFlight = false;
    QMap<QString, QDateTime> captureAutoRecoveryAttemptedAt;
    static constexpr double captureAutoRecoveryCooldown = 180.0;
    static constexpr double captureAutoRecoveryWindow = 20.0;
    OptionalDate lastBriefGeneratedAt;
    static constexpr double briefAutoRefreshMinInterval = 1800.0;
    int toastRevision = 0;
    // The background-job flags, touched only under the dispatcher's coordination lock.
    const std::shared_ptr<JobScheduler> jobs = std::make_shared<JobScheduler>();
    QString homedir;
    std::vector<std::pair<QString, QString>> importQueue;
    OptionalString activeImportSource;
    double pauseLengthSeconds = 0; // of the timed pause started in this run; 0 when not known
    LocalAiLimits localAiLimits;   // how long each outside program of the local AI setup may take

Q_SIGNALS:
    // A refresh has published its values: what depends on the clock or on files is
    // worked out again even where no value changed.
    void refreshPublished();

private:
    void readPersistedSettings();
    void restoreStoredPause();
    void scheduleToastDismiss();
    void scheduleRefreshTimer();
    RefreshInputs refreshInputs() const;
    RefreshContext refreshContext();
    void registerSleepWakeObservers();
    void restorePauseAtLaunch();
    void startPauseTimer(const QDateTime& end);
    void pauseTimerTick(const QDateTime& end, int generation);
    // Runs `work` on a background worker, then `then` on the main thread if the manager
    // is still there.
    void inBackground(Qos qos, std::function<void()> work, std::function<void(MimoraManager&)> then);

    // How one agent's Connect runs: the setup target, the text its success is known by, and
    // the flags it sets.
    struct AgentSetup {
        QString target;
        QString success;
        bool MimoraManager::*inFlight;
        const bool& (MimoraManager::*isConnecting)() const;
        void (MimoraManager::*setConnecting)(const bool&);
        void (MimoraManager::*setNeedsSetup)(const bool&);
    };
    void connectAgent(const AgentSetup& setup, std::function<void(bool)> completion);

    Services services_;
    BackendRunner runner_;
    int pauseTimerGeneration_ = 0; // a tick of an older timer finds a newer generation
    bool codexConnectInFlight_ = false; // set at once; the observable flag follows a moment later
    void fetchBrief(bool shown);
    void refreshBriefWhileShown();
    bool popoverShown_ = false;
    bool claudeCodeConnectInFlight_ = false;
    bool geminiConnectInFlight_ = false;
    bool briefFetchInFlight_ = false;   // likewise for the brief's fetching flag
    bool localAiSetupInFlight_ = false; // likewise for the two local AI setups
    bool chatModelSetupInFlight_ = false;
};

} // namespace mimora
