/*
 * Tests how running applications are found from a /proc tree on Linux. launcherScopeAppId reads an
 * app id from a cgroup path, and processNames derives candidate program names from a process's
 * exe, comm and argv. runningBundleIds combines these per process into the bundle id constants
 * below. FakeProc writes a kernel-like /proc layout into a temporary home, so each case controls
 * cmdline, comm, cgroup, stat, the exe link and a Flatpak info file. The last tests check that
 * only the owner's processes count, that LinuxWorkspace reads its configured proc root, and that
 * readProcessFacts works on the real /proc.
 */
#include "platform/linux/RunningApps.h"

#include "platform/linux/LinuxWorkspace.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mimora;
using mimora::test::TempHome;

// Lets gtest print QString values readably in failures; it sits in the global namespace, QString's
// own, so argument-dependent lookup finds it.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The ids runningBundleIds reports. kSettings is also reported for a Linux accessibility settings
// process, as the 15-byte case below shows.
const QString kClaude = "com.anthropic.claudefordesktop";
const QString kChatGpt = "com.openai.chat";
const QString kCodex = "com.openai.codex";
const QString kObsidian = "md.obsidian";
const QString kSettings = "com.apple.systempreferences";

// One process as it would appear in /proc. By default it sits in a login session scope with parent
// 1, which is not a launcher's app scope.
struct FakeProcess {
    FakeProcess(int pid_, QString exe_, QString comm_, QStringList argv_,
                QString cgroup_ = "0::/user.slice/user-1000.slice/session-2.scope", int ppid_ = 1,
                QString flatpakInfo_ = {})
        : pid(pid_), exe(std::move(exe_)), comm(std::move(comm_)), argv(std::move(argv_)),
          cgroup(std::move(cgroup_)), ppid(ppid_), flatpakInfo(std::move(flatpakInfo_)) {}

    int pid;
    QString exe; // empty: unreadable, as for another user's process
    QString comm;
    QStringList argv;
    QString cgroup;
    int ppid;
    // When set, it is written as root/.flatpak-info, the file whose name= line gives a sandboxed
    // app's id.
    QString flatpakInfo;
};

// A /proc tree in a temporary folder, laid out like the kernel's.
class FakeProc {
public:
    QString root() const { return home_.path() + "/proc"; }

    void add(const FakeProcess& p) const {
        // Relative to the temporary home, because TempHome::write takes paths under it; root()
        // adds the same proc folder to the absolute path.
        const QString dir = "proc/" + QString::number(p.pid);
        QByteArray cmdline;
        // The kernel's cmdline format: every argument followed by a NUL, including the last.
        for (const QString& arg : p.argv)
            cmdline += arg.toUtf8() + '\0';
        home_.write(dir + "/cmdline", cmdline);
        home_.write(dir + "/comm", p.comm.toUtf8() + '\n');
        home_.write(dir + "/cgroup", p.cgroup.toUtf8() + '\n');
        // stat holds pid, comm in parentheses, state and ppid in the kernel's field order; only
        // the leading fields are written, which reach past the parent pid.
        home_.write(dir + "/stat",
                    QString("%1 (%2) S %3 %1 %1 0 -1").arg(p.pid).arg(p.comm).arg(p.ppid).toUtf8());
        // With an empty exe no link is made, so reading exe fails as it does for another user's
        // process.
        if (!p.exe.isEmpty())
            QFile::link(p.exe, home_.path() + "/" + dir + "/exe");
        if (!p.flatpakInfo.isEmpty())
            home_.write(dir + "/root/.flatpak-info", p.flatpakInfo.toUtf8());
    }

private:
    TempHome home_;
};

// Builds a fresh fake /proc for one case and scans it as the current user, who owns every file the
// fake writes.
QStringList runningIn(const QList<FakeProcess>& processes) {
    FakeProc proc;
    for (const FakeProcess& p : processes)
        proc.add(p);
    return runningBundleIds(proc.root(), static_cast<unsigned>(getuid()));
}

} // namespace

