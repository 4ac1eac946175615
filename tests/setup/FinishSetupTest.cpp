/*
 * Checks what finishing setup does to the manager and to a capture-state handle, and covers a few
 * small setup helpers. Finishing moves the phase to installed, clears the upgrade flag, starts
 * capture through the handle, kickstarts the service, and queues a refresh through the handle
 * three seconds later. That refresh is skipped once the handle's owner object is destroyed, and
 * nothing starts when an installed file is missing. Each test builds its own SetupEnv, whose
 * dispatcher runs delayed work only when advanced, so timing is checked by stepping its clock.
 */
#include "SetupEnv.h"
#include "setup/RecallApps.h"

#include <QDir>
#include <QFile>
#include <QUrl>

using namespace mimora;
using mimora::test::SetupEnv;

namespace {

// Stands in for the central state object: what finishing setup did to it.
struct FakeState {
    // Passed as the handle's owner object; while it lives, the delayed refresh may still reach the
    // counters below.
    QObject object;
    // Counts calls to the handle's capture-start callback; the test expects exactly one per
    // successful finish.
    int capturing = 0;
    int refreshes = 0;
    // The lambdas capture this, so the FakeState must stay in scope until the dispatcher has been
    // advanced past the refresh delay.
    CaptureStateHandle handle() {
        return {&object, [this] { ++capturing; }, [this] { ++refreshes; }};
    }
};

} // namespace

TEST(FinishSetup, CompleteInstallStartsCaptureAndRefreshesThreeSecondsLater) {
    SetupEnv env;
    auto m = env.make();
    m->setPhase(BootstrapPhase::awaitingAccessibility());
    // Set to upgrade so the test can see finishSetup clear the flag.
    m->setIsUpgrade(true);
    env.installComplete();
    FakeState state;

    m->finishSetup(state.handle());
    EXPECT_EQ(m->phase(), BootstrapPhase::installed());
    EXPECT_FALSE(m->isUpgrade());
    EXPECT_EQ(state.capturing, 1);
    EXPECT_EQ(env.kickstarts, 1);
    // At 2.9 seconds the refresh is still queued; the next 0.1 reaches the three-second mark and
    // fires it exactly once.
    env.dispatcher.advance(2.9);
    EXPECT_EQ(state.refreshes, 0);
    env.dispatcher.advance(0.1);
    EXPECT_EQ(state.refreshes, 1);
}

TEST(FinishSetup, StateObjectGoneBeforeTheRefreshIsLeftAlone) {
    SetupEnv env;
    env.installComplete();
    auto m = env.make();
    int refreshes = 0;
    {
        QObject owner;
        // The owner is destroyed when this block closes, before the dispatcher runs, so the queued
        // refresh must not call the counting lambda.
        m->finishSetup({&owner, [] {}, [&] { ++refreshes; }});
    }
    env.dispatcher.advance(5);
    EXPECT_EQ(refreshes, 0);
}

TEST(FinishSetup, MissingFilesFailWithoutStartingCapture) {
    struct Case {
        const char* name;
        QString removed;
    };
    // Used only for its paths: each case builds a fresh env and rewrites the path from this env's
    // home to that env's home before removing the file.
    SetupEnv paths;
    const Case cases[] = {
        {"helper", paths.profile.helperExecutable},
        {"package marker", paths.profile.packageMarker},
        {"service definition", paths.profile.captureAgentFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupEnv env;
        auto m = env.make();
        m->setPhase(BootstrapPhase::awaitingAccessibility());
        env.installComplete();
        // The copy is needed because QString::replace edits in place and the case array is const.
        QFile::remove(QString(c.removed).replace(paths.home.path(), env.home.path()));
        FakeState state;
        m->finishSetup(state.handle());
        EXPECT_EQ(m->phase(), BootstrapPhase::failed(
                                  "Installation files missing after setup.\nPlease click Retry."));
        EXPECT_EQ(state.capturing, 0);
        EXPECT_EQ(env.kickstarts, 0);
        // Advancing past three seconds shows no refresh was queued either.
        env.dispatcher.advance(5);
        EXPECT_EQ(state.refreshes, 0);
    }
}

TEST(FinishSetup, OpenLogsMakesTheFolderAndOpensIt) {
    SetupEnv env;
    auto m = env.make();
    ASSERT_FALSE(QDir(env.profile.logsFolder).exists());
    // Creates the logs folder first, then hands its file URL to the workspace, which records it.
    m->openInstallLogs();
    EXPECT_TRUE(QDir(env.profile.logsFolder).exists());
    EXPECT_EQ(env.workspace.openedUrls,
              QStringList{QUrl::fromLocalFile(env.profile.logsFolder).toString()});
}

// No names falls back to a fixed phrase; one name stands alone; two are joined by "and"; three or
// more use commas with a comma before "and".
TEST(RecallApps, JoinedNames) {
    const std::pair<QStringList, QString> cases[] = {
        {{}, "Claude or Codex"},
        {{"Codex"}, "Codex"},
        {{"Claude", "Codex"}, "Claude and Codex"},
        {{"Claude", "Codex", "Cursor"}, "Claude, Codex, and Cursor"},
        {{"A", "B", "C", "D"}, "A, B, C, and D"},
    };
    for (const auto& [names, joined] : cases)
        EXPECT_EQ(joinedRecallAppNames(names), joined) << names.join("|").toStdString();
}

TEST(RecallApps, OpenAppsAreListedInTableOrder) {
    SetupEnv env;
    // The order of the running ids differs from the expected order, showing the result follows the
    // table; one running id yields no name.
    env.workspace.running = {"com.openai.codex", "com.openai.chat",
                             "com.anthropic.claudefordesktop"};
    auto m = env.make();
    EXPECT_EQ(m->recallAppsOpenDuringSetup(), QStringList({"Claude", "Codex"}));
    EXPECT_EQ(m->joinedRecallAppNames(), "Claude and Codex");

    // The list is read again only on an explicit refresh.
    env.workspace.running = {"com.openai.codex"};
    m->refreshRecallAppsOpenDuringSetup();
    EXPECT_EQ(m->recallAppsOpenDuringSetup(), QStringList{"Codex"});

    // With nothing running, the joined text falls back to the empty-list phrase.
    env.workspace.running.clear();
    m->refreshRecallAppsOpenDuringSetup();
    EXPECT_EQ(m->joinedRecallAppNames(), "Claude or Codex");
}

// Equality needs both the same kind and the same text; a default phase is checking, and a failed
// phase has a message but an empty step.
TEST(BootstrapPhase, EqualWhenCaseAndTextAreEqual) {
    EXPECT_EQ(BootstrapPhase::installing("Copying"), BootstrapPhase::installing("Copying"));
    EXPECT_NE(BootstrapPhase::installing("Copying"), BootstrapPhase::installing("Linking"));
    EXPECT_NE(BootstrapPhase::installing("x"), BootstrapPhase::failed("x"));
    EXPECT_NE(BootstrapPhase::failed(""), BootstrapPhase::needsInstall());
    EXPECT_EQ(BootstrapPhase(), BootstrapPhase::checking());
    EXPECT_EQ(BootstrapPhase::failed("m").message(), "m");
    EXPECT_EQ(BootstrapPhase::failed("m").step(), "");
}
