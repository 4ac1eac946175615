/*
 * Settings key names, each an inline constant so every including file shares one definition; all
 * start with the same prefix, and a stored value is found only under its exact string.
 */
#pragma once

#include <QString>

namespace mimora::keys {

inline const QString onboardingComplete = QStringLiteral("mm.onboardingComplete");
inline const QString hasImportedHistory = QStringLiteral("mm.hasImportedHistory");
inline const QString obsidianVaultPath = QStringLiteral("mm.obsidianVaultPath");
inline const QString obsidianAutoSyncEnabled = QStringLiteral("mm.obsidianAutoSyncEnabled");
inline const QString pauseExpiresAt = QStringLiteral("mm.pauseExpiresAt");

// Keys with the cache segment keep counts, the last-indexed label and capture status apart from
// the preferences above.
inline const QString cacheSessionCount = QStringLiteral("mm.cache.sessionCount");
inline const QString cacheRecentSessionCount = QStringLiteral("mm.cache.recentSessionCount");
inline const QString cacheLastIndexed = QStringLiteral("mm.cache.lastIndexed");
inline const QString cacheIsCapturing = QStringLiteral("mm.cache.isCapturing");
inline const QString cacheAppStatusDetails = QStringLiteral("mm.cache.appStatusDetails");
inline const QString cacheAppStatuses = QStringLiteral("mm.cache.appStatuses");

} // namespace mimora::keys
