// Every popover fixture drawn in both palettes without a QML warning, showing what its
// state calls for.

#include "PopoverHarness.h"
#include "platform/ProfileTexts.h"
#include "setup/SetupTexts.h"
#include "ui/Theme.h"
#include "ui/preview/PopoverFixtures.h"
#include "ui/preview/PreviewSession.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::preview;

namespace {

// Renders every popover preview fixture through PreviewSession and checks what the drawn scene
// shows. Expected lists, for each fixture name, the texts that must be visible, the texts that
// must not be, and the icon symbol names that must be present. The first test loads each fixture
// in the light and dark palettes, grabs an image, and requires no QML warnings, a fixed logical
// size and a background pixel. It then matches the lists against the session's visible texts and
// symbols, and requires an entry for every fixture in popoverFixtures. The remaining tests look up
// named items in one fixture's item tree to check visibility, properties, colours, wrapping,
// animation state and layout.
struct Expected {
    const char* fixture;
    QStringList shown;
    QStringList hidden;
    QStringList symbols = {};
};

// The footer labels are appended only to the first fixture's shown list, using QStringList's +
// operator.
const QStringList kFooter = {"Import", "Help", "Feedback", "Quit", "v1.0"};
// This is the same sentence the rule test expects from alertRowText for a stalled row.
const QString kStalledRow = "Capture stalled — last activity >1 min ago";
// The fixtures run on the Linux profile, whose words these are.
const ProfileTexts& kTexts = linuxTexts();
const QString kCodexRow = "Codex — not connected to Mimora";
// This text is listed as hidden for fixtures that show or are generating a brief, so it checks
// that the brief replaced it.
const QString kNoBrief = "No useful brief yet. Try refresh after more activity.";
const QString kPinHint =
    "Say \"mimo: pin this\" to save the latest useful section. You can ask for the full conversation later.";

// QStringList::contains matches whole strings, so each shown or hidden entry must equal one
// complete visible text, not part of one. Hidden lists mostly name texts from a neighbouring
// state, to catch that state leaking through. symbols may be left out and then checks nothing.
QList<Expected> expectations() {
    return {
        {"main-capturing",
         QStringList{"Mimora", "CAPTURING", "CAPTURE + RECALL", "CAPTURE ONLY", "Claude", "Codex",
                     "ChatGPT", "Gemini", "Perplexity", "capturing", "open", "no page",
                     "1284 sessions in memory", "96 last 30 days", "Privacy Pause", "30 min",
                     "1 hour", "Indefinitely", "Memory Brief", kNoBrief, "mimo:"} +
             kFooter,
         {"Resume now", kStalledRow, kCodexRow, "Local helper updated", "unreadable",
          "Open Guide"},
         {"hand.raised"}},
        {"main-connecting-first-launch",
         {"CONNECTING", "Loading session count…", "0 last 30 days", "connecting"},
         {"0 sessions captured", "capturing"}},
        {"main-paused",
         {"PAUSED", "paused", "Resuming in 24 min", "Resume now"},
         {"30 min", "capturing", "no page"},
         {"pause.fill"}},
        {"main-paused-indefinitely",
         {"PAUSED", "Paused indefinitely", "Resume now", "not connected", kCodexRow, "Connect"},
         {"30 min"}},
        {"main-stalled-recovery",
         {"STALLED", "unreadable", kStalledRow, "Restart", "Claude's page can't be read",
          kTexts.recoveryPanelText.arg("Claude"), "Restart Helper", "Open Accessibility Settings"},
         {"Helper restarted", kTexts.accessibilityAlertTitle},
         {"xmark", "exclamationmark.triangle"}},
        {"main-capture-off", {"OFF"}, {"STALLED", "PAUSED", "capturing"}},
        {"main-accessibility-denied",
         {kTexts.accessibilityAlertTitle, kTexts.accessibilityAlertText, kTexts.accessibilityAlertHint,
          "Open Settings", "Reveal Helper", "Restart"},
         {kStalledRow, "Claude's page can't be read"}},
        {"main-codex-not-connected",
         {"CAPTURING", kCodexRow, "Connect", "not connected"},
         {kStalledRow}},
        {"main-toast", {"Helper not installed yet. Open Mimora first."}, {}},
        {"main-help-menu",
         {"Open Guide", "Open Logs", "Restore from Backup…", "Uninstall Mimora…"},
         {}},
        {"main-helper-updated",
         {"Local helper updated", setup_text::upgradeNoticePlain, "Done",
          "Perplexity — needs Accessibility access to capture", "Open Settings"},
         {kStalledRow},
         {"arrow.triangle.2.circlepath.circle.fill"}},
        {"main-memory",
         {"Pinned · 3", "Release checklist for 2.4", "Full", "Section", "Trip budget", kPinHint, "Memory Brief",
          "Claude", "2 h ago", "Release plan for the tray app", "Gemini", "Reading list", "mimo:",
          "<topic> · pin this"},
         {"Generating…", kNoBrief, "No sessions yet."},
         {"pin.fill", "sparkles", "arrow.clockwise"}},
        {"main-memory-paused", {"Pinned · 3", "Memory Brief", "Resume now"}, {"30 min"}},
        {"main-pins-scrolling", {"Pinned · 11", "Pinned section number 1", kPinHint}, {}},
        {"main-pin-menu", {"Copy recall prompt", "Unpin"}, {}, {"arrow.uturn.backward", "pin.slash"}},
        {"main-brief-menu", {"Copy recall prompt"}, {"Unpin", "Pinned · 3"}, {"arrow.uturn.backward"}},
        {"main-brief-generating", {"Memory Brief", "Generating…", "mimo:"}, {kNoBrief}},
        {"main-local-ai-not-set-up",
         {"Local AI (Ollama)", "Enable", kTexts.localAiDescription},
         {"Set up", "Setting up…", "Search + smart Obsidian titles ready"},
         {"sparkle.magnifyingglass"}},
        {"main-local-ai-installing",
         {"Downloading search model (~274 MB)…"},
         {"Enable", "Set up", "Local AI (Ollama)", kTexts.localAiDescription}},
        {"main-local-ai-failed",
         {"Ollama's download did not match its published checksum, so nothing was installed. Try again."},
         {"Enable"}},
        {"main-local-ai-failed-later",
         {"Enable", "Ollama's download did not match its published checksum, so nothing was installed. Try again."},
         {"Setting up…"}},
        {"main-local-ai-search-only",
         {"Local AI (Ollama)", "Semantic search ready · smart titles need setup", "Set up",
          "Smart titles, summaries, and Regenerate title with AI need an extra ~2 GB chat model. Search works "
          "without it."},
         {"Enable", kTexts.localAiDescription}},
        {"main-local-ai-ready",
         {"Local AI (Ollama)", "Search + smart Obsidian titles ready"},
         {"Enable", "Set up", "Semantic search ready · smart titles need setup"},
         {"checkmark"}},
        {"obsidian-get", {"Obsidian Wiki", "Get Obsidian"}, {"Create vault", "Obsidian Sync"}},
        {"obsidian-set-up", {"Obsidian Sync", "Create vault", "Already have an Obsidian vault?", "Use existing"},
         {"Get Obsidian", "Sync now"}},
        {"obsidian-connected",
         {"Mimora-Wiki", "Syncing all sessions as readable notes", "Auto-sync every 10 min · Last synced 5m ago",
          "Open", "Change", "Sync now", "Auto-sync on", "Advanced"},
         {"Create vault", "Syncing…", "Sync scope"}},
        {"obsidian-connected-no-app", {"Change", "Auto-sync off", "Sync now"}, {"Open", "Get Obsidian"}},
        {"obsidian-exporting", {"Syncing…", "Auto-sync on"}, {"Sync now", "Open", "Change"}},
        {"obsidian-advanced",
         {"Sync scope", "Pinned only", "Note detail", "Full captured text", "Improve old titles", "Improve",
          "Includes the full captured text. Vault size grows, and some UI text may look messy."},
         {"All sessions"}},
        {"obsidian-improving", {"Improving titles…"}, {"Improve old titles"}},
        {"import-idle",
         {"Mimora", "Import your AI history",
          kTexts.importIntro,
          "Add any histories you want. Mimora imports them one at a time.",
          "Imports stay local. Mimora reads conversation files only and skips account, auth, "
          "and config files when present.",
          "ChatGPT → Settings → Data Controls → Export data",
          "claude.ai → Settings → Export data (ZIP, folder, or conversations.json)",
          kTexts.codexInstructions, "Choose file…", "Auto-import", "Choose ZIP…", "Coming soon",
          kTexts.perplexityComingSoon,
          "Each import is optional — skip any app you don't use.", "Skip for now", "Continue"},
         {"Queued", "CAPTURING"},
         {"bubble.left.fill", "sparkles", "star.fill", "bolt.fill", "terminal", "chevron.right"}},
        {"import-idle-end", {"Auto-import", "Choose ZIP…", "Coming soon"}, {}},
        {"import-statuses",
         {"12 conversations imported", "Importing + indexing…", "Queued",
          "Error: no sessions or archived_sessions folder found in ZIP. A Codex history is the ~/.codex folder of the computer it ran on: choose that folder, or a ZIP of it.", "Choose file…"},
         {"Auto-import"},
         {"checkmark", "clock", "exclamationmark.circle"}},
        {"import-statuses-end",
         {"Error: no sessions or archived_sessions folder found in ZIP. A Codex history is the ~/.codex folder of the computer it ran on: choose that folder, or a ZIP of it.", "Choose ZIP…"},
         {}},
    };
}

// Both overloads forward to the harness's itemNamed: this one searches under a given item, the
// next one in a whole session. Callers that ASSERT_NE on the result guard against a missing name.
QQuickItem* named(QQuickItem* under, const QString& name) {
    return mimora::test::itemNamed(under, name);
}

QQuickItem* named(PreviewSession& s, const QString& name) {
    return mimora::test::itemNamed(s, name);
}

} // namespace

