// The popover's presentation rules, case by case.

#include "ui/AlertRows.h"
#include "ui/CaptureHeaderRules.h"
#include "ui/HelpLinks.h"
#include "ui/ImportRows.h"
#include "ui/KickstartState.h"
#include "ui/PauseCardRules.h"
#include "ui/PopoverScreen.h"
#include "ui/SourceChipRules.h"

#include <gtest/gtest.h>

using namespace mimora;

namespace {

// Checks the popover's pure presentation rules with case tables: each test builds plain inputs or
// state values, calls the rule functions from the ui headers, and compares the labels, flags,
// enums and texts that come back. kNow fixes one UTC instant, so every age-based rule sees the
// same clock, and the status helper builds per-app capture records relative to it. Most tests loop
// over a table under SCOPED_TRACE, so a failing row names its inputs. kNow and status are the only
// shared pieces, and no test depends on another's state.
const QDateTime kNow(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);

// Builds one app's capture record as seen at kNow. A secondsSinceRead of nullopt leaves
// lastSuccessfulAxAt untouched by this helper, which is the "never read" case. failures becomes
// consecutiveAxFailures and defaults to zero.
AppCaptureStatus status(const QString& name, bool running, std::optional<int> secondsSinceRead,
                        int failures = 0) {
    AppCaptureStatus s;
    s.appName = name;
    s.isRunning = running;
    // Negating the age puts the read in the past: an age of 121 sets the last successful read 121
    // s before kNow.
    if (secondsSinceRead)
        s.lastSuccessfulAxAt = kNow.addSecs(-*secondsSinceRead);
    s.consecutiveAxFailures = failures;
    return s;
}

} // namespace

// Any phase other than installed yields firstRun, whatever the two flags are. Once installed,
// either not being onboarded or showing import selects import. Only installed, onboarded and not
// importing reaches main. The table covers five non-installed phases with mixed flags and all four
// flag combinations for installed.
TEST(PopoverScreenRule, InstallerFirstThenImportThenMain) {
    struct Case {
        BootstrapPhase phase;
        bool onboarded;
        bool showingImport;
        PopoverScreen expected;
    };
    const Case cases[] = {
        {BootstrapPhase::checking(), true, false, PopoverScreen::firstRun},
        {BootstrapPhase::needsInstall(), false, true, PopoverScreen::firstRun},
        {BootstrapPhase::installing("Copying"), true, false, PopoverScreen::firstRun},
        {BootstrapPhase::awaitingAccessibility(), true, true, PopoverScreen::firstRun},
        {BootstrapPhase::failed("boom"), true, false, PopoverScreen::firstRun},
        {BootstrapPhase::installed(), false, false, PopoverScreen::import},
        {BootstrapPhase::installed(), true, true, PopoverScreen::import},
        {BootstrapPhase::installed(), false, true, PopoverScreen::import},
        {BootstrapPhase::installed(), true, false, PopoverScreen::main},
    };
    for (const Case& c : cases) {
        // std::to_string on a bool goes through int, so the trace reads "onboarded=1 import=0"
        // after the phase's description.
        SCOPED_TRACE(c.phase.describe().toStdString() + " onboarded=" +
                     std::to_string(c.onboarded) + " import=" + std::to_string(c.showingImport));
        EXPECT_EQ(popoverScreen(c.phase, c.onboarded, c.showingImport), c.expected);
    }
    // These name strings are pinned exactly, so any change to popoverScreenName's output fails
    // here.
    EXPECT_EQ(popoverScreenName(PopoverScreen::firstRun), "firstRun");
    EXPECT_EQ(popoverScreenName(PopoverScreen::import), "import");
    EXPECT_EQ(popoverScreenName(PopoverScreen::main), "main");
}

