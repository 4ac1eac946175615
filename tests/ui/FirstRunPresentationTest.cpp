/*
 * Tests the first-run screen in two layers. The first is the pure presentation functions, which
 * map an installer phase to a content name, headings and texts. The second is FirstRunModel bound
 * to a real BootstrapManager over fake seams. The model tests set the manager's phase, log and
 * flags directly and check what the model shows. They also press the model's buttons and check
 * that the installer's phase follows.
 */
#include "ui/FirstRunPresentation.h"

#include "support/DeterministicDispatcher.h"
#include "support/FakeSeams.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"
#include "ui/FirstRunModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace mimora;

TEST(FirstRunPresentation, ContentAndHeadingFollowThePhase) {
    struct Case {
        BootstrapPhase phase;
        const char* content;
        const char* heading;
        const char* upgradeHeading;
    };
    // The upgrade heading differs only while nothing is installed yet (checking, needs install,
    // installing); from awaiting accessibility on, both headings agree.
    const Case cases[] = {
        {BootstrapPhase::checking(), "idle", "Set up background capture", "Updating local helper…"},
        {BootstrapPhase::needsInstall(), "idle", "Set up background capture",
         "Updating local helper…"},
        {BootstrapPhase::installing("Copying"), "installing", "Installing…",
         "Updating local helper…"},
        {BootstrapPhase::awaitingAccessibility(), "accessibility", "Helper installed",
         "Helper installed"},
        {BootstrapPhase::installed(), "done", "Mimora is ready", "Mimora is ready"},
        {BootstrapPhase::failed("x"), "error", "Installation failed", "Installation failed"},
    };
    for (const Case& c : cases) {
        const FirstRunContent content = firstRunContent(c.phase);
        EXPECT_EQ(firstRunContentName(content), c.content) << c.phase.describe().toStdString();
        EXPECT_EQ(firstRunHeading(content, false), c.heading) << c.content;
        EXPECT_EQ(firstRunHeading(content, true), c.upgradeHeading) << c.content;
    }
}

TEST(FirstRunPresentation, IdleDiffersForAnUpgrade) {
    EXPECT_EQ(idleExplanation(false, macosTexts()),
              "Mimora installs a small local helper that runs quietly in the background, captures "
              "your AI conversations as you work, and keeps everything private on your Mac.");
    EXPECT_EQ(idleExplanation(false, linuxTexts()), linuxTexts().setupExplanation);
    EXPECT_EQ(idleExplanation(true, linuxTexts()),
              "Mimora is refreshing its local helper to match the new app version. This takes a "
              "few seconds — your capture history and settings stay where they are.");
    // For an upgrade, the idle view hides both the feature list and the set-up button.
    EXPECT_TRUE(idleShowsFeatures(false));
    EXPECT_TRUE(idleShowsSetupButton(false));
    EXPECT_FALSE(idleShowsFeatures(true));
    EXPECT_FALSE(idleShowsSetupButton(true));
}

TEST(FirstRunPresentation, LogPrefixes) {
    // A prefix is stripped only when [phase], [ok], [warn] or [error] starts the entry and a blank
    // follows it; [info] is not one of them, and only the first match is removed.
    const std::pair<const char*, const char*> cases[] = {
        {"[phase] Copying helper", "Copying helper"},
        {"[ok] daemon running", "daemon running"},
        {"[warn] low disk", "low disk"},
        {"[error] Disk full", "Disk full"},
        {"[ok]", "[ok]"}, // no blank after it: not a prefix
        {"[warn]low disk", "[warn]low disk"},
        {"[info] started", "[info] started"},
        {"copied [phase] 3", "copied [phase] 3"}, // only at the start
        {"[phase] [ok] nested", "[ok] nested"},   // the first that matches, once
        {"plain line", "plain line"},
    };
    for (const auto& [entry, shown] : cases)
        EXPECT_EQ(withoutLogPrefix(entry), shown) << entry;
}

TEST(FirstRunPresentation, NewestLogEntriesOldestFirst) {
    const QStringList log = {"[phase] one", "two", "[warn] three", "four", "[ok] five", "six"};
    // Six entries with room for four keep the last four, in order, with their prefixes stripped;
    // with room for eight, all six come back.
    EXPECT_EQ(newestLogEntries(log, kInstallingLogEntries),
              QStringList({"three", "four", "five", "six"}));
    EXPECT_EQ(newestLogEntries(log, kErrorLogEntries),
              QStringList({"one", "two", "three", "four", "five", "six"}));
    EXPECT_EQ(newestLogEntries({}, 4), QStringList());
    EXPECT_EQ(kInstallingLogEntries, 4);
    EXPECT_EQ(kErrorLogEntries, 8);
}

