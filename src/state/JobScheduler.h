#pragma once

#include <QDateTime>
#include <optional>

namespace mimora {

// The background-job flags. Every test-and-claim and every release happens inside the
// dispatcher's coordination lock, which makes each claim atomic; the object is shared
// with background work so it outlives the manager if it must.
struct JobScheduler {
    static constexpr double indexMinInterval = 60.0;
    static constexpr double embedMinInterval = 180.0;
    static constexpr double obsidianAutoSyncMinInterval = 600.0;

    bool indexInFlight = false;
    bool embedInFlight = false;
    bool exportInFlight = false;
    std::optional<QDateTime> lastIndexStartedAt;
    std::optional<QDateTime> lastEmbedStartedAt;
    std::optional<QDateTime> lastObsidianAutoSyncStartedAt;
    // Mirrors the title improvement for claims made off the main thread.
    bool titleImprovementInFlight = false;

    // Claims the index job when it is due: neither job running, the gap since the last
    // start passed, no vault export and no title upgrade running.
    bool claimIndexJob(const QDateTime& now, bool improvingTitles);
    bool claimEmbedJob(const QDateTime& now, bool improvingTitles);
    // Claims the vault export: no export, index or embed job and no title upgrade running.
    bool claimExportJob();
    // Whether the auto-sync's period has passed since its last start.
    bool autoSyncDue(const QDateTime& now) const;
};

} // namespace mimora
