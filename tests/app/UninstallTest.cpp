#include "app/Uninstall.h"
#include "platform/linux/LinuxWorkspace.h"
#include "support/DeterministicDispatcher.h"
#include "support/FakeSeams.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;

namespace {

// A script standing in for the shipped uninstaller: it takes the application's hand-over
// as the real one does, and counts its runs.
const QByteArray kScript = "#!/bin/bash\n"
                           "if [[ \"$1\" == --started ]]; then mkdir -- \"$2\" || exit 0; fi\n"
                           "echo run >> \"$HOME/runs\"\n"
                           "echo \"Kept your Mimora data and logs.\"\n";

// Fake terminals are scripts on the desktop's PATH: one that dies before it runs anything
// (as a terminal missing its font does), one that runs what it is given.
const QByteArray kBrokenTerminal = "#!/bin/bash\necho 'cannot load font' >&2\nexit 1\n";
const QByteArray kWorkingTerminal = "#!/bin/bash\necho \"$*\" >> \"$HOME/terminal-args\"\n"
                                    "[[ \"$1\" == -e ]] && shift\nexec \"$@\" </dev/null >/dev/null 2>&1\n";

struct UninstallEnv {
    TempHome home;
    Profile profile = home.linuxProfile();
    ManualClock clock;
    DeterministicDispatcher dispatcher{clock};
    FakeBundle bundle;
    ScriptedDialogs dialogs;
    std::unique_ptr<LinuxWorkspace> workspace;
    int quits = 0;
    std::unique_ptr<Uninstall> uninstall;

