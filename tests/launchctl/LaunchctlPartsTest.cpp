#include "launchctl/Command.h"
#include "launchctl/ManagerChoice.h"
#include "launchctl/RestartPolicy.h"
#include "launchctl/ServiceSpawn.h"
#include "launchctl/SystemctlManager.h"
#include "launchctl/Target.h"
#include "launchctl/UnitFile.h"
#include "support/FakeTool.h"
#include "support/TempHome.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>

using namespace mimora::launchctl;

// Gives googletest a readable form for QString, so a failed comparison of texts or of structs
// holding them shows the quoted text.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Home folder handed to every parser; expected paths for "~" and "%h" are built from it.
const QString kHome = "/home/ada";

// Specifier values for the unit tests: the cases below read %h as home, %t as runtimeDir, %S as
// stateDir, %U as uid and %n as unitName.
UnitSpecifiers specifiers() {
    UnitSpecifiers s;
    s.home = kHome;
    s.runtimeDir = "/run/user/1000";
    s.stateDir = kHome + "/.local/state";
    s.configDir = kHome + "/.config";
    s.cacheDir = kHome + "/.cache";
    s.userName = "ada";
    s.uid = 1000;
    s.unitName = "ai.mimora.capture.service";
    return s;
}

} // namespace

// A file target takes its name from the file name without its .service or .plist suffix and has
// uid 0. A relative path is resolved against "/work", and "/x/.." is folded away. A missing,
// negative or trailing uid, an extra segment, a domain other than gui, a path without a unit
// suffix and an empty name are all refused.
TEST(LaunchctlTarget, ParsesLaunchdTargetForms) {
    using K = Target::Kind;
    const struct {
        QString text;
        std::optional<Target> target;
    } cases[] = {
        {"gui/501/ai.mimora.capture", Target{K::Service, 501, "ai.mimora.capture", {}}},
        {"gui/501", Target{K::Domain, 501, {}, {}}},
        {"~/.config/systemd/user/ai.mimora.capture.service",
         Target{K::File, 0, "ai.mimora.capture",
                kHome + "/.config/systemd/user/ai.mimora.capture.service"}},
        {"/x/../units/ai.mimora.capture.service",
         Target{K::File, 0, "ai.mimora.capture", "/units/ai.mimora.capture.service"}},
        {"units/ai.mimora.capture.plist",
         Target{K::File, 0, "ai.mimora.capture", "/work/units/ai.mimora.capture.plist"}},
        {"gui/", std::nullopt},
        {"gui/-1/ai.mimora.capture", std::nullopt},
        {"gui/501/", std::nullopt},
        {"gui/501/a/b", std::nullopt},
        {"user/501", std::nullopt},
        {"system/ai.mimora.capture", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"/units/.service", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = parseTarget(c.text, kHome, "/work");
        EXPECT_EQ(parsed.has_value(), c.target.has_value()) << c.text.toStdString();
        // Contents are compared only when both sides hold a target; a mismatch in presence is
        // already reported above.
        if (parsed && c.target) {
            EXPECT_EQ(*parsed, *c.target) << c.text.toStdString();
        }
    }
}

// Launchd verbs map to one Command each; load and unload carry no uid, and "-w" is accepted and
// dropped. Misuse is refused with a message beginning with the usage line or the target complaint
// shown.
TEST(LaunchctlCommand, ParsesEachVerbAndRejectsMisuse) {
    const QString unit = kHome + "/.config/systemd/user/ai.mimora.capture.service";
    const struct {
        QStringList args;
        std::optional<Command> command;
        QString errorStart;
    } cases[] = {
        {{"print", "gui/501/ai.mimora.capture"},
         Command{Verb::Print, false, 501u, "ai.mimora.capture", {}},
         {}},
        {{"kickstart", "-k", "gui/501/ai.mimora.capture"},
         Command{Verb::Kickstart, true, 501u, "ai.mimora.capture", {}},
         {}},
        {{"kickstart", "gui/501/ai.mimora.capture"},
         Command{Verb::Kickstart, false, 501u, "ai.mimora.capture", {}},
         {}},
        {{"bootout", "gui/501/ai.mimora.capture"},
         Command{Verb::Bootout, false, 501u, "ai.mimora.capture", {}},
         {}},
        {{"bootout", "gui/501", unit},
         Command{Verb::Bootout, false, 501u, "ai.mimora.capture", unit},
         {}},
        {{"bootstrap", "gui/501", unit},
         Command{Verb::Bootstrap, false, 501u, "ai.mimora.capture", unit},
         {}},
        {{"load", "-w", unit},
         Command{Verb::Load, false, std::nullopt, "ai.mimora.capture", unit},
         {}},
        {{"unload", unit},
         Command{Verb::Unload, false, std::nullopt, "ai.mimora.capture", unit},
         {}},
        {{}, std::nullopt, "Usage: launchctl <subcommand>"},
        {{"list"}, std::nullopt, "Unrecognized subcommand: list"},
        {{"kickstart", "-p", "gui/501/ai.mimora.capture"},
         std::nullopt,
         "Usage: launchctl kickstart"},
        {{"kickstart", "-k"}, std::nullopt, "Usage: launchctl kickstart"},
        {{"print", "gui/501"}, std::nullopt, "Unrecognized target specifier."},
        {{"bootstrap", unit}, std::nullopt, "Usage: launchctl bootstrap"},
        {{"bootstrap", "gui/501/ai.mimora.capture", unit},
         std::nullopt,
         "Unrecognized target specifier."},
        {{"bootout", "gui/501"}, std::nullopt, "Usage: launchctl bootout"},
        {{"load", "gui/501/ai.mimora.capture"}, std::nullopt, "Unrecognized target specifier."},
    };
    for (const auto& c : cases) {
        const ParsedCommand parsed = parseCommand(c.args, kHome, "/work");
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(parsed.command, c.command) << what;
        // An empty errorStart matches any error, so for successful cases the next check is what
        // makes sure no error is set.
        EXPECT_TRUE(parsed.error.startsWith(c.errorStart))
            << what << ": " << parsed.error.toStdString();
        EXPECT_EQ(parsed.error.isEmpty(), c.command.has_value()) << what;
    }
}

// Quotes group words, and \s, \t and \x41 decode to a space, a tab and "A"; "%%" gives a single
// "%". A leading "-" is dropped, and "@" also drops the word after the path. ${VAR} expands inside
// a word, an unquoted $VAR splits on whitespace and an empty one vanishes. Inside quotes
// "${FLAGS}" stays one word with its double space, "$$" gives a literal "$", and ":" turns off
// expansion. An unbalanced quote or an empty value gives an empty list.
TEST(UnitExecStart, SplitsLikeSystemd) {
    const QMap<QString, QString> env = {{"MODE", "daemon"}, {"FLAGS", "--a  --b"}, {"EMPTY", ""}};
    const struct {
        QString value;
        QStringList argv;
    } cases[] = {
        {"/usr/bin/helper daemon", {"/usr/bin/helper", "daemon"}},
        {"  /usr/bin/helper   daemon  ", {"/usr/bin/helper", "daemon"}},
        {R"("/opt/My Helper/helper" 'two words' "say \"hi\"")",
         {"/opt/My Helper/helper", "two words", "say \"hi\""}},
        {R"(/bin/echo a\sb tab\there \x41)", {"/bin/echo", "a b", "tab\there", "A"}},
        {"%h/.local/share/Mimora/mimora-helper/mimora-helper --sock %t/helper.sock --uid=%U",
         {kHome + "/.local/share/Mimora/mimora-helper/mimora-helper", "--sock",
          "/run/user/1000/helper.sock", "--uid=1000"}},
        {"/bin/echo 100%% %n", {"/bin/echo", "100%", "ai.mimora.capture.service"}},
        {"-/usr/bin/helper", {"/usr/bin/helper"}},
        {"@/usr/bin/helper mimora-helper run", {"/usr/bin/helper", "run"}},
        {"/usr/bin/helper ${MODE} --mode=${MODE} $FLAGS $EMPTY end",
         {"/usr/bin/helper", "daemon", "--mode=daemon", "--a", "--b", "end"}},
        {"/usr/bin/helper \"${FLAGS}\" $$HOME", {"/usr/bin/helper", "--a  --b", "$HOME"}},
        {":/usr/bin/helper ${MODE}", {"/usr/bin/helper", "${MODE}"}},
        {"/usr/bin/helper \"unbalanced", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitExecStart(c.value, specifiers(), env), c.argv) << c.value.toStdString();
}

// Only [Service] is read, so the ExecStart under [Unit] is ignored. An empty "ExecStart=" clears
// the earlier one, and backslash lines are joined before splitting. The unit's MODE overrides the
// inherited "inherited" in ${MODE}. Quoted Environment assignments keep their spaces, and a later
// PLAIN wins. The result holds only the unit's own variables, not the inherited PATH. "-~"
// resolves to home, and "3s" becomes 3000 ms.
TEST(UnitFile, ReadsTheServiceSection) {
    const QString text = R"([Unit]
Description=Mimora capture
ExecStart=/wrong/section

[Service]
# comment
; another comment
Type=simple
ExecStart=/usr/bin/old
ExecStart=
ExecStart=%h/bin/helper \
    --mode ${MODE} \
    --log %S/Mimora/logs
Environment="MODE=capture now" PLAIN=1
Environment=PLAIN=2
WorkingDirectory=-~
StandardOutput=append:%S/Mimora/logs/capture.log
StandardError=append:%S/Mimora/logs/capture-error.log
TimeoutStopSec=3s

[Install]
WantedBy=default.target
)";
    const ServiceUnit unit =
        parseServiceUnit(text, specifiers(), {{"MODE", "inherited"}, {"PATH", "/usr/bin"}});
    EXPECT_EQ(unit.command, QStringList({kHome + "/bin/helper", "--mode", "capture now", "--log",
                                         kHome + "/.local/state/Mimora/logs"}));
    EXPECT_EQ(unit.environment, (QMap<QString, QString>{{"MODE", "capture now"}, {"PLAIN", "2"}}));
    EXPECT_EQ(unit.workingDirectory, kHome);
    EXPECT_EQ(unit.standardOutput, "append:" + kHome + "/.local/state/Mimora/logs/capture.log");
    EXPECT_EQ(unit.standardError,
              "append:" + kHome + "/.local/state/Mimora/logs/capture-error.log");
    EXPECT_EQ(unit.stopTimeoutMs, 3000);

    // An ExecStart outside [Service] does not count, so the command is empty and the stop timeout
    // falls back to 10000 ms.
    const ServiceUnit none =
        parseServiceUnit("[Unit]\nExecStart=/bin/true\n[Service]\nType=simple\n", specifiers(), {});
    EXPECT_TRUE(none.command.isEmpty());
    EXPECT_EQ(none.stopTimeoutMs, 10000);
}

