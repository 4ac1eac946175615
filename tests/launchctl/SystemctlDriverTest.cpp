/*
 * Runs the launchctl command through LaunchctlHome against a scripted systemctl and checks how
 * each launchd verb turns into `systemctl --user` calls, exit codes and output. The table test
 * crosses bootstrap, load, kickstart, bootout, unload and print with four unit states built by
 * show, and compares the recorded calls in order. A second test checks that a failing systemctl's
 * status and stderr come through unchanged while a succeeding one's stderr is dropped. The last
 * runs with no user-manager socket and expects every verb to work without a single systemctl call.
 * Each table case builds its own LaunchctlHome, so recorded calls never carry over between cases.
 */
#include "LaunchctlRun.h"

#include <gtest/gtest.h>

using mimora::test::LaunchctlHome;
using mimora::test::LaunchctlResult;

namespace {

// The label in launchd form; kUnit adds ".service" and is the name the recorded systemctl calls
// must carry.
const QString kLabel = "ai.mimora.capture";
const QString kUnit = "ai.mimora.capture.service";

// Builds text in the key=value form of `systemctl show`, which the scripted systemctl prints back;
// lastPid and lastStatus fill ExecMainPID and ExecMainStatus. For example show("loaded", "failed",
// "enabled", 0, 777, 1) yields ActiveState=failed, MainPID=0, ExecMainPID=777 and
// ExecMainStatus=1.
QString show(const QString& load, const QString& active, const QString& fileState, int mainPid,
             int lastPid = 0, int lastStatus = 0) {
    // The %4 placeholder is split over two literals, which the compiler joins back into "%4". The
    // three-string arg fills %1 to %3, then each int arg fills the lowest placeholder left:
    // mainPid goes to %4, lastPid to %5, lastStatus to %6.
    return QString("LoadState=%1\nActiveState=%2\nSubState=x\nUnitFileState=%3\nMainPID=%"
                   "4\nExecMainPID=%5\n"
                   "ExecMainStatus=%6\nFragmentPath=/units/ai.mimora.capture.service\n")
        .arg(load, active, fileState)
        .arg(mainPid)
        .arg(lastPid)
        .arg(lastStatus);
}

// kRunning has a live main process; kNotFound has no unit; kBootedOut has a loaded but inactive,
// disabled unit; kCrashed failed with no main process, its last run exiting with status 1.
const QString kRunning = show("loaded", "active", "enabled", 4242, 4242);
const QString kNotFound = show("not-found", "inactive", "", 0);
const QString kBootedOut = show("loaded", "inactive", "disabled", 0);
const QString kCrashed = show("loaded", "failed", "enabled", 0, 777, 1);

// The calls the fake recorded, each checked for --user and written as "verb unit";
// show's property list is left out.
QStringList recordedCalls(const LaunchctlHome& env) {
    QStringList out;
    // A call is reduced to its verb and unit: "--user show <unit> <properties>" becomes "show
    // <unit>", and "--user daemon-reload" becomes "daemon-reload" because mid(1, 2) stops at the
    // list's end.
    for (const QStringList& call : env.systemctl().calls()) {
        if (call.value(0) != "--user")
            out << "without --user: " + call.join(' ');
        else
            out << call.mid(1, 2).join(' ');
    }
    return out;
}

} // namespace

