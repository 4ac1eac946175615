/*
 * Exposes the Obsidian card to QML by reading the manager on every property read and passing the
 * values to the ObsidianCardRules functions. Nothing is cached except the Advanced toggle. A
 * single changed signal, fired by any of the manager's signals listed in the constructor, makes
 * QML re-read every property bound to it. Button calls forward to the manager or the workspace;
 * only choosing an existing vault is deferred to the next event-loop turn.
 */
#include "ObsidianCardModel.h"

#include "NextTurn.h"
#include "ObsidianCardRules.h"
#include "obsidian/ObsidianLinks.h"
#include "obsidian/VaultFolder.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"
#include "state/MimoraManager.h"

namespace mimora {

namespace {

// Gives the same keys that menuForView gives the row menus. The current choice gets the checkmark
// icon and the other an empty one.
QVariantMap menuEntry(const QString& id, const QString& label, bool current) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("label"), label},
            {QStringLiteral("icon"), current ? QStringLiteral("checkmark") : QString()},
            {QStringLiteral("destructive"), false},
            {QStringLiteral("dividerBefore"), false}};
}

} // namespace

ObsidianCardModel::ObsidianCardModel(MimoraManager& manager, Workspace& workspace, QObject* parent)
    : QObject(parent), manager_(manager), workspace_(workspace) {
    // All of these feed the one changed signal, so any of them re-notifies every property.
    // refreshPublished also brings a re-read of autoSyncLine, whose age depends on the clock and
    // has no signal of its own.
    for (auto signal : {&MimoraManager::obsidianInstalledChanged, &MimoraManager::obsidianVaultPathChanged,
                        &MimoraManager::obsidianExportingChanged, &MimoraManager::obsidianImprovingTitlesChanged,
                        &MimoraManager::obsidianLastExportedChanged, &MimoraManager::obsidianAutoSyncEnabledChanged,
                        &MimoraManager::obsidianExportModeChanged, &MimoraManager::obsidianTranscriptModeChanged,
                        &MimoraManager::obsidianTitleUpgradeCountChanged, &MimoraManager::chatModelReadyChanged,
                        &MimoraManager::refreshPublished})
        connect(&manager_, signal, this, &ObsidianCardModel::changed);
}

QString ObsidianCardModel::state() const {
    // connected breaks out to the shared return at the end.
    switch (obsidianCardState(manager_.obsidianVaultPath(), manager_.obsidianInstalled())) {
    case ObsidianCardState::getObsidian:
        return QStringLiteral("getObsidian");
    case ObsidianCardState::setUp:
        return QStringLiteral("setUp");
    case ObsidianCardState::connected:
        break;
    }
    return QStringLiteral("connected");
}

bool ObsidianCardModel::busy() const {
    // True while either job runs, export or title improvement.
    return manager_.obsidianExporting() || manager_.obsidianImprovingTitles();
}

bool ObsidianCardModel::exporting() const { return manager_.obsidianExporting(); }
bool ObsidianCardModel::improvingTitles() const { return manager_.obsidianImprovingTitles(); }
bool ObsidianCardModel::showsOpen() const { return manager_.obsidianInstalled(); }

QString ObsidianCardModel::vaultName() const {
    return mimora::vaultName(manager_.obsidianVaultPath().value_or(QString()));
}

QString ObsidianCardModel::syncLine() const {
    return obsidianSyncLine(manager_.obsidianExportMode(), manager_.obsidianTranscriptMode());
}

QString ObsidianCardModel::autoSyncLine() const {
    std::optional<qint64> age;
    // The age is the seconds from the last export to the clock's now; for example, an export 300
    // seconds ago gives 300. Without a last export, the line leaves out "Last synced".
    if (const auto& last = manager_.obsidianLastExported())
        age = last->secsTo(manager_.services().clock.now());
    return obsidianAutoSyncLine(manager_.obsidianAutoSyncEnabled(), age);
}

bool ObsidianCardModel::autoSyncEnabled() const { return manager_.obsidianAutoSyncEnabled(); }

QString ObsidianCardModel::autoSyncButton() const {
    return manager_.obsidianAutoSyncEnabled() ? QStringLiteral("Auto-sync on") : QStringLiteral("Auto-sync off");
}

QString ObsidianCardModel::scopeLabel() const { return obsidianScopeLabel(manager_.obsidianExportMode()); }
QString ObsidianCardModel::detailLabel() const { return obsidianDetailLabel(manager_.obsidianTranscriptMode()); }
QString ObsidianCardModel::detailHint() const { return obsidianDetailHint(manager_.obsidianTranscriptMode()); }

QVariantList ObsidianCardModel::scopeMenu() const {
    // Any mode other than "pinned_only" checks "All sessions", the same rule obsidianScopeLabel
    // and obsidianSyncLine use.
    const bool pinned = manager_.obsidianExportMode() == QLatin1String("pinned_only");
    return {menuEntry(QStringLiteral("all"), QStringLiteral("All sessions"), !pinned),
            menuEntry(QStringLiteral("pinned_only"), QStringLiteral("Pinned only"), pinned)};
}

QVariantList ObsidianCardModel::detailMenu() const {
    // Any mode other than "full" counts as readable, as in obsidianDetailLabel.
    const bool full = manager_.obsidianTranscriptMode() == QLatin1String("full");
    return {menuEntry(QStringLiteral("readable"), QStringLiteral("Readable notes"), !full),
            menuEntry(QStringLiteral("full"), QStringLiteral("Full captured text"), full)};
}

bool ObsidianCardModel::showsTitleImprovement() const {
    return obsidianShowsTitleImprovement(manager_.chatModelReady(), manager_.obsidianTitleUpgradeCount());
}

QString ObsidianCardModel::titleImprovementText() const {
    return obsidianTitleImprovementText(manager_.obsidianTitleUpgradeCount());
}

void ObsidianCardModel::getObsidian() { workspace_.openUrl(QLatin1String(kObsidianDownloadUrl)); }
void ObsidianCardModel::createVault() { manager_.createDefaultVault(); }
void ObsidianCardModel::setAdvancedExpanded(bool expanded) {
    // Returns before emitting when nothing changes, so a write-back from QML with the same value
    // fires no signal.
    if (expanded == advancedExpanded_)
        return;
    advancedExpanded_ = expanded;
    Q_EMIT advancedExpandedChanged();
}

void ObsidianCardModel::useExisting() {
    // chooseExistingVault may open a dialog, so it runs on the next turn, and only if this model
    // still exists then.
    onNextTurn(manager_.services().dispatcher, this, [this] { manager_.chooseExistingVault(); });
}
// Passes the stored optional path as it is, even when it is empty.
void ObsidianCardModel::openVault() { manager_.openVaultInObsidian(manager_.obsidianVaultPath()); }
void ObsidianCardModel::syncNow() { manager_.syncObsidianNow(); }
// The new setting is the opposite of what the manager holds now, not of what the view last showed.
void ObsidianCardModel::toggleAutoSync() { manager_.setObsidianAutoSync(!manager_.obsidianAutoSyncEnabled()); }
// `mode` goes through unchecked; the ids scopeMenu offers are "all" and "pinned_only".
void ObsidianCardModel::chooseScope(const QString& mode) { manager_.setObsidianExportMode(mode); }
// Likewise unchecked; detailMenu offers "readable" and "full".
void ObsidianCardModel::chooseDetail(const QString& mode) { manager_.setObsidianTranscriptMode(mode); }
void ObsidianCardModel::improveTitles() { manager_.improveOldTitles(); }

} // namespace mimora