// Four outputs come from the same five flags: the badge kind, whether the header switch is
// visible, whether it draws as on, and what tapping it does. By the table, paused outranks
// sleeping, which outranks connecting, and "stalled" shows only while capturing. The switch hides
// while paused or sleeping, and its on state follows isCapturing alone. Every stalled row gives
// restart. The other rows give stop when capturing and start when not.
TEST(CaptureHeaderRule, BadgeSwitchAndWhatTheSwitchDoes) {
    using A = CaptureSwitchAction;
    struct Case {
        CaptureFlags flags;
        const char* kind;
        bool switchShown;
        bool switchOn;
        A action;
    };
    // Fields: paused, sleeping, connecting, capturing, stalled.
    const Case cases[] = {
        {{false, false, false, true, false}, "capturing", true, true, A::stop},
        {{false, false, false, true, true}, "stalled", true, true, A::restart},
        {{false, false, false, false, false}, "off", true, false, A::start},
        // A stall reported while capture is off still reads "off", but the switch restarts.
        {{false, false, false, false, true}, "off", true, false, A::restart},
        {{false, false, true, true, false}, "connecting", true, true, A::stop},
        {{false, false, true, false, false}, "connecting", true, false, A::start},
        {{false, false, true, true, true}, "connecting", true, true, A::restart},
        {{false, true, true, true, true}, "sleeping", false, true, A::restart},
        {{false, true, false, false, false}, "sleeping", false, false, A::start},
        {{true, true, true, true, false}, "paused", false, true, A::stop},
        {{true, false, false, false, false}, "paused", false, false, A::start},
    };
    for (const Case& c : cases) {
        const CaptureFlags& f = c.flags;
        // The table rows are positional, so the trace spells out each CaptureFlags field by name
        // to make a failing row readable.
        SCOPED_TRACE(testing::Message()
                     << "paused=" << f.isPaused << " sleeping=" << f.isSystemSleeping
                     << " connecting=" << f.isCaptureConnecting << " capturing=" << f.isCapturing
                     << " stalled=" << f.captureStalled);
        EXPECT_EQ(captureStatusKind(f), c.kind);
        EXPECT_EQ(captureSwitchShown(f), c.switchShown);
        EXPECT_EQ(captureSwitchIsOn(f), c.switchOn);
        EXPECT_EQ(captureSwitchAction(f), c.action);
    }
}

// The loading line appears only while loading with a zero count; loading with 7 already shows the
// number. The count is printed raw and is singular for exactly one. The optional third argument
// swaps the suffix, here for the Linux profile's wording. recentSessionsText appends the same
// suffix for 0 and 4096.
TEST(CaptureHeaderRule, CountsLine) {
    EXPECT_EQ(sessionsCountText(true, 0), "Loading session count…");
    EXPECT_EQ(sessionsCountText(false, 0), "0 sessions captured");
    EXPECT_EQ(sessionsCountText(true, 7), "7 sessions captured");
    EXPECT_EQ(sessionsCountText(false, 1), "1 session captured");
    EXPECT_EQ(sessionsCountText(false, 1, linuxTexts().sessionsCounted), "1 session in memory");
    EXPECT_EQ(sessionsCountText(false, 123456), "123456 sessions captured"); // no separators
    // On Linux the count holds imported sessions too, and says so.
    EXPECT_EQ(sessionsCountText(false, 3, linuxTexts().sessionsCounted), "3 sessions in memory");
    EXPECT_EQ(recentSessionsText(0), "0 last 30 days");
    EXPECT_EQ(recentSessionsText(4096), "4096 last 30 days");
}

TEST(SourceChipRule, GroupsInTheirFixedOrder) {
    // ASSERT stops the test if the group count changes, so the [0] and [1] reads below never index
    // past the end.
    ASSERT_EQ(sourceGroups().size(), 2);
    EXPECT_EQ(sourceGroups()[0].label, "CAPTURE + RECALL");
    // Members are compared as whole lists, so both their order and their count within each group
    // are fixed.
    EXPECT_EQ(sourceGroups()[0].apps, QStringList({"Claude", "Codex"}));
    EXPECT_EQ(sourceGroups()[1].label, "CAPTURE ONLY");
    EXPECT_EQ(sourceGroups()[1].apps, QStringList({"ChatGPT", "Gemini", "Perplexity"}));
}

