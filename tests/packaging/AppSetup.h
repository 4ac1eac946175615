#pragma once

#include "platform/Profile.h"
#include "setup/BootstrapManager.h"
#include "support/DeterministicDispatcher.h"
#include "support/FakeSeams.h"
#include "support/ManualClock.h"

#include <QFileInfo>
#include <QStringList>
#include <memory>

namespace mimora::test {

// The application's side of setup, on the package at `resources`: the real
// BootstrapManager runs the package's installer with the real bash.
struct AppSetup {
    ManualClock clock;
    DeterministicDispatcher dispatcher{clock};
    FakeBundle bundle;
    RecordingWorkspace workspace;
    std::unique_ptr<BootstrapManager> manager;

    AppSetup(const Profile& profile, const QString& resources) {
        bundle.resources = resources;
        bundle.path = QFileInfo(resources).path();
        manager = std::make_unique<BootstrapManager>(
            BootstrapServices{dispatcher, profile, bundle, workspace, {}});
    }

    // The first-run screen's "Set Up Mimora": the installer runs to its end.
    void setUp() {
        manager->startInstall();
        dispatcher.runGlobal();
    }
    // What the manager does by itself when it finds an older install.
    void letUpgradeRun() {
        dispatcher.advance(0.2);
        dispatcher.runGlobal();
    }
    std::string log() const { return manager->logLines().join(QLatin1Char('\n')).toStdString(); }
};

} // namespace mimora::test
