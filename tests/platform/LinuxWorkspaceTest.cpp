#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/TerminalChoice.h"
#include "support/FakeTool.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::FakeTool;
using mimora::test::TempHome;

namespace {

DesktopLocations locationsIn(const TempHome& home) {
    DesktopLocations loc;
    loc.xdgOpen = home.toolDir() + "/xdg-open";
    loc.xdgMime = home.toolDir() + "/xdg-mime";
    loc.applicationDirs = {home.path() + "/apps-user", home.path() + "/apps-system"};
    loc.pathDirs = {home.path() + "/bin"};
    return loc;
}

// xdg-open is started detached; wait for its record to appear.
QList<QStringList> waitForCalls(const FakeTool& tool, int count) {
    QElapsedTimer timer;
    timer.start();
    while (tool.calls().size() < count && timer.elapsed() < 5000)
        QThread::msleep(10);
    return tool.calls();
}

} // namespace

TEST(LinuxWorkspace, OpensOnlyAddressesThatHaveAHandler) {
    TempHome home;
    FakeTool open(home.toolDir() + "/xdg-open", "exit 0");
    FakeTool mime(home.toolDir() + "/xdg-mime",
                  R"(case "$3" in x-scheme-handler/obsidian) echo obsidian.desktop;; esac)");
    LinuxWorkspace ws(locationsIn(home));

    EXPECT_FALSE(ws.openUrl("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    EXPECT_TRUE(ws.openUrl("obsidian://open?vault=Mimora-Wiki"));
    EXPECT_TRUE(ws.openUrl("https://example.org/guide"));
    EXPECT_FALSE(ws.openUrl("not a url"));

    // Both runs are detached, so they may record in either order.
    auto calls = waitForCalls(open, 2);
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (QList<QStringList>{{"https://example.org/guide"}, {"obsidian://open?vault=Mimora-Wiki"}}));
}

TEST(LinuxWorkspace, FindsApplicationsByDesktopEntryThenPath) {
    TempHome home;
    LinuxWorkspace ws(locationsIn(home));
    EXPECT_FALSE(ws.urlForApplication("md.obsidian").has_value());
    EXPECT_FALSE(ws.urlForApplication("com.example.unknown").has_value());

    FakeTool onPath(home.path() + "/bin/obsidian", "exit 0");
    EXPECT_EQ(ws.urlForApplication("md.obsidian"), onPath.path());

    // A Flatpak export wins over an executable, and the user's folder over the system's.
    home.write("apps-system/md.obsidian.Obsidian.desktop", "[Desktop Entry]\nExec=flatpak run md.obsidian.Obsidian\n");
    EXPECT_EQ(ws.urlForApplication("md.obsidian"), home.path() + "/apps-system/md.obsidian.Obsidian.desktop");
    home.write("apps-user/obsidian.desktop", "[Desktop Entry]\nExec=obsidian %U\n");
    EXPECT_EQ(ws.urlForApplication("md.obsidian"), home.path() + "/apps-user/obsidian.desktop");
}

TEST(LinuxWorkspace, OpensTheAccessibilitySettingsPanel) {
    TempHome home;
    FakeTool control(home.path() + "/bin/gnome-control-center", "exit 0");
    LinuxWorkspace ws(locationsIn(home));
    const auto app = ws.urlForApplication("com.apple.systempreferences");
    ASSERT_EQ(app, control.path());
    EXPECT_TRUE(ws.openApplication(*app));
    const auto calls = waitForCalls(control, 1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], QStringList{"universal-access"});
}

TEST(DesktopEntryCommand, DropsFieldCodesAndKeepsQuotedArguments) {
    TempHome home;
    const QString file = home.write("e.desktop", "[Desktop Action new]\nExec=wrong\n"
                                                 "[Desktop Entry]\nName=X\n"
                                                 "Exec=\"/opt/My App/app\" --flag %U 100%%\n");
    EXPECT_EQ(desktopEntryCommand(file), QStringList({"/opt/My App/app", "--flag", "100%"}));
    EXPECT_TRUE(desktopEntryCommand(home.path() + "/missing.desktop").isEmpty());
}

