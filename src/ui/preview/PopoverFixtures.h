#pragma once

#include "PreviewFixtures.h"
#include "backend/AppCaptureStatus.h"

#include <QDateTime>
#include <QList>
#include <optional>

namespace mimora {
class MimoraManager;
}

namespace mimora::preview {

// The popover's screens (main view states and the import screen), each over a central
// state object in an empty temporary home that the fixture puts in the state to show.
QList<PreviewFixture> popoverFixtures();

// An app's status as the helper reports it: running or not, its last good read that many
// seconds before `now` (none: never), and its failed reads in a row.
AppCaptureStatus app(const QString& name, bool running, std::optional<int> secondsSinceRead, int failures,
                     const QDateTime& now);

// Publishes the apps as one refresh would: the running map and the records.
void publishApps(MimoraManager& m, const QList<AppCaptureStatus>& apps);

} // namespace mimora::preview