TEST(PopoverRender, EveryFixtureInBothPalettesWithoutWarnings) {
    QStringList covered;
    for (const Expected& e : expectations()) {
        // Names are collected so the final loop can prove every fixture has an entry.
        covered << e.fixture;
        const PreviewFixture* fixture = findPreviewFixture(e.fixture);
        // ASSERT ends the test at the first unknown name, so *fixture below never dereferences
        // null.
        ASSERT_NE(fixture, nullptr) << e.fixture;
        for (const Palette palette : {Palette::light, Palette::dark}) {
            SCOPED_TRACE(std::string(e.fixture) + (palette == Palette::dark ? " dark" : " light"));
            // Motion is off for these renders; the animation test further down omits this
            // argument.
            PreviewSession session(*fixture, palette, /*motion=*/false);
            // If loading fails, the collected warnings are printed as the failure message.
            ASSERT_TRUE(session.loaded()) << session.warnings().join("\n").toStdString();
            const QImage image = session.grab();
            // Warnings are read after the grab, so any raised while drawing are included.
            EXPECT_TRUE(session.warnings().isEmpty())
                << session.warnings().join("\n").toStdString();
            // Dividing by devicePixelRatio compares logical size: a grab of 720×1080 at ratio 2
            // still passes as 360×540.
            ASSERT_EQ(image.size() / image.devicePixelRatio(), QSize(360, 540));
            const MMTheme& t = palette == Palette::dark ? MMTheme::dark() : MMTheme::light();
            // A pixel near the bottom-left corner must be exactly the palette's background, so a
            // render in the wrong palette fails here.
            EXPECT_EQ(image.pixelColor(2, 530), t.bg);

            const QStringList texts = session.visibleTexts();
            for (const QString& s : e.shown)
                EXPECT_TRUE(texts.contains(s)) << "missing: " << s.toStdString();
            for (const QString& s : e.hidden)
                EXPECT_FALSE(texts.contains(s)) << "should not show: " << s.toStdString();
            const QStringList symbols = session.visibleSymbols();
            for (const QString& s : e.symbols)
                EXPECT_TRUE(symbols.contains(s)) << "missing icon: " << s.toStdString();
        }
    }
    // Every popover fixture has its expectations here.
    for (const PreviewFixture& f : popoverFixtures())
        EXPECT_TRUE(covered.contains(f.name)) << f.name.toStdString();
}

