/*
 * Table-driven tests for the capture rules that turn a browser address, a program name, a window
 * title and a page's text items into a chat service, a conversation id and speaker turns. Page
 * items flow through turnsOf into turns, and settledTurns then compares each read with the one
 * before, so a reply still streaming in is held back until two reads agree. replyGrew and
 * turnSourceId are checked on their own: the first tells a growing reply from a different one, the
 * second keeps a turn's id stable across reads.
 */
#include "capture/ChatPageRules.h"
#include "capture/ChatTurns.h"

#include <gmock/gmock.h>

using namespace mimora::helper::capture;

namespace {

// One address with the source and conversation id the rules should find; an empty conversationId
// means a recognised chat page with no conversation open yet.
struct AddressCase {
    const char* address;
    const char* source; // nullptr: not a chat page
    const char* conversationId;
};

TEST(ChatPageRules, AddressesOfChatSitesAndTheirConversationIds) {
    const AddressCase cases[] = {
        {"https://claude.ai/chat/0b9c4f6e-2c1d-4d2e-9d55-8d7c0f1f2a3b", "claude",
         "0b9c4f6e-2c1d-4d2e-9d55-8d7c0f1f2a3b"},
        {"claude.ai/chat/0b9c4f6e-2c1d-4d2e-9d55-8d7c0f1f2a3b?ref=x#end", "claude",
         "0b9c4f6e-2c1d-4d2e-9d55-8d7c0f1f2a3b"},
        {"https://claude.ai/new", "claude", ""},
        {"https://chatgpt.com/c/67a1b2c3-aaaa-bbbb-cccc-1234567890ab", "chatgpt",
         "67a1b2c3-aaaa-bbbb-cccc-1234567890ab"},
        {"https://chatgpt.com/g/g-abc123-writer/c/67a1b2c3-aaaa", "chatgpt", "67a1b2c3-aaaa"},
        {"https://www.chatgpt.com/", "chatgpt", ""},
        {"https://chat.openai.com/c/abc-1", "chatgpt", "abc-1"},
        {"https://gemini.google.com/app/5f1e2d3c4b5a6978", "gemini", "5f1e2d3c4b5a6978"},
        {"https://gemini.google.com/u/1/app/5f1e2d3c4b5a6978", "gemini", "5f1e2d3c4b5a6978"},
        {"https://gemini.google.com/app/c/5f1e2d3c", "gemini", "5f1e2d3c"},
        {"https://gemini.google.com/app", "gemini", ""},
        {"https://www.perplexity.ai/search/why-is-the-sky-blue-Ab3xQ", "perplexity",
         "why-is-the-sky-blue-Ab3xQ"},
        // Not chat pages, whatever their path says.
        {"http://claude.ai/chat/abc", nullptr, nullptr},
        {"https://claude.ai.example.com/chat/abc", nullptr, nullptr},
        {"https://example.com/claude.ai/chat/abc", nullptr, nullptr},
        {"https://user@claude.ai/chat/abc", nullptr, nullptr},
        {"https://claude.ai:8443/chat/abc", nullptr, nullptr},
        {"file:///home/ana/claude.ai/chat/abc", nullptr, nullptr},
        {"search the web for claude.ai", nullptr, nullptr},
        {"", nullptr, nullptr},
        // An id that cannot be one is no id.
        {"https://claude.ai/chat/..%2F..%2Fetc", "claude", ""},
    };
    // A null source makes the case expect no match at all; every other case must match with both
    // its source and its id.
    for (const AddressCase& c : cases) {
        const auto found = chatAddressOf(QString::fromUtf8(c.address));
        if (!c.source) {
            EXPECT_FALSE(found) << c.address;
            continue;
        }
        // ASSERT_TRUE ends the whole test on the first missed address, because the two checks
        // after it dereference found.
        ASSERT_TRUE(found) << c.address;
        EXPECT_EQ(found->service.source, c.source) << c.address;
        // conversationId is a QString and the table holds char pointers, so it is compared as
        // std::string; the percent-encoded case expects an empty id, so the page is still
        // recognised while the odd id is dropped.
        EXPECT_EQ(found->conversationId.toStdString(), c.conversationId) << c.address;
    }
}

TEST(ChatPageRules, ProgramsPrivateWindowsAndSpeakerLabels) {
    // Browsers are recognised as browsers, whose service depends on the page they show, while
    // desktop apps carry a service of their own; unrelated programs and the helper itself get no
    // match.
    EXPECT_EQ(chatProgramOf("firefox-esr")->kind, ChatProgram::Kind::Browser);
    EXPECT_EQ(chatProgramOf("chromium")->kind, ChatProgram::Kind::Browser);
    EXPECT_EQ(chatProgramOf("claude-desktop")->service->source, "claude");
    EXPECT_EQ(chatProgramOf("chatgpt")->service->appName, "ChatGPT");
    EXPECT_FALSE(chatProgramOf("gedit"));
    EXPECT_FALSE(chatProgramOf("mimora-helper"));

    EXPECT_TRUE(isPrivateWindowTitle("Claude — Mozilla Firefox Private Browsing"));
    EXPECT_TRUE(isPrivateWindowTitle("ChatGPT - Chromium (Incognito)"));
    EXPECT_FALSE(isPrivateWindowTitle("Claude — Mozilla Firefox"));

    // A label counts only when it is the whole text, surrounding spaces aside, with an optional
    // trailing 'said:'; more words after it, or 'said:' alone, give no speaker, which value_or
    // turns into the empty string.
    const std::pair<const char*, const char*> labels[] = {
        {"You said:", "user"},         {"  you ", "user"},       {"Human", "user"},
        {"ChatGPT said:", "assistant"}, {"Claude", "assistant"}, {"Answer", "assistant"},
        {"You said something", ""},    {"Claude is great", ""},  {"said:", ""},
    };
    for (const auto& [label, role] : labels)
        EXPECT_EQ(speakerOfLabel(label).value_or(""), role) << label;
}

// Builders for page items as the capture reads them: a speaker item holds the role a label
// resolved to, a text item one piece of visible text.
PageItem speaker(const char* role) { return {PageItem::Kind::Speaker, role}; }
PageItem text(const char* t) { return {PageItem::Kind::Text, t}; }

TEST(ChatTurns, SpeakerLabelsSplitThePageIntoTurns) {
    // Text before the first label is dropped, text under one speaker joins with a newline, and a
    // label followed directly by another label makes no turn, so these ten items give three turns.
    const std::vector<PageItem> page = {
        text("Recents"), text("An older chat"), // the page's furniture before any label
        speaker("user"), text("How deep do tulips go?"),
        speaker("assistant"), text("About 15 cm."), text("Deeper in sandy soil."),
        speaker("user"),                         // a label with nothing after it
        speaker("user"), text("Thanks!"),
    };
    EXPECT_THAT(turnsOf(page),
                testing::ElementsAre(Turn{"user", "How deep do tulips go?"},
                                     Turn{"assistant", "About 15 cm.\nDeeper in sandy soil."},
                                     Turn{"user", "Thanks!"}));
    EXPECT_TRUE(turnsOf({text("no labels at all")}).empty());
}

TEST(ChatTurns, ALastReplySettlesOnlyOnceItReadsTheSameTwice) {
    const Turn q{"user", "Hi"};
    const Turn partial{"assistant", "Hel"};
    const Turn full{"assistant", "Hello there"};
    // Traced: the current read has q and 'Hel', the previous only q, so the reply differs and only
    // q settles; next 'Hello there' against 'Hel' still differs; only when 'Hello there' is read
    // twice does it settle.
    EXPECT_THAT(settledTurns({q, partial}, {q}), testing::ElementsAre(q));
    EXPECT_THAT(settledTurns({q, full}, {q, partial}), testing::ElementsAre(q));
    EXPECT_THAT(settledTurns({q, full}, {q, full}), testing::ElementsAre(q, full));
    // An empty current read settles nothing, whatever the previous read held.
    EXPECT_TRUE(settledTurns({}, {q}).empty());
    EXPECT_THAT(settledTurns({q}, {}), testing::ElementsAre(q)); // a user turn is whole at once

    // Equal turns get distinct ids, and the same turn read again the same id.
    EXPECT_EQ(turnSourceId(q, 0), turnSourceId(Turn{"user", "Hi"}, 0));
    // The turn's position and its role both feed the id, so a repeated question, or the same words
    // from the other speaker, gets an id of its own.
    EXPECT_NE(turnSourceId(q, 0), turnSourceId(q, 1));
    EXPECT_NE(turnSourceId(q, 0), turnSourceId(Turn{"assistant", "Hi"}, 0));
    // The id taken from the first turn must not depend on the reply that follows it, so it stays
    // the same while that reply is still growing.
    EXPECT_EQ(conversationIdFromFirstTurn("Claude", {q, partial}),
              conversationIdFromFirstTurn("Claude", {q, full}));
}

TEST(ChatTurns, AReplyGrewOnlyWhenItsWordsGoOn) {
    // A reply grew when the same speaker's earlier text carries on into a longer text: line breaks
    // that became spaces and raw markdown marks that were later rendered away still count, while a
    // blank earlier text gives nothing to carry on from.
    const struct {
        Turn before, now;
        bool grew;
    } cases[] = {
        {{"assistant", "Hel"}, {"assistant", "Hello there"}, true},
        {{"assistant", "About 15\ncm."}, {"assistant", "About 15 cm. Deeper in sand."}, true},
        {{"assistant", "Hello"}, {"assistant", "Hello"}, false},      // unchanged
        {{"assistant", "Hello"}, {"assistant", "Hi there"}, false},   // another reply
        {{"assistant", "Hello there"}, {"assistant", "Hello"}, false}, // shorter
        {{"assistant", "Hel"}, {"user", "Hello"}, false},             // another speaker
        {{"assistant", " "}, {"assistant", "Hello"}, false},          // nothing to go on from
        // Marks shown raw until their closing mark streams in, then rendered away.
        {{"assistant", "Use **git"}, {"assistant", "Use git rebase with care."}, true},
        {{"assistant", "Run `make"}, {"assistant", "Run make"}, true},
        {{"assistant", "Use **git"}, {"assistant", "Use svn instead."}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replyGrew(c.before, c.now), c.grew) << c.before.text << " -> " << c.now.text;
}

} // namespace
