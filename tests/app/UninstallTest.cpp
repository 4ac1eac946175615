#include "app/Uninstall.h"
#include "support/DeterministicDispatcher.h"
#include "support/FakeSeams.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;

namespace {

struct UninstallEnv {
    TempHome home;
    Profile profile = home.linuxProfile();
    ManualClock clock;
    DeterministicDispatcher dispatcher{clock};
    FakeBundle bundle;
    ScriptedDialogs dialogs;
    RecordingWorkspace workspace;
    int quits = 0;
    Uninstall uninstall{profile, bundle, dialogs, workspace, dispatcher, [this] { ++quits; }};

    UninstallEnv() {
        profile.temporaryFolder = home.path() + "/tmp";
        QDir().mkpath(profile.temporaryFolder);
        bundle.resources = home.path() + "/resources";
    }
};

} // namespace

TEST(Uninstall, CancelDoesNothing) {
    UninstallEnv env;
    env.home.write("resources/uninstall.command", "#!/bin/bash\necho bye\n");
    env.dialogs.alertAnswers = {1};
    env.uninstall.confirmUninstall();
    EXPECT_EQ(env.dialogs.alerts.size(), 1u);
    EXPECT_EQ(env.dialogs.alerts[0].buttons, QStringList({"Uninstall…", "Cancel"}));
    EXPECT_TRUE(env.workspace.terminalScripts.isEmpty());
}

TEST(Uninstall, PrivateUnguessableCopyHandedToTheTerminalThenQuit) {
    UninstallEnv env;
    env.home.write("resources/uninstall.sh", "#!/bin/bash\necho bye\n"); // the fallback name
    env.dialogs.alertAnswers = {0};
    env.uninstall.confirmUninstall();
    env.uninstall.runUninstaller(); // a second attempt in the same second
    ASSERT_EQ(env.workspace.terminalScripts.size(), 2);
    EXPECT_EQ(env.workspace.terminalPrograms, QStringList({"/bin/bash", "/bin/bash"}))
        << "run through bash: a noexec temporary folder cannot run it itself";
    const QString first = env.workspace.terminalScripts[0];
    EXPECT_NE(first, env.workspace.terminalScripts[1]);
    EXPECT_TRUE(first.startsWith(env.profile.temporaryFolder + "/mimora-uninstall-"));
    EXPECT_TRUE(first.endsWith(".command"));
    QFile copy(first);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "#!/bin/bash\necho bye\n");
    EXPECT_EQ(QFileInfo(first).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                 QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_TRUE(QFileInfo(first).isExecutable());

    EXPECT_EQ(env.quits, 0);
    env.dispatcher.advance(0.4);
    EXPECT_EQ(env.quits, 2);
}

TEST(Uninstall, FailuresExplainTheManualWay) {
    UninstallEnv env;
    env.uninstall.runUninstaller();
    ASSERT_EQ(env.dialogs.alerts.size(), 1u);
    EXPECT_EQ(env.dialogs.alerts[0].title, "Could not find the uninstaller script");

    env.home.write("resources/uninstall.command", "#!/bin/bash\n");
    env.workspace.terminalWorks = false;
    env.uninstall.runUninstaller();
    ASSERT_EQ(env.dialogs.alerts.size(), 2u);
    EXPECT_EQ(env.dialogs.alerts[1].title, "Could not open a terminal");
    EXPECT_TRUE(env.dialogs.alerts[1].text.contains("bash \"" + env.profile.temporaryFolder + "/mimora-uninstall-"));

    env.profile.temporaryFolder = env.home.path() + "/no-such-folder";
    env.uninstall.runUninstaller();
    ASSERT_EQ(env.dialogs.alerts.size(), 3u);
    EXPECT_EQ(env.dialogs.alerts[2].title, "Could not prepare the uninstaller");
    EXPECT_TRUE(env.dialogs.alerts[2].text.endsWith("bash \"" + env.home.path() + "/resources/uninstall.command\""));
    env.dispatcher.advance(1);
    EXPECT_EQ(env.quits, 0);
}
