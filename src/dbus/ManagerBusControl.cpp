/*
 * Adapts MimoraManager to the BusControl interface the bus adaptor calls. The constructor attaches
 * this object to the interface and connects each of the manager's change signals to
 * stateMayHaveChanged. The interface then compares snapshots and announces only real changes.
 * state() builds each snapshot from the manager's getters. The operations forward to the manager
 * or to the optional Actions callbacks, and an absent callback makes its method do nothing. The
 * destructor detaches, so the interface stops calling into this object.
 */
#include "ManagerBusControl.h"

#include "MimoraBusInterface.h"
#include "state/MimoraManager.h"

namespace mimora {

namespace {

qint64 secondsSince1970(const OptionalDate& date) { return date ? date->toSecsSinceEpoch() : 0; }

} // namespace

ManagerBusControl::ManagerBusControl(MimoraManager& manager, MimoraBusInterface& interface, Actions actions)
    : manager_(manager), interface_(interface), actions_(std::move(actions)) {
    // Attaching takes the first snapshot at once, giving the interface a baseline to compare later
    // signals against.
    interface_.attach(this);
    const auto announce = [this] { interface_.stateMayHaveChanged(); };
    MimoraManager* m = &manager_;
    // Every listed signal triggers the same check. A signal that fires without a visible change
    // sends nothing, because the interface compares whole snapshots. Using `this` as context ends
    // the connections when this object is destroyed.
    for (auto signal : {&MimoraManager::isPausedChanged, &MimoraManager::isSystemSleepingChanged,
                        &MimoraManager::isCaptureConnectingChanged, &MimoraManager::captureStalledChanged,
                        &MimoraManager::isCapturingChanged, &MimoraManager::pauseExpiresAtChanged,
                        &MimoraManager::pauseStatusTextChanged, &MimoraManager::sessionCountChanged,
                        &MimoraManager::recentSessionCountChanged, &MimoraManager::pinsChanged,
                        &MimoraManager::obsidianLastExportedChanged})
        connect(m, signal, this, announce);
}

ManagerBusControl::~ManagerBusControl() { interface_.attach(nullptr); }

BusState ManagerBusControl::state() const {
    const MimoraManager& m = manager_;
    BusState s;
    // The flags are passed in the order busCaptureState ranks them, so a paused and stalled
    // capture reads "paused".
    s.captureState = busCaptureState(m.isPaused(), m.isSystemSleeping(), m.isCaptureConnecting(), m.captureStalled(),
                                     m.isCapturing());
    s.paused = m.isPaused();
    s.pauseExpiresAt = secondsSince1970(m.pauseExpiresAt());
    s.pauseStatusText = m.pauseStatusText();
    s.sessionCount = m.sessionCount();
    s.recentSessionCount = m.recentSessionCount();
    // The pin list's size is narrowed to int to fit BusState.
    s.pinCount = static_cast<int>(m.pins().size());
    s.obsidianLastExported = secondsSince1970(m.obsidianLastExported());
    return s;
}

void ManagerBusControl::pause(BusPause duration) {
    switch (duration) {
    case BusPause::thirtyMinutes:
        manager_.pause(MimoraManager::PauseDuration::thirtyMinutes);
        break;
    case BusPause::oneHour:
        manager_.pause(MimoraManager::PauseDuration::oneHour);
        break;
    case BusPause::indefinite:
        manager_.pause(MimoraManager::PauseDuration::indefinite);
        break;
    }
}

void ManagerBusControl::resume() {
    // Resuming starts the capture service: when capture is not paused (switched off, or
    // already running) a script's Resume must not switch it on behind the user's back.
    if (manager_.isPaused())
        manager_.resume();
}

QString ManagerBusControl::syncObsidianNow() {
    // A missing action is reported before a missing vault. An unset vault and an empty path are
    // both refused.
    if (!actions_.syncObsidianNow)
        return QStringLiteral("This build of Mimora cannot sync Obsidian.");
    const OptionalString vault = manager_.obsidianVaultPath();
    if (!vault || vault->isEmpty())
        return QStringLiteral("Set an Obsidian vault first");
    actions_.syncObsidianNow();
    return {};
}

// Source and path reach here already checked by the interface.
void ManagerBusControl::import(const QString& source, const QString& path) { manager_.enqueueImport(source, path); }

void ManagerBusControl::showPopover() {
    if (actions_.showPopover)
        actions_.showPopover();
}

void ManagerBusControl::showSearch(const QString& query) {
    if (actions_.showSearch)
        actions_.showSearch(query);
}

} // namespace mimora
