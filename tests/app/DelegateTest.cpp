#include "app/MimoraAppDelegate.h"
#include "app/PopoverWindow.h"
#include "app/SearchWindow.h"
#include "app/StatusItem.h"
#include "state/MimoraManager.h"
#include "ui/FirstRunModel.h"
#include "ui/PopoverModel.h"
#include "search/SearchSession.h"
#include "support/ManagerEnv.h"
#include "support/SocketPeer.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(MimoraUIPlugin)

using namespace mimora;
using namespace mimora::test;

namespace {

// A status item that records every dot it is asked to draw.
class RecordingStatusItem final : public StatusItem {
public:
    explicit RecordingStatusItem(std::vector<StatusIconColor>& drawn) : drawn_(drawn) {}
    void setDot(StatusIconColor color) override { drawn_.push_back(color); }
    QRect geometry() const override { return QRect(1000, 0, 24, 24); }
    void setMenu(const QList<StatusMenuEntry>& entries) override { menu = entries; }
    void click() { Q_EMIT clicked(); }
    void choose(const QString& id) { Q_EMIT menuChosen(id); }
    QStringList menuIds() const {
        QStringList ids;
        for (const StatusMenuEntry& e : menu)
            if (!e.id.isEmpty())
                ids << e.id;
        return ids;
    }

    QList<StatusMenuEntry> menu;

private:
    std::vector<StatusIconColor>& drawn_;
};

struct DelegateEnv : ManagerEnv {
    std::vector<StatusIconColor> drawn;
    RecordingStatusItem* item = nullptr;
    MimoraAppDelegate delegate{services(), [this] {
                                   auto made = std::make_unique<RecordingStatusItem>(drawn);
                                   item = made.get();
                                   return made;
                               }};
};

} // namespace

TEST(AppDelegate, DotIsRedrawnOnlyWhenItsColourChanges) {
    DelegateEnv env;
    env.delegate.applicationDidFinishLaunching();
    env.dispatcher.runMain();
    // Grey at first, then the real state: a first launch is connecting.
    EXPECT_EQ(env.drawn, (std::vector<StatusIconColor>{StatusIconColor::stalled, StatusIconColor::connecting}));

    MimoraManager& m = env.delegate.manager();
    m.setCaptureStalled(true); // still connecting: same colour
    m.setIsCapturing(true);
    env.dispatcher.runMain();
    EXPECT_EQ(env.drawn.size(), 2u);

    m.setIsPaused(true); // paused shows grey even while the back-end captures
    env.dispatcher.runMain();
    EXPECT_EQ(env.drawn.back(), StatusIconColor::stalled);
    EXPECT_EQ(env.delegate.currentIconColor(), StatusIconColor::stalled);
    // The setup screens' title dot says the same as the tray, at the same time.
    EXPECT_EQ(env.delegate.firstRun().statusDot(), dotColor(StatusIconColor::stalled));
    m.setIsPaused(false);
    m.setIsCaptureConnecting(false);
    m.setCaptureStalled(false);
    env.dispatcher.runMain();
    EXPECT_EQ(env.drawn.back(), StatusIconColor::capturing);
    EXPECT_EQ(env.delegate.firstRun().statusDot(), dotColor(StatusIconColor::capturing));
}

TEST(AppDelegate, OpensOnceByItselfAndTogglesFromTheDot) {
    DelegateEnv env;
    env.delegate.applicationDidFinishLaunching();
    PopoverWindow* popover = env.delegate.popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->view(), nullptr) << "no scene before the popover is shown";

    env.dispatcher.advance(0.5);
    EXPECT_FALSE(popover->isVisible());
    env.dispatcher.advance(0.1); // setup is unfinished in a new home
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(popover->loadErrors().isEmpty()) << popover->loadErrors().join('\n').toStdString();
    EXPECT_TRUE(env.delegate.didAutoShowThisLaunch());

    env.item->click();
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(popover->view(), nullptr) << "a hidden popover lets its scene go";
    env.delegate.autoShowPopoverIfNeeded(); // once per launch
    EXPECT_FALSE(popover->isVisible());

    env.dispatcher.drain();
    env.item->click();
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(env.dispatcher.pendingGlobal(), 1u); // opening refreshes
}

TEST(AppDelegate, PopoverComesBackAfterTheImportChooserInDownloads) {
    DelegateEnv env;
    env.delegate.applicationDidFinishLaunching();
    PopoverWindow* popover = env.delegate.popover();
    env.delegate.showPopover();
    ASSERT_TRUE(popover->isVisible());
    // While the chooser is up the popover is out of its way, and the scene that asked for
    // it is still there when the answer comes.
    bool hiddenAndHeld = false;
    env.dialogs.whileShown = [&] {
        env.dispatcher.drain(); // a dialog runs the event loop
        hiddenAndHeld = !popover->isVisible() && popover->view() != nullptr;
    };

    ImportScreenModel* screen = env.delegate.popoverModel().importScreen();
    env.dialogs.fileAnswers = {QString()}; // cancelled
    screen->chooseImportFile(QStringLiteral("chatgpt"));
    EXPECT_TRUE(env.dialogs.files.empty()) << "a dialog never opens inside the click's handler";
    env.dispatcher.runMain();
    ASSERT_EQ(env.dialogs.files.size(), 1u);
    EXPECT_TRUE(hiddenAndHeld);
    env.dispatcher.runMain();
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(env.dialogs.files[0].startFolder, env.home.path()); // no Downloads folder yet

    ASSERT_TRUE(QDir(env.home.path()).mkpath(QStringLiteral("Downloads")));
    const QString zip = env.home.path() + QStringLiteral("/Downloads/export.zip");
    env.dialogs.fileAnswers = {zip};
    screen->chooseImportFile(QStringLiteral("claude"));
    env.dispatcher.runMain(); // the chooser, and the popover's return; the import itself waits
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(env.dialogs.files[1].startFolder, env.home.path() + QStringLiteral("/Downloads"));
    EXPECT_EQ(env.delegate.manager().activeImportSource, QString("claude"));

    // A dialog that comes up while the popover is closed leaves it closed.
    popover->hide();
    env.dialogs.fileAnswers = {QString()};
    screen->chooseImportFile(QStringLiteral("gemini"));
    env.dispatcher.drain();
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(popover->view(), nullptr) << "the hidden popover let its scene go";
}

