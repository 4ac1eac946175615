#pragma once

#include "Services.h"
#include "backend/BackendRunner.h"
#include "capture/CaptureHealth.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

namespace mimora {

class MimoraManager;
struct JobScheduler;

// What background work of the refresh may touch: the seams, a runner and the job flags,
// all of which outlive the manager, and the manager itself only weakly.
struct RefreshContext {
    Services services;
    BackendRunner runner;
    std::shared_ptr<JobScheduler> jobs;
    QPointer<MimoraManager> manager;
};

// What a refresh reads of the manager before it leaves the main thread.
struct RefreshInputs {
    bool isPaused = false;
    bool isSystemSleeping = false;
    bool obsidianAutoSyncEnabled = true;
    std::optional<QString> obsidianVaultPath;
    bool obsidianImprovingTitles = false;
    QDateTime captureConnectingUntil;
    // Local AI is on (a model was seen or a setup runs): a server that is down is started
    // even when Mimora did not install Ollama.
    bool localAiOn = false;
};

// What one refresh gathered on its background worker, published on the main thread.
struct RefreshBundle {
    CaptureHealth capture;
    bool codexConfigured = false;
    bool claudeCodeNeedsSetup = false;
    bool geminiNeedsSetup = false;
    int sessionCount = 0;
    int recentSessionCount = 0;
    QString lastIndexed;
    bool embeddingModelInstalled = false;
    bool chatModelInstalled = false;
    // False when Ollama's server could not be reached: the two above say nothing then.
    bool modelsKnown = true;
    bool obsidianInstalled = false;
};

// The refresh body, on a background worker: starts due jobs, gathers the state and
// queues its publication on the main thread.
void refreshInBackground(const RefreshContext& context, const RefreshInputs& inputs);

// The vault export, claimed against the other background jobs; false when refused. Any
// thread except inside the coordination lock.
bool startObsidianExport(const RefreshContext& context, const QString& vault);
// The ten-minute auto-sync, tried by every refresh after the index and embed jobs.
void runObsidianAutoSyncIfDue(const RefreshContext& context, const RefreshInputs& inputs);
// Reads the back-end's export settings and overrides and publishes them; off the main thread.
void loadObsidianSettings(const RefreshContext& context);

// Start the index or the embed job when it is due.
void startIndexJobIfDue(const RefreshContext& context, const RefreshInputs& inputs);
void startEmbedJobIfDue(const RefreshContext& context, const RefreshInputs& inputs);

} // namespace mimora
