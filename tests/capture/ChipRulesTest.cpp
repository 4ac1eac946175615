/*
 * Pins the rules that turn an app's capture status into a chip state and a chip label, with a
 * fixed clock so every age is exact. Each table row builds an AppCaptureStatus through the app
 * helper and checks chipState, chipLabel, displayChipState or stalledAppNames against the expected
 * value, printing the row's name on failure. Label rows each edit a fresh copy of one shared base
 * of inputs. The same rows then run a second time with the chat apps declared browser sites, which
 * bring their own no-page and unreadable words.
 */
#include "capture/ChipRules.h"

#include <gtest/gtest.h>

using namespace mimora;

namespace {

// Fixed reference time that every age in the tables is counted back from, so the 120 s and 121 s
// rows fall exactly on either side of the limit.
const QDateTime kNow = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);

// Builds a status whose last good accessibility read lies the given seconds before kNow. A nullopt
// age leaves lastSuccessfulAxAt empty, and failures default to zero.
AppCaptureStatus app(const QString& name, bool running, std::optional<qint64> lastAxSecondsAgo, qint64 failures = 0) {
    AppCaptureStatus s;
    s.appName = name;
    s.isRunning = running;
    if (lastAxSecondsAgo)
        s.lastSuccessfulAxAt = kNow.addSecs(-*lastAxSecondsAgo);
    s.consecutiveAxFailures = failures;
    return s;
}

} // namespace

TEST(ChipState, RuleBoundaries) {
    struct Case {
        const char* name;
        AppCaptureStatus status;
        bool connecting;
        ChipState expected;
    };
    // Running and never read, but captured one second ago: the table expects this to show as open
    // rather than capturing or stalled.
    AppCaptureStatus recentCaptureNoAx = app("Claude", true, std::nullopt);
    recentCaptureNoAx.lastCaptureAt = kNow.addSecs(-1);
    // Rows follow which rule wins. Connecting beats failures and age, and not running beats
    // connecting. After that, three failures and a good read older than 120 s are the stall
    // thresholds.
    const std::vector<Case> cases = {
        {"connecting wins for a running app", app("Claude", true, 500, 9), true, ChipState::connecting},
        {"not running is idle even when connecting", app("Claude", false, 1), true, ChipState::idle},
        {"2 failures is not stalled", app("Claude", true, 10, 2), false, ChipState::capturing},
        {"3 failures is stalled", app("Claude", true, 10, 3), false, ChipState::stalled},
        {"good read 120 s ago", app("Claude", true, 120), false, ChipState::capturing},
        {"good read 121 s ago", app("Claude", true, 121), false, ChipState::stalled},
        {"never read, recent capture", recentCaptureNoAx, false, ChipState::open},
    };
    // Streaming the row name into the failure message makes a broken rule name itself.
    for (const Case& c : cases)
        EXPECT_EQ(chipState(c.status, c.connecting, kNow), c.expected) << c.name;

    // Claude's good read is 200 s old, so it is stalled. ChatGPT's is older still, but it is not
    // running. Codex read 5 s ago. So only Claude is listed.
    const QMap<QString, AppCaptureStatus> statuses{{"Claude", app("Claude", true, 200)},
                                                   {"ChatGPT", app("ChatGPT", false, 900)},
                                                   {"Codex", app("Codex", true, 5)}};
    EXPECT_EQ(stalledAppNames(statuses, kNow), QStringList{"Claude"});
}

