/*
 * Checks the run of the installer script, from startInstall through the phases that its output
 * drives. startInstall works only from needsInstall: it sets installing with "Preparing…" and
 * queues one global job that runs the script with the profile's shell. The results come back as
 * main-thread blocks, which are dropped once the manager is gone. Non-empty stdout lines are
 * trimmed and logged. "[phase] X" moves to installing with X, "[ok]" moves to awaiting
 * accessibility, and "[error]" lines, stderr text and the exit code fill in the failure message.
 * An upgrade whose [ok] line says the daemon is running ends as installed with an update notice
 * instead. After a failure, resetForRetry must come before another start.
 */
#include "SetupEnv.h"

#include "platform/ProfileTexts.h"

#include <QFileInfo>
#include <QSignalSpy>

using namespace mimora;
using mimora::test::manifestWithHash;
using mimora::test::SetupEnv;

namespace {

// Every phase the manager passes through, in order.
struct PhaseLog {
    // The manager's phase is read inside each phaseChanged emission, so every entry is the phase
    // just set, in order.
    explicit PhaseLog(BootstrapManager& m) : manager(m) {
        QObject::connect(&m, &BootstrapManager::phaseChanged,
                         [this] { seen.push_back(manager.phase()); });
    }
    BootstrapManager& manager;
    std::vector<BootstrapPhase> seen;
};

// A package whose installed copy is complete but older, so the manager upgrades.
void makeUpgrade(SetupEnv& env) {
    // The package hash "v2" against the installed "v1" makes a complete install stale, so make()
    // flags an upgrade and queues it.
    env.shipManifest(manifestWithHash("v2"));
    env.installComplete();
    env.installManifest(manifestWithHash("v1"));
}

// Two phase lines, one plain line, and an [ok] line reporting the daemon running: four non-empty
// lines, which the tests expect in the log.
const char* kTwoStepsThenOk = "echo '[phase] Copying helper'\n"
                              "echo 'copied 41 files'\n"
                              "echo '[phase] Starting capture service'\n"
                              "echo '[ok] daemon running'\n";

} // namespace

TEST(InstallerRun, FreshInstallFollowsEachStepThenAwaitsAccessibility) {
    SetupEnv env;
    env.shipInstaller(kTwoStepsThenOk);
    auto m = env.make();
    PhaseLog log(*m);

    m->startInstall();
    // Runs the script job, then the main-thread blocks it queued, so all phases have arrived when
    // this returns.
    env.dispatcher.runGlobal();

    // Preparing comes from startInstall itself, before the script prints anything.
    const std::vector<BootstrapPhase> expected = {
        BootstrapPhase::installing("Preparing…"), BootstrapPhase::installing("Copying helper"),
        BootstrapPhase::installing("Starting capture service"),
        BootstrapPhase::awaitingAccessibility()};
    EXPECT_EQ(log.seen, expected);
    EXPECT_EQ(m->logLines(),
              QStringList({"[phase] Copying helper", "copied 41 files",
                           "[phase] Starting capture service", "[ok] daemon running"}));
    EXPECT_FALSE(m->helperUpdateNotice().has_value());
}

TEST(InstallerRun, ScriptGetsItsPathAndTheBackendFolderAndIsMadeExecutable) {
    SetupEnv env;
    // The script writes $0 and its arguments, one per line, to the file named by HOME_OUT.
    const QString script =
        env.shipInstaller("printf '%s\\n' \"$0\" \"$@\" > \"$HOME_OUT\"\necho '[ok]'");
    // The variable is set before the run so the script's process inherits it, and it is cleared
    // afterwards so later tests do not see it.
    qputenv("HOME_OUT", (env.home.path() + "/args.txt").toUtf8());
    auto m = env.make();
    m->startInstall();
    env.dispatcher.runGlobal();
    qunsetenv("HOME_OUT");

    // $0 is the script's own path, and its only argument is the package's back-end folder.
    EXPECT_EQ(QString::fromUtf8(env.home.read("args.txt")), script + "\n" + env.backend() + "\n");
    EXPECT_TRUE(QFileInfo(script).isExecutable());
    EXPECT_EQ(m->phase(), BootstrapPhase::awaitingAccessibility());
}