// The start limit is read from [Unit]. A bare RestartSec of 5 is taken as seconds, giving 5000 ms.
TEST(UnitFile, ReadsTheRestartPolicyAndTheStartRateLimit) {
    const ServiceUnit unit = parseServiceUnit("[Unit]\nStartLimitIntervalSec=30s\nStartLimitBurst=3\n"
                                              "[Service]\nExecStart=/bin/true\nRestart=on-failure\n"
                                              "Restart=sometimes\nRestartSec=5\n",
                                              specifiers(), {});
    EXPECT_EQ(unit.restart, "on-failure") << "an unknown word keeps the earlier setting";
    EXPECT_EQ(unit.restartDelayMs, 5000);
    EXPECT_EQ(unit.startLimitIntervalMs, 30000);
    EXPECT_EQ(unit.startLimitBurst, 3);

    // Defaults when nothing is set: restart "no", 100 ms delay, at most 5 starts per 10000 ms.
    const ServiceUnit plain = parseServiceUnit("[Service]\nExecStart=/bin/true\n", specifiers(), {});
    EXPECT_EQ(plain.restart, "no");
    EXPECT_EQ(plain.restartDelayMs, 100);
    EXPECT_EQ(plain.startLimitIntervalMs, 10000);
    EXPECT_EQ(plain.startLimitBurst, 5);
}

