// The import screen's buttons: the file chooser through the dialogs seam, the
// auto-import folder, and leaving the screen.

#include "PopoverHarness.h"
#include "state/SettingsKeys.h"
#include "support/FakeTool.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;
using namespace mimora::preview;
using Kind = ImportStatus::Kind;

namespace {

// Sessions built from harnessFixture have a PopoverHarness as their scene. The reference
// dynamic_cast throws std::bad_cast for any other scene.
PopoverHarness& harness(PreviewSession& s) {
    return dynamic_cast<PopoverHarness&>(s.scene());
}

// Scopes the search to the row named importRow-<row>, since the claude and chatgpt rows both carry
// a "Choose file…" button. Only button items match, so a text item with the same label is skipped.
// The clickItem result is returned for the caller to assert.
bool clickIn(PreviewSession& s, const QString& row, const QString& label) {
    QQuickItem* under = itemNamed(s, "importRow-" + row);
    return clickItem(s, findVisible(under, [&](QQuickItem* i) {
                         return i->property("label").toString() == label &&
                                i->inherits("QQuickAbstractButton");
                     }));
}

// Keeps, in call order, the recorded back-end calls whose first argument is import. value(0) gives
// an empty string for an empty call, so such a call is dropped rather than indexed past its end.
QList<QStringList> imports(const FakeTool& backend) {
    QList<QStringList> list;
    for (const QStringList& call : backend.calls())
        if (call.value(0) == "import")
            list << call;
    return list;
}

// Clearing the onboarding flag is what puts the popover on the import screen; the skip test checks
// that it starts on screen "import".
void onImportScreen(PopoverHarness& h) {
    h.state->setHasCompletedOnboarding(false);
}

} // namespace

// The path carries a leading dash, both kinds of quote and a command substitution, yet it must
// arrive at the back end as the single third argument.
TEST(ImportScreen, ChosenPathReachesTheBackEndAsOneArgument) {
    const PreviewFixture fixture = harnessFixture(onImportScreen);
    PreviewSession session(fixture, Palette::light, false);
    PopoverHarness& h = harness(session);
    FakeTool backend(h.env.profile.helperExecutable, "printf 'Conversations imported: 2\\n'");
    const QString awkward = h.env.home.path() + "/-rf \"my\" 'export' $(x).zip";
    h.env.dialogs.fileAnswers = {awkward};

    ASSERT_TRUE(clickIn(session, "claude", "Choose file…"));
    EXPECT_TRUE(h.env.dialogs.files.empty()) << "the chooser opens after the click's handler, not inside it";
    // The first main-queue turn opens the chooser. The second takes the scripted answer and marks
    // the row importing. Only the user-initiated global queue runs the back end.
    h.env.dispatcher.runMain();
    ASSERT_EQ(h.env.dialogs.files.size(), 1u);
    const FileRequest& asked = h.env.dialogs.files[0];
    EXPECT_EQ(asked.message, "Select your Claude export ZIP, folder, or conversations JSON file");
    EXPECT_EQ(asked.prompt, "Import");
    EXPECT_EQ(asked.fileSuffixes, QStringList({"json", "zip"}));
    EXPECT_TRUE(asked.chooseFolders);

    h.env.dispatcher.runMain();
    EXPECT_EQ(h.state->importStatus("claude").kind, Kind::importing);
    EXPECT_TRUE(session.visibleTexts().contains("Importing + indexing…"));
    h.env.dispatcher.runGlobal(Qos::userInitiated);
    EXPECT_EQ(imports(backend), (QList<QStringList>{{"import", "claude", awkward}}));
    EXPECT_TRUE(session.visibleTexts().contains("2 conversations imported"));
    // A finished row stays usable: a second export (or the right file after a wrong one)
    // goes in through the same button, the last result showing until then.
    const QString second = h.env.home.path() + "/second.zip";
    // A second import goes through the same button; after both runs the call list holds both
    // paths, in order.
    h.env.dialogs.fileAnswers = {second};
    ASSERT_TRUE(clickIn(session, "claude", "Choose file…"));
    h.env.dispatcher.runMain();
    h.env.dispatcher.runGlobal(Qos::userInitiated);
    EXPECT_EQ(imports(backend), (QList<QStringList>{{"import", "claude", awkward}, {"import", "claude", second}}));
    EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join("\n").toStdString();
}

