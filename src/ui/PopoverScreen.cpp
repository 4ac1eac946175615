/*
 * Maps the bootstrap phase and two onboarding flags to one of three screens, and gives each screen
 * the name the views switch on.
 */
#include "PopoverScreen.h"

namespace mimora {

PopoverScreen popoverScreen(const BootstrapPhase& phase, bool hasCompletedOnboarding,
                            bool showingImportScreen) {
    // Any phase other than installed shows setup, whatever the onboarding flags say.
    if (!phase.is(BootstrapPhase::Kind::installed))
        return PopoverScreen::firstRun;
    if (!hasCompletedOnboarding || showingImportScreen)
        return PopoverScreen::import;
    return PopoverScreen::main;
}

QString popoverScreenName(PopoverScreen screen) {
    switch (screen) {
    case PopoverScreen::firstRun:
        return QStringLiteral("firstRun");
    case PopoverScreen::import:
        return QStringLiteral("import");
    case PopoverScreen::main:
        return QStringLiteral("main");
    }
    return {};
}

} // namespace mimora
