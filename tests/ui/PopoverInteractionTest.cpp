// Real clicks on the popover, followed to the state objects and the desktop.

#include "PopoverHarness.h"
#include "ui/preview/PopoverFixtures.h"
#include "platform/Bundle.h"
#include "state/SettingsKeys.h"
#include "support/FakeTool.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;
using namespace mimora::preview;

namespace {

// Turns capture on and fully connected, then publishes Claude and Codex with identical figures,
// both stamped at the manual clock's current time.
void capturing(PopoverHarness& h) {
    MimoraManager& m = *h.state;
    m.setIsCapturing(true);
    m.setIsCaptureConnecting(false);
    publishApps(m, {app("Claude", true, 20, 0, h.env.clock.now()),
                app("Codex", true, 20, 0, h.env.clock.now())});
}

// Claude fails to be read; Codex is fine.
void claudeStalled(PopoverHarness& h) {
    // Builds on capturing, then republishes Claude with other figures (200, 4) and raises the
    // capture stall flag, leaving Codex as it was.
    capturing(h);
    publishApps(*h.state, {app("Claude", true, 200, 4, h.env.clock.now()),
                       app("Codex", true, 20, 0, h.env.clock.now())});
    h.state->setCaptureStalled(true);
}

PopoverHarness& harness(PreviewSession& s) {
    return dynamic_cast<PopoverHarness&>(s.scene());
}

// When `under` is given, the search stays inside that subtree, so a button in one alert row can be
// told apart from buttons with the same label elsewhere.
QQuickItem* button(PreviewSession& s, const QString& label, QQuickItem* under = nullptr) {
    return findVisible(under ? under : s.window()->contentItem(), [&](QQuickItem* i) {
        return i->property("label").toString() == label && i->inherits("QQuickAbstractButton");
    });
}

// Returns false when no visible button has that label, because clickItem refuses a null item.
bool click(PreviewSession& s, const QString& label, QQuickItem* under = nullptr) {
    return clickItem(s, button(s, label, under));
}

void expectNoWarnings(const PreviewSession& s) {
    EXPECT_TRUE(s.warnings().isEmpty()) << s.warnings().join("\n").toStdString();
}

// Creates the heartbeat's directory first, then writes a last_ping stamped with the manual clock's
// time in ISO format; the restart tests take this file's presence as the helper answering. An
// ASSERT failure here only returns from this helper.
void writeHeartbeat(PopoverHarness& h) {
    QDir().mkpath(QFileInfo(h.env.profile.heartbeatFile).absolutePath());
    QFile f(h.env.profile.heartbeatFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString(R"({"last_ping":"%1"})").arg(h.env.clock.now().toString(Qt::ISODate)).toUtf8());
}

} // namespace