// Two dialogs in a row (a list, then its confirmation): the popover does not come back
// between them, where it would cover the second; an opening asked for while a dialog is up
// (the launch's automatic one) waits for the dialog.
TEST(AppDelegate, NoPopoverOverADialog) {
    DelegateEnv env;
    env.delegate.applicationDidFinishLaunching();
    PopoverWindow* popover = env.delegate.popover();
    env.delegate.showPopover();
    ASSERT_TRUE(popover->isVisible());

    std::vector<bool> popoverShownUnderDialog;
    env.dialogs.whileShown = [&] {
        env.dispatcher.drain();
        popoverShownUnderDialog.push_back(popover->isVisible());
    };
    Dialogs& dialogs = env.delegate.manager().services().dialogs;
    dialogs.choose({});
    dialogs.alert({});
    EXPECT_EQ(popoverShownUnderDialog, (std::vector<bool>{false, false}));
    env.dispatcher.drain();
    EXPECT_TRUE(popover->isVisible()) << "it comes back after the last one";

    popover->hide();
    env.dispatcher.drain();
    env.dialogs.whileShown = [&] {
        env.delegate.showPopover();
        env.dispatcher.drain();
        popoverShownUnderDialog.push_back(popover->isVisible());
    };
    dialogs.alert({});
    EXPECT_FALSE(popoverShownUnderDialog.back());
    env.dispatcher.drain();
    EXPECT_TRUE(popover->isVisible());
}

// The tray icon's menu reaches the popover, pause and quit from every screen; pausing
// is offered once the helper is installed, and resuming while paused.
TEST(AppDelegate, TrayMenuOpensPausesAndQuits) {
    DelegateEnv env;
    env.delegate.applicationDidFinishLaunching();
    ASSERT_NE(env.item, nullptr);
    EXPECT_EQ(env.item->menuIds(), QStringList({"open", "search", "quit"})) << "setup is unfinished in a new home";
    EXPECT_EQ(statusMenuEntries(true, false).value(1), (StatusMenuEntry{"search", "Search Memory\u2026"}));
    EXPECT_EQ(statusMenuEntries(true, false).value(3).label, "Pause for 30 Minutes");
    EXPECT_EQ(statusMenuEntries(true, true).value(3), (StatusMenuEntry{"resume", "Resume Capture"}));

    env.item->choose("open");
    EXPECT_TRUE(env.delegate.popover()->isVisible());

    // Search takes over from the popover; closed, its window lets its scene go.
    env.item->choose("search");
    SearchWindow* search = env.delegate.searchWindow();
    ASSERT_TRUE(search->isVisible());
    EXPECT_FALSE(env.delegate.popover()->isVisible());
    EXPECT_TRUE(search->loadErrors().isEmpty()) << search->loadErrors().join('\n').toStdString();
    search->close();
    EXPECT_FALSE(search->isVisible());
    EXPECT_EQ(search->view(), nullptr);
    EXPECT_EQ(search->session(), nullptr);

    MimoraManager& m = env.delegate.manager();
    env.item->choose("pauseIndefinitely");
    EXPECT_TRUE(m.isPaused());
    env.item->choose("resume");
    EXPECT_FALSE(m.isPaused());

    // Quit ends the event loop with success; without it the guard ends it with 1.
    QTimer::singleShot(0, [&] { env.item->choose("quit"); });
    QTimer::singleShot(3000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

// `mimora --search` on a first start: the search window alone, saying the service is not
// set up; it notices the service coming up when the application does, without a key.
TEST(AppDelegate, SearchAtAFirstStartIsTheOnlyWindowAndFollowsTheService) {
    DelegateEnv env;
    env.delegate.applicationDidFinishLaunching();
    env.delegate.showSearch();
    env.dispatcher.advance(1.0); // past the moment the popover would open by itself
    EXPECT_FALSE(env.delegate.popover()->isVisible());
    EXPECT_FALSE(env.delegate.didAutoShowThisLaunch());
    SearchSession* search = env.delegate.searchWindow()->session();
    ASSERT_NE(search, nullptr);
    env.dispatcher.drain();
    EXPECT_EQ(search->screen(), "notSetUp");

    // Setup made the data folder; the daemon listens in it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(env.profile.helperSocket).path()));
    SocketPeer daemon(env.profile.helperSocket, SocketPeer::answering(R"({"result":{"count":0}})"));
    env.delegate.manager().setIsCaptureConnecting(false);
    env.delegate.manager().setIsCapturing(true);
    env.dispatcher.drain();
    EXPECT_EQ(search->screen(), "empty");
    EXPECT_FALSE(daemon.requests().empty());
}

int main(int argc, char** argv) {
    // The popover is a real Qt Quick window, drawn offscreen by the software renderer.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