TEST(ChipLabel, PublishedFieldsDecide) {
    // Base for every label row: capture on, details for Claude (stalled at 200 s) and Codex
    // (healthy at 5 s), and running flags alone for ChatGPT and Gemini. Perplexity has nothing at
    // all.
    ChipInputs base;
    base.isCapturing = true;
    base.appStatusDetails = {{"Claude", app("Claude", true, 200)}, {"Codex", app("Codex", true, 5)}};
    base.appStatuses = {{"Claude", true}, {"Codex", true}, {"ChatGPT", true}, {"Gemini", false}};

    struct Case {
        const char* name;
        // Edits the row's copy of base before the label is asked for; an empty lambda checks base
        // as it is.
        std::function<void(ChipInputs&)> change;
        QString app;
        QString label;
    };
    const std::vector<Case> cases = {
        {"stalled app", [](ChipInputs&) {}, "Claude", "needs refresh"},
        {"healthy app", [](ChipInputs&) {}, "Codex", "capturing"},
        {"running without details", [](ChipInputs&) {}, "ChatGPT", "open"},
        {"not running", [](ChipInputs&) {}, "Gemini", "off"},
        {"unknown app", [](ChipInputs&) {}, "Perplexity", "off"},
        {"recovering beats stalled", [](ChipInputs& in) { in.captureRecoveringApps = {"Claude"}; }, "Claude", "recovering"},
        {"paused", [](ChipInputs& in) { in.isPaused = true; }, "Codex", "paused"},
        {"codex not connected even when paused",
         [](ChipInputs& in) { in.isPaused = true; in.codexNeedsSetup = true; }, "Codex", "not connected"},
        {"sleeping", [](ChipInputs& in) { in.isSystemSleeping = true; }, "Claude", "sleeping"},
        {"capture off", [](ChipInputs& in) { in.isCapturing = false; }, "Codex", "off"},
        {"connecting without details", [](ChipInputs& in) { in.isCaptureConnecting = true; }, "ChatGPT", "connecting"},
        // Codex is read from its session files: a recent capture is capture at work even
        // when no codex process was seen; an old one is not.
        {"codex session captured a minute ago, no process",
         [](ChipInputs& in) {
             // The record is replaced with one that is neither running nor ever read, so
             // lastCaptureAt alone decides: 60 s ago reads as capturing, 3600 s as off.
             in.appStatusDetails["Codex"] = app("Codex", false, std::nullopt);
             in.appStatusDetails["Codex"].lastCaptureAt = kNow.addSecs(-60);
         },
         "Codex", "capturing"},
        {"codex session captured an hour ago, no process",
         [](ChipInputs& in) {
             in.appStatusDetails["Codex"] = app("Codex", false, std::nullopt);
             in.appStatusDetails["Codex"].lastCaptureAt = kNow.addSecs(-3600);
         },
         "Codex", "off"},
    };
    // Where the chat sites are pages in a browser, a site with no page open and a page
    // that cannot be read say so; capture that is off is still "off", and desktop words
    // stay for what is not a site.
    const auto asSites = [](ChipInputs& in) {
        // Perplexity is listed as a site though base has no entry for it, which is why it reads as
        // no page below.
        in.browserSites = {"Claude", "ChatGPT", "Gemini", "Perplexity"};
        in.noPageLabel = "no page";
        in.unreadableLabel = "unreadable";
    };
    // Codex is left out of browserSites, so a 500 s old read still gives it the desktop label
    // needs refresh.
    const std::vector<Case> siteCases = {
        {"unreadable page", asSites, "Claude", "unreadable"},
        {"no page", asSites, "Gemini", "no page"},
        {"site never reported", asSites, "Perplexity", "no page"},
        {"page read", [&](ChipInputs& in) { asSites(in); in.appStatusDetails["Claude"] = app("Claude", true, 3); },
         "Claude", "capturing"},
        {"capture off", [&](ChipInputs& in) { asSites(in); in.isCapturing = false; }, "Gemini", "off"},
        {"paused", [&](ChipInputs& in) { asSites(in); in.isPaused = true; }, "Gemini", "paused"},
        {"not a site", [&](ChipInputs& in) { asSites(in); in.appStatusDetails["Codex"] = app("Codex", true, 500); },
         "Codex", "needs refresh"},
    };
    // Both tables share one loop, and each row starts from an untouched copy of base so no change
    // leaks into the next row.
    for (const auto* table : {&cases, &siteCases})
        for (const Case& c : *table) {
            ChipInputs in = base;
            c.change(in);
            EXPECT_EQ(chipLabel(in, c.app, kNow), c.label) << c.name;
        }
    // codexNeedsSetup alone makes displayChipState report stalled for Codex, even though its
    // details show a good read 5 s ago.
    ChipInputs codex = base;
    codex.codexNeedsSetup = true;
    EXPECT_EQ(displayChipState(codex, "Codex", kNow), ChipState::stalled);
}