TEST(PopoverClicks, SwitchStopsStartsAndRestartsCapture) {
    const PreviewFixture fixture = harnessFixture(capturing);
    PreviewSession session(fixture, Palette::light, false);
    PopoverHarness& h = harness(session);
    // The badge pointer is kept across the clicks below, so these checks also rely on the same
    // badge item surviving each state change.
    QQuickItem* badge = byName(session, "statusBadge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->property("kind").toString(), "capturing");

    ASSERT_TRUE(clickItem(session, byName(session, "captureSwitch")));
    EXPECT_FALSE(h.state->isCapturing());
    EXPECT_EQ(badge->property("kind").toString(), "off");
    EXPECT_FALSE(itemNamed(session, "captureSwitch")->property("isOn").toBool());

    // Turning capture back on reads as connecting until a heartbeat arrives.
    ASSERT_TRUE(clickItem(session, byName(session, "captureSwitch")));
    EXPECT_TRUE(h.state->isCapturing());
    EXPECT_EQ(badge->property("kind").toString(), "connecting"); // no heartbeat yet

    // A stalled capture is restarted, not stopped.
    h.state->setIsCaptureConnecting(false);
    // processEvents lets the QML redraw the switch for the stall before its "Restart" text is
    // read.
    h.state->setCaptureStalled(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(session.visibleTexts().contains("Restart"));
    ASSERT_TRUE(clickItem(session, byName(session, "captureSwitch")));
    // The restart is queued on the main dispatcher; once it runs, capture is still on and is
    // marked as restarting rather than stopped.
    h.env.dispatcher.runMain();
    EXPECT_TRUE(h.state->isCapturing());
    EXPECT_TRUE(h.state->isRestartingCapture());

    // While the restart runs, a stall that is still known waits on it without a button.
    h.state->setCaptureStalled(true);
    QCoreApplication::processEvents();
    QQuickItem* row = byName(session, "alert-stalled");
    ASSERT_NE(row, nullptr);
    EXPECT_NE(findVisible(row, [](QQuickItem* i) { return i->objectName() == "spinner"; }),
              nullptr);
    // While restarting, the stalled row carries a spinner in place of its Restart button.
    EXPECT_EQ(button(session, "Restart", row), nullptr);
    expectNoWarnings(session);
}

TEST(PopoverClicks, StalledChipOpensItsPanelWhichReportsTheRestart) {
    const PreviewFixture fixture = harnessFixture(claudeStalled);
    PreviewSession session(fixture, Palette::dark, false);
    PopoverHarness& h = harness(session);
    // The fake launchctl answers a print query with a running state and prints nothing for any
    // other command.
    FakeTool launchctl(h.env.profile.launchctl,
                       R"(case "$1" in print) echo "state = running" ;; esac)");

    // A chip that reads "capturing" opens nothing.
    ASSERT_TRUE(clickItem(session, byName(session, "chip-Codex")));
    // An empty recovery app means no recovery panel is open.
    EXPECT_TRUE(h.model->header()->recoveryApp().isEmpty());
    EXPECT_FALSE(session.visibleTexts().contains("Codex needs refresh"));

    ASSERT_TRUE(clickItem(session, byName(session, "chip-Claude")));
    EXPECT_EQ(h.model->header()->recoveryApp(), "Claude");
    EXPECT_TRUE(session.visibleTexts().contains("Claude's page can't be read"));

    // The helper answers with a fresh heartbeat: a success, once per opening.
    writeHeartbeat(h);
    ASSERT_TRUE(click(session, "Restart Helper"));
    EXPECT_TRUE(session.visibleTexts().contains("Restarting…"));
    // The button's label changes to "Restarting…" and it stays disabled until the user-initiated
    // global queue runs.
    EXPECT_FALSE(button(session, "Restarting…")->isEnabled());
    // The restart work runs on the user-initiated global queue; with the heartbeat file present,
    // it reports success.
    h.env.dispatcher.runGlobal(Qos::userInitiated);
    QCoreApplication::processEvents();
    QStringList texts = session.visibleTexts();
    EXPECT_TRUE(texts.contains("Helper Restarted"));
    EXPECT_TRUE(texts.contains("Helper restarted"));
    EXPECT_TRUE(texts.contains("Open a visible chat in Claude and wait about 30 seconds."));
    // The success button stays disabled, which limits the panel to one restart per opening.
    EXPECT_FALSE(button(session, "Helper Restarted")->isEnabled());

    // Tapping the chip again keeps the panel and its outcome.
    ASSERT_TRUE(clickItem(session, byName(session, "chip-Claude")));
    EXPECT_TRUE(session.visibleTexts().contains("Helper Restarted"));

    // Closed and opened again, it offers the restart anew; without a heartbeat it fails.
    ASSERT_TRUE(clickItem(session, byName(session, "closePanel")));
    EXPECT_FALSE(session.visibleTexts().contains("Claude's page can't be read"));
    // With the heartbeat file removed, the next restart finds no answer and fails.
    QFile::remove(h.env.profile.heartbeatFile);
    ASSERT_TRUE(clickItem(session, byName(session, "chip-Claude")));
    EXPECT_TRUE(session.visibleTexts().contains("Restart Helper"));
    EXPECT_FALSE(session.visibleTexts().contains("Helper restarted"));
    ASSERT_TRUE(click(session, "Restart Helper"));
    h.env.dispatcher.runGlobal(Qos::userInitiated);
    QCoreApplication::processEvents();
    texts = session.visibleTexts();
    EXPECT_TRUE(texts.contains("Could not restart helper. Capture helper is not running. Open "
                               "Accessibility Settings, enable Mimora Helper, then try again."));
    // After a failure the Restart Helper button is enabled again so the user can retry.
    EXPECT_TRUE(button(session, "Restart Helper")->isEnabled());

    // Where the settings address has no handler, the settings application opens.
    h.env.workspace.installed.insert("com.apple.systempreferences",
                                     "/usr/bin/gnome-control-center");
    // The installed map sends that bundle id to an application path, so the click is recorded as
    // an opened application rather than an opened URL.
    ASSERT_TRUE(click(session, "Open Accessibility Settings"));
    EXPECT_EQ(h.env.workspace.openedApplications, QStringList({"/usr/bin/gnome-control-center"}));

    // A press anywhere else closes the panel.
    ASSERT_TRUE(clickItem(session, byName(session, "version")));
    EXPECT_TRUE(h.model->header()->recoveryApp().isEmpty());
    EXPECT_FALSE(session.visibleTexts().contains("Claude's page can't be read"));
    expectNoWarnings(session);
}

TEST(PopoverClicks, OpenPanelSurvivesARefreshOfTheChips) {
    const PreviewFixture fixture = harnessFixture(claudeStalled);
    PreviewSession session(fixture, Palette::light, false);
    PopoverHarness& h = harness(session);
    ASSERT_TRUE(clickItem(session, byName(session, "chip-Claude")));
    ASSERT_TRUE(session.visibleTexts().contains("Claude's page can't be read"));

    // A refresh publishes new counts and statuses while the panel is open: ChatGPT starts
    // and Codex goes quiet.
    h.state->setSessionCount(12);
    // ChatGPT joins the list and Codex is published with its first flag false, while Claude keeps
    // new stalled figures; the open panel must keep Claude as its recovery app.
    publishApps(*h.state, {app("Claude", true, 230, 5, h.env.clock.now()),
                       app("ChatGPT", true, 5, 0, h.env.clock.now()),
                       app("Codex", false, std::nullopt, 0, h.env.clock.now())});
    QCoreApplication::processEvents();
    EXPECT_EQ(h.model->header()->recoveryApp(), "Claude");
    const QStringList texts = session.visibleTexts();
    EXPECT_TRUE(texts.contains("Claude's page can't be read"));
    EXPECT_TRUE(texts.contains("12 sessions in memory"));
    // Claude is stalled and Codex is not running, so ChatGPT is the only chip left reading
    // "capturing".
    EXPECT_EQ(texts.count("capturing"), 1); // ChatGPT's, shown under the open panel
    expectNoWarnings(session);
}

TEST(PopoverClicks, PauseButtonsAndResume) {
    const PreviewFixture fixture = harnessFixture(capturing);
    PreviewSession session(fixture, Palette::light, false);
    PopoverHarness& h = harness(session);

    // Choosing a duration pauses capture: the switch and the duration choices are hidden, and the
    // pause bar takes their place.
    ASSERT_TRUE(click(session, "30 min"));
    EXPECT_TRUE(h.state->isPaused());
    EXPECT_EQ(itemNamed(session, "statusBadge")->property("kind").toString(), "paused");
    EXPECT_FALSE(itemNamed(session, "captureSwitch")->isVisible());
    EXPECT_TRUE(itemNamed(session, "pauseBar")->isVisible());
    EXPECT_FALSE(itemNamed(session, "durations")->isVisible());

    // The pause timer's tick counts the minutes down in the card.
    h.env.dispatcher.advance(60);
    QCoreApplication::processEvents();
    EXPECT_EQ(itemNamed(session, "pauseStatus")->property("text").toString(), "Resuming in 30 min");

    ASSERT_TRUE(click(session, "Resume now"));
    EXPECT_FALSE(h.state->isPaused());
    EXPECT_TRUE(itemNamed(session, "durations")->isVisible());
    EXPECT_FALSE(session.visibleTexts().contains("Resume now"));

    // An indefinite pause shows no countdown bar and stores no expiry in settings.
    ASSERT_TRUE(click(session, "Indefinitely"));
    EXPECT_TRUE(session.visibleTexts().contains("Paused indefinitely"));
    EXPECT_FALSE(itemNamed(session, "pauseBar")->isVisible());
    EXPECT_FALSE(h.env.settings.contains(keys::pauseExpiresAt));
    expectNoWarnings(session);
}

TEST(PopoverClicks, FooterAndHelpMenu) {
    const PreviewFixture fixture = harnessFixture([](PopoverHarness& h) {
        capturing(h);
        h.env.bundle.info.insert(kProductSiteKey, "https://mimora.example");
        h.env.workspace.openableSchemes = {"https", "file"};
    });
    PreviewSession session(fixture, Palette::dark, false);
    PopoverHarness& h = harness(session);
    // The fake helper prints an empty JSON array, which leaves the backup list empty for the
    // restore step below.
    FakeTool backend(h.env.profile.helperExecutable, "printf '[]'");

    ASSERT_TRUE(click(session, "Feedback"));
    ASSERT_EQ(h.env.workspace.openedUrls.size(), 1);
    EXPECT_EQ(h.env.workspace.openedUrls.last(), h.state->feedbackURL().toString());
    EXPECT_TRUE(h.env.workspace.openedUrls.last().startsWith("https://mimora.example/feedback?"));

    // The Help menu closes after each entry is clicked, so every entry reopens it first and then
    // checks that the entry is gone.
    const auto fromMenu = [&](const QString& item) {
        EXPECT_TRUE(click(session, "Help"));
        // The entries are there to click only while the menu is open.
        EXPECT_TRUE(click(session, item)) << item.toStdString();
        EXPECT_EQ(button(session, item), nullptr) << item.toStdString();
    };
    fromMenu("Open Guide");
    EXPECT_EQ(h.env.workspace.openedUrls.last(), "https://mimora.example/guide");
    fromMenu("Open Logs");
    EXPECT_EQ(h.env.workspace.openedUrls.last(),
              QUrl::fromLocalFile(h.env.profile.captureLog).toString());
    // What may open a dialog starts on the next turn of the loop, not inside the click.
    fromMenu("Uninstall Mimora…");
    // The uninstall callback is counted by the harness, and it only fires once the main queue
    // runs.
    EXPECT_EQ(h.uninstalls, 0);
    h.env.dispatcher.runMain();
    EXPECT_EQ(h.uninstalls, 1);
    fromMenu("Restore from Backup…");
    h.env.dispatcher.runMain();
    // Restore starts on the main queue and then asks the helper for "ui backups" on the global
    // queue; the empty list ends in a single alert.
    h.env.dispatcher.runGlobal(Qos::userInitiated);
    EXPECT_TRUE(backend.calls().contains(QStringList({"ui", "backups"})));
    EXPECT_EQ(h.env.dialogs.alerts.size(), 1u); // nothing to restore from

    // Quit calls the harness's quit callback directly, with no queue to run.
    ASSERT_TRUE(click(session, "Quit"));
    EXPECT_EQ(h.quits, 1);

    // "Import" brings the import screen back; "Continue" leaves it again.
    ASSERT_TRUE(click(session, "Import"));
    EXPECT_EQ(h.model->screen(), "import");
    EXPECT_TRUE(session.visibleTexts().contains("Import your AI history"));
    ASSERT_TRUE(click(session, "Continue"));
    EXPECT_EQ(h.model->screen(), "main");
    // Continue leaves the import screen and records onboarding as complete in settings.
    EXPECT_TRUE(h.env.settings.boolValue(keys::onboardingComplete));
    EXPECT_TRUE(session.visibleTexts().contains("Privacy Pause"));
    expectNoWarnings(session);
}

TEST(PopoverClicks, WithoutAnOpenerAToastNamesTheAddressOrPath) {
    const PreviewFixture fixture = harnessFixture([](PopoverHarness& h) {
        capturing(h);
        h.env.bundle.info.insert(kProductSiteKey, "https://mimora.example");
        // With no scheme openable, every open is refused and the toast names the target instead.
        h.env.workspace.openableSchemes = {}; // no xdg-open, no handler
    });
    PreviewSession session(fixture, Palette::light, false);
    PopoverHarness& h = harness(session);

    ASSERT_TRUE(click(session, "Feedback"));
    EXPECT_EQ(h.state->toastMessage(), "Could not open " + h.state->feedbackURL().toString());
    ASSERT_TRUE(click(session, "Help"));
    ASSERT_TRUE(click(session, "Open Guide"));
    EXPECT_EQ(h.state->toastMessage(), "Could not open https://mimora.example/guide");
    ASSERT_TRUE(click(session, "Help"));
    ASSERT_TRUE(click(session, "Open Logs"));
    // For the logs, the toast names the plain file path, not the file URL that gets opened
    // elsewhere.
    EXPECT_EQ(h.state->toastMessage(), "Could not open " + h.env.profile.captureLog);
    EXPECT_TRUE(h.env.workspace.openedUrls.isEmpty());
    expectNoWarnings(session);
}

TEST(PopoverClicks, ChipFollowsTheClockAtEachRefresh) {
    PreviewSession session(harnessFixture(capturing), Palette::light, false);
    PopoverHarness& h = harness(session);
    // Collects the text of every Text item under Claude's chip, shown or not; the list is empty
    // when the chip is missing.
    const auto chipTexts = [&] {
        QStringList texts;
        QQuickItem* chip = itemNamed(session.window()->contentItem(), "chip-Claude");
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
            if (i->inherits("QQuickText"))
                texts << i->property("text").toString();
            for (QQuickItem* c : i->childItems())
                walk(c);
        };
        if (chip)
            walk(chip);
        return texts;
    };
    ASSERT_TRUE(chipTexts().contains("capturing"));

    // Claude's last read grows old; the next refresh publishes the same statuses.
    h.env.clock.advance(300);
    // The bundle republishes the current statuses unchanged, so only the 300 seconds added to the
    // clock can change what the chip reads.
    RefreshBundle bundle;
    bundle.capture.serviceRunning = true;
    bundle.capture.appStatuses = h.state->appStatuses();
    bundle.capture.appStatusDetails = h.state->appStatusDetails();
    bundle.capture.stalled = true;
    h.state->captureAutoRecoveryInFlight = true; // no automatic restart to redraw the chip instead
    h.state->publishRefresh(bundle);
    QCoreApplication::processEvents();
    // Once the stall is published against the aged last read, the alert reads STALLED and Claude's
    // chip turns from capturing to unreadable.
    EXPECT_TRUE(session.visibleTexts().contains("STALLED"));
    EXPECT_FALSE(chipTexts().contains("capturing"));
    EXPECT_TRUE(chipTexts().contains("unreadable")) << chipTexts().join(", ").toStdString();
}

TEST(PopoverClicks, AlertButtonsAndTheHelperNotice) {
    const PreviewFixture fixture = harnessFixture([](PopoverHarness& h) {
        claudeStalled(h);
        h.state->setCaptureAccessibilityDenied(true);
        h.state->setPerplexityNeedsAccessibility(true);
        h.installer->setHelperUpdateNotice(QStringLiteral("Helper refreshed."));
        // Only the system-preferences scheme can be opened, so each Open Settings click is
        // recorded as an opened URL.
        h.env.workspace.openableSchemes = {"x-apple.systempreferences"};
    });
    PreviewSession session(fixture, Palette::light, false);
    PopoverHarness& h = harness(session);
    const QString settingsUrl =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

    QQuickItem* accessibility = byName(session, "alert-accessibility");
    ASSERT_NE(accessibility, nullptr);
    // Both the accessibility and the Perplexity alerts open the same privacy URL, and the list
    // grows by one entry per click.
    ASSERT_TRUE(click(session, "Open Settings", accessibility));
    EXPECT_EQ(h.env.workspace.openedUrls, QStringList({settingsUrl}));
    ASSERT_TRUE(click(session, "Open Settings", byName(session, "alert-perplexity")));
    EXPECT_EQ(h.env.workspace.openedUrls, QStringList({settingsUrl, settingsUrl}));

    ASSERT_TRUE(click(session, "Reveal Helper", accessibility));
    // Reveal Helper runs on the main queue; afterwards the toast says the helper is not installed
    // yet.
    h.env.dispatcher.runMain();
    EXPECT_EQ(itemNamed(session, "toast")->property("message").toString(),
              "Helper not installed yet. Open Mimora first.");

    ASSERT_TRUE(click(session, "Restart", accessibility));
    h.env.dispatcher.runMain();
    // Starting the restart rebuilds the alert rows, so the accessibility row's Restart button
    // disappears and the restart spinner shows instead.
    EXPECT_TRUE(h.state->isRestartingCapture());
    // The alert rows were rebuilt by the change: look the row up again.
    EXPECT_EQ(button(session, "Restart", byName(session, "alert-accessibility")), nullptr);
    EXPECT_TRUE(itemNamed(session, "restartSpinner")->isVisible());

    EXPECT_TRUE(session.visibleTexts().contains("Helper refreshed."));
    // Done dismisses the helper notice by clearing the installer's notice value.
    ASSERT_TRUE(click(session, "Done"));
    EXPECT_FALSE(h.installer->helperUpdateNotice().has_value());
    EXPECT_FALSE(session.visibleTexts().contains("Local helper updated"));
    expectNoWarnings(session);
}