// A \x2d in a unit name is systemd's escape for a dash, so it decodes into the id. A trailing
// instance part such as -4821, -a1b2c3 or @77 is dropped, and app-flatpak- or app-gnome- style
// prefixes are removed. Session scopes, plain services, app slices and empty input give an empty
// id.
TEST(LauncherScopeAppId, ReadsTheApplicationIdOfTheLauncherScope) {
    const struct {
        QString cgroup;
        QString id;
    } cases[] = {
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-gnome-claude\\x2ddesktop-4821.scope",
         "claude-desktop"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-flatpak-md.obsidian.Obsidian-99.scope",
         "md.obsidian.Obsidian"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-obsidian-a1b2c3.scope",
         "obsidian"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-gnome-org.gnome.Terminal@77.service",
         "org.gnome.Terminal"},
        // cgroup v1: the systemd hierarchy is one line among several.
        {"12:pids:/user.slice\n1:name=systemd:/user.slice/user@1000.service/app.slice/"
         "app-kde-chatgpt-7.scope\n",
         "chatgpt"},
        // A terminal's tab scope inside an app slice: the innermost app unit counts.
        {"0::/user.slice/user@1000.service/app.slice/app-gnome-codex-5.scope/sub", "codex"},
        {"0::/user.slice/user-1000.slice/session-2.scope", ""},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/dbus.service", ""},
        {"0::/user.slice/user@1000.service/app.slice/app-gnome\\x2dsession\\x2dmanager.slice", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launcherScopeAppId(c.cgroup), c.id) << c.cgroup.toStdString();
}

TEST(ProcessNames, NamesTheProgramBehindRuntimesAndWrappers) {
    const struct {
        QString exe;
        QString comm;
        QStringList argv;
        QStringList names;
    } cases[] = {
        {"/usr/bin/obsidian", "obsidian", {"/usr/bin/obsidian", "--no-sandbox"}, {"obsidian"}},
        // An upgrade replaced the file under the running program.
        {"/opt/ChatGPT/chatgpt (deleted)", "chatgpt", {"/opt/ChatGPT/chatgpt"}, {"chatgpt"}},
        {"/usr/bin/bash",
         "claude-desktop",
         {"/bin/bash", "/usr/bin/claude-desktop"},
         {"bash", "claude-desktop"}},
        {"/usr/bin/node",
         "node",
         {"node", "--no-warnings", "/usr/lib/node_modules/@openai/codex/bin/codex.js", "exec"},
         {"node", "codex"}},
        {"/usr/lib/electron/electron",
         "electron",
         {"electron", "/usr/lib/claude-desktop/resources/app.asar"},
         {"electron", "claude-desktop"}},
        {"/usr/bin/bash", "bash", {"bash", "-c", "exec /usr/bin/claude-desktop"}, {"bash"}},
        {"", "kworker/0:1", {}, {}},
    };
    for (const auto& c : cases) {
        ProcessFacts facts;
        // The exe link of a replaced file ends in " (deleted)"; the test chops those 10 characters
        // off, so processNames gets the plain path.
        facts.exe = c.exe.endsWith(" (deleted)") ? c.exe.chopped(10) : c.exe;
        facts.comm = c.comm;
        facts.argv = c.argv;
        // A script or asar path after a runtime adds the program's name; a bash -c command string
        // is not parsed, and a kernel thread with no exe or argv yields nothing.
        EXPECT_EQ(processNames(facts), c.names) << c.argv.join(' ').toStdString();
    }
}

