#include "PopoverModel.h"

#include "FirstRunModel.h"
#include "PopoverScreen.h"
#include "setup/BootstrapManager.h"
#include "state/MimoraManager.h"

namespace mimora {

PopoverModel::PopoverModel(MimoraManager& manager, BootstrapManager& bootstrap,
                           FirstRunModel& firstRun, Workspace& workspace, Dialogs& dialogs,
                           std::function<void()> quit, std::function<void()> uninstall,
                           QObject* parent)
    : QObject(parent), manager_(manager), bootstrap_(bootstrap), firstRun_(firstRun) {
    Q_UNUSED(workspace);
    Q_UNUSED(dialogs);
    Q_UNUSED(quit);
    Q_UNUSED(uninstall);
    connect(&bootstrap_, &BootstrapManager::phaseChanged, this, &PopoverModel::updateScreen);
    connect(&manager_, &MimoraManager::hasCompletedOnboardingChanged, this,
            &PopoverModel::updateScreen);
    connect(&manager_, &MimoraManager::showingImportScreenChanged, this,
            &PopoverModel::updateScreen);
    screen_ = screen();
}

QString PopoverModel::screen() const {
    return popoverScreenName(popoverScreen(bootstrap_.phase(), manager_.hasCompletedOnboarding(),
                                           manager_.showingImportScreen()));
}

void PopoverModel::updateScreen() {
    // Screens are rebuilt when they come back, so only a real change is announced.
    const QString now = screen();
    if (now == screen_)
        return;
    screen_ = now;
    Q_EMIT screenChanged();
}

} // namespace mimora