// SIGTERM counts as a clean end for on-success and SIGKILL as abnormal. An end that was not seen
// is treated like a failure or abort. on-watchdog restarts on none of these five ends.
TEST(RestartPolicy, FollowsSystemdsTable) {
    const ServiceEnd clean = ServiceEnd::exited(0);
    const ServiceEnd failed = ServiceEnd::exited(1);
    const ServiceEnd terminated = ServiceEnd::signalled(SIGTERM);
    const ServiceEnd killed = ServiceEnd::signalled(SIGKILL);
    const ServiceEnd unseen = ServiceEnd::unknown();
    const struct {
        QString restart;
        bool clean, failed, terminated, killed, unseen;
    } cases[] = {
        {"no", false, false, false, false, false},
        {"always", true, true, true, true, true},
        {"on-success", true, false, true, false, false},
        {"on-failure", false, true, false, true, true},
        {"on-abnormal", false, false, false, true, true},
        {"on-abort", false, false, false, true, true},
        {"on-watchdog", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.restart.toStdString());
        EXPECT_EQ(shouldRestart(c.restart, clean), c.clean);
        EXPECT_EQ(shouldRestart(c.restart, failed), c.failed);
        EXPECT_EQ(shouldRestart(c.restart, terminated), c.terminated);
        EXPECT_EQ(shouldRestart(c.restart, killed), c.killed);
        EXPECT_EQ(shouldRestart(c.restart, unseen), c.unseen);
    }
}

