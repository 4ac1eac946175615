#pragma once

#include <QString>
#include <optional>

namespace mimora {

// What the Obsidian card shows, decided from the state alone.

enum class ObsidianCardState { getObsidian, setUp, connected };
// Connected whenever a vault path is stored, even an empty one; without one, the set-up
// state once Obsidian is installed and the download offer before.
ObsidianCardState obsidianCardState(const std::optional<QString>& vaultPath, bool obsidianInstalled);

// "Syncing all sessions as readable notes" and its three other forms.
QString obsidianSyncLine(const QString& exportMode, const QString& transcriptMode);

// "Auto-sync every 10 min" or "Auto-sync off", then " · Last synced " and the age of the
// last export when there was one in this run.
QString obsidianAutoSyncLine(bool autoSyncEnabled, std::optional<qint64> secondsSinceLastExport);

QString obsidianScopeLabel(const QString& exportMode);
QString obsidianDetailLabel(const QString& transcriptMode);
QString obsidianDetailHint(const QString& transcriptMode);

// The title improvement block shows only with the local chat model ready and titles to
// improve; its text ends in "1 older title can be improved." or "N older titles ...".
bool obsidianShowsTitleImprovement(bool chatModelReady, int titleUpgradeCount);
QString obsidianTitleImprovementText(int titleUpgradeCount);

} // namespace mimora
