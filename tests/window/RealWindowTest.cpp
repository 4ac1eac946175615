// Starts Mimora on a virtual X server beside an XEmbed tray host, finds its dot in the
// tray, clicks it with xdotool and looks at the popover that opens and closes.

#include "common/Paths.h"
#include "store/Store.h"
#include "support/TempHome.h"
#include "support/VirtualDisplay.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include "TrayHost.h"
#include "Waiting.h"
#include <memory>

using mimora::test::Background;
using mimora::test::waitFor;

namespace {

QString display;

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The popover: a visible 360 × 540 window called Mimora.
std::optional<QRect> visiblePopover() {
    const QStringList ids = run("xdotool", {"search", "--onlyvisible", "--name", "^Mimora$"}).split('\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QString geometry = run("xdotool", {"getwindowgeometry", id});
        const auto pos = QRegularExpression(R"(Position: (\d+),(\d+))").match(geometry);
        const auto size = QRegularExpression(R"(Geometry: (\d+)x(\d+))").match(geometry);
        if (pos.hasMatch() && size.hasMatch() && size.captured(1) == "360" && size.captured(2) == "540")
            return QRect(pos.captured(1).toInt(), pos.captured(2).toInt(), 360, 540);
    }
    return std::nullopt;
}

// The dot: a small window of ours (in the tray, or standing alone), found with its
// absolute position.
std::optional<QPoint> trayDotCentre() {
    const QStringList lines = run("xwininfo", {"-root", "-tree"}).split('\n');
    static const QRegularExpression entry(R"("mimora" "Mimora"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))");
    for (const QString& line : lines) {
        const auto m = entry.match(line);
        if (m.hasMatch() && m.captured(1).toInt() <= 200 && m.captured(2).toInt() <= 64 && m.captured(1).toInt() > 4)
            return QPoint(m.captured(3).toInt() + m.captured(1).toInt() / 2, m.captured(4).toInt() + m.captured(2).toInt() / 2);
    }
    return std::nullopt;
}

void click(const QPoint& at) {
    run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

// Clicks the dot until the popover opens. A click that comes within a moment of the popover
// closing itself is taken for the click that closed it and ignored; on a busy machine the
// test's next click can come that soon, and a person would simply click again.
bool clickToOpen(const QPoint& at) {
    for (int tries = 0; tries < 3; ++tries) {
        click(at);
        if (waitFor([] { return visiblePopover().has_value(); }, 5000))
            return true;
    }
    return false;
}

} // namespace

// A virtual X server, optionally a tray host, and Mimora in a new home on them.
struct Session {
    mimora::test::VirtualDisplay xvfb;
    Background tray, app;
    mimora::test::TempHome home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    void start(bool withTray) {
        for (const char* tool : {"Xvfb", "trayer", "xdotool", "xwininfo"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is needed for this test";
        const QString failed = xvfb.start("1280x800x24");
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        display = xvfb.display;

        env.insert("DISPLAY", display);
        env.remove("WAYLAND_DISPLAY");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.insert("QT_QPA_PLATFORM", "xcb");
        if (withTray) {
            const QString trayFailed = mimora::test::startTrayHost(tray, env);
            ASSERT_TRUE(trayFailed.isEmpty()) << trayFailed.toStdString();
        }
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
            env.remove(var);
        QDir().mkpath(home.path() + "/run");
        app.process->setProcessEnvironment(env);
        app.process->setProcessChannelMode(QProcess::MergedChannels);
        app.process->start(MIMORA_APP_PATH, {});
        ASSERT_TRUE(app.process->waitForStarted());
    }
};

TEST(RealWindow, TrayDotOpensAndClosesThePopover) {
    Session session;
    ASSERT_NO_FATAL_FAILURE(session.start(true));

    // Setup is unfinished in a new home, so the popover opens by itself once.
    std::optional<QRect> popover;
    ASSERT_TRUE(waitFor([&] { return (popover = visiblePopover()).has_value(); }))
        << session.app.process->readAll().toStdString();
    std::optional<QPoint> dot;
    ASSERT_TRUE(waitFor([&] { return (dot = trayDotCentre()).has_value(); }))
        << "no dot in the tray:\n" << run("xwininfo", {"-root", "-tree"}).toStdString();

    // It sits under the tray, which is at the top right.
    EXPECT_LT(popover->top(), 100);
    EXPECT_GT(popover->left(), 1280 - 360 - 200);

    click(*dot);
    EXPECT_TRUE(waitFor([] { return !visiblePopover().has_value(); }, 5000)) << "a click on the dot closes it";
    ASSERT_TRUE(clickToOpen(*dot)) << "a second click opens it";
    popover = visiblePopover();
    ASSERT_TRUE(popover.has_value());

    // Look at it: the popover paints its own background over the black root window.
    qputenv("DISPLAY", display.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "window_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication gui(argc, argv);
    QThread::msleep(500); // let the popover finish painting
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, popover->x(), popover->y(), 360, 540).toImage();
    // Shown again, it paints itself whole, not half of an old frame: the title bar reads
    // the same as the first time, pixel for pixel, after one more close and open.
    click(*dot);
    ASSERT_TRUE(waitFor([] { return !visiblePopover().has_value(); }, 5000));
    ASSERT_TRUE(clickToOpen(*dot));
    QThread::msleep(500);
    const QImage again = QGuiApplication::primaryScreen()->grabWindow(0, popover->x(), popover->y(), 360, 540).toImage();
    EXPECT_EQ(again.copy(0, 0, 360, 44), shot.copy(0, 0, 360, 44)) << "the title bar is not painted whole";
    QDir().mkpath(MIMORA_SHOT_DIR);
    shot.save(QString(MIMORA_SHOT_DIR) + "/popover.png");
    ASSERT_EQ(shot.size(), QSize(360, 540));
    int lit = 0;
    for (int y = 0; y < shot.height(); y += 10)
        for (int x = 0; x < shot.width(); x += 10)
            lit += qGray(shot.pixel(x, y)) > 40 ? 1 : 0;
    EXPECT_GT(lit, 36 * 54 / 2) << "the popover is mostly painted";
    const QImage dotShot = QGuiApplication::primaryScreen()->grabWindow(0, dot->x() - 3, dot->y() - 3, 7, 7).toImage();
    bool coloured = false;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const QColor c = dotShot.pixelColor(x, y);
            coloured = coloured || (c.saturation() > 80 && c.value() > 120); // amber or mint, not grey
        }
    EXPECT_TRUE(coloured) << "the dot shows a capture colour";

    click(*dot);
    EXPECT_TRUE(waitFor([] { return !visiblePopover().has_value(); }, 5000));

    // The views load and bind without a single QML warning.
    const QString output = QString::fromUtf8(session.app.process->readAll());
    EXPECT_FALSE(output.contains("qrc:/")) << output.toStdString();
}

// Without a tray, a small window of Mimora's own keeps the popover reachable.
TEST(RealWindow, WithoutATrayASmallWindowOpensThePopover) {
    Session session;
    ASSERT_NO_FATAL_FAILURE(session.start(false));
    ASSERT_TRUE(waitFor([] { return visiblePopover().has_value(); })) << session.app.process->readAll().toStdString();
    std::optional<QPoint> handle;
    ASSERT_TRUE(waitFor([&] { return (handle = trayDotCentre()).has_value(); }))
        << "no small window:\n" << run("xwininfo", {"-root", "-tree"}).toStdString();
    click(*handle);
    EXPECT_TRUE(waitFor([] { return !visiblePopover().has_value(); }, 5000));
    EXPECT_TRUE(clickToOpen(*handle));
}

namespace {

// Pixels with the accent's tint (the selected result, the matched message) in a part of a
// shot: greener than they are red, in the light palette and the dark one alike.
int tinted(const QImage& shot, const QRect& part) {
    int n = 0;
    for (int y = part.top(); y <= part.bottom() && y < shot.height(); ++y)
        for (int x = part.left(); x <= part.right() && x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            n += c.green() - c.red() > 6 && c.green() >= c.blue() ? 1 : 0;
        }
    return n;
}

std::optional<QRect> visibleWindow(const QString& namePattern) {
    const QString id = run("xdotool", {"search", "--onlyvisible", "--name", namePattern}).section('\n', 0, 0);
    if (id.isEmpty())
        return std::nullopt;
    const QString geometry = run("xdotool", {"getwindowgeometry", id});
    const auto pos = QRegularExpression(R"(Position: (\d+),(\d+))").match(geometry);
    const auto size = QRegularExpression(R"(Geometry: (\d+)x(\d+))").match(geometry);
    if (!pos.hasMatch() || !size.hasMatch())
        return std::nullopt;
    return QRect(pos.captured(1).toInt(), pos.captured(2).toInt(), size.captured(1).toInt(), size.captured(2).toInt());
}

} // namespace

// From the tray menu to a conversation: the search window opens, a query typed into it
// is answered by the capture service from a filled memory, and Enter opens the
// conversation at its match.
TEST(RealWindow, SearchFromTheTrayMenuOpensAConversation) {
    Session session;
    // A memory with one long conversation, the word sought deep inside it, served by the
    // capture service itself.
    mimora::test::TempHome& home = session.home;
    const mimora::Profile profile = home.linuxProfile();
    {
        QString error;
        ASSERT_TRUE(mimora::helper::ensurePrivateFolder(profile.dataFolder, &error)) << error.toStdString();
        mimora::helper::Store store(mimora::helper::databasePathOf(profile));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        store.putSession({"s1", "claude", "Sourdough starter", now - 3600, now - 3600, 0});
        for (int seq = 0; seq < 60; ++seq)
            store.addMessage({"s1", seq, seq % 2 ? "assistant" : "user",
                              seq == 40 ? "Feed the levain twice before baking" : QString("Line %1 of the chat").arg(seq),
                              now - 3600 + seq});
    }
    Background daemon;
    QProcessEnvironment daemonEnv = QProcessEnvironment::systemEnvironment();
    daemonEnv.insert("HOME", home.path());
    for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "OLLAMA_HOST"})
        daemonEnv.remove(var);
    daemon.process->setProcessEnvironment(daemonEnv);
    daemon.process->setProcessChannelMode(QProcess::MergedChannels);
    daemon.process->start(MIMORA_HELPER_PATH, {"daemon"});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(profile.helperSocket); }))
        << daemon.process->readAll().toStdString();

    ASSERT_NO_FATAL_FAILURE(session.start(true));
    std::optional<QPoint> dot;
    ASSERT_TRUE(waitFor([&] { return visiblePopover().has_value() && (dot = trayDotCentre()).has_value(); }));
    click(*dot); // the popover that a first launch opens
    ASSERT_TRUE(waitFor([] { return !visiblePopover().has_value(); }, 5000));

    // The tray menu: "Open Mimora", then "Search Memory…".
    run("xdotool", {"mousemove", QString::number(dot->x()), QString::number(dot->y()), "click", "3"});
    QThread::msleep(700);
    run("xdotool", {"key", "Down", "Down", "Return"});
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor([&] { return (window = visibleWindow("^Search Memory")).has_value(); }, 8000))
        << "the menu did not open the search window:\n" << run("xwininfo", {"-root", "-tree"}).toStdString();
    const QString id = run("xdotool", {"search", "--onlyvisible", "--name", "^Search Memory"}).section('\n', 0, 0);
    run("xdotool", {"windowfocus", "--sync", id});
    QThread::msleep(300);
    run("xdotool", {"type", "--delay", "40", "levain"});

    qputenv("DISPLAY", display.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "window_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication gui(argc, argv);
    const auto shoot = [&] {
        return QGuiApplication::primaryScreen()->grabWindow(0, window->x(), window->y(), window->width(),
                                                            window->height()).toImage();
    };
    // The one conversation shows as the selected result, under the query and its filters.
    const QRect firstResult(0, 110, 310, 80);
    QImage shot;
    EXPECT_TRUE(waitFor([&] { return tinted(shot = shoot(), firstResult) > 1000; }, 5000))
        << "no selected result after typing";
    const QRect readerPart(340, 200, window->width() - 340, window->height() - 220);
    EXPECT_LT(tinted(shot, readerPart), 200) << "the reader is not open yet";

    run("xdotool", {"key", "Return"});
    EXPECT_TRUE(waitFor([&] { return tinted(shot = shoot(), readerPart) > 2000; }, 5000))
        << "Enter did not open the conversation at its match";
    QDir().mkpath(MIMORA_SHOT_DIR);
    shot.save(QString(MIMORA_SHOT_DIR) + "/search-reader.png");

    // Esc backs out of the reader, then the query, then closes the window.
    run("xdotool", {"key", "Escape", "Escape", "Escape"});
    EXPECT_TRUE(waitFor([] { return !visibleWindow("^Search Memory").has_value(); }, 5000));
    const QString output = QString::fromUtf8(session.app.process->readAll());
    EXPECT_FALSE(output.contains("qrc:/")) << output.toStdString();
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
