#pragma once

#include "PreviewFixtures.h"

namespace mimora::preview {

// The popover's screens (main view states and the import screen), each over a central
// state object in an empty temporary home that the fixture puts in the state to show.
QList<PreviewFixture> popoverFixtures();

} // namespace mimora::preview