// The window is half open: a start at t counts until t + 10000. The refused start at 9999 is not
// recorded, since at 10000 only the starts at 1000 and 2000 remain and a third is allowed. At
// 10001 the starts at 1000, 2000 and 10000 fill the burst of 3.
TEST(RestartPolicy, StartLimitCountsStartsWithinTheInterval) {
    StartLimit limit(10000, 3);
    EXPECT_TRUE(limit.tryStart(0));
    EXPECT_TRUE(limit.tryStart(1000));
    EXPECT_TRUE(limit.tryStart(2000));
    EXPECT_FALSE(limit.tryStart(9999)) << "a fourth start within ten seconds";
    EXPECT_TRUE(limit.tryStart(10000)) << "the first start has left the window";
    EXPECT_FALSE(limit.tryStart(10001));

    // An interval of 0 turns the limit off.
    StartLimit off(0, 3);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(off.tryStart(i));
}

// A bare number means seconds. The units ms, s, min and h can be combined with or without spaces,
// and fractions are allowed. "infinity", unknown units and empty text give no value.
TEST(UnitFile, ParsesTimeSpans) {
    const struct {
        QString text;
        std::optional<qint64> ms;
    } cases[] = {
        {"90", 90000},
        {"5s", 5000},
        {"500ms", 500},
        {"1min 30s", 90000},
        {"1min30s", 90000},
        {"0.5s", 500},
        {"2h", 7200000},
        {"", std::nullopt},
        {"soon", std::nullopt},
        {"5 parsecs", std::nullopt},
        {"infinity", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseTimeSpanMs(c.text), c.ms) << c.text.toStdString();
}

// For standard output, an empty setting, journal and a relative path all map to Null. For standard
// error, empty and inherit mean the same target as output. file:, append: and truncate: differ
// only in the open flag: 0, O_APPEND or O_TRUNC.
TEST(ServiceOutput, MapsSystemdOutputSettings) {
    using K = OutputTarget::Kind;
    const struct {
        QString setting;
        bool forError;
        OutputTarget target;
    } cases[] = {
        {"", false, {K::Null, {}, 0}},
        {"journal", false, {K::Null, {}, 0}},
        {"append:/var/log/x.log", false, {K::File, "/var/log/x.log", O_APPEND}},
        {"truncate:/tmp/x.log", false, {K::File, "/tmp/x.log", O_TRUNC}},
        {"file:/tmp/x.log", false, {K::File, "/tmp/x.log", 0}},
        {"append:relative.log", false, {K::Null, {}, 0}},
        {"", true, {K::SameAsOutput, {}, 0}},
        {"inherit", true, {K::SameAsOutput, {}, 0}},
        {"null", true, {K::Null, {}, 0}},
        {"append:/tmp/err.log", true, {K::File, "/tmp/err.log", O_APPEND}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outputTarget(c.setting, c.forError), c.target)
            << c.setting.toStdString() << " " << c.forError;
}

TEST(SystemctlShow, LoadedMeansRunningOrStartingAtLogin) {
    // Builds systemctl show output with the given states and the same pid in MainPID and
    // ExecMainPID.
    const auto show = [](const QString& load, const QString& active, const QString& file,
                         const QString& pid) {
        return QString(
                   "LoadState=%1\nActiveState=%2\nSubState=x\nUnitFileState=%3\nMainPID=%4\n"
                   "ExecMainPID=%4\nExecMainStatus=0\nFragmentPath=/u/ai.mimora.capture.service\n")
            .arg(load, active, file, pid);
    };
    const struct {
        QString output;
        bool loaded;
        bool running;
        qint64 pid;
    } cases[] = {
        {show("loaded", "active", "enabled", "4242"), true, true, 4242},
        {show("loaded", "active", "disabled", "4242"), true, true, 4242},
        {show("loaded", "activating", "static", "0"), true, false, 0},
        {show("loaded", "failed", "enabled", "0"), true, false, 0},
        {show("loaded", "inactive", "disabled", "0"), false, false, 0},
        {show("loaded", "inactive", "linked", "0"), false, false, 0},
        {show("not-found", "inactive", "", "0"), false, false, 0},
        {show("masked", "inactive", "masked", "0"), false, false, 0},
        {"", false, false, 0},
    };
    // From these cases, a unit counts as loaded when active, activating or failed, and not when
    // inactive, whatever its UnitFileState; missing or masked units and empty output give no
    // status. Only "active" counts as running, the pid comes from MainPID and the unit file from
    // FragmentPath.
    for (const auto& c : cases) {
        const auto status = statusFromShow("ai.mimora.capture", c.output);
        ASSERT_EQ(status.has_value(), c.loaded) << c.output.toStdString();
        if (!status)
            continue;
        EXPECT_EQ(status->running, c.running) << c.output.toStdString();
        EXPECT_EQ(status->pid, c.pid) << c.output.toStdString();
        EXPECT_EQ(status->unitFile, "/u/ai.mimora.capture.service");
    }
}

TEST(ManagerChoice, PicksSystemdOnlyWhereItsUserManagerRunsAndKeepsStatePrivate) {
    mimora::test::TempHome home;
    Invocation inv;
    inv.home = home.path();
    inv.uid = 1000;
    // PATH holds only the temporary tool folder, so systemctl is found only once a fake one is put
    // there.
    inv.environment = {{"PATH", home.toolDir()}};

    // No runtime folder: everything stays in the lasting state folder.
    EXPECT_FALSE(userServiceManagerRuns(inv));
    EXPECT_EQ(supervisorRegistryDir(inv), home.path() + "/.local/state/mimora-launchctl");
    EXPECT_EQ(supervisorRunDir(inv), supervisorRegistryDir(inv));
    // XDG_STATE_HOME moves the registry folder from ~/.local/state to the folder it names.
    inv.environment.insert("XDG_STATE_HOME", home.path() + "/state");
    EXPECT_EQ(supervisorRegistryDir(inv), home.path() + "/state/mimora-launchctl");

    // Pid files follow the login session's runtime folder once it exists.
    inv.environment.insert("XDG_RUNTIME_DIR", home.path() + "/run");
    EXPECT_EQ(supervisorRunDir(inv), home.path() + "/state/mimora-launchctl")
        << "named but missing";
    // Creating a file inside the runtime folder makes the folder exist, which is what switches the
    // run folder over.
    home.write("run/.keep", "");
    EXPECT_EQ(supervisorRunDir(inv), home.path() + "/run/mimora-launchctl");
    EXPECT_EQ(supervisorRegistryDir(inv), home.path() + "/state/mimora-launchctl");
    EXPECT_FALSE(userServiceManagerRuns(inv));
    // The manager counts as running only once "systemd/private" exists in the runtime folder; the
    // folder alone was not enough.
    home.write("run/systemd/private", "");
    EXPECT_TRUE(userServiceManagerRuns(inv));

    EXPECT_EQ(systemctlPath(inv), QString()) << "none on PATH";
    mimora::test::FakeTool onPath(home.toolDir() + "/systemctl", "exit 0");
    EXPECT_EQ(systemctlPath(inv), onPath.path());
    // MIMORA_SYSTEMCTL takes precedence over the copy found on PATH.
    inv.environment.insert("MIMORA_SYSTEMCTL", "/opt/fake/systemctl");
    EXPECT_EQ(systemctlPath(inv), "/opt/fake/systemctl");
}
