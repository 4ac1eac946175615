/*
 * Reads the brief cache from disk and decides, from plain inputs, what a fetched brief replaces
 * and when the timer should fetch again; callers pass the current time.
 */
#include "MemoryBrief.h"

#include <QFile>
#include <QFileInfo>

namespace mimora {

namespace {

// The back-end writes a few dozen short rows; anything far larger is not a brief.
constexpr qint64 kMaxCacheBytes = 4 * 1024 * 1024;

} // namespace

BriefCache readBriefCache(const QString& path) {
    BriefCache cache;
    const QFileInfo info(path);
    // The time is recorded even when the file is then rejected as too large or unreadable, so
    // modifiedAt can be set while entries is not.
    if (info.exists()) {
        const QDateTime modified = info.lastModified();
        if (modified.isValid())
            cache.modifiedAt = modified.toUTC();
    }
    QFile file(path);
    if (!info.isFile() || info.size() > kMaxCacheBytes || !file.open(QIODevice::ReadOnly))
        return cache;
    auto list = decodeBriefList(file.readAll());
    if (list && !list->empty())
        cache.entries = std::move(*list);
    return cache;
}

BriefList parseBriefOutput(const QString& output) {
    return decodeBriefList(output.trimmed().toUtf8()).value_or(BriefList{});
}

std::optional<BriefList> briefAfterFetch(const BriefList& fetched, int sessionCount) {
    if (!fetched.empty())
        return fetched;
    // With no sessions an empty result clears the list; with sessions an empty fetch leaves the
    // shown list in place.
    if (sessionCount == 0)
        return BriefList{};
    return std::nullopt;
}

bool briefRefreshDue(const BriefRefreshInputs& in, const QDateTime& now, double minInterval) {
    if (!in.hasCompletedOnboarding || in.sessionCount < 1 || in.isGenerating)
        return false;
    if (!in.hasEntries || !in.lastGeneratedAt)
        return true;
    // Elapsed time in milliseconds against seconds times 1000: with the default 1800 s and a last
    // fetch at 10:00, a tick at 10:29 gives false and 10:30 gives true; a clock set back gives a
    // negative difference and no fetch.
    return static_cast<double>(in.lastGeneratedAt->msecsTo(now)) >= minInterval * 1000.0;
}

} // namespace mimora
