#pragma once

#include "backend/BriefEntry.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace mimora {

// The Memory Brief's rules: what a fetch yields, what it leaves on screen, when the
// timer fetches again. No clock and no event loop here; the manager supplies both.

using BriefList = std::vector<BriefEntry>;

// The brief cache as read once at start: its modification time and its list, each only
// when they could be read (an empty list counts as none).
struct BriefCache {
    std::optional<QDateTime> modifiedAt;
    std::optional<BriefList> entries;
};
BriefCache readBriefCache(const QString& path);

// The brief command's output as a list; blanks around it are allowed. Anything that is
// not a list of complete brief objects (the empty text of a missing back-end included)
// gives the empty list.
BriefList parseBriefOutput(const QString& output);

// The list to show after a fetch: a non-empty result replaces it; an empty one wipes it
// only when there are no sessions. None: leave the list as it is.
std::optional<BriefList> briefAfterFetch(const BriefList& fetched, int sessionCount);

struct BriefRefreshInputs {
    bool hasCompletedOnboarding = false;
    int sessionCount = 0;
    bool isGenerating = false;
    bool hasEntries = false;
    std::optional<QDateTime> lastGeneratedAt;
};

inline constexpr double kBriefAutoRefreshMinInterval = 1800.0;

// Whether the timer's tick should fetch a new brief now.
bool briefRefreshDue(const BriefRefreshInputs& in, const QDateTime& now,
                     double minInterval = kBriefAutoRefreshMinInterval);

} // namespace mimora
