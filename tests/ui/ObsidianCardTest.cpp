// The Obsidian card: its state rules, each state drawn from the real state object, its
// buttons reaching the manager, and the note items of the memory cards' menus.

#include "PopoverHarness.h"
#include "ui/MemoryCardRules.h"
#include "ui/ObsidianCardRules.h"

#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;
using namespace mimora::preview;

namespace {

// The session's scene is the PopoverHarness that harnessFixture built, so this downcast reaches
// its state and env; a dynamic_cast to a reference throws std::bad_cast if the scene were of
// another type.
PopoverHarness& harness(PreviewSession& s) {
    return dynamic_cast<PopoverHarness&>(s.scene());
}

// Looks the item up by object name whether it is shown or not, so a disabled or dimmed control can
// still be inspected; it is null only when no item in the visual tree has that name.
QQuickItem* button(PreviewSession& s, const QString& name) {
    return itemNamed(s, name);
}

// byName only descends through visible items, so a named item inside a hidden parent counts as not
// shown here.
bool shown(PreviewSession& s, const QString& name) {
    return byName(s, name) != nullptr;
}

// Marks Obsidian installed and publishes a vault path under the temporary home; several cases
// below call this first and then flip a single flag on top of it.
void connectVault(PopoverHarness& h) {
    h.state->setObsidianInstalled(true);
    h.state->publishObsidianVaultPath(h.env.home.path() + "/Documents/Mimora-Wiki");
}

} // namespace

// With no vault path the state depends only on the installed flag (false gives getObsidian, true
// gives setUp); any vault value, even an empty QString, gives connected whatever the flag says.
TEST(ObsidianCardRules, StatesAndLines) {
    EXPECT_EQ(obsidianCardState(std::nullopt, false), ObsidianCardState::getObsidian);
    EXPECT_EQ(obsidianCardState(std::nullopt, true), ObsidianCardState::setUp);
    EXPECT_EQ(obsidianCardState(QString(), false), ObsidianCardState::connected);
    EXPECT_EQ(obsidianCardState(QString("/v"), true), ObsidianCardState::connected);

    EXPECT_EQ(obsidianSyncLine("all", "readable"), "Syncing all sessions as readable notes");
    EXPECT_EQ(obsidianSyncLine("pinned_only", "full"), "Syncing pinned sessions as full captured text");
    // An unknown last sync gives no " · Last synced" part; 59 seconds reads "just now" and 3600
    // reads "1h ago".
    EXPECT_EQ(obsidianAutoSyncLine(true, std::nullopt), "Auto-sync every 10 min");
    EXPECT_EQ(obsidianAutoSyncLine(false, 59), "Auto-sync off · Last synced just now");
    EXPECT_EQ(obsidianAutoSyncLine(true, 3600), "Auto-sync every 10 min · Last synced 1h ago");

    // The improvement note needs both the first flag and a count above zero; its text says "title"
    // for 1 and "titles" for 3.
    EXPECT_FALSE(obsidianShowsTitleImprovement(false, 3));
    EXPECT_FALSE(obsidianShowsTitleImprovement(true, 0));
    EXPECT_TRUE(obsidianShowsTitleImprovement(true, 1));
    EXPECT_TRUE(obsidianTitleImprovementText(1).endsWith("1 older title can be improved."));
    EXPECT_TRUE(obsidianTitleImprovementText(3).endsWith(" 3 older titles can be improved."));
}

