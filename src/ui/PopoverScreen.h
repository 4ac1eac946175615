#pragma once

#include "setup/BootstrapPhase.h"

#include <QString>

namespace mimora {

// Which screen the popover shows: setup until the helper is installed, then the history
// import until the user has left it for good (or asked for it again), then the main view.
enum class PopoverScreen { firstRun, import, main };

PopoverScreen popoverScreen(const BootstrapPhase& phase, bool hasCompletedOnboarding,
                            bool showingImportScreen);
// "firstRun", "import", "main": the names the root view switches on.
QString popoverScreenName(PopoverScreen screen);

} // namespace mimora