// Each chip's label, dot and whether a tap opens recovery are judged at kNow from one ChipInputs
// snapshot. The base snapshot has one app per health case: read 30 s ago, running but never read,
// last read 121 s ago, not running, and running with three consecutive failures.
TEST(SourceChipRule, LabelDotAndTap) {
    ChipInputs capturing;
    capturing.isCapturing = true;
    capturing.appStatuses = {{"Claude", true},
                             {"ChatGPT", true},
                             {"Codex", true},
                             {"Gemini", false},
                             {"Perplexity", true}};
    // appStatuses carries only running flags, while appStatusDetails adds read times and failure
    // counts. The fallback snapshot below leaves the details out to show how chips read from flags
    // alone.
    capturing.appStatusDetails = {{"Claude", status("Claude", true, 30)},
                                  {"ChatGPT", status("ChatGPT", true, std::nullopt)},
                                  {"Codex", status("Codex", true, 121)},
                                  {"Gemini", status("Gemini", false, 10)},
                                  {"Perplexity", status("Perplexity", true, 10, 3)}};

    struct Case {
        const char* what;
        ChipInputs in;
        const char* app;
        const char* label;
        ChipDot dot;
        bool opens;
    };
    // Each variant copies the base snapshot, so only the fields set after the copy differ from it.
    ChipInputs connecting = capturing;
    connecting.isCaptureConnecting = true;
    ChipInputs fallback; // no status file: running flags only
    fallback.isCapturing = true;
    // Only two apps appear here, so an app absent from both maps, such as the fallback unknown-app
    // case, reads as off with a dim dot.
    fallback.appStatuses = {{"Claude", true}, {"Gemini", false}};
    ChipInputs paused = capturing;
    paused.isPaused = true;
    // Setting the setup flag together with pause shows that pause takes away the setup case's
    // amber dot and tap, while keeping its "not connected" label.
    paused.codexNeedsSetup = true;
    ChipInputs sleeping = capturing;
    sleeping.isSystemSleeping = true;
    ChipInputs off = capturing;
    off.isCapturing = false;
    ChipInputs codexSetup = capturing;
    codexSetup.codexNeedsSetup = true;
    ChipInputs recovering = capturing;
    recovering.captureRecoveringApps = {"Codex"};

    // A read 30 s old shows capturing in brand colour. A read 121 s old, or three failures, shows
    // "needs refresh" in amber and opens recovery, so the staleness cut lies between those ages.
    // Connecting relabels a running app, even a stale one, but not a stopped one. Paused, sleeping
    // and capture off all dim the dot and disable the tap. Recovering replaces the stale label
    // with a brand dot but keeps the tap.
    const Case cases[] = {
        {"read 30 s ago", capturing, "Claude", "capturing", ChipDot::brand, false},
        {"running, never read", capturing, "ChatGPT", "open", ChipDot::muted, false},
        {"last read 121 s ago", capturing, "Codex", "needs refresh", ChipDot::amber, true},
        {"not running", capturing, "Gemini", "off", ChipDot::dim, false},
        {"three failures", capturing, "Perplexity", "needs refresh", ChipDot::amber, true},
        {"connecting", connecting, "Codex", "connecting", ChipDot::brand, false},
        {"connecting, not running", connecting, "Gemini", "off", ChipDot::dim, false},
        {"fallback running", fallback, "Claude", "open", ChipDot::muted, false},
        {"fallback unknown app", fallback, "Perplexity", "off", ChipDot::dim, false},
        {"paused", paused, "Claude", "paused", ChipDot::dim, false},
        {"paused, stalled app", paused, "Perplexity", "paused", ChipDot::dim, false},
        {"paused, Codex not set up", paused, "Codex", "not connected", ChipDot::dim, false},
        {"sleeping", sleeping, "Claude", "sleeping", ChipDot::dim, false},
        {"capture off", off, "Claude", "off", ChipDot::dim, false},
        {"Codex not set up", codexSetup, "Codex", "not connected", ChipDot::amber, true},
        {"recovering while stalled", recovering, "Codex", "recovering", ChipDot::brand, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " / " + c.app);
        EXPECT_EQ(chipLabel(c.in, c.app, kNow), c.label);
        EXPECT_EQ(chipDot(c.in, c.app, kNow), c.dot);
        EXPECT_EQ(chipOpensRecovery(c.in, c.app, kNow), c.opens);
    }
    // Dot names are pinned as strings, independent of the enum's order.
    EXPECT_EQ(chipDotName(ChipDot::brand), "brand");
    EXPECT_EQ(chipDotName(ChipDot::muted), "muted");
    EXPECT_EQ(chipDotName(ChipDot::amber), "amber");
    EXPECT_EQ(chipDotName(ChipDot::dim), "dim");
}

