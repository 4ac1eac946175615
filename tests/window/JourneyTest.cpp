// Journeys through the real Mimora as a person makes them: a virtual X server with a window
// manager and a tray, the application in a new home, and every button that opens a dialog,
// a terminal or a browser pressed with the pointer where it is drawn (found by the name a
// screen reader reads), the answer typed or clicked into the real dialog, and the outcome
// checked, with the application still alive unless the button ends it.

#include "ScreenButtons.h"
#include "TrayHost.h"
#include "common/Paths.h"
#include "store/Store.h"
#include "platform/linux/TerminalChoice.h"
#include "support/TempHome.h"
#include "A11ySession.h"
#include "ExportFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <unistd.h>
#include <gtest/gtest.h>
#include "Waiting.h"
#include <memory>

using mimora::test::A11ySession;
using mimora::test::ScreenButtons;

using mimora::test::Background;
using mimora::test::waitFor;

namespace {

void writeExecutable(const QString& path, const QByteArray& script) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(script);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// One person's desktop: a private session and accessibility bus, X with openbox and a tray,
// and Mimora in a new home, reachable by the names of what it shows.
class Journey {
public:
    ~Journey() { stopService(); }

    mimora::test::TempHome home;
    QProcessEnvironment env;
    ScreenButtons screen{QStringLiteral("mimora")};
    Background wm, tray, app;
    QString tools; // a folder on PATH before the system's, for recording stand-ins

    // `path` replaces the PATH the application sees; empty keeps the system's. `program` is
    // the copy of Mimora started.
    void start(const QStringList& extraEnv = {}, const QString& path = {},
               const QString& program = QStringLiteral(MIMORA_APP_PATH)) {
        for (const char* tool : {"Xvfb", "openbox", "trayer", "xdotool"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is needed for this test";
        const QString failed = desktop_.start(true);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        ASSERT_TRUE(desktop_.setAccessibilityEnabled(true));
        desktop_.adoptInThisProcess();
        env = desktop_.environment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("WAYLAND_DISPLAY");
        // Openbox keeps its settings and its log in a home of its own: no two tests share them.
        QProcessEnvironment wmEnv = env;
        wmEnv.insert("HOME", home.path() + "/wm");
        QDir().mkpath(home.path() + "/wm");
        wm.process->setProcessEnvironment(wmEnv);
        wm.process->setProcessChannelMode(QProcess::MergedChannels);
        // The server says its number once it listens; even so, beside other desktops
        // starting on a busy machine openbox sometimes finds the display refusing it at its
        // first connection and ends at once ("Failed to open the display"), while other
        // clients get in. It is started again then, as a session would restart it.
        ASSERT_TRUE(waitFor([&] { return displayAnswers(); }, 60000)) << "the X server does not answer";
        QString ended;
        for (int tries = 0; tries < 3 && !managed(); ++tries) {
            wm.process->start("openbox", {"--sm-disable"});
            ASSERT_TRUE(wm.process->waitForStarted());
            ASSERT_TRUE(waitFor([&] { return managed() || !wmRunning(); }, 60000))
                << "openbox neither took the screen nor ended: " << wm.process->readAll().toStdString();
            if (!managed())
                ended += QString::fromUtf8(wm.process->readAll());
        }
        ASSERT_TRUE(managed()) << "openbox ended each time: " << ended.toStdString();
        const QString trayFailed = mimora::test::startTrayHost(tray, env);
        ASSERT_TRUE(trayFailed.isEmpty()) << trayFailed.toStdString();

        tools = home.path() + "/tools";
        QDir().mkpath(tools);
        env.insert("HOME", home.path());
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "TERMINAL", "OLLAMA_HOST"})
            env.remove(var);
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.insert("PATH", tools + ":" + (path.isEmpty() ? env.value("PATH") : path));
        for (const QString& pair : extraEnv)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        app.process->setProcessEnvironment(env);
        app.process->setProcessChannelMode(QProcess::MergedChannels);
        app.process->start(program, {});
        ASSERT_TRUE(app.process->waitForStarted());
    }