// The terminal runs the command it is given, program first: a script handed over as an
// argument of bash runs even without its execute bit (as on a noexec /tmp).
TEST(LinuxWorkspace, TerminalRunsTheCommandGiven) {
    TempHome home;
    DesktopLocations loc = locationsIn(home);
    loc.preferredTerminal = home.path() + "/bin/my-terminal";
    home.write("bin/my-terminal", "#!/bin/bash\n[[ \"$1\" == -e ]] && shift\nexec \"$@\"\n");
    QFile::setPermissions(loc.preferredTerminal, QFile::ReadOwner | QFile::ExeOwner);
    const QString script = home.write("tmp/uninstall.command", "echo ran > \"$(dirname \"$0\")/ran\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner); // no execute bit
    LinuxWorkspace ws(loc);
    const std::optional<TerminalStart> start = ws.openInTerminal(0, "/bin/bash", {script});
    ASSERT_TRUE(start.has_value() && start->started);
    EXPECT_EQ(start->terminal, "my-terminal");
    EXPECT_FALSE(ws.openInTerminal(1, "/bin/bash", {script}).has_value()) << "only one terminal is there";
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(home.path() + "/tmp/ran") && timer.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/tmp/ran"));
}

// The terminals in the order users expect, each found once: $TERMINAL, the system's
// choice, the desktop's own, then the common ones; missing ones are left out.
TEST(LinuxWorkspace, TerminalsAreTriedInTheOrderUsersExpect) {
    TempHome home;
    const QString bin = home.path() + "/bin";
    for (const char* name : {"my-term", "konsole", "xterm", "gnome-terminal", "kitty"}) {
        const QString path = home.write(QString("bin/") + name, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    }
    // The system's choice is a link to xterm: tried once, under its own name.
    ASSERT_TRUE(QFile::link(bin + "/xterm", bin + "/x-terminal-emulator"));
    const auto names = [&](const QString& terminal, const QString& desktop) {
        QStringList out;
        for (const TerminalCommand& c : terminalCommands(terminal, desktop, {bin}))
            out << QFileInfo(c.program).fileName() + " " + c.optionsBeforeCommand.join(" ");
        return out;
    };
    EXPECT_EQ(names("my-term", "KDE"), QStringList({"my-term -e", "x-terminal-emulator -e", "konsole -e",
                                                     "gnome-terminal --", "kitty "}));
    EXPECT_EQ(names(bin + "/kitty", "ubuntu:GNOME"),
              QStringList({"kitty ", "x-terminal-emulator -e", "gnome-terminal --", "konsole -e"}));
    EXPECT_EQ(names("", ""), QStringList({"x-terminal-emulator -e", "gnome-terminal --", "konsole -e", "kitty "}));
    EXPECT_EQ(names("missing-term --flag", ""), names("", "")) << "a command line in $TERMINAL is not split";
}

// With no handler for its addresses, Obsidian is started with the vault's address as its
// argument, whether it is known by its executable or by a desktop entry; when it cannot
// be started, the system says why.
TEST(LinuxWorkspace, HandsAnAddressToTheApplicationItStarts) {
    TempHome home;
    FakeTool obsidian(home.path() + "/bin/obsidian", "exit 0");
    LinuxWorkspace ws(locationsIn(home));
    const QString url = "obsidian://open?path=%2Fhome%2Fme%2FMy%20Vault";

    const auto onPath = ws.urlForApplication("md.obsidian");
    ASSERT_EQ(onPath, obsidian.path());
    EXPECT_EQ(ws.openUrlWithApplication(url, *onPath), QString());
    auto calls = waitForCalls(obsidian, 1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].last(), url);

    const QString entry = home.write("apps-user/obsidian.desktop",
                                     "[Desktop Entry]\nExec=" + obsidian.path().toUtf8() + " --flag %U\n");
    EXPECT_EQ(ws.openUrlWithApplication(url, entry), QString());
    calls = waitForCalls(obsidian, 2);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1], (QStringList{"--flag", url}));

    const QString broken = home.write("apps-user/broken.desktop", "[Desktop Entry]\nExec=/nonexistent/obsidian %U\n");
    const QString why = ws.openUrlWithApplication(url, broken);
    EXPECT_TRUE(why.contains("No such file or directory")) << why.toStdString();
    EXPECT_FALSE(ws.openUrlWithApplication(url, home.write("apps-user/empty.desktop", "[Desktop Entry]\n")).isEmpty());
}