TEST(FirstRunPresentation, RecallAppTexts) {
    // Names are joined with "and", and the verb is "is" for one app and "are" for several.
    EXPECT_EQ(recallAppsCardTitle({"Codex"}), "Codex is open");
    EXPECT_EQ(recallAppsCardTitle({"Claude", "Codex"}), "Claude and Codex are open");
    EXPECT_EQ(recallAppsCardText({"Claude", "Codex"}),
              "Setup can continue. After it finishes, quit and reopen Claude and Codex so mimo: "
              "commands use the latest "
              "connector.");
    EXPECT_EQ(recallAppsInstallingHint({"Claude"}),
              "After setup, quit and reopen Claude so mimo: commands load the latest connector.");
}

namespace {

// Builds the model on a real BootstrapManager rooted in a temporary home, with a manual clock and
// a deterministic dispatcher; the bundle ids passed in are reported as running and feed the
// recall-apps card.
struct ModelEnv {
    mimora::test::TempHome home;
    mimora::test::ManualClock clock;
    mimora::test::DeterministicDispatcher dispatcher{clock};
    Profile profile = home.linuxProfile();
    mimora::test::FakeBundle bundle;
    mimora::test::RecordingWorkspace workspace;
    std::unique_ptr<BootstrapManager> bootstrap;
    std::unique_ptr<FirstRunModel> model;

    explicit ModelEnv(QStringList running = {}) {
        workspace.running = std::move(running);
        // RecordingWorkspace drops URLs whose scheme is not listed, so this scheme is added for
        // openSystemSettings' URL to be recorded.
        workspace.openableSchemes << "x-apple.systempreferences";
        bootstrap = std::make_unique<BootstrapManager>(
            BootstrapServices{dispatcher, profile, bundle, workspace, {}});
        model = std::make_unique<FirstRunModel>(*bootstrap, workspace, CaptureStateHandle{});
    }
};

} // namespace

TEST(FirstRunModel, FollowsTheInstallerAndShowsTheLogPerContent) {
    ModelEnv env({"com.openai.codex"});
    FirstRunModel& m = *env.model;
    QSignalSpy changed(&m, &FirstRunModel::changed);
    EXPECT_EQ(m.content(), "idle");
    EXPECT_TRUE(m.showRecallApps());
    EXPECT_EQ(m.recallAppsTitle(), "Codex is open");
    EXPECT_TRUE(m.logEntries().isEmpty());

    // Ten lines: installing shows the newest four (g to j) and the error view the newest eight (c
    // to j), with "[error] " stripped from i.
    const QStringList log = {"[phase] a", "b", "c", "d", "e", "f", "g", "h", "[error] i", "j"};
    env.bootstrap->setLogLines(log);
    env.bootstrap->setPhase(BootstrapPhase::installing("Copying"));
    EXPECT_EQ(m.content(), "installing");
    EXPECT_EQ(m.step(), "Copying");
    EXPECT_EQ(m.logEntries(), QStringList({"g", "h", "i", "j"}));

    env.bootstrap->setPhase(BootstrapPhase::failed("Disk full"));
    EXPECT_EQ(m.content(), "error");
    EXPECT_EQ(m.errorMessage(), "Disk full");
    // Entering the error phase leaves no step to show.
    EXPECT_EQ(m.step(), "");
    EXPECT_EQ(m.logEntries(), QStringList({"c", "d", "e", "f", "g", "h", "i", "j"}));

    env.bootstrap->setIsUpgrade(true);
    // An upgrade with no apps open during setup hides the card and empties its title.
    env.bootstrap->setRecallAppsOpenDuringSetup({});
    EXPECT_FALSE(m.showRecallApps());
    EXPECT_EQ(m.recallAppsTitle(), "");
    // The five setter calls above together must raise changed at least five times.
    EXPECT_GE(changed.count(), 5);
}

TEST(FirstRunModel, ButtonsReachTheInstaller) {
    ModelEnv env;
    FirstRunModel& m = *env.model;
    env.bootstrap->setPhase(BootstrapPhase::failed("x"));
    env.bootstrap->setLogLines({"a"});
    // Retrying from a failure goes back to needsInstall and clears the log.
    m.retry();
    EXPECT_EQ(env.bootstrap->phase(), BootstrapPhase::needsInstall());
    EXPECT_TRUE(env.bootstrap->logLines().isEmpty());

    m.setUp(); // the fake package ships no installer
    EXPECT_EQ(
        env.bootstrap->phase(),
        BootstrapPhase::failed(linuxTexts().installerMissing));

    env.bootstrap->setPhase(BootstrapPhase::awaitingAccessibility());
    m.finishSetup(); // nothing installed in the temporary home
    // Finishing setup in an empty temporary home fails with the message that asks for a retry.
    EXPECT_EQ(
        env.bootstrap->phase(),
        BootstrapPhase::failed("Installation files missing after setup.\nPlease click Retry."));

    m.openSystemSettings();
    // The model asks the workspace to open the accessibility privacy pane; the URL is recorded
    // only because ModelEnv registered its scheme.
    EXPECT_EQ(env.workspace.openedUrls,
              QStringList{
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"});
}