    QString xdotool(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Without an event loop here, an ended process is only noticed by waiting on it.
    bool alive() const {
        return app.process->state() != QProcess::NotRunning && !app.process->waitForFinished(50);
    }
    QString output() const { return QString::fromUtf8(app.process->readAll()); }

    // Waits until `name` is shown where it stays (a window just mapped may still be moved
    // into place by the window manager), then clicks the middle of it.
    void press(const QString& name, int ms = 20000) {
        std::optional<QRect> at;
        ASSERT_TRUE(waitFor([&] {
            const std::optional<QRect> before = screen.find(name);
            if (!before)
                return false;
            QThread::msleep(150);
            at = screen.find(name);
            return at == before;
        }, ms))
            << "nothing called “" << name.toStdString() << "” is shown; shown: "
            << screen.shownNames().join(" | ").toStdString() << "\n" << output().toStdString();
        const QPoint c = at->center();
        xdotool({"mousemove", "--sync", QString::number(c.x()), QString::number(c.y())});
        xdotool({"click", "1"});
    }

    bool shows(const QString& name) const { return screen.find(name).has_value(); }

    // A click on the dot in the tray.
    void clickDot() {
        std::optional<QPoint> dot;
        ASSERT_TRUE(waitFor([&] { return (dot = trayDot()).has_value(); })) << "no dot in the tray";
        xdotool({"mousemove", "--sync", QString::number(dot->x()), QString::number(dot->y())});
        xdotool({"click", "1"});
    }

    // Types into whatever has the keyboard, then presses Return.
    void type(const QString& text) {
        xdotool({"type", "--delay", "20", text});
        xdotool({"key", "Return"});
    }

    // The popover: a shown 360 × 540 window of ours.
    bool popoverShown() const {
        for (const QString& id : xdotool({"search", "--onlyvisible", "--name", "^Mimora$"}).split('\n', Qt::SkipEmptyParts))
            if (xdotool({"getwindowgeometry", id}).contains("360x540"))
                return true;
        return false;
    }

    // The popover has the keyboard: keys typed now reach it.
    bool popoverFocused() const {
        const QString active = xdotool({"getactivewindow"});
        return !active.isEmpty() && xdotool({"getwindowname", active}) == "Mimora" &&
               xdotool({"getwindowgeometry", active}).contains("360x540");
    }

    // Setup through the first-run screen, as a new user does it: the helper installed and
    // its service started, then the import screen.
    void setUp() {
        // The first click on a popover that has just opened by itself may come before it
        // takes input: pressed again while the button stays, as a person would.
        ASSERT_NO_FATAL_FAILURE(press("Set Up Mimora"));
        for (int tries = 1; tries < 3 && !waitFor([&] { return !shows("Set Up Mimora"); }, 15000); ++tries)
            ASSERT_NO_FATAL_FAILURE(press("Set Up Mimora"));
        // The installer, then the assistive technologies step: this desktop has them on.
        const QString granted = QStringLiteral("Done — I've granted access");
        ASSERT_TRUE(waitFor([&] { return shows(granted) || shows("Skip for now"); }, 90000))
            << "setup did not finish; shown: " << screen.shownNames().join(" | ").toStdString() << "\n"
            << output().toStdString();
        if (shows(granted)) {
            ASSERT_NO_FATAL_FAILURE(press(granted));
        }
        ASSERT_TRUE(waitFor([&] { return shows("Skip for now"); }, 60000))
            << "setup did not reach the import screen; shown: " << screen.shownNames().join(" | ").toStdString()
            << "\n" << output().toStdString();
    }

    // Past the import screen to the main view.
    void toMainView() {
        ASSERT_NO_FATAL_FAILURE(setUp());
        ASSERT_NO_FATAL_FAILURE(press("Skip for now"));
        ASSERT_TRUE(waitFor([&] { return shows("Help"); })) << screen.shownNames().join(" | ").toStdString();
    }

    int sessionsInMemory() const {
        const QString db = mimora::helper::databasePathOf(home.linuxProfile());
        if (!QFile::exists(db))
            return 0;
        mimora::helper::Store store(db);
        return static_cast<int>(store.sessionCount());
    }

private:
    // The service setup started outlives the application: it is stopped through its own
    // manager, and whatever still runs from this home is ended.
    void stopService() {
        if (env.isEmpty())
            return;
        QProcess bootout;
        bootout.setProcessEnvironment(env);
        bootout.start(home.linuxProfile().launchctl,
                      {"bootout", QString("gui/%1/ai.mimora.capture").arg(::getuid())});
        bootout.waitForFinished(20000);
        const QByteArray mark = home.path().toUtf8();
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            QFile cmdline("/proc/" + pid + "/cmdline");
            if (pid.toLongLong() > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(mark))
                ::kill(static_cast<pid_t>(pid.toLongLong()), SIGKILL);
        }
    }