// Checks the same header and pause-card choices as the rule tests, but on the drawn items of five
// fixtures, through visibility and the switch's isOn property.
TEST(PopoverRender, HeaderSwitchAndPauseCardFollowTheState) {
    struct Case {
        const char* fixture;
        bool switchShown;
        bool switchOn;
        bool durations;
        bool bar;
    };
    const Case cases[] = {
        {"main-capturing", true, true, true, false},
        {"main-stalled-recovery", true, true, true, false},
        {"main-capture-off", true, false, true, false},
        {"main-paused", false, false, false, true},
        {"main-paused-indefinitely", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        PreviewSession session(*findPreviewFixture(c.fixture), Palette::light, false);
        QQuickItem* sw = named(session, "captureSwitch");
        ASSERT_NE(sw, nullptr);
        EXPECT_EQ(sw->isVisible(), c.switchShown);
        // isOn is read even when the switch is hidden, so its value for paused fixtures is pinned
        // as well.
        EXPECT_EQ(sw->property("isOn").toBool(), c.switchOn);
        EXPECT_EQ(named(session, "durations")->isVisible(), c.durations);
        EXPECT_EQ(named(session, "pauseBar")->isVisible(), c.bar);
    }
}

TEST(PopoverRender, ChipDotsTakeTheirColours) {
    const MMTheme& t = MMTheme::light();
    // Finds the dot under a chip named "chip-" plus the app, and returns an invalid QColor when no
    // dot is found, so the comparison fails.
    const auto dotOf = [](PreviewSession& s, const QString& app) {
        QQuickItem* dot = named(named(s, "chip-" + app), "dot");
        return dot ? dot->property("color").value<QColor>() : QColor();
    };
    PreviewSession capturing(*findPreviewFixture("main-capturing"), Palette::light, false);
    // Every app except the two skipped below has its own colour from appSources as its dot, so the
    // brand dot is drawn per app.
    for (const AppSource& source : appSources()) {
        if (source.name == "Gemini" || source.name == "Perplexity")
            continue;
        EXPECT_EQ(dotOf(capturing, source.name), source.color) << source.name.toStdString();
    }
    // These two apps match the rule test's not-running and never-read cases.
    EXPECT_EQ(dotOf(capturing, "Gemini"), t.dim);       // not running
    EXPECT_EQ(dotOf(capturing, "Perplexity"), t.muted); // running, never read

    // The same chip turns amber in the stalled fixture and dim while paused.
    PreviewSession stalled(*findPreviewFixture("main-stalled-recovery"), Palette::light, false);
    EXPECT_EQ(dotOf(stalled, "Claude"), t.amber);

    PreviewSession paused(*findPreviewFixture("main-paused"), Palette::light, false);
    EXPECT_EQ(dotOf(paused, "Claude"), t.dim);
}

// A long error is shown whole, wrapped inside its row, beside a button to try again.
TEST(PopoverRender, LongImportErrorIsShownWholeAndWrapped) {
    PreviewSession session(*findPreviewFixture("import-statuses-end"), Palette::light, false);
    QQuickItem* row = named(session, "importRow-codex");
    ASSERT_NE(row, nullptr);
    QQuickItem* message = named(row, "resultMessage");
    ASSERT_NE(message, nullptr);
    // More than two lines shows the text wrapped, and a false truncated flag shows nothing was
    // elided.
    EXPECT_GT(message->property("lineCount").toInt(), 2);
    EXPECT_FALSE(message->property("truncated").toBool());
    EXPECT_TRUE(session.visibleTexts().contains("Choose ZIP…"));
    // It stays inside its row.
    const QRectF inRow =
        message->mapRectToItem(row, QRectF(0, 0, message->width(), message->height()));
    EXPECT_LE(inRow.right(), row->width());
}

// An object (an animation) that some item of the visual tree holds under that name.
QObject* heldObject(QQuickItem* item, const QString& name) {
    // A null item ends that branch, which also covers a missing content item.
    if (!item)
        return nullptr;
    // Only direct QObject children are searched at each level, then the visual children in order,
    // so the first match found depth-first is returned.
    if (QObject* found = item->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return found;
    // childItems walks the visual tree, which need not match the QObject parent tree used by
    // findChild.
    for (QQuickItem* child : item->childItems()) {
        if (QObject* found = heldObject(child, name))
            return found;
    }
    return nullptr;
}

// Each fixture's endless animation must run while shown, stop when the window hides and run again
// when it is shown, as read from its running property.
TEST(PopoverRender, EndlessAnimationsStopWhileThePopoverIsHidden) {
    for (const char* fixture : {"main-capturing", "import-statuses"}) {
        SCOPED_TRACE(fixture);
        PreviewSession session(*findPreviewFixture(fixture), Palette::light);
        // The capturing fixture holds an animation named "pulse" and the import fixture one named
        // "spin".
        QObject* animation =
            heldObject(session.window()->contentItem(), QString(fixture) == "main-capturing" ? "pulse" : "spin");
        ASSERT_NE(animation, nullptr);
        EXPECT_TRUE(animation->property("running").toBool());
        session.window()->hide();
        EXPECT_FALSE(animation->property("running").toBool());
        session.window()->show();
        EXPECT_TRUE(animation->property("running").toBool());
    }
}

TEST(PopoverRender, AlertRowsWrapInsteadOfCuttingTheirText) {
    PreviewSession session(*findPreviewFixture("main-helper-updated"), Palette::light, false);
    int rows = 0;
    // Rows missing from this fixture are skipped, but the check after the loop requires at least
    // one.
    for (const char* name : {"alert-stalled", "alert-perplexity", "alert-codex"}) {
        QQuickItem* row = named(session, name);
        if (!row)
            continue;
        ++rows;
        QQuickItem* text = named(row, "alertText");
        ASSERT_NE(text, nullptr) << name;
        // QList::value returns nullptr past the end, so a text item with no child fails the ASSERT
        // instead of crashing.
        QQuickItem* inner = text->childItems().value(0);
        ASSERT_NE(inner, nullptr);
        EXPECT_FALSE(inner->property("truncated").toBool()) << name;
        // Every line of it fits in the row.
        EXPECT_LE(text->height(), row->height()) << name;
    }
    EXPECT_GE(rows, 1);
}

TEST(PopoverRender, OffSwitchTakesTheDarkTrackInDarkRenders) {
    PreviewSession session(*findPreviewFixture("main-capture-off"), Palette::dark, false);
    QQuickItem* sw = named(session, "captureSwitch");
    ASSERT_NE(sw, nullptr);
    // Asserting the off state first ensures the colour compared is the off track's.
    ASSERT_FALSE(sw->property("isOn").toBool());
    // The switch's background property is read as the track item whose colour is compared.
    auto* track = sw->property("background").value<QQuickItem*>();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->property("color").value<QColor>(), MMTheme::dark().trackOff);
}

TEST(PopoverRender, AFreshPauseFillsItsBar) {
    PreviewSession session(*findPreviewFixture("main-capturing"), Palette::light, false);
    MimoraManager& m = *session.scene().manager();
    // Pausing on the fixture's own manager drives the real binding path rather than a fixture
    // state.
    m.pause(MimoraManager::PauseDuration::thirtyMinutes);
    // Processing events lets the pause reach the bound items before they are read.
    QCoreApplication::processEvents();
    QQuickItem* bar = named(session, "pauseBar");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    QQuickItem* fill = bar->childItems().value(0);
    ASSERT_NE(fill, nullptr);
    // A fresh 30-minute pause is 1800 of 1800 seconds, so the fill's width must equal the bar's.
    EXPECT_DOUBLE_EQ(fill->width(), bar->width());
    m.resume();
}

TEST(ComponentRender, CardCornersStayRoundOverEdgeToEdgeContent) {
    // The fixture is loaded only so the module and engine exist for the inline component.
    PreviewSession holder(*findPreviewFixture("components"), Palette::light, false); // the module is loaded
    QQmlComponent component(qmlEngine(holder.root()));
    // The inline scene puts a red rectangle under a card at (10, 10), filling the card edge to
    // edge, so only the card's clipping can keep red out of its corners.
    component.setData(R"(import QtQuick
import Mimora.UI
Rectangle {
    width: 120; height: 80; color: Theme.bg
    MMCard { x: 10; y: 10; width: 100; height: 60
        Rectangle { width: 100; height: 60; color: "#ff0000" } }
})", QUrl());
    // unique_ptr owns the created item, and ASSERT prints the component's errors when creation
    // fails.
    std::unique_ptr<QQuickItem> scene(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_NE(scene, nullptr) << component.errorString().toStdString();
    // Parenting the item into the window's content item with a high z draws it above the fixture
    // in the grab.
    scene->setParentItem(holder.window()->contentItem());
    scene->setZ(1000);
    const QImage image = holder.grab();
    // (10, 10) is the card's top-left corner, where the rounding must clip the red.
    EXPECT_NE(image.pixelColor(10, 10), QColor("#ff0000")); // outside the rounding
    EXPECT_EQ(image.pixelColor(60, 40), QColor("#ff0000"));
    EXPECT_EQ(image.pixelColor(12, 40), QColor("#ff0000")); // along the edge, inside
}