// Table of cases: each setup runs inside the harness constructor before ContentView loads, then
// the named controls are checked as shown, hidden or disabled.
TEST(ObsidianCardViews, EachStateShowsItsControls) {
    struct Case {
        const char* what;
        PopoverHarness::Setup setup;
        QStringList shownNames;
        QStringList hiddenNames;
        QStringList disabledNames;
    };
    const std::vector<Case> cases = {
        {"get Obsidian", [](PopoverHarness&) {}, {"getObsidian"}, {"createVault", "useExisting", "syncNow"}, {}},
        {"set up", [](PopoverHarness& h) { h.state->setObsidianInstalled(true); }, {"createVault", "useExisting"},
         {"getObsidian", "syncNow"}, {}},
        {"connected", connectVault, {"openVault", "changeVault", "syncNow", "autoSync", "readyMark"},
         {"createVault", "syncing", "advanced"}, {}},
        {"connected without Obsidian",
         [](PopoverHarness& h) {
             connectVault(h);
             h.state->setObsidianInstalled(false);
         },
         {"changeVault", "syncNow"}, {"openVault"}, {}},
        {"exporting",
         [](PopoverHarness& h) {
             connectVault(h);
             h.state->setObsidianExporting(true);
         },
         {"syncing", "autoSync"}, {"openVault", "changeVault", "syncNow", "readyMark"}, {}},
        {"improving titles",
         [](PopoverHarness& h) {
             connectVault(h);
             h.state->setObsidianImprovingTitles(true);
         },
         {"openVault", "changeVault", "syncNow", "autoSync"}, {"readyMark", "syncing"},
         {"openVault", "changeVault", "syncNow"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreviewSession session(harnessFixture(c.setup), Palette::light, false);
        ASSERT_TRUE(session.loaded());
        // Any QML warning fails the case, and every warning is joined into the failure message.
        EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join("\n").toStdString();
        for (const QString& name : c.shownNames)
            EXPECT_TRUE(shown(session, name)) << name.toStdString();
        for (const QString& name : c.hiddenNames)
            EXPECT_FALSE(shown(session, name)) << name.toStdString();
        // A disabled control must be both not enabled and dimmed to exactly 0.4 opacity.
        for (const QString& name : c.disabledNames) {
            QQuickItem* item = button(session, name);
            ASSERT_NE(item, nullptr) << name.toStdString();
            EXPECT_FALSE(item->isEnabled()) << name.toStdString();
            EXPECT_DOUBLE_EQ(item->opacity(), 0.4) << name.toStdString();
        }
        // Whenever autoSync exists, it stays enabled in every case, even while exporting or
        // improving titles, when the other actions are hidden or disabled.
        if (QQuickItem* autoSync = button(session, "autoSync")) {
            EXPECT_TRUE(autoSync->isEnabled());
        }
    }
}

// Chat model ready plus three upgradable titles makes the advanced panel show the
// title-improvement line with the count 3.
TEST(ObsidianCardViews, ButtonsAndAdvancedSettingsReachTheManager) {
    PreviewSession session(harnessFixture([](PopoverHarness& h) {
                               connectVault(h);
                               h.state->setChatModelReady(true);
                               h.state->setObsidianTitleUpgradeCount(3);
                           }),
                           Palette::dark, false);
    PopoverHarness& h = harness(session);
    // The toast and the in-flight export flag are already set right after the click, before any
    // dispatcher queue runs.
    ASSERT_TRUE(clickItem(session, byName(session, "syncNow")));
    EXPECT_EQ(h.state->toastMessage(), "Syncing Obsidian…");
    EXPECT_TRUE(h.state->jobs->exportInFlight);

    ASSERT_TRUE(clickItem(session, byName(session, "autoSync")));
    // The auto-sync change only lands after the main queue runs; processEvents then lets the
    // button's label catch up, going from on to off.
    h.env.dispatcher.runMain();
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.state->obsidianAutoSyncEnabled());
    EXPECT_EQ(byName(session, "autoSync")->property("label").toString(), "Auto-sync off");

    EXPECT_FALSE(shown(session, "advanced"));
    ASSERT_TRUE(clickItem(session, byName(session, "advancedToggle")));
    ASSERT_TRUE(shown(session, "advanced"));
    EXPECT_TRUE(session.visibleTexts().contains(
        "Regenerate titles created before Local AI was ready. 3 older titles can be improved."));
    EXPECT_TRUE(session.visibleTexts().contains(
        "Keeps long notes compact by including the beginning and latest captured text."));

    // The scope menu is opened through its label; the grab between the two clicks lets the popup
    // render before its entry is looked up by name.
    ASSERT_TRUE(clickItem(session, byName(session, "scopeMenuLabel")));
    session.grab();
    ASSERT_TRUE(clickItem(session, byName(session, "action-Pinned only")));
    h.env.dispatcher.runMain();
    QCoreApplication::processEvents();
    // The stored mode is "pinned_only" while the label reads "Pinned only"; the sync line keeps
    // the "readable" format and changes only the scope.
    EXPECT_EQ(h.state->obsidianExportMode(), "pinned_only");
    EXPECT_EQ(byName(session, "scopeMenuLabel")->property("text").toString(), "Pinned only");
    EXPECT_TRUE(session.visibleTexts().contains("Syncing pinned sessions as readable notes"));
    EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join("\n").toStdString();
}

TEST(ObsidianMenus, NoteItemsFollowTheVaultAndTheOverride) {
    // The session id carries spaces and a newline; briefSessionId trims it to "s1".
    BriefEntry withSession{QUuid::createUuid(), "Claude", "t", "1 h ago", "p", "q", QString(" s1 \n")};
    BriefEntry blank = withSession;
    // A session id made only of spaces counts as none, so the Obsidian items are left out even
    // when the first flag is true.
    blank.session_id = QString("  ");
    PinEntry pin;
    pin.pin_id = "p1";
    const auto labels = [](const std::vector<MenuAction>& menu) {
        QStringList out;
        for (const MenuAction& a : menu)
            out << a.label;
        return out;
    };
    EXPECT_EQ(briefSessionId(withSession), "s1");
    // With the first flag false only the copy item remains; with it true, open and hide are added;
    // with both flags true, open drops out and hide becomes unhide.
    EXPECT_EQ(labels(briefMenuActions(withSession, {false, false})), QStringList{"Copy recall prompt"});
    EXPECT_EQ(labels(briefMenuActions(blank, {true, false})), QStringList{"Copy recall prompt"});
    EXPECT_EQ(labels(briefMenuActions(withSession, {true, false})),
              (QStringList{"Copy recall prompt", "Open in Obsidian", "Hide note from Obsidian"}));
    EXPECT_EQ(labels(briefMenuActions(withSession, {true, true})),
              (QStringList{"Copy recall prompt", "Unhide note from Obsidian"}));
    // Pins get the same items as briefs, followed by Unpin.
    EXPECT_EQ(labels(pinMenuActions(pin, {true, false})),
              (QStringList{"Copy recall prompt", "Open in Obsidian", "Hide note from Obsidian", "Unpin"}));
    const auto hiddenPin = pinMenuActions(pin, {true, true});
    EXPECT_EQ(labels(hiddenPin), (QStringList{"Copy recall prompt", "Unhide note from Obsidian", "Unpin"}));
    // In the hidden pin's menu, index 1 is the unhide item, which starts a new group with a
    // divider and the eye icon.
    EXPECT_TRUE(hiddenPin[1].dividerBefore);
    EXPECT_EQ(hiddenPin[1].icon, "eye");
}