TEST(AlertRowsRule, RowsTheirOrderAndButtons) {
    // Reduces rows to their ids, so order and presence are checked in one list comparison.
    const auto ids = [](const QList<AlertRow>& rows) {
        QStringList list;
        for (const AlertRow& r : rows)
            list << r.id;
        return list;
    };
    // Default-constructed inputs raise no alert at all.
    EXPECT_TRUE(alertRows({}).isEmpty());

    // A known denial explains the stall: only the Accessibility row.
    AlertInputs denied{.captureAccessibilityDenied = true, .captureStalled = true};
    EXPECT_EQ(ids(alertRows(denied)), QStringList({"accessibility"}));
    EXPECT_EQ(alertRows(denied)[0].kind, AlertRow::Kind::accessibility);
    EXPECT_FALSE(alertRows(denied)[0].isLoading);
    // The accessibility row shares the restart busy flag, so a running restart turns it into a
    // spinner.
    denied.isRestartingCapture = true;
    EXPECT_TRUE(alertRows(denied)[0].isLoading);

    // With three flags set together, the order is stalled, then the first agent, then the
    // accessibility-needing app. Each row has its own text, button label and action, and none is
    // loading until its own busy flag is set.
    AlertInputs all{
        .captureStalled = true, .codexNeedsSetup = true, .perplexityNeedsAccessibility = true};
    const QList<AlertRow> rows = alertRows(all);
    EXPECT_EQ(ids(rows), QStringList({"stalled", "codex", "perplexity"}));
    EXPECT_EQ(alertRowText(rows[0]), "Capture stalled — last activity >1 min ago");
    EXPECT_EQ(rows[0].actionLabel, "Restart");
    EXPECT_EQ(rows[0].action, AlertAction::restartCapture);
    EXPECT_EQ(alertRowText(rows[1]), "Codex — not connected to Mimora");
    EXPECT_EQ(rows[1].actionLabel, "Connect");
    EXPECT_EQ(rows[1].action, AlertAction::connectCodex);
    EXPECT_EQ(alertRowText(rows[2]), "Perplexity — needs Accessibility access to capture");
    EXPECT_EQ(rows[2].actionLabel, "Open Settings");
    EXPECT_EQ(rows[2].action, AlertAction::openAccessibilitySettings);
    for (const AlertRow& r : rows)
        EXPECT_FALSE(r.isLoading) << r.id.toStdString();

    // While its work runs a row shows a spinner instead of its button.
    all.isRestartingCapture = true;
    all.isConnectingCodex = true;
    const QList<AlertRow> busy = alertRows(all);
    EXPECT_TRUE(busy[0].isLoading);
    EXPECT_TRUE(busy[0].actionLabel.isEmpty());
    EXPECT_TRUE(busy[1].isLoading);
    EXPECT_TRUE(busy[1].actionLabel.isEmpty());
    EXPECT_FALSE(busy[2].isLoading);
    EXPECT_EQ(busy[2].actionLabel, "Open Settings");

    // Claude Code's and Gemini CLI's rows follow Codex's, with the same action and spinner.
    const QList<AlertRow> agents =
        alertRows({.codexNeedsSetup = true, .claudeCodeNeedsSetup = true, .geminiNeedsSetup = true});
    // Agent rows keep a fixed order among themselves, and each maps to its own connect action.
    EXPECT_EQ(ids(agents), QStringList({"codex", "claude-code", "gemini"}));
    EXPECT_EQ(alertRowText(agents[1]), "Claude Code — not connected to Mimora");
    EXPECT_EQ(agents[1].actionLabel, "Connect");
    EXPECT_EQ(agents[1].action, AlertAction::connectClaudeCode);
    EXPECT_EQ(alertRowText(agents[2]), "Gemini CLI — not connected to Mimora");
    EXPECT_EQ(agents[2].actionLabel, "Connect");
    EXPECT_EQ(agents[2].action, AlertAction::connectGemini);
    // A lone row sits at index 0, and its own connecting flag alone is enough to make it load.
    EXPECT_TRUE(alertRows({.claudeCodeNeedsSetup = true, .isConnectingClaudeCode = true})[0].isLoading);
    EXPECT_TRUE(alertRows({.geminiNeedsSetup = true, .isConnectingGemini = true})[0].isLoading);

    EXPECT_EQ(ids(alertRows({.perplexityNeedsAccessibility = true})), QStringList({"perplexity"}));
    // Denial plus setup keeps both rows, with accessibility first: a denial suppresses only the
    // stalled row.
    EXPECT_EQ(ids(alertRows({.captureAccessibilityDenied = true, .codexNeedsSetup = true})),
              QStringList({"accessibility", "codex"}));
}

