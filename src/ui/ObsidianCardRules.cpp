/*
 * Pure text and state rules for the Obsidian card, computed from the manager's stored mode strings
 * and counts. Modes are compared only against "pinned_only" and "full", and any other value takes
 * the other branch.
 */
#include "ObsidianCardRules.h"

#include "state/Labels.h"

namespace mimora {

ObsidianCardState obsidianCardState(const std::optional<QString>& vaultPath, bool obsidianInstalled) {
    // has_value alone decides, so a stored empty path still counts as connected.
    if (vaultPath)
        return ObsidianCardState::connected;
    return obsidianInstalled ? ObsidianCardState::setUp : ObsidianCardState::getObsidian;
}

QString obsidianSyncLine(const QString& exportMode, const QString& transcriptMode) {
    return QStringLiteral("Syncing ") +
           (exportMode == QLatin1String("pinned_only") ? QStringLiteral("pinned sessions")
                                                       : QStringLiteral("all sessions")) +
           QStringLiteral(" as ") +
           (transcriptMode == QLatin1String("full") ? QStringLiteral("full captured text")
                                                    : QStringLiteral("readable notes"));
}

QString obsidianAutoSyncLine(bool autoSyncEnabled, std::optional<qint64> secondsSinceLastExport) {
    QString line = autoSyncEnabled ? QStringLiteral("Auto-sync every 10 min") : QStringLiteral("Auto-sync off");
    if (secondsSinceLastExport)
        line += QStringLiteral(" · Last synced ") + relativeTimeLabel(*secondsSinceLastExport);
    return line;
}

QString obsidianScopeLabel(const QString& exportMode) {
    return exportMode == QLatin1String("pinned_only") ? QStringLiteral("Pinned only") : QStringLiteral("All sessions");
}

QString obsidianDetailLabel(const QString& transcriptMode) {
    return transcriptMode == QLatin1String("full") ? QStringLiteral("Full captured text")
                                                   : QStringLiteral("Readable notes");
}

QString obsidianDetailHint(const QString& transcriptMode) {
    return transcriptMode == QLatin1String("full")
               ? QStringLiteral("Includes the full captured text. Vault size grows, and some UI text may look messy.")
               : QStringLiteral("Keeps long notes compact by including the beginning and latest captured text.");
}

bool obsidianShowsTitleImprovement(bool chatModelReady, int titleUpgradeCount) {
    // Both are needed; a count of 0 or below hides the block even with the model ready.
    return chatModelReady && titleUpgradeCount > 0;
}

QString obsidianTitleImprovementText(int titleUpgradeCount) {
    return QStringLiteral("Regenerate titles created before Local AI was ready. ") +
           (titleUpgradeCount == 1 ? QStringLiteral("1 older title can be improved.")
                                   : QString::number(titleUpgradeCount) +
                                         QStringLiteral(" older titles can be improved."));
}

} // namespace mimora
