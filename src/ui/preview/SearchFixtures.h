#pragma once

#include "PreviewFixtures.h"

#include <QList>

namespace mimora::preview {

// The search window's states, each over a session that asks nothing: empty, results,
// no results (also for a long query), the daemon not running, the service not set up,
// capture paused, and a conversation in the reader (also once pinned, with a toast).
QList<PreviewFixture> searchFixtures();

} // namespace mimora::preview