// The four KickstartState cases each set the button label, whether the button can be pressed,
// whether the restarted row shows, and the result line. The button is enabled only when idle or
// failed. Only success shows the restarted row.
TEST(KickstartStateRule, ButtonAndResultThroughARestart) {
    using K = KickstartState;
    struct Case {
        K state;
        const char* label;
        bool enabled;
        bool restartedRow;
        const char* result;
    };
    const Case cases[] = {
        {K::idle(), "Restart Helper", true, false, ""},
        {K::running(), "Restarting…", false, false, ""},
        {K::succeeded(), "Helper Restarted", false, true,
         "Open a visible chat in Gemini and wait about 30 seconds."},
        {K::failed("launchctl: no such service"), "Restart Helper", true, false,
         "Could not restart helper. launchctl: no such service"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(restartButtonLabel(c.state), c.label);
        EXPECT_EQ(restartButtonEnabled(c.state), c.enabled);
        EXPECT_EQ(showsRestartedRow(c.state), c.restartedRow);
        // The app name passed in appears only in the success text. The failure text is a fixed
        // prefix followed by the state's own message.
        EXPECT_EQ(kickstartResultText(c.state, "Gemini"), c.result);
    }
    // kickstartResult ignores the message on success and keeps it on failure. An empty failure
    // message becomes the default sentence.
    EXPECT_EQ(kickstartResult(true, "ignored"), K::succeeded());
    EXPECT_EQ(kickstartResult(false, "Capture helper is not running."),
              K::failed("Capture helper is not running."));
    // A failure without words of its own.
    EXPECT_EQ(kickstartResult(false, ""), K::failed("Could not restart helper."));

    // The same app gets different titles under the two profiles, while the app at the third call
    // keeps the "needs refresh" title under the Linux profile too.
    EXPECT_EQ(recoveryPanelTitle("ChatGPT", macosTexts()), "ChatGPT needs refresh");
    EXPECT_EQ(recoveryPanelTitle("ChatGPT", linuxTexts()), "ChatGPT's page can't be read");
    EXPECT_EQ(recoveryPanelTitle("Codex", linuxTexts()), "Codex needs refresh");
    // A site's panel gives the helper's reason when there is one.
    EXPECT_EQ(recoveryPanelText("ChatGPT", linuxTexts(), QString("Accessibility is off. ")), "Accessibility is off.");
    // As the call just above shows, a given reason comes back without its trailing space and
    // replaces the generic text for a site. For this app the reason is ignored, and the generic
    // desktop wording is used instead.
    EXPECT_EQ(recoveryPanelText("Codex", linuxTexts(), QString("whatever")),
              "Mimora can see that Codex is open, but the desktop is not returning readable text to "
              "the capture helper right now.");
    // Without a reason, the two profiles' generic texts differ only in naming what fails to return
    // readable text.
    EXPECT_EQ(recoveryPanelText("ChatGPT", macosTexts()),
              "Mimora can see that ChatGPT is open, but macOS is not returning readable text to "
              "the capture helper right now.");
    EXPECT_EQ(recoveryPanelText("ChatGPT", linuxTexts()),
              "Mimora can see that ChatGPT is open, but the desktop is not returning readable text to "
              "the capture helper right now.");
}

// pauseCardState gets only the paused flag and the status text, so the choice between timed and
// untimed must come from the text itself. Not paused shows only the duration buttons. Paused shows
// status and resume, plus the bar only for a "Resuming in" countdown of any unit.
TEST(PauseCardRule, StatesByPauseAndText) {
    struct Case {
        bool paused;
        const char* text;
        PauseCardState expected;
    };
    // Each expected state names only the parts that are visible; every other flag keeps its
    // default.
    const PauseCardState durations{.showsDurations = true};
    const PauseCardState timed{.showsStatus = true, .showsBar = true, .showsResume = true};
    const PauseCardState untimed{.showsStatus = true, .showsResume = true};
    const Case cases[] = {
        {false, "", durations},
        {true, "Resuming in 30 min", timed},
        {true, "Resuming in 1 min", timed}, // the last minute still shows the bar
        {true, "Resuming…", untimed},
        {true, "Paused indefinitely", untimed},
        {true, "Resuming in 2 hours", timed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pauseCardState(c.paused, c.text), c.expected);
    }
    // ASSERT on the count guards the three indexed reads below. The buttons' order and their
    // duration values are fixed together.
    ASSERT_EQ(pauseButtons().size(), 3);
    using D = MimoraManager::PauseDuration;
    EXPECT_EQ(pauseButtons()[0].label, "30 min");
    EXPECT_EQ(pauseButtons()[0].duration, D::thirtyMinutes);
    EXPECT_EQ(pauseButtons()[1].label, "1 hour");
    EXPECT_EQ(pauseButtons()[1].duration, D::oneHour);
    EXPECT_EQ(pauseButtons()[2].label, "Indefinitely");
    EXPECT_EQ(pauseButtons()[2].duration, D::indefinite);
}

// The fill is seconds left over the pause length, floored at zero once the pause is past its end:
// 900 of 3600 gives 0.25. A length of 0 means the length is unknown. In that case 1500 s is
// measured against 1800, and 3000 s against 3600.
TEST(PauseCardRule, BarShowsTheShareOfThePauseAhead) {
    struct Case {
        double secondsLeft;
        double length;
        double fill;
    };
    const Case cases[] = {
        {1800, 1800, 1.0},  // a fresh 30-minute pause is full
        {900, 1800, 0.5},
        {3600, 3600, 1.0},
        {900, 3600, 0.25},
        {-5, 1800, 0.0},    // past its end, before the timer resumes
        {1500, 0, 1500.0 / 1800}, // restored at launch: the length is not known
        {3000, 0, 3000.0 / 3600},
    };
    // EXPECT_DOUBLE_EQ allows a few ULPs, so a ratio like 1500.0/1800 still matches if the rule
    // computes it in another order.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(pauseBarFill(c.secondsLeft, c.length), c.fill) << c.secondsLeft << " of " << c.length;
}

// The trailing area depends on the status and on whether the auto-import path exists. Idle rows
// and rows with a result offer the auto button only when the path exists, always alongside manual.
// Queued and importing rows show their state instead of buttons.
TEST(ImportRowsRule, TrailingAreaByStatus) {
    using T = ImportTrailing;
    struct Case {
        ImportStatus status;
        bool autoPathExists;
        T expected;
    };
    const Case cases[] = {
        {ImportStatus::idle(), true, T::autoAndManual},
        {ImportStatus::idle(), false, T::manual},
        {ImportStatus::queued(), true, T::queued},
        {ImportStatus::importing(), true, T::importing},
        // After a result the buttons come back: a wrong file can be corrected.
        {ImportStatus::done("3 conversations imported"), true, T::autoAndManual},
        {ImportStatus::error("error: bad zip"), false, T::manual},
    };
    for (const Case& c : cases) {
        // The trace names the expected trailing kind, since statuses have no printable form here.
        SCOPED_TRACE(importTrailingName(c.expected).toStdString());
        EXPECT_EQ(importTrailing(c.status, c.autoPathExists), c.expected);
    }
    // Only done and error have a result kind; an in-progress status gives an empty string.
    EXPECT_EQ(importResultKind(ImportStatus::done("x")), "done");
    EXPECT_EQ(importResultKind(ImportStatus::error("x")), "error");
    EXPECT_EQ(importResultKind(ImportStatus::importing()), "");
}

TEST(ImportRowsRule, RowsInOrderWithPerplexityBeforeCodex) {
    // The rows take a home folder and a profile's texts; the folder only feeds the last row's
    // auto-import path.
    const QList<ImportSourceRow> rows = importSourceRows("/home/ana", macosTexts());
    ASSERT_EQ(rows.size(), 5);
    QStringList labels, sources, manual;
    for (const ImportSourceRow& r : rows) {
        labels << r.label;
        sources << r.source;
        manual << r.manualImportLabel;
    }
    EXPECT_EQ(labels, QStringList({"ChatGPT", "Claude", "Gemini", "Perplexity", "Codex"}));
    // The fourth row has an empty source id and an empty manual label, and the last row offers a
    // ZIP chooser instead of a file chooser.
    EXPECT_EQ(sources, QStringList({"chatgpt", "claude", "gemini", "", "codex"}));
    EXPECT_EQ(manual,
              QStringList({"Choose file…", "Choose file…", "Choose file…", "", "Choose ZIP…"}));
    EXPECT_TRUE(rows[3].comingSoon);
    EXPECT_EQ(rows[3].iconColor, QColor("#20B2AA"));
    EXPECT_EQ(rows[3].instructions, "Perplexity import coming soon. New Perplexity chats are "
                                    "captured automatically while the app is open.");
    EXPECT_EQ(rows[0].instructions, "ChatGPT → Settings → Data Controls → Export data");
    EXPECT_EQ(rows[2].instructions,
              "Google Takeout → My Activity, not Gemini → Gemini Apps → JSON format");
    EXPECT_EQ(rows[0].iconColor, QColor("#10A37F"));
    EXPECT_EQ(rows[4].iconColor, QColor("#6E8FE2"));
    // Only Codex imports from this machine, from the home folder's .codex.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(rows[i].autoImportPath.has_value()) << i;
    // The auto path is the home folder with ".codex" appended, so it follows whatever home is
    // passed in.
    EXPECT_EQ(rows[4].autoImportPath, QString("/home/ana/.codex"));
}

// Three sources accept JSON or ZIP and allow folders, one accepts ZIP or JSONL and allows folders,
// and the last accepts JSON only with folders off. Every request's confirm prompt is "Import".
TEST(ImportRowsRule, FileChooserPerSource) {
    struct Case {
        const char* source;
        const char* label;
        const char* message;
        QStringList suffixes;
        bool folders;
    };
    const Case cases[] = {
        {"chatgpt",
         "ChatGPT",
         "Select your ChatGPT export folder, ZIP, or conversations JSON file",
         {"json", "zip"},
         true},
        {"claude",
         "Claude",
         "Select your Claude export ZIP, folder, or conversations JSON file",
         {"json", "zip"},
         true},
        {"gemini",
         "Gemini",
         "Select your Gemini Takeout ZIP, folder, or MyActivity.json file",
         {"json", "zip"},
         true},
        // Codex archives and session logs, but no plain JSON.
        {"codex",
         "Codex",
         "Select your Codex ZIP or folder containing sessions / archived_sessions",
         {"zip", "jsonl"},
         true},
        {"perplexity", "Perplexity", "Select your Perplexity export file", {"json"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const FileRequest r = importFileRequest(c.source, c.label);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.fileSuffixes, c.suffixes);
        EXPECT_EQ(r.chooseFolders, c.folders);
        EXPECT_EQ(r.prompt, "Import");
    }
}

TEST(HelpLinksRule, GuidePageAndVersion) {
    // A trailing slash on the base is not doubled: both forms give the same /guide URL.
    EXPECT_EQ(guideURL("https://mimora.example"), "https://mimora.example/guide");
    EXPECT_EQ(guideURL("https://mimora.example/"), "https://mimora.example/guide");
    // The footer only prefixes "v" and keeps the build number text exactly as given.
    EXPECT_EQ(footerVersionText("1.4 (212)"), "v1.4 (212)");
}
