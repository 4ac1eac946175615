// The refresh cycle of MimoraManager: the background body, the publish step, the
// 30-second timer and the index and embed job scheduler.

#include "MimoraManager.h"
#include "RefreshRules.h"
#include "localai/LocalAiTexts.h"
#include "localai/OllamaTools.h"
#include "memory/AgentConfig.h"
#include "memory/CodexConfig.h"
#include "obsidian/ObsidianLinks.h"
#include "platform/Clock.h"
#include "platform/Dispatcher.h"

#include <QPointer>

namespace mimora {

// Copies the main-thread state a refresh needs, so the background body reads this snapshot and
// never the manager's members.
RefreshInputs MimoraManager::refreshInputs() const {
    RefreshInputs in;
    in.isPaused = isPaused_;
    in.isSystemSleeping = isSystemSleeping_;
    in.obsidianAutoSyncEnabled = obsidianAutoSyncEnabled_;
    in.obsidianVaultPath = obsidianVaultPath_;
    in.obsidianImprovingTitles = obsidianImprovingTitles_;
    in.captureConnectingUntil = captureConnectingUntil;
    // Any one of the four is enough: a chat model that is ready while semantic search is off still
    // sets localAiOn.
    in.localAiOn = semanticSearchEnabled_ || chatModelReady_ || isInstallingOllama_ || isInstallingChatModel_;
    return in;
}

RefreshContext MimoraManager::refreshContext() {
    return {services_, runner_, jobs, QPointer<MimoraManager>(this)};
}

void MimoraManager::refresh() {
    // The observable state is read on the main thread only; callers elsewhere hop there.
    if (QThread::currentThread() != thread()) {
        QPointer<MimoraManager> self(this);
        services_.dispatcher.main([self] {
            if (self)
                self->refresh();
        });
        return;
    }
    // While the system sleeps no body is started; state is next gathered by a later call once the
    // flag is clear.
    if (isSystemSleeping_)
        return;
    // No guard against overlap: two calls start two bodies and the later publish wins.
    services_.dispatcher.global(Qos::background, [context = refreshContext(), inputs = refreshInputs()] {
        // The inputs were taken on the main thread when the body was queued, not when it runs;
        // here only the manager's survival is checked.
        if (context.manager)
            refreshInBackground(context, inputs);
    });
}

// Each tick refreshes the state and the pins; the brief is refreshed while the popover is shown,
// and otherwise only when its own check finds it due.
void MimoraManager::refreshTick() {
    refresh();
    loadPins();
    if (popoverShown_)
        refreshBriefWhileShown();
    else
        autoRefreshBriefIfDue();
}

void MimoraManager::scheduleRefreshTimer() {
    QPointer<MimoraManager> self(this);
    // Each timer is queued by the previous tick after that tick has run, so the chain keeps going
    // while the manager lives and stops once it is destroyed.
    services_.dispatcher.mainAfter(refreshInterval, [self] {
        if (!self)
            return;
        self->refreshTick();
        self->scheduleRefreshTimer();
    });
}

namespace {

void startJobIfDue(const RefreshContext& context, const RefreshInputs& inputs, bool index) {
    const std::shared_ptr<JobScheduler> scheduler = context.jobs;
    Dispatcher* dispatcher = &context.services.dispatcher;
    const QDateTime now = context.services.clock.now();
    bool claimed = false;
    // The claim is made under the coordination lock and is told whether titles are being improved,
    // from the snapshot or from the live flag that improveOldTitles sets before its observable
    // flag follows.
    dispatcher->coordinated([&] {
        claimed = index ? scheduler->claimIndexJob(now, inputs.obsidianImprovingTitles || scheduler->titleImprovementInFlight)
                        : scheduler->claimEmbedJob(now, inputs.obsidianImprovingTitles || scheduler->titleImprovementInFlight);
    });
    if (!claimed)
        return;
    const QStringList arguments = index ? QStringList{QStringLiteral("index"), QStringLiteral("--force")}
                                        : QStringList{QStringLiteral("embed")};
    // Success or failure does not matter: the next start waits for the gap either way.
    context.runner.runBackendJob(arguments, QPointer<QObject>(context.manager.data()), [scheduler, dispatcher, index](bool) {
        dispatcher->coordinated([&] {
            if (index)
                scheduler->indexInFlight = false;
            else
                scheduler->embedInFlight = false;
        });
    });
}

} // namespace

void startIndexJobIfDue(const RefreshContext& context, const RefreshInputs& inputs) {
    startJobIfDue(context, inputs, true);
}

void startEmbedJobIfDue(const RefreshContext& context, const RefreshInputs& inputs) {
    startJobIfDue(context, inputs, false);
}

void refreshInBackground(const RefreshContext& context, const RefreshInputs& inputs) {
    const BackendRunner& runner = context.runner;
    // Jobs start only when capture is neither paused nor the system sleeping, in the order index,
    // embed, auto-sync; the state below is gathered either way.
    if (!inputs.isPaused && !inputs.isSystemSleeping) {
        startIndexJobIfDue(context, inputs);
        startEmbedJobIfDue(context, inputs);
        runObsidianAutoSyncIfDue(context, inputs);
    }
    RefreshBundle bundle;
    bundle.sessionCount = parseBackendCount(runner.runBackend({QStringLiteral("ui"), QStringLiteral("session-count-total")}));
    bundle.recentSessionCount = parseBackendCount(runner.runBackend({QStringLiteral("ui"), QStringLiteral("session-count")}));
    bundle.lastIndexed = lastIndexedLabel(runner.runBackend({QStringLiteral("ui"), QStringLiteral("last-indexed")}));

    const Services& services = context.services;
    // Capture health is judged from the snapshot's pause, sleep and connecting-until values, not
    // from the manager's current ones.
    bundle.capture = evaluateCaptureHealth(services.profile, services.workspace, runner, services.clock,
                                           {inputs.isPaused, inputs.isSystemSleeping, inputs.captureConnectingUntil});
    bundle.codexConfigured = isCodexConfigured(services.profile.codexConfig);
    // Setup is asked for only when the agent is installed and its config does not start Mimora; an
    // agent that is absent never needs setup.
    bundle.claudeCodeNeedsSetup = isAgentInstalled(services.profile.claudeCodeExecutables, QStringLiteral("claude")) &&
                                  !agentConfigStartsMimora(services.profile.claudeCodeConfig);
    bundle.geminiNeedsSetup = isAgentInstalled(services.profile.geminiExecutables, QStringLiteral("gemini")) &&
                              !agentConfigStartsMimora(services.profile.geminiSettings);
    // Asked whether or not capture is paused: the models do not depend on it.
    // A server that is down (after a restart) is started first; one that cannot be reached
    // leaves the models as they were rather than calling installed models missing.
    const std::optional<QString> models = listModelsStartingServer(services.profile, LocalAiLimits(), services.clock, inputs.localAiOn);
    // When the model list could not be had, both installed flags stay false and modelsKnown tells
    // publishRefresh to ignore them.
    bundle.modelsKnown = models.has_value();
    bundle.embeddingModelInstalled = models && modelListContains(*models, localai_text::embeddingModel);
    bundle.chatModelInstalled = models && modelListContains(*models, localai_text::chatModel);
    bundle.obsidianInstalled = isObsidianInstalled(services.profile.obsidianAppPaths, services.workspace);

    context.services.dispatcher.main([manager = context.manager, bundle] {
        if (manager)
            manager->publishRefresh(bundle);
    });
    // Runs its own back-end queries after this publish is queued, and queues a second, separate
    // publication of the export settings and overrides.
    loadObsidianSettings(context);
}

void MimoraManager::publishRefresh(const RefreshBundle& bundle) {
    const CaptureHealth& h = bundle.capture;
    setIsCapturing(h.serviceRunning);
    // A denied capture is never shown as connecting: with connecting and denied both true,
    // connecting is published false and denied true.
    setIsCaptureConnecting(h.connecting && !h.denied);
    setCaptureAccessibilityDenied(h.denied);
    setObsidianInstalled(bundle.obsidianInstalled);
    setSessionCount(bundle.sessionCount);
    setRecentSessionCount(bundle.recentSessionCount);
    setLastIndexed(bundle.lastIndexed);
    setAppStatuses(h.appStatuses);
    setAppStatusDetails(h.appStatusDetails);
    setCodexNeedsSetup(h.codexInstalled && !bundle.codexConfigured);
    setClaudeCodeNeedsSetup(bundle.claudeCodeNeedsSetup);
    setGeminiNeedsSetup(bundle.geminiNeedsSetup);
    // Reads sessionCount_ just set above, so this refresh's count is used; with zero sessions the
    // prompt stays off.
    setPerplexityNeedsAccessibility(h.perplexityTrouble && sessionCount_ >= 1 && !h.perplexityActive &&
                                    h.perplexityInstalled && !h.perplexityHasHistory);
    if (bundle.modelsKnown)
        applyModelState(bundle.embeddingModelInstalled, bundle.chatModelInstalled);
    // A restart the user started owns the stalled flag until it is done.
    if (!isRestartingCapture_)
        setCaptureStalled(h.stalled);
    // Gets the raw health values, not the published ones, so connecting is passed even when
    // denied.
    autoRecoverStalledApps(h.appStatusDetails, h.serviceRunning, h.connecting, h.denied);
    // The cache is saved after every setter has run, so it holds this refresh's values.
    saveCache();
    Q_EMIT refreshPublished();
}

} // namespace mimora
