// The Local AI card: which state shows, and what its buttons start.

#include "PopoverHarness.h"
#include "ui/LocalAiCardRules.h"

#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;
using namespace mimora::preview;

// Installing wins whenever either install flag is set, whatever search and chat say. Otherwise,
// both ready gives ready, search alone gives searchOnly, and chat without search counts as
// notSetUp. The streamed flags name the failing case.
TEST(LocalAiCard, FirstStateWhoseConditionHolds) {
    using S = LocalAiCardState;
    const struct {
        bool installingOllama, installingChat, search, chat;
        S state;
    } cases[] = {
        {true, false, false, false, S::installing}, {false, true, true, false, S::installing},
        {true, false, true, true, S::installing},   {false, false, true, true, S::ready},
        {false, false, true, false, S::searchOnly}, {false, false, false, true, S::notSetUp},
        {false, false, false, false, S::notSetUp},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localAiCardState(c.installingOllama, c.installingChat, c.search, c.chat), c.state)
            << c.installingOllama << c.installingChat << c.search << c.chat;
    // An empty progress text falls back to the placeholder; any other text is shown as given.
    EXPECT_EQ(localAiInstallingText(""), "Setting up…");
    EXPECT_EQ(localAiInstallingText("Starting Ollama…"), "Starting Ollama…");
}

// Enable, offered while search is off, starts the full setup and sets the Ollama flag. Set up,
// offered once search is on, sets only the chat-model flag. Either way the card switches from its
// offer to its installing view.
TEST(LocalAiCard, ButtonsStartTheirSetupAndTheCardFollows) {
    const struct {
        bool searchReady;
        const char* button;
        bool fullSetup;
    } cases[] = {{false, "Enable", true}, {true, "Set up", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const PreviewFixture fixture =
            harnessFixture([&](PopoverHarness& h) { h.state->setSemanticSearchEnabled(c.searchReady); });
        PreviewSession session(fixture, Palette::light, false);
        auto& h = dynamic_cast<PopoverHarness&>(session.scene());
        QQuickItem* button = findVisible(session.window()->contentItem(), [&](QQuickItem* i) {
            return i->objectName() == "localAiButton" && i->property("label").toString() == c.button;
        });
        ASSERT_TRUE(clickItem(session, button));
        h.env.dispatcher.runMain(); // the setup itself stays queued on its worker
        EXPECT_EQ(h.state->isInstallingOllama(), c.fullSetup);
        EXPECT_EQ(h.state->isInstallingChatModel(), !c.fullSetup);
        QCoreApplication::processEvents();
        EXPECT_TRUE(itemNamed(session, "localAiInstalling")->isVisible());
        EXPECT_FALSE(itemNamed(session, "localAiOffer")->isVisible());
        EXPECT_TRUE(session.visibleTexts().contains("Setting up…"));
        // A progress update replaces the placeholder on screen.
        h.state->setOllamaInstallProgress("Starting Ollama…");
        EXPECT_TRUE(session.visibleTexts().contains("Starting Ollama…"));
        EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join("\n").toStdString();
    }
}
