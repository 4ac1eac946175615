// History import on MimoraManager: requests queue up and run one at a time.

#include "MimoraManager.h"
#include "SettingsKeys.h"
#include "memory/ImportOutput.h"
#include "platform/Settings.h"

#include <QPointer>
#include <algorithm>

namespace mimora {

namespace {

void setStatus(MimoraManager& m, const QString& source, const ImportStatus& status) {
    ImportStatusMap statuses = m.importStatuses();
    statuses.insert(source, status);
    m.setImportStatuses(statuses);
}

} // namespace

void MimoraManager::enqueueImport(const QString& source, const QString& filePath) {
    const ImportStatus::Kind kind = importStatus(source).kind;
    if (kind == ImportStatus::Kind::queued || kind == ImportStatus::Kind::importing)
        return;
    // The status above is published a moment later; within that moment the queue itself
    // must still refuse a second import of the same source.
    const bool waiting = std::any_of(importQueue.begin(), importQueue.end(),
                                     [&source](const auto& item) { return item.first == source; });
    if (activeImportSource == source || waiting)
        return;
    if (!activeImportSource) {
        startImport(source, filePath);
        return;
    }
    importQueue.emplace_back(source, filePath);
    QPointer<MimoraManager> self(this);
    services_.dispatcher.main([self, source] {
        if (self)
            setStatus(*self, source, ImportStatus::queued());
    });
}

void MimoraManager::startImport(const QString& source, const QString& filePath) {
    activeImportSource = source;
    QPointer<MimoraManager> self(this);
    services_.dispatcher.main([self, source] {
        if (self)
            setStatus(*self, source, ImportStatus::importing());
    });
    const BackendRunner runner = runner_;
    Settings* settings = &services_.settings;
    Dispatcher* dispatcher = &services_.dispatcher;
    dispatcher->global(Qos::userInitiated, [self, runner, settings, dispatcher, source, filePath] {
        if (!self)
            return;
        // The path travels as one argument, whatever characters it holds.
        const ImportOutcome outcome = parseImportOutput(runner.runBackend({QStringLiteral("import"), source, filePath}));
        if (outcome.imported >= 1) {
            settings->setValue(keys::hasImportedHistory, true);
            dispatcher->main([self] {
                if (self)
                    self->setHasImportedHistory(true);
            });
        }
        dispatcher->main([self, source, outcome] {
            if (self)
                self->finishImport(source, outcome);
        });
    });
}

void MimoraManager::finishImport(const QString& source, const ImportOutcome& outcome) {
    setStatus(*this, source,
              outcome.isError ? ImportStatus::error(outcome.message) : ImportStatus::done(outcome.message));
    activeImportSource.reset();
    // New conversations change the counts on screen; the next tick is up to 30 s away.
    if (outcome.imported >= 1)
        refresh();
    if (importQueue.empty())
        return;
    const auto [nextSource, nextPath] = importQueue.front();
    importQueue.erase(importQueue.begin());
    startImport(nextSource, nextPath);
}

} // namespace mimora