    std::optional<QPoint> trayDot() const {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("xwininfo", {"-root", "-tree"});
        p.waitForFinished(10000);
        static const QRegularExpression entry(
            R"("mimora" "Mimora"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))");
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
            const auto m = entry.match(line);
            if (m.hasMatch() && m.captured(1).toInt() <= 64 && m.captured(2).toInt() <= 64 && m.captured(1).toInt() > 4)
                return QPoint(m.captured(3).toInt() + m.captured(1).toInt() / 2,
                              m.captured(4).toInt() + m.captured(2).toInt() / 2);
        }
        return std::nullopt;
    }
    bool wmRunning() const {
        return wm.process->state() != QProcess::NotRunning && !wm.process->waitForFinished(10);
    }
    bool displayAnswers() const {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("xprop", {"-root", "-len", "1", "_NET_SUPPORTING_WM_CHECK"});
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // A window manager announces itself on the root window.
    bool managed() const {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
        p.waitForFinished(10000);
        return p.readAllStandardOutput().contains("window id");
    }

    A11ySession desktop_;
};

// A folder with every program on PATH but the terminal emulators, as on a desktop that has none.
QString terminalFreePath(const QString& folder) {
    const QStringList dirs = qEnvironmentVariable("PATH").split(':', Qt::SkipEmptyParts);
    QStringList terminals;
    for (const mimora::TerminalCommand& t : mimora::terminalCommands(QString(), QString(), dirs))
        terminals << QFileInfo(t.program).fileName();
    QDir().mkpath(folder);
    for (const QString& dir : dirs)
        for (const QFileInfo& program : QDir(dir).entryInfoList(QDir::Files | QDir::Executable))
            if (!terminals.contains(program.fileName()) && !QFileInfo::exists(folder + "/" + program.fileName()))
                QFile::link(program.absoluteFilePath(), folder + "/" + program.fileName());
    return folder;
}

// This build as a tree installed by hand at `folder`: the programs in bin, the resources in
// share/mimora.
void copyBuiltTree(const QString& folder) {
    const QString built = QFileInfo(QStringLiteral(MIMORA_APP_PATH)).path();
    QDir().mkpath(folder + "/bin");
    QDir().mkpath(folder + "/share");
    for (const char* program : {"mimora", "mimora-helper", "mimora-launchctl"})
        ASSERT_TRUE(QFile::copy(built + "/" + program, folder + "/bin/" + program)) << program;
    ASSERT_EQ(QProcess::execute("cp", {"-a", built + "/resources", folder + "/share/mimora"}), 0);
}

// Whether a process runs `program`.
bool running(const QString& program) {
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs))
        if (pid.toLongLong() > 0 && QFileInfo("/proc/" + pid + "/exe").symLinkTarget() == program)
            return true;
    return false;
}