// The table shows the mapping: bootstrap and load reload, then enable and start unless the unit
// already runs (exit 37); kickstart -k restarts and plain kickstart starts; bootout and unload
// stop then disable; print renders launchd-style state lines. A unit that is not found, or loaded
// but inactive and disabled, gives 113 for kickstart, bootout and print, yet bootstrap still
// proceeds.
TEST(SystemctlDriver, CarriesOutLaunchdVerbsWithSystemctl) {
    const QString outside = "$HOME/elsewhere/ai.mimora.capture.service";
    const struct {
        QStringList args; // $UNITFILE and $OUTSIDE stand for definition files
        QString showOutput;
        QStringList calls;
        int exitCode;
        QString outputHas;
    } cases[] = {
        {{"bootstrap", "$DOMAIN", "$UNITFILE"},
         kNotFound,
         {"daemon-reload", "show " + kUnit, "enable " + kUnit, "start " + kUnit},
         0,
         {}},
        {{"bootstrap", "$DOMAIN", "$UNITFILE"},
         kBootedOut,
         {"daemon-reload", "show " + kUnit, "enable " + kUnit, "start " + kUnit},
         0,
         {}},
        {{"bootstrap", "$DOMAIN", "$UNITFILE"},
         kRunning,
         {"daemon-reload", "show " + kUnit},
         37,
         "Operation already in progress"},
        {{"bootstrap", "$DOMAIN", "$OUTSIDE"},
         kNotFound,
         {"daemon-reload", "show " + kUnit, "enable $OUTSIDE", "start " + kUnit},
         0,
         {}},
        {{"load", "$UNITFILE"},
         kNotFound,
         {"daemon-reload", "show " + kUnit, "enable " + kUnit, "start " + kUnit},
         0,
         {}},
        {{"kickstart", "-k", "$SERVICE"}, kRunning, {"show " + kUnit, "restart " + kUnit}, 0, {}},
        {{"kickstart", "-k", "$SERVICE"}, kCrashed, {"show " + kUnit, "restart " + kUnit}, 0, {}},
        {{"kickstart", "$SERVICE"}, kRunning, {"show " + kUnit, "start " + kUnit}, 0, {}},
        {{"kickstart", "-k", "$SERVICE"},
         kNotFound,
         {"show " + kUnit},
         113,
         "Could not find service \"ai.mimora.capture\""},
        {{"kickstart", "-k", "$SERVICE"},
         kBootedOut,
         {"show " + kUnit},
         113,
         "Could not find service"},
        {{"bootout", "$SERVICE"},
         kRunning,
         {"show " + kUnit, "stop " + kUnit, "disable " + kUnit},
         0,
         {}},
        {{"bootout", "$DOMAIN", "$UNITFILE"},
         kCrashed,
         {"show " + kUnit, "stop " + kUnit, "disable " + kUnit},
         0,
         {}},
        {{"unload", "$UNITFILE"},
         kRunning,
         {"show " + kUnit, "stop " + kUnit, "disable " + kUnit},
         0,
         {}},
        {{"bootout", "$SERVICE"}, kNotFound, {"show " + kUnit}, 113, "Could not find service"},
        {{"print", "$SERVICE"}, kRunning, {"show " + kUnit}, 0, "state = running\n\tpid = 4242\n"},
        {{"print", "$SERVICE"},
         kCrashed,
         {"show " + kUnit},
         0,
         "state = not running\n\tlast exit code = 1\n"},
        {{"print", "$SERVICE"}, kBootedOut, {"show " + kUnit}, 113, "Could not find service"},
    };
    // A fresh environment for each case, so the fake's call log and show.txt start empty.
    for (const auto& c : cases) {
        LaunchctlHome env;
        // Without the user manager the driver serves verbs itself, as the last test shows, and no
        // systemctl calls would be recorded here.
        env.startUserManager();
        env.writeUnit(kLabel, "ExecStart=/bin/true\n");
        // show.txt sits in .tools beside the scripted systemctl, because the script reads it from
        // its own folder via dirname "$0".
        env.home().write(".tools/show.txt", c.showOutput.toUtf8());
        // "$2" is the verb, since "$1" is always --user in the calls the driver makes; only show
        // prints anything.
        env.setSystemctlBody(R"(case "$2" in show) cat "$(dirname "$0")/show.txt";; esac)");
        const auto expand = [&](QString text) {
            // The replacement order matters: $OUTSIDE is replaced before $HOME, so the "$HOME"
            // inside outside's value is expanded too.
            return text.replace("$DOMAIN", env.domainTarget())
                .replace("$SERVICE", env.serviceTarget(kLabel))
                .replace("$UNITFILE", env.unitPath(kLabel))
                .replace("$OUTSIDE", outside)
                .replace("$HOME", env.home().path());
        };
        QStringList args;
        for (const QString& a : c.args)
            args << expand(a);
        QStringList calls;
        for (const QString& call : c.calls)
            calls << expand(call);
        // The outside case needs a real unit file at that path; its expected call is then "enable
        // <path>" instead of the unit name, while start still names the unit.
        if (c.args.contains("$OUTSIDE"))
            env.home().write("elsewhere/ai.mimora.capture.service",
                             "[Service]\nExecStart=/bin/true\n");

        // section('\n', 1, 1) takes the second line of the show text, the ActiveState line, e.g.
        // "ActiveState=failed", so a failure message names both the verb and the state.
        const std::string what = c.args.join(' ').toStdString() + " with " +
                                 c.showOutput.section('\n', 1, 1).toStdString();
        const LaunchctlResult r = env.run(args);
        // ASSERT ends the whole test, not only this case, when a run does not finish, since the
        // later checks would read a half-filled result.
        ASSERT_TRUE(r.finished) << what;
        EXPECT_EQ(recordedCalls(env), calls) << what;
        EXPECT_EQ(r.exitCode, c.exitCode) << what << ": " << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(c.outputHas)) << what << ": " << r.output.toStdString();
    }
}

TEST(SystemctlDriver, PassesSystemctlsFailuresOnAndKeepsSuccessQuiet) {
    LaunchctlHome env;
    env.startUserManager();
    env.writeUnit(kLabel, "ExecStart=/bin/true\n");
    env.home().write(".tools/show.txt", kRunning.toUtf8());
    // restart fails with a message on stderr and status 1; enable writes a note to stderr but
    // succeeds.
    env.setSystemctlBody(R"(case "$2" in
  show) cat "$(dirname "$0")/show.txt";;
  restart) echo "Job for ai.mimora.capture.service failed because the control process exited with error code." >&2; exit 1;;
  enable) echo "Created symlink /home/x/.config/systemd/user/default.target.wants/ai.mimora.capture.service." >&2;;
esac)");
    LaunchctlResult r = env.run({"kickstart", "-k", env.serviceTarget(kLabel)});
    // systemctl's status 1 becomes launchctl's exit code unchanged, and its stderr line is the
    // whole output.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "Job for ai.mimora.capture.service failed because the control process "
                        "exited with error code.\n");

    // Switching show to not-found makes bootstrap go through enable, whose stderr note must not
    // appear because enable succeeded.
    env.home().write(".tools/show.txt", kNotFound.toUtf8());
    r = env.run({"bootstrap", env.domainTarget(), env.unitPath(kLabel)});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "");
}

TEST(SystemctlDriver, WithoutTheUserManagersSocketTheSupervisorServes) {
    LaunchctlHome env; // no run/systemd/private
    // The sleep keeps the process alive long enough for print to report it running.
    env.writeUnit(kLabel, "ExecStart=/bin/sleep 30\nTimeoutStopSec=1\n");
    ASSERT_EQ(env.run({"bootstrap", env.domainTarget(), env.unitPath(kLabel)}).exitCode, 0);
    const LaunchctlResult r = env.run({"print", env.serviceTarget(kLabel)});
    EXPECT_TRUE(r.output.contains("state = running")) << r.output.toStdString();
    EXPECT_EQ(env.run({"bootout", env.serviceTarget(kLabel)}).exitCode, 0);
    // Every verb above was served with no systemctl call at all.
    EXPECT_TRUE(env.systemctl().calls().isEmpty());
}
