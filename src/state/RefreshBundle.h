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
};

// What one refresh gathered on its background worker, published on the main thread.
struct RefreshBundle {
    CaptureHealth capture;
    bool codexConfigured = false;
    int sessionCount = 0;
    int recentSessionCount = 0;
    QString lastIndexed;
    bool embeddingModelInstalled = false;
    bool chatModelInstalled = false;
};

// The refresh body, on a background worker: starts due jobs, gathers the state and
// queues its publication on the main thread.
void refreshInBackground(const RefreshContext& context, const RefreshInputs& inputs);

// Start the index or the embed job when it is due.
void startIndexJobIfDue(const RefreshContext& context, const RefreshInputs& inputs);
void startEmbedJobIfDue(const RefreshContext& context, const RefreshInputs& inputs);

} // namespace mimora