// The record a stand-in program leaves: its arguments, one per line.
QStringList recorded(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// The import screen's chooser: the real file dialog, a path typed into it, and the export
// imported; the popover comes back with the import's result.
TEST(Journey, ChooseFileImportsTheExportTypedIntoTheDialog) {
    Journey j;
    ASSERT_NO_FATAL_FAILURE(j.start());
    ASSERT_NO_FATAL_FAILURE(j.setUp());
    const QString exportFile = j.home.path() + "/Downloads/conversations.json";
    QDir().mkpath(j.home.path() + "/Downloads");
    QFile f(exportFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(mimora::test::jsonArray({mimora::test::chatGptConversation("alpha", 2, "Tulips"),
                                     mimora::test::chatGptConversation("beta", 1, "Trowels")}));
    f.close();

    ASSERT_NO_FATAL_FAILURE(j.press("Choose file…"));
    ASSERT_TRUE(waitFor([&] { return j.shows("Import"); })) << "no file dialog";
    EXPECT_FALSE(j.popoverShown()) << "the popover covers the dialog";
    j.type(exportFile);
    EXPECT_TRUE(waitFor([&] { return j.sessionsInMemory() == 2; }, 60000)) << j.output().toStdString();
    EXPECT_TRUE(waitFor([&] { return j.popoverShown(); })) << "the popover did not come back";
    EXPECT_TRUE(j.alive()) << j.output().toStdString();
}

// Help → "Uninstall Mimora…": with a terminal, the script is handed to it and Mimora quits;
// without one that works, the background way is offered and runs.
struct UninstallCase {
    const char* name;
    const char* terminal; // what $TERMINAL names; empty: none set
    bool handedToTerminal;
};

// One desktop a process: each case runs as a test of its own.
class UninstallJourney : public ::testing::TestWithParam<UninstallCase> {};

TEST_P(UninstallJourney, HandsOverToATerminalOrRunsInTheBackground) {
    const UninstallCase& c = GetParam();
    {
        Journey j;
        // The system's programs, less every terminal emulator Mimora would look for.
        const QString bare = terminalFreePath(j.home.path() + "/bin");
        QStringList extra;
        const QString record = j.home.path() + "/terminal-args";
        if (QString(c.terminal) == "recording") {
            const QString terminal = j.home.path() + "/tools/recording-terminal";
            writeExecutable(terminal, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() +
                                          "'\n[ \"$1\" = -e ] && shift\nexec \"$@\" </dev/null\n");
            extra << "TERMINAL=" + terminal;
        } else if (*c.terminal) {
            extra << QString("TERMINAL=") + c.terminal;
        }
        ASSERT_NO_FATAL_FAILURE(j.start(extra, bare));
        ASSERT_NO_FATAL_FAILURE(j.toMainView());
        ASSERT_NO_FATAL_FAILURE(j.press("Help"));
        ASSERT_NO_FATAL_FAILURE(j.press("Uninstall Mimora…"));
        ASSERT_NO_FATAL_FAILURE(j.press("Uninstall…"));
        if (c.handedToTerminal) {
            EXPECT_TRUE(waitFor([&] { return !recorded(record).isEmpty(); })) << "the terminal was not started";
        } else {
            ASSERT_NO_FATAL_FAILURE(j.press("Uninstall in the Background", 60000));
            ASSERT_NO_FATAL_FAILURE(j.press("OK", 120000));
        }
        ASSERT_TRUE(waitFor([&] { return !j.alive(); }, 60000))
            << "Mimora did not quit after the hand-over; shown: " << j.screen.shownNames().join(" | ").toStdString()
            << "\nterminal: " << recorded(record).join(' ').toStdString() << "\n" << j.output().toStdString();
        EXPECT_EQ(j.app.process->exitStatus(), QProcess::NormalExit) << j.output().toStdString();
        EXPECT_EQ(j.app.process->exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(j.home.linuxProfile().helperExecutable)) << "the helper is still installed";
    }
}

// Help → "Restore from Backup…": the list, then its confirmation, each above the popover
// and answered with the pointer; the popover comes back after the result.
TEST(Journey, RestoreFromBackupConfirmationIsClickable) {
    Journey j;
    // A memory with a conversation in it, of which the service makes a backup when it starts.
    const mimora::Profile profile = j.home.linuxProfile();
    {
        QString error;
        ASSERT_TRUE(mimora::helper::ensurePrivateFolder(profile.dataFolder, &error)) << error.toStdString();
        mimora::helper::Store store(mimora::helper::databasePathOf(profile));
        store.putSession({"s1", "claude", "Sourdough starter", 1765000000, 1765000000, 0});
        store.addMessage({"s1", 0, "user", "Feed the levain twice", 1765000000});
    }
    ASSERT_NO_FATAL_FAILURE(j.start());
    ASSERT_NO_FATAL_FAILURE(j.toMainView());
    const QString backups = mimora::helper::backupsFolderOf(profile);
    ASSERT_TRUE(waitFor([&] { return !QDir(backups).entryList({"*.db"}, QDir::Files).isEmpty(); }, 60000))
        << "no backup in " << backups.toStdString() << ": "
        << QDir(backups).entryList(QDir::Files).join(' ').toStdString();
    ASSERT_NO_FATAL_FAILURE(j.press("Help"));
    ASSERT_NO_FATAL_FAILURE(j.press("Restore from Backup…"));
    ASSERT_NO_FATAL_FAILURE(j.press("Continue…"));
    ASSERT_NO_FATAL_FAILURE(j.press("Restore Backup"));
    // The result comes as a dialog too, with the popover (back while the restore ran) out
    // of its way.
    EXPECT_TRUE(waitFor([&] { return j.shows("OK") && !j.popoverShown(); }, 60000))
        << "the popover covers the result";
    ASSERT_NO_FATAL_FAILURE(j.press("OK", 60000));
    EXPECT_TRUE(waitFor([&] { return j.popoverShown(); })) << "the popover did not come back";
    EXPECT_TRUE(j.alive()) << j.output().toStdString();
}

// The Obsidian card: "Use existing" connects the folder typed into the real folder chooser;
// then "Change" opens it again and Esc cancels it.
TEST(Journey, VaultChooserConnectsAndChanges) {
    Journey j;
    writeExecutable(j.home.path() + "/Applications/Obsidian.AppImage", "#!/bin/sh\nexit 0\n");
    const QString vault = j.home.path() + "/Notes/Vault";
    QDir().mkpath(vault);
    ASSERT_NO_FATAL_FAILURE(j.start());
    ASSERT_NO_FATAL_FAILURE(j.toMainView());
    ASSERT_NO_FATAL_FAILURE(j.press("Use existing", 30000));
    ASSERT_TRUE(waitFor([&] { return j.shows("Connect"); })) << "no folder chooser";
    EXPECT_FALSE(j.popoverShown());
    j.type(vault);
    ASSERT_NO_FATAL_FAILURE(j.press("Change", 30000));
    ASSERT_TRUE(waitFor([&] { return j.shows("Connect"); })) << "no folder chooser";
    j.xdotool({"key", "Escape"});
    EXPECT_TRUE(waitFor([&] { return j.popoverShown() && j.shows("Change"); }));
    EXPECT_TRUE(j.alive()) << j.output().toStdString();
}

// "Get Obsidian" hands the download page to the desktop's opener, which starts the
// user's browser: here a recording one, made the default for web addresses.
TEST(Journey, GetObsidianOpensTheDownloadPage) {
    Journey j;
    const QString record = j.home.path() + "/opened";
    writeExecutable(j.home.path() + "/tools/recording-browser",
                    "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\n");
    j.home.write(".local/share/applications/recording-browser.desktop",
                 "[Desktop Entry]\nType=Application\nName=Recording browser\nExec=" +
                     (j.home.path() + "/tools/recording-browser").toUtf8() +
                     " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n");
    j.home.write(".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=recording-browser.desktop\n"
                                          "x-scheme-handler/http=recording-browser.desktop\n");
    ASSERT_NO_FATAL_FAILURE(j.start());
    ASSERT_NO_FATAL_FAILURE(j.toMainView());
    ASSERT_NO_FATAL_FAILURE(j.press("Get Obsidian", 30000));
    EXPECT_TRUE(waitFor([&] { return recorded(record).join(' ').contains("obsidian.md"); }))
        << recorded(record).join(' ').toStdString();
    EXPECT_TRUE(j.alive()) << j.output().toStdString();
}

// Started from a copy in Downloads, Mimora offers to move itself. The offer stays above the
// popover (an opening asked for meanwhile, by the dot or at launch, waits for the answer),
// and its button moves Mimora to ~/Applications and starts it from there.
TEST(Journey, MoveOfferIsAnsweredAboveThePopover) {
    Journey j;
    const QString downloaded = j.home.path() + "/Downloads/Mimora";
    ASSERT_NO_FATAL_FAILURE(copyBuiltTree(downloaded));

    ASSERT_NO_FATAL_FAILURE(j.start({}, {}, downloaded + "/bin/mimora"));
    ASSERT_NO_FATAL_FAILURE(j.press("Move to ~/Applications", 60000));
    const QString moved = j.home.path() + "/Applications/Mimora/bin/mimora";
    EXPECT_TRUE(waitFor([&] { return running(moved); }, 60000)) << "the moved copy did not start\n"
                                                                << j.output().toStdString();
    EXPECT_TRUE(j.app.process->waitForFinished(60000)) << "the copy in Downloads still runs";
    EXPECT_EQ(j.app.process->exitCode(), 0);
}

// Asked to open while the offer is up, the popover waits: the offer keeps the keyboard, and
// "Don't Move" leaves Mimora where it is, with the popover shown.
TEST(Journey, MoveOfferKeepsThePopoverBackUntilAnswered) {
    Journey j;
    const QString downloaded = j.home.path() + "/Downloads/Mimora";
    ASSERT_NO_FATAL_FAILURE(copyBuiltTree(downloaded));

    ASSERT_NO_FATAL_FAILURE(j.start({}, {}, downloaded + "/bin/mimora"));
    ASSERT_TRUE(waitFor([&] { return j.shows("Don't Move"); }, 60000)) << j.output().toStdString();
    ASSERT_NO_FATAL_FAILURE(j.clickDot());
    EXPECT_FALSE(j.popoverShown()) << "the popover covers the offer";
    ASSERT_NO_FATAL_FAILURE(j.press("Don't Move"));
    EXPECT_TRUE(waitFor([&] { return !j.shows("Don't Move"); })) << "the click did not reach the offer";
    EXPECT_TRUE(waitFor([&] { return j.popoverShown(); })) << "the popover did not open after the answer";
    EXPECT_FALSE(QFileInfo::exists(j.home.path() + "/Applications/Mimora"));
    EXPECT_TRUE(j.alive()) << j.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Journey, UninstallJourney,
                         ::testing::Values(UninstallCase{"a recording terminal", "recording", true},
                                           UninstallCase{"no terminal at all", "", false},
                                           UninstallCase{"a terminal that fails", "/bin/false", false}));

// The keys: Esc closes the popover and leaves Mimora running; Ctrl+Q quits, on a setup
// screen and on the main view alike; so does the footer's Quit.
struct KeyCase {
    const char* name;
    bool mainView;
    const char* how; // "ctrl+q" or the button's name
};

class KeyJourney : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyJourney, EscClosesAndCtrlQOrQuitEnds) {
    const KeyCase& c = GetParam();
    {
        Journey j;
        ASSERT_NO_FATAL_FAILURE(j.start());
        ASSERT_TRUE(waitFor([&] { return j.popoverShown(); })) << j.output().toStdString();
        if (c.mainView) {
            ASSERT_NO_FATAL_FAILURE(j.toMainView());
        }
        // Esc first: the popover goes, Mimora stays; the dot brings it back.
        ASSERT_TRUE(waitFor([&] { return j.shows(c.mainView ? "Help" : "Set Up Mimora") && j.popoverFocused(); }));
        j.xdotool({"key", "Escape"});
        ASSERT_TRUE(waitFor([&] { return !j.popoverShown(); })) << "Esc did not close the popover";
        EXPECT_TRUE(j.alive());
        ASSERT_NO_FATAL_FAILURE(j.clickDot());
        ASSERT_TRUE(waitFor([&] { return j.popoverShown(); })) << "the dot did not open the popover again";
        if (QString(c.how) == "ctrl+q") {
            ASSERT_TRUE(waitFor([&] { return j.shows(c.mainView ? "Help" : "Set Up Mimora") && j.popoverFocused(); }));
            j.xdotool({"key", "ctrl+q"});
        } else {
            ASSERT_NO_FATAL_FAILURE(j.press(c.how));
        }
        ASSERT_TRUE(waitFor([&] { return !j.alive(); })) << "Mimora did not quit";
        EXPECT_EQ(j.app.process->exitStatus(), QProcess::NormalExit) << j.output().toStdString();
        EXPECT_EQ(j.app.process->exitCode(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Journey, KeyJourney,
                         ::testing::Values(KeyCase{"Ctrl+Q on the first-run screen", false, "ctrl+q"},
                                           KeyCase{"Ctrl+Q on the main view", true, "ctrl+q"},
                                           KeyCase{"Quit in the footer", true, "Quit"}));

struct ConnectCase {
    const char* name;
    const char* program;  // the agent's program, where Mimora looks for it
    const char* question; // the answer to the question Connect asks, if it asks one
    const char* written;  // the agent's file, and what Connect wrote into it
    const char* holds;
};

class ConnectJourney : public ::testing::TestWithParam<ConnectCase> {};

// "Connect" on an agent's row in the alert card: the agent's configuration gets Mimora's
// recall server (and, for Claude Code once the question is answered, its read tools).
TEST_P(ConnectJourney, ConnectWritesTheAgentsConfiguration) {
    const ConnectCase& c = GetParam();
    Journey j;
    ASSERT_NO_FATAL_FAILURE(j.start());
    ASSERT_NO_FATAL_FAILURE(j.toMainView());
    // Installed after setup (which connects the agents it finds): the next opening of the
    // popover offers to connect it.
    writeExecutable(j.home.path() + "/" + c.program, "#!/bin/sh\nexit 0\n");
    ASSERT_TRUE(waitFor([&] { return j.popoverFocused(); }));
    j.xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !j.popoverShown(); }));
    ASSERT_NO_FATAL_FAILURE(j.clickDot());
    ASSERT_NO_FATAL_FAILURE(j.press("Connect", 30000));
    if (*c.question) {
        ASSERT_NO_FATAL_FAILURE(j.press(c.question));
    }
    const QString file = j.home.path() + "/" + c.written;
    EXPECT_TRUE(waitFor([&] { return QString::fromUtf8(j.home.read(c.written)).contains(c.holds); }, 60000))
        << file.toStdString() << ":\n" << j.home.read(c.written).toStdString() << j.output().toStdString();
    EXPECT_TRUE(waitFor([&] { return !j.shows("Connect"); })) << "the row still offers to connect";
    EXPECT_TRUE(j.alive()) << j.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Journey, ConnectJourney,
    ::testing::Values(ConnectCase{"Codex", "tools/codex", "", ".codex/config.toml", "[mcp_servers.mimora]"},
                      ConnectCase{"Claude Code", ".local/bin/claude", "Allow Reading", ".claude/settings.json",
                                  "mcp__mimora__search"},
                      ConnectCase{"Gemini CLI", ".local/bin/gemini", "", ".gemini/settings.json", "\"mimora\""}));

// The footer's Search opens the search window, where Ctrl+Q quits Mimora as in the popover.
TEST(Journey, SearchWindowOpensFromTheFooterAndCtrlQQuits) {
    Journey j;
    ASSERT_NO_FATAL_FAILURE(j.start());
    ASSERT_NO_FATAL_FAILURE(j.toMainView());
    ASSERT_NO_FATAL_FAILURE(j.press("Search"));
    QString window;
    ASSERT_TRUE(waitFor([&] {
        return !(window = j.xdotool({"search", "--onlyvisible", "--name", "^Search Memory"}).section('\n', 0, 0))
                    .isEmpty();
    })) << "no search window";
    j.xdotool({"windowactivate", "--sync", window});
    j.xdotool({"key", "--window", window, "ctrl+q"});
    ASSERT_TRUE(waitFor([&] { return !j.alive(); })) << "Ctrl+Q did not quit from the search window";
    EXPECT_EQ(j.app.process->exitStatus(), QProcess::NormalExit) << j.output().toStdString();
    EXPECT_EQ(j.app.process->exitCode(), 0);
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