// A --type= argument marks an Electron helper, even when the whole command line is folded into one
// argument. A generic electron in an app's launcher scope counts for that app only if its parent
// is outside the scope: pid 70's parent 900 is outside, while pid 81's parent, pid 80, is a helper
// in the same scope. A bwrap process in the root cgroup is named by its .flatpak-info.
TEST(RunningApps, IdentifiesApplicationsButNotTheirHelpers) {
    const QString appScope =
        "0::/user.slice/user@1000.service/app.slice/app-gnome-claude\\x2ddesktop-4821.scope";
    const struct {
        const char* what;
        QList<FakeProcess> processes;
        QStringList running;
    } cases[] = {
        {"nothing of ours runs",
         {{10, "/usr/bin/bash", "bash", {"bash"}}, {11, "/usr/bin/claude", "claude", {"claude"}}},
         {}},
        {"main processes by executable",
         {{20, "/usr/bin/claude-desktop", "claude-desktop", {"/usr/bin/claude-desktop"}},
          {21, "/opt/Obsidian/obsidian", "obsidian", {"/opt/Obsidian/obsidian"}}},
         {kClaude, kObsidian}},
        {"only Electron helpers left",
         {{30,
           "/opt/Obsidian/obsidian",
           "obsidian",
           {"/opt/Obsidian/obsidian", "--type=renderer", "--lang=en"}},
          // Chromium rewrites its zygote's command line into one argument.
          {31,
           "/opt/Obsidian/obsidian",
           "obsidian",
           {"/opt/Obsidian/obsidian --type=zygote --no-sandbox"}},
          {32, "/usr/bin/chatgpt", "chatgpt", {"/usr/bin/chatgpt", "--type=gpu-process"}}},
         {}},
        {"the Codex command line under node",
         {{40, "/usr/bin/node", "node", {"node", "/usr/local/bin/codex"}}},
         {kCodex}},
        {"a process name cut to 15 bytes, executable unreadable",
         {{50, "", "xfce4-accessibi", {}}},
         {kSettings}},
        {"Flatpak sandbox",
         {{60,
           "/usr/bin/bwrap",
           "bwrap",
           {"bwrap", "--args", "42", "zypak-wrapper"},
           "0::/",
           1,
           "[Application]\nname=md.obsidian.Obsidian\nruntime=runtime/org.freedesktop.Platform\n"}},
         {kObsidian}},
        {"a generic Electron started by the launcher",
         {{70,
           "/usr/lib/electron/electron",
           "electron",
           {"/usr/lib/electron/electron", "--enable-features=X"},
           appScope,
           900}},
         {kClaude}},
        {"in the scope but started by the app, not the launcher",
         {{80,
           "/usr/lib/electron/electron",
           "electron",
           {"electron", "--type=zygote"},
           appScope,
           900},
          {81,
           "/usr/lib/firefox/firefox",
           "firefox",
           {"firefox", "https://claude.ai"},
           appScope,
           80}},
         {}},
    };
    // The expected lists are compared in order, so the order runningBundleIds returns ids in is
    // pinned too.
    for (const auto& c : cases)
        EXPECT_EQ(runningIn(c.processes), c.running) << c.what;
}

TEST(RunningApps, CountsOnlyTheOwnersProcesses) {
    FakeProc proc;
    proc.add({20, "/usr/bin/claude-desktop", "claude-desktop", {"/usr/bin/claude-desktop"}});
    const unsigned me = static_cast<unsigned>(getuid());
    EXPECT_EQ(runningBundleIds(proc.root(), me), QStringList{kClaude});
    // A uid one above the caller's owns none of the fake files, so the same tree gives an empty
    // list.
    EXPECT_TRUE(runningBundleIds(proc.root(), me + 1).isEmpty());
    // A proc root that does not exist gives an empty list, with no error.
    EXPECT_TRUE(runningBundleIds(proc.root() + "/missing", me).isEmpty());
}

TEST(RunningApps, WorkspaceAnswersFromItsProcRoot) {
    FakeProc proc;
    proc.add({20, "/opt/Obsidian/obsidian", "obsidian", {"/opt/Obsidian/obsidian"}});
    // DesktopLocations points the workspace at the fake tree and owner, so isApplicationRunning
    // reads them instead of the real /proc.
    DesktopLocations loc;
    loc.procRoot = proc.root();
    loc.processOwner = static_cast<unsigned>(getuid());
    LinuxWorkspace ws(loc);
    EXPECT_TRUE(ws.isApplicationRunning(kObsidian));
    EXPECT_FALSE(ws.isApplicationRunning(kClaude));
}

TEST(RunningApps, ReadsTheRealProcOfThisProcess) {
    // The test program itself is no tracked app, but its facts must come out of /proc.
    const auto self =
        readProcessFacts("/proc", static_cast<int>(getpid()), static_cast<unsigned>(getuid()));
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(self->ppid, static_cast<int>(getppid()));
    // The exe link resolves to the running test binary, which the build names platform_tests.
    EXPECT_TRUE(self->exe.endsWith("/platform_tests")) << self->exe.toStdString();
    EXPECT_FALSE(self->argv.isEmpty());
}