TEST(InstallerRun, SilentUpgradeEndsInstalledWithTheNoticeForOpenRecallApps) {
    struct Case {
        const char* name;
        QStringList running;
        const char* notice;
    };
    const Case cases[] = {
        {"Claude open",
         {"com.anthropic.claudefordesktop"},
         "Mimora refreshed its local helper. Quit and reopen Claude so mimo: commands load the "
         "latest connector."},
        {"both open",
         {"com.openai.codex", "com.anthropic.claudefordesktop"},
         "Mimora refreshed its local helper. Quit and reopen Claude and Codex so mimo: commands "
         "load the latest "
         "connector."},
        {"none open", {}, "Mimora refreshed its local helper to match this app version."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupEnv env;
        makeUpgrade(env);
        env.shipInstaller(kTwoStepsThenOk);
        env.workspace.running = c.running;
        auto m = env.make();
        ASSERT_TRUE(m->isUpgrade());
        // Reaching 0.2 seconds fires the queued upgrade, and runGlobal then runs the script to its
        // end.
        env.dispatcher.advance(0.2);
        env.dispatcher.runGlobal();
        EXPECT_EQ(m->phase(), BootstrapPhase::installed());
        EXPECT_FALSE(m->isUpgrade());
        // The notice names the open recall apps in table order, joined as in joinedRecallAppNames;
        // with none open, a version notice is given.
        EXPECT_EQ(m->helperUpdateNotice(), std::optional<QString>(c.notice));
        EXPECT_EQ(m->logLines().size(), 4);
    }
}

TEST(InstallerRun, UpgradeWithoutRunningDaemonStillAsksForAccessibility) {
    SetupEnv env;
    makeUpgrade(env);
    env.shipInstaller("echo '[phase] Copying'\necho '[ok] files in place'");
    auto m = env.make();
    env.dispatcher.advance(0.2);
    env.dispatcher.runGlobal();
    // Here [ok] does not report the daemon running, so even an upgrade asks for accessibility,
    // keeps its upgrade flag, and gets no notice.
    EXPECT_EQ(m->phase(), BootstrapPhase::awaitingAccessibility());
    EXPECT_TRUE(m->isUpgrade());
    EXPECT_FALSE(m->helperUpdateNotice().has_value());
}

TEST(InstallerRun, EndingsOfTheScript) {
    // stderr is trimmed and then cut to 200 characters, so 500 'e's fail with the first 200.
    const QString fiveHundred = QString(500, 'e');
    const QString accented = QString::fromUtf8("e\u0301");
    // A thumbs-up with a skin-tone modifier: two code points, four UTF-16 units, one character.
    const QString thumbs = QString::fromUtf8("\U0001F44D\U0001F3FD");
    struct Case {
        const char* name;
        QString body;
        BootstrapPhase phase;
    };
    const Case cases[] = {
        {"[error] line then exit 1", "echo '[phase] Copying'\necho '[error] Disk full' \nexit 1",
         BootstrapPhase::failed("Disk full")},
        {"exit 2 with 500 characters on stderr",
         // Written in two pieces, surrounded by white space that is trimmed first.
         "echo '[phase] Copying'\nprintf '  \\n%s' " + fiveHundred.left(300) +
             " >&2\nsleep 0.05\nprintf '%s\\n\\n' " + fiveHundred.mid(300) + " >&2\nexit 2",
         BootstrapPhase::failed(fiveHundred.left(200))},
        // Characters as a reader counts them: an accented letter or an emoji with its skin
        // tone is one, though two or four UTF-16 units.
        {"exit 2 with 250 accented letters", "printf '%s' '" + accented.repeated(250) + "' >&2\nexit 2",
         BootstrapPhase::failed(accented.repeated(200))},
        {"exit 2 with an emoji at the cut", "printf '%s' '" + QString(199, 'e') + thumbs + "tail' >&2\nexit 2",
         BootstrapPhase::failed(QString(199, 'e') + thumbs)},
        {"exit 3 without error output", "echo '[phase] Copying'\nexit 3",
         BootstrapPhase::failed("Installer exited with code 3.")},
        {"last line without a line feed", "echo '[phase] Copying'\nprintf '[ok] daemon running'",
         BootstrapPhase::awaitingAccessibility()},
        {"exit 0 without [ok] keeps the last step", "echo '[phase] Linking'\nexit 0",
         BootstrapPhase::installing("Linking")},
        {"non-zero exit after [ok] changes nothing", "echo '[ok]'\necho oops >&2\nexit 4",
         BootstrapPhase::awaitingAccessibility()},
        {"[phase] after [ok] goes back to installing", "echo '[ok]'\necho '[phase] Late step'",
         BootstrapPhase::installing("Late step")},
        {"line split across two writes",
         "printf '[pha'\nsleep 0.1\nprintf 'se] Joined  \\r\\n'\nexit 0",
         BootstrapPhase::installing("Joined")},
        {"killed by a signal", "echo '[phase] Copying'\nkill -9 $$",
         BootstrapPhase::failed("Installer exited with code 9.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupEnv env;
        env.shipInstaller(c.body);
        auto m = env.make();
        m->startInstall();
        // Every case starts from needsInstall and runs to its end before the phase is read.
        env.dispatcher.runGlobal();
        EXPECT_EQ(m->phase(), c.phase);
    }
}

TEST(InstallerRun, LogKeepsEveryNonEmptyLineTrimmedInOrder) {
    SetupEnv env;
    // Tests trimming, dropping blank and whitespace-only lines, keeping non-ASCII text and
    // treating "[warn]" as plain text; the stderr line must not reach the log.
    env.shipInstaller(
        "echo '  [phase] One  '\necho\necho '   '\necho 'plain – ünïcödé'\necho '[warn] low disk'\n"
        "echo 'to stderr' >&2\necho '[ok]'");
    auto m = env.make();
    m->startInstall();
    env.dispatcher.runGlobal();
    EXPECT_EQ(m->logLines(),
              QStringList({"[phase] One", "plain – ünïcödé", "[warn] low disk", "[ok]"}));
}

TEST(InstallerRun, MissingScriptOrInterpreterFails) {
    {
        SetupEnv env; // the package ships no installer
        auto m = env.make();
        m->startInstall();
        // A missing script fails at once, without queueing a job.
        EXPECT_EQ(m->phase(),
                  BootstrapPhase::failed(linuxTexts().installerMissing));
        EXPECT_EQ(env.dispatcher.pendingGlobal(), 0u);
    }
    {
        SetupEnv env;
        env.shipInstaller("echo '[ok]'");
        // Clearing the resources leaves no place to look for the script, which gives the same
        // message as a missing script.
        env.bundle.resources.clear(); // no resource folder at all
        auto m = env.make();
        m->startInstall();
        EXPECT_EQ(m->phase(),
                  BootstrapPhase::failed(linuxTexts().installerMissing));
    }
    {
        SetupEnv env;
        env.shipInstaller("echo '[ok]'");
        // The shell path does not exist, so the failure comes from the job after runGlobal, with
        // the launch error appended after the fixed prefix.
        env.profile.bash = env.home.path() + "/no/such/bash";
        auto m = env.make();
        m->startInstall();
        env.dispatcher.runGlobal();
        EXPECT_EQ(m->phase().kind(), BootstrapPhase::Kind::failed);
        EXPECT_TRUE(m->phase().message().startsWith("Could not launch installer:\n"))
            << m->phase().message().toStdString();
        EXPECT_GT(m->phase().message().size(), QString("Could not launch installer:\n").size());
    }
}

TEST(InstallerRun, StartsOnlyFromNeedsInstallAndClearsTheOldLog) {
    SetupEnv env;
    env.shipInstaller("echo '[phase] Copying'\necho '[error] Broken'\nexit 1");
    auto m = env.make();
    m->startInstall();
    // Ignored while installing, so only one job stays queued.
    m->startInstall(); // a second click while installing
    EXPECT_EQ(env.dispatcher.pendingGlobal(), 1u);
    env.dispatcher.runGlobal();
    ASSERT_EQ(m->phase(), BootstrapPhase::failed("Broken"));
    ASSERT_EQ(m->logLines().size(), 2);

    // From failed, startInstall queues nothing.
    m->startInstall(); // failed: Retry must come first
    EXPECT_EQ(env.dispatcher.pendingGlobal(), 0u);

    m->setHelperUpdateNotice(QString("old"));
    // Returns to needsInstall, clears the log and the notice, and starts nothing.
    m->resetForRetry();
    EXPECT_EQ(m->phase(), BootstrapPhase::needsInstall());
    EXPECT_TRUE(m->logLines().isEmpty());
    EXPECT_FALSE(m->helperUpdateNotice().has_value());
    EXPECT_EQ(env.dispatcher.pendingGlobal(), 0u); // nothing starts by itself

    // The open recall apps are read again at each start.
    env.workspace.running << "com.openai.codex"; // opened meanwhile: seen at the next start
    m->startInstall();
    EXPECT_EQ(m->recallAppsOpenDuringSetup(), QStringList{"Codex"});
    // The new job has not run yet, and the old log was cleared by the reset.
    EXPECT_TRUE(m->logLines().isEmpty());
}

TEST(InstallerRun, ResultsForAManagerThatIsGoneAreDropped) {
    SetupEnv env;
    env.shipInstaller(kTwoStepsThenOk);
    auto m = env.make();
    m->startInstall();
    // The manager is destroyed while its job is still queued.
    m.reset();
    env.dispatcher.runGlobal(); // runs the script, then its main-thread blocks
    // After the script has run, nothing is left queued for the main thread.
    EXPECT_EQ(env.dispatcher.pendingMain(), 0u);
}