    // `terminals`: name and content of each fake terminal; the first one is $TERMINAL.
    explicit UninstallEnv(const std::vector<std::pair<QString, QByteArray>>& terminals) {
        profile.temporaryFolder = home.path() + "/tmp";
        QDir().mkpath(profile.temporaryFolder);
        bundle.resources = home.path() + "/resources";
        DesktopLocations loc;
        loc.pathDirs = {home.path() + "/bin"};
        for (const auto& [name, content] : terminals) {
            const QString path = home.write("bin/" + name, content);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        if (!terminals.empty())
            loc.preferredTerminal = terminals.front().first;
        workspace = std::make_unique<LinuxWorkspace>(loc);
        uninstall = std::make_unique<Uninstall>(profile, bundle, dialogs, *workspace, dispatcher, [this] { ++quits; });
        qputenv("HOME", home.path().toUtf8());
    }

    // Moves the manual clock in polling steps, letting the real processes run meanwhile,
    // until `done` or the seconds are used up.
    void runFor(double seconds, const std::function<bool()>& done) {
        for (double t = 0; t < seconds && !done(); t += Uninstall::kPollSeconds) {
            QThread::msleep(15);
            dispatcher.advance(Uninstall::kPollSeconds);
        }
    }
    int runs() const { return home.read("runs").count("run"); }
    QStringList temporaryLeft() const { return QDir(profile.temporaryFolder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }
};

} // namespace

TEST(Uninstall, CancelDoesNothing) {
    UninstallEnv env({{"xterm", kWorkingTerminal}});
    env.home.write("resources/uninstall.command", kScript);
    env.dialogs.alertAnswers = {1};
    env.uninstall->confirmUninstall();
    ASSERT_EQ(env.dialogs.alerts.size(), 1u);
    EXPECT_EQ(env.dialogs.alerts[0].buttons, QStringList({"Uninstall…", "Cancel"}));
    env.runFor(1, [] { return false; });
    EXPECT_EQ(env.runs(), 0);
    EXPECT_TRUE(env.temporaryLeft().isEmpty());
}

// $TERMINAL is tried first; when it dies without running the script, the next terminal
// runs it, once, and Mimora quits only after the script said it runs. The copy sits in a
// private folder nobody could guess, run through bash (a noexec /tmp cannot run it).
TEST(Uninstall, ATerminalThatFailsIsFollowedByOneThatRunsTheScript) {
    UninstallEnv env({{"broken-term", kBrokenTerminal}, {"xterm", kWorkingTerminal}});
    env.home.write("resources/uninstall.sh", kScript); // the fallback name
    env.dialogs.alertAnswers = {0};
    env.uninstall->confirmUninstall();
    env.runFor(Uninstall::kAfterEndSeconds + 2, [&] { return env.runs() > 0; });
    EXPECT_EQ(env.quits, 0) << "quit before the script ran";
    env.runFor(1, [&] { return env.quits > 0; });
    EXPECT_EQ(env.quits, 1);
    EXPECT_EQ(env.runs(), 1);
    EXPECT_EQ(env.dialogs.alerts.size(), 1u) << "no failure shown";

    const QString args = QString::fromUtf8(env.home.read("terminal-args").trimmed());
    ASSERT_TRUE(args.startsWith("-e " + env.profile.bash + " " + env.profile.temporaryFolder + "/mimora-uninstall-"))
        << args.toStdString();
    const QString folder = QFileInfo(args.section(' ', 2, 2)).path();
    EXPECT_NE(QFileInfo(folder).fileName(), "mimora-uninstall-XXXXXX");
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
}

// A script that has nothing to ask may be done, its folder removed as the shipped one does,
// before Mimora looks again (a busy machine): that it ran is still seen, and Mimora quits
// without offering another way.
TEST(Uninstall, AScriptDoneBeforeMimoraLooksStillCountsAsHandedOver) {
    UninstallEnv env({{"xterm", kWorkingTerminal}});
    env.home.write("resources/uninstall.command",
                   kScript + "[[ \"$1\" == --started ]] && rm -rf -- \"$(dirname -- \"$2\")\"\n");
    env.dialogs.alertAnswers = {0};
    env.uninstall->confirmUninstall();
    // Mimora does not look while the script runs to its end.
    for (int i = 0; i < 6000 && !(env.runs() > 0 && env.temporaryLeft().isEmpty()); ++i)
        QThread::msleep(10);
    ASSERT_EQ(env.runs(), 1);
    ASSERT_TRUE(env.temporaryLeft().isEmpty()) << env.temporaryLeft().join(", ").toStdString();
    env.runFor(Uninstall::kAfterEndSeconds + 2, [&] { return env.quits > 0; });
    EXPECT_EQ(env.quits, 1);
    EXPECT_EQ(env.runs(), 1);
    EXPECT_EQ(env.dialogs.alerts.size(), 1u) << "a failure was shown";
}

// Where no terminal runs the script, Mimora says so, names what it tried, removes its
// temporary copy, and offers to run the uninstaller without a terminal (which keeps the
// data): run, it reports the script's own words and quits; cancelled, nothing runs.
TEST(Uninstall, WithoutAWorkingTerminalItOffersToRunWithoutOne) {
    for (const int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        UninstallEnv env({{"broken-term", kBrokenTerminal}});
        const QString script = env.home.write("resources/uninstall.command", kScript);
        env.dialogs.alertAnswers = {0, answer, 0};
        env.uninstall->confirmUninstall();
        env.runFor(Uninstall::kAfterEndSeconds + 2, [&] { return env.dialogs.alerts.size() > 1; });
        ASSERT_EQ(env.dialogs.alerts.size(), 2u);
        const AlertRequest& failed = env.dialogs.alerts[1];
        EXPECT_EQ(failed.title, "Could not open a terminal");
        EXPECT_TRUE(failed.text.contains("broken-term")) << failed.text.toStdString();
        EXPECT_TRUE(failed.text.contains("bash \"" + script + "\"")) << failed.text.toStdString();
        EXPECT_EQ(failed.buttons, QStringList({"Uninstall in the Background", "Cancel"}));
        EXPECT_TRUE(env.temporaryLeft().isEmpty()) << env.temporaryLeft().join(", ").toStdString();

        env.dispatcher.drain();
        if (answer == 1) {
            EXPECT_EQ(env.runs(), 0);
            EXPECT_EQ(env.quits, 0);
            continue;
        }
        EXPECT_EQ(env.runs(), 1);
        ASSERT_EQ(env.dialogs.alerts.size(), 3u);
        EXPECT_EQ(env.dialogs.alerts[2].title, "Mimora's helper is uninstalled");
        EXPECT_EQ(env.dialogs.alerts[2].text, "Kept your Mimora data and logs.");
        EXPECT_EQ(env.quits, 1);
    }
}

TEST(Uninstall, FailuresExplainTheManualWay) {
    UninstallEnv env({{"xterm", kWorkingTerminal}});
    env.uninstall->runUninstaller();
    ASSERT_EQ(env.dialogs.alerts.size(), 1u);
    EXPECT_EQ(env.dialogs.alerts[0].title, "Could not find the uninstaller script");

    env.home.write("resources/uninstall.command", "#!/bin/bash\n");
    env.profile.temporaryFolder = env.home.path() + "/no-such-folder";
    env.uninstall->runUninstaller();
    ASSERT_EQ(env.dialogs.alerts.size(), 2u);
    EXPECT_EQ(env.dialogs.alerts[1].title, "Could not prepare the uninstaller");
    EXPECT_TRUE(env.dialogs.alerts[1].text.endsWith("bash \"" + env.home.path() + "/resources/uninstall.command\""));
    env.runFor(1, [] { return false; });
    EXPECT_EQ(env.quits, 0);
}
