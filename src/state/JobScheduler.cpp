/*
 * Implements the claim checks on the shared background-job flags. Index and embed claims need the
 * other of the two idle, no export, no title upgrade and their minimum gap since the last start
 * passed; then they set their flag and record `now`. The export claim checks only the running
 * flags. The auto-sync check only reads its last start and records nothing.
 */
#include "JobScheduler.h"

namespace mimora {

namespace {

bool gapPassed(const std::optional<QDateTime>& lastStart, const QDateTime& now, double minimum) {
    // With no recorded start the gap counts as passed. A `now` earlier than the last start gives a
    // negative difference, so it does not pass. Example: a minimum of 60.0 needs 60000 ms.
    return !lastStart || lastStart->msecsTo(now) >= static_cast<qint64>(minimum * 1000.0);
}

} // namespace

bool JobScheduler::claimIndexJob(const QDateTime& now, bool improvingTitles) {
    if (indexInFlight || embedInFlight || !gapPassed(lastIndexStartedAt, now, indexMinInterval) ||
        exportInFlight || improvingTitles)
        return false;
    indexInFlight = true;
    lastIndexStartedAt = now;
    return true;
}

bool JobScheduler::claimEmbedJob(const QDateTime& now, bool improvingTitles) {
    if (embedInFlight || indexInFlight || !gapPassed(lastEmbedStartedAt, now, embedMinInterval) ||
        exportInFlight || improvingTitles)
        return false;
    embedInFlight = true;
    lastEmbedStartedAt = now;
    return true;
}

bool JobScheduler::claimExportJob() {
    // There is no interval here, and the title upgrade is read from the mirrored flag rather than
    // a caller's argument.
    if (exportInFlight || indexInFlight || embedInFlight || titleImprovementInFlight)
        return false;
    exportInFlight = true;
    return true;
}

bool JobScheduler::autoSyncDue(const QDateTime& now) const {
    return gapPassed(lastObsidianAutoSyncStartedAt, now, obsidianAutoSyncMinInterval);
}

} // namespace mimora
