// Wiki sync on MimoraManager: exports into the vault on demand, when a vault is set and
// every ten minutes while auto-sync is on, each claimed against the other background
// jobs; and the export settings the back-end keeps, read back after every refresh.

#include "MimoraManager.h"
#include "SettingsKeys.h"
#include "obsidian/SyncSettings.h"
#include "platform/Clock.h"
#include "platform/Settings.h"

#include <QPointer>
#include <atomic>

namespace mimora {

namespace {

// The export shows for at least this long, so a quick run is still seen to happen.
constexpr double kMinimumExportDisplay = 1.0;

QString vaultOf(const OptionalString& path) {
    return path.value_or(QString());
}

} // namespace

bool startObsidianExport(const RefreshContext& context, const QString& vault) {
    const std::shared_ptr<JobScheduler> jobs = context.jobs;
    Dispatcher* dispatcher = &context.services.dispatcher;
    bool claimed = false;
    dispatcher->coordinated([&] { claimed = jobs->claimExportJob(); });
    if (!claimed)
        return false;
    const QPointer<MimoraManager> manager = context.manager;
    dispatcher->main([manager] {
        if (manager)
            manager->setObsidianExporting(true);
    });
    // The command and the minimum display time both have to be over.
    auto pending = std::make_shared<std::atomic<int>>(2);
    const Clock* clock = &context.services.clock;
    auto leave = [pending, dispatcher, manager, jobs, clock] {
        if (--*pending != 0)
            return;
        dispatcher->main([dispatcher, manager, jobs, clock] {
            if (manager) {
                manager->setObsidianExporting(false);
                manager->setObsidianLastExported(clock->now());
            }
            dispatcher->coordinated([&] { jobs->exportInFlight = false; });
        });
    };
    const BackendRunner runner = context.runner;
    dispatcher->global(Qos::utility, [runner, vault, leave] {
        // Whether it worked plays no part: the next sync writes what this one missed.
        runner.runBackend({QStringLiteral("export"), QStringLiteral("obsidian"), vault});
        leave();
    });
    dispatcher->mainAfter(kMinimumExportDisplay, leave);
    return true;
}

void runObsidianAutoSyncIfDue(const RefreshContext& context, const RefreshInputs& inputs) {
    if (!inputs.obsidianAutoSyncEnabled || vaultOf(inputs.obsidianVaultPath).isEmpty())
        return;
    const QDateTime now = context.services.clock.now();
    const std::shared_ptr<JobScheduler> jobs = context.jobs;
    bool due = false;
    context.services.dispatcher.coordinated([&] { due = jobs->autoSyncDue(now); });
    if (!due || !startObsidianExport(context, *inputs.obsidianVaultPath))
        return; // a refused start keeps the old time, so the next tick tries again
    context.services.dispatcher.coordinated([&] { jobs->lastObsidianAutoSyncStartedAt = now; });
}

void loadObsidianSettings(const RefreshContext& context) {
    const BackendRunner& runner = context.runner;
    const auto ui = [&runner](const char* query) {
        return runner.runBackend({QStringLiteral("ui"), QString::fromLatin1(query)});
    };
    const QString exportMode = ui("obsidian-export-mode");
    const QString transcriptMode = ui("obsidian-transcript-mode");
    const QString count = ui("obsidian-title-upgrade-count");
    const QString overrides = ui("session-overrides");
    const ObsidianSettings settings = obsidianSettingsFrom(exportMode, transcriptMode, count, overrides);
    context.services.dispatcher.main([manager = context.manager, settings] {
        if (!manager)
            return;
        manager->publishObsidianExportMode(settings.exportMode);
        manager->publishObsidianTranscriptMode(settings.transcriptMode);
        manager->setObsidianTitleUpgradeCount(settings.titleUpgradeCount);
        manager->setSessionOverrides(settings.overrides);
    });
}

bool MimoraManager::startObsidianExport(const QString& vault) {
    return mimora::startObsidianExport(refreshContext(), vault);
}

void MimoraManager::syncObsidianNow() {
    if (vaultOf(obsidianVaultPath_).isEmpty()) {
        showToast(QStringLiteral("Set an Obsidian vault first"));
        return;
    }
    if (startObsidianExport(*obsidianVaultPath_))
        showToast(QStringLiteral("Syncing Obsidian…"));
    else
        showToast(QStringLiteral("Obsidian sync is busy. Try again in a moment."));
}

void MimoraManager::setObsidianAutoSync(bool enabled) {
    services_.settings.setValue(keys::obsidianAutoSyncEnabled, enabled);
    if (enabled) {
        // Turned on: the next refresh exports, however recent the last auto-sync was.
        const std::shared_ptr<JobScheduler> scheduler = jobs;
        services_.dispatcher.coordinated([&] { scheduler->lastObsidianAutoSyncStartedAt.reset(); });
    }
    QPointer<MimoraManager> self(this);
    services_.dispatcher.main([self, enabled] {
        if (!self)
            return;
        self->setObsidianAutoSyncEnabled(enabled);
        self->showToast(enabled ? QStringLiteral("Obsidian auto-sync on") : QStringLiteral("Obsidian auto-sync off"));
    });
}

namespace {

// Shows the chosen value at once, has the back-end keep it, then shows what it kept.
void changeExportSetting(MimoraManager& m, const QString& command, const QString& value,
                         void (MimoraManager::*publish)(const QString&)) {
    QPointer<MimoraManager> self(&m);
    Dispatcher* dispatcher = &m.services().dispatcher;
    dispatcher->main([self, value, publish] {
        if (self)
            (self.data()->*publish)(value);
    });
    dispatcher->global(Qos::userInitiated, [self, context = RefreshContext{m.services(), m.runner(), m.jobs, self}, command, value] {
        if (!self)
            return;
        context.runner.runBackend({command, value});
        loadObsidianSettings(context);
    });
}

} // namespace

void MimoraManager::setObsidianExportMode(const QString& mode) {
    changeExportSetting(*this, QStringLiteral("set-export-mode"), exportModeValue(mode),
                        &MimoraManager::publishObsidianExportMode);
}

void MimoraManager::setObsidianTranscriptMode(const QString& mode) {
    changeExportSetting(*this, QStringLiteral("set-transcript-mode"), transcriptModeValue(mode),
                        &MimoraManager::publishObsidianTranscriptMode);
}

void MimoraManager::loadObsidianSettings() {
    services_.dispatcher.global(Qos::userInitiated, [context = refreshContext()] {
        if (context.manager)
            mimora::loadObsidianSettings(context);
    });
}

void MimoraManager::improveOldTitles() {
    const QString vault = vaultOf(obsidianVaultPath_);
    if (vault.isEmpty() || obsidianExporting_ || obsidianImprovingTitles_)
        return;
    // Claims made off the main thread see the improvement at once, not when the
    // observable flag follows.
    const std::shared_ptr<JobScheduler> scheduler = jobs;
    bool claimed = false;
    services_.dispatcher.coordinated([&] {
        if (scheduler->exportInFlight || scheduler->titleImprovementInFlight)
            return;
        scheduler->titleImprovementInFlight = true;
        claimed = true;
    });
    if (!claimed)
        return;
    Dispatcher* dispatcher = &services_.dispatcher;
    const QPointer<MimoraManager> self(this);
    dispatcher->global(Qos::userInitiated, [context = refreshContext(), vault, dispatcher, self, scheduler] {
        dispatcher->main([self] {
            if (self)
                self->setObsidianImprovingTitles(true);
        });
        context.runner.runBackend({QStringLiteral("improve-titles"), vault});
        mimora::loadObsidianSettings(context);
        dispatcher->main([self, dispatcher, scheduler] {
            if (self)
                self->setObsidianImprovingTitles(false);
            dispatcher->coordinated([&] { scheduler->titleImprovementInFlight = false; });
        });
    });
}

} // namespace mimora