TEST(ImportScreen, CancelledChooserDoesNothing) {
    const PreviewFixture fixture = harnessFixture(onImportScreen);
    PreviewSession session(fixture, Palette::light, false);
    PopoverHarness& h = harness(session);
    FakeTool backend(h.env.profile.helperExecutable, "printf 'Conversations imported: 2\\n'");

    ASSERT_TRUE(clickIn(session, "codex", "Choose ZIP…")); // no answer scripted: cancelled
    h.env.dispatcher.runMain();
    ASSERT_EQ(h.env.dialogs.files.size(), 1u);
    EXPECT_EQ(h.env.dialogs.files[0].fileSuffixes, QStringList({"zip", "jsonl"}));
    // Draining both queues after a cancel must leave no status, no active source and no back-end
    // call, with the button still showing.
    h.env.dispatcher.runMain();
    h.env.dispatcher.runGlobal(Qos::userInitiated);
    EXPECT_TRUE(h.state->importStatuses().isEmpty());
    EXPECT_FALSE(h.state->activeImportSource.has_value());
    EXPECT_TRUE(imports(backend).isEmpty());
    EXPECT_TRUE(session.visibleTexts().contains("Choose ZIP…"));
}

// Every import here prints zero conversations, so both rows end on "No conversations found", which
// is why that text is counted twice.
TEST(ImportScreen, CodexAutoImportOnlyWhenItsFolderExists) {
    const PreviewFixture fixture = harnessFixture(onImportScreen);
    PreviewSession session(fixture, Palette::dark, false);
    PopoverHarness& h = harness(session);
    FakeTool backend(h.env.profile.helperExecutable, "printf 'Conversations imported: 0\\n'");
    EXPECT_FALSE(session.visibleTexts().contains("Auto-import"));

    // The folder is looked for each time the screen is shown.
    QDir(h.env.home.path()).mkpath(".codex");
    // Completing onboarding and then asking for the import screen is the route that shows it again
    // here.
    h.state->setHasCompletedOnboarding(true);
    h.state->setShowingImportScreen(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(clickIn(session, "codex", "Auto-import"));
    h.env.dispatcher.runMain();
    EXPECT_EQ(h.state->importStatus("codex").kind, Kind::importing);
    // A second source waits its turn.
    h.env.dialogs.fileAnswers = {"/tmp/chatgpt.zip"};
    ASSERT_TRUE(clickIn(session, "chatgpt", "Choose file…"));
    h.env.dispatcher.runMain();
    EXPECT_TRUE(session.visibleTexts().contains("Queued"));

    // Two user-initiated drains run the two imports one after the other, codex first because it
    // started first.
    h.env.dispatcher.runGlobal(Qos::userInitiated);
    h.env.dispatcher.runGlobal(Qos::userInitiated);
    EXPECT_EQ(imports(backend),
              (QList<QStringList>{{"import", "codex", h.env.home.path() + "/.codex"},
                                  {"import", "chatgpt", "/tmp/chatgpt.zip"}}));
    EXPECT_EQ(session.visibleTexts().count("No conversations found"), 2);
    EXPECT_EQ(h.state->importStatus("codex"), ImportStatus::done("No conversations found"));
}

TEST(ImportScreen, CodexFolderIsLookedForAgainAtEachRefresh) {
    PreviewSession session(harnessFixture(onImportScreen), Palette::light, false);
    PopoverHarness& h = harness(session);
    EXPECT_FALSE(session.visibleTexts().contains("Auto-import"));
    // Codex installed while the screen stays up; reopening the popover refreshes.
    QDir(h.env.home.path()).mkpath(".codex");
    // An empty refresh bundle is enough to make the screen look for the folder again.
    h.state->publishRefresh(RefreshBundle{});
    QCoreApplication::processEvents();
    EXPECT_TRUE(session.visibleTexts().contains("Auto-import"));
}

TEST(ImportScreen, SkipAndContinueBothLeaveForGood) {
    // Each way gets a fresh fixture, so the second pass does not start from the main screen the
    // first pass left on.
    for (const char* way : {"Skip for now", "Continue"}) {
        SCOPED_TRACE(way);
        const PreviewFixture fixture = harnessFixture(onImportScreen);
        PreviewSession session(fixture, Palette::light, false);
        PopoverHarness& h = harness(session);
        EXPECT_EQ(h.model->screen(), "import");
        ASSERT_TRUE(
            clickItem(session, findVisible(session.window()->contentItem(), [&](QQuickItem* i) {
                          return i->property("label").toString() == way;
                      })));
        EXPECT_EQ(h.model->screen(), "main");
        EXPECT_TRUE(h.state->hasCompletedOnboarding());
        // Leaving must also persist the flag in settings, not only in state. Privacy Pause is then
        // taken as the sign that the main screen is up.
        EXPECT_TRUE(h.env.settings.boolValue(keys::onboardingComplete));
        EXPECT_TRUE(session.visibleTexts().contains("Privacy Pause"));
    }
}
