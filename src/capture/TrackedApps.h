#pragma once

#include <QString>
#include <vector>

namespace mimora {

// The AI apps whose capture Mimora watches, in display order. The name is the key of
// every per-app map and file entry.
struct TrackedApp {
    QString name;
    QString bundleId;
};

const std::vector<TrackedApp>& trackedApps();

inline const QString kCodexBundleId = QStringLiteral("com.openai.codex");
inline const QString kPerplexityBundleId = QStringLiteral("ai.perplexity.macv3");

} // namespace mimora
