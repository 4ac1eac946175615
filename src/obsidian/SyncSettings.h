#pragma once

#include "backend/SessionOverride.h"

#include <QMap>
#include <QString>

namespace mimora {

// The export settings the back-end keeps, read back from its answers; every answer has a
// default, so an unavailable back-end shows "all", "readable", 0 and no overrides.
struct ObsidianSettings {
    QString exportMode = QStringLiteral("all");
    QString transcriptMode = QStringLiteral("readable");
    int titleUpgradeCount = 0;
    QMap<QString, SessionOverride> overrides;
};

// "pinned_only" when `text` is exactly that, else "all"; "full" likewise, else "readable".
QString exportModeValue(const QString& text);
QString transcriptModeValue(const QString& text);

// From the answers of `ui obsidian-export-mode`, `obsidian-transcript-mode`,
// `obsidian-title-upgrade-count` and `session-overrides`, as printed.
ObsidianSettings obsidianSettingsFrom(const QString& exportMode, const QString& transcriptMode,
                                      const QString& upgradeCount, const QString& overrides);

} // namespace mimora
