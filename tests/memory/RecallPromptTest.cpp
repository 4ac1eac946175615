/*
 * Tests the text that asks a chat to recall pinned or briefed context. chatCommand reduces any
 * input to a single lowercase prefix followed by the command. The read-command helpers build pin
 * and session reads from optional ids. pinRecallPrompt and briefRecallPrompt put that command
 * above a context block of source, topic and ids, then add a closing instruction. The three tail
 * constants hold those instructions, which differ by pin scope and for briefs.
 */
#include "memory/RecallPrompt.h"

#include <gtest/gtest.h>

using namespace mimora;

namespace {

// Used for every pin whose scope is not exactly "session".
const QString kSectionTail =
    "\nScope: Pinned section\n\nPlease summarize this pinned Mimora section and wait for my next instruction. If "
    "this section is too narrow, offer to pull the full parent conversation using the Session ID above. Do not "
    "run commands, inspect files, edit files, or continue implementation unless I explicitly ask.";
const QString kFullTail =
    "\nScope: Full conversation\n\nPlease summarize this pinned full-conversation Mimora context and wait for my "
    "next instruction. Do not run commands, inspect files, edit files, or continue implementation unless I "
    "explicitly ask.";
// Opens with two newlines because the brief block has no Scope line before it.
const QString kBriefTail =
    "\n\nPlease summarize this Mimora context and wait for my next instruction. Do not run commands, inspect "
    "files, edit files, or continue implementation unless I explicitly ask.";

PinEntry pin(const QString& pinId, const QString& sessionId, const QString& title,
             std::optional<QString> scope = std::nullopt, const QString& source = "claude") {
    PinEntry p;
    p.pin_id = pinId;
    p.session_id = sessionId;
    p.title = title;
    p.scope = std::move(scope);
    p.source = source;
    return p;
}

BriefEntry brief(const QString& app, const QString& topic, std::optional<QString> sessionId) {
    BriefEntry e;
    e.app = app;
    e.topic = topic;
    e.session_id = std::move(sessionId);
    return e;
}

} // namespace

TEST(ChatCommand, OnePrefixWhateverTheInput) {
    // Leading "mimo:" and "recall:" prefixes, in any case and any number, are stripped with their
    // spaces, and then one "mimo: " is added. Blank input gives the bare prefix with no trailing
    // space. "mimo:x" gains the space. A prefix later in the text, or "remember:", stays as text.
    const std::vector<std::pair<QString, QString>> cases = {
        {"read pin 42", "mimo: read pin 42"},
        {" \n ", "mimo:"},
        {"", "mimo:"},
        {"MIMO:   read session x", "mimo: read session x"},
        {"recall: mimo: find the plan", "mimo: find the plan"},
        {"mimo:", "mimo:"},
        {"Recall:", "mimo:"},
        {"mimo:recall:MIMO:  x ", "mimo: x"},
        {"mimo:x", "mimo: x"},
        {"remember: x", "mimo: remember: x"},
        {"find mimo: later", "mimo: find mimo: later"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(chatCommand(input), expected) << input.toStdString();
}

TEST(ChatCommand, ThousandsOfPrefixesCollapseWithoutRunningTheStackOut) {
    // 200000 prefixes, 1.2 million characters, must still collapse to one prefix.
    EXPECT_EQ(chatCommand(QString("mimo: ").repeated(200000) + "go"), "mimo: go");
}

TEST(ReadCommands, NoneForAbsentOrBlankIds) {
    // Ids are trimmed. An absent, empty or whitespace-only id gives nullopt instead of a command
    // with an empty id.
    EXPECT_EQ(readPinCommand(QString("  p1\n")), "mimo: read pin p1");
    EXPECT_EQ(readSessionCommand(QString("s9")), "mimo: read session s9");
    EXPECT_EQ(readPinCommand(std::nullopt), std::nullopt);
    EXPECT_EQ(readPinCommand(QString(" \t")), std::nullopt);
    EXPECT_EQ(readSessionCommand(QString()), std::nullopt);
}

TEST(SourceLabel, FirstLetterUpperCaseOnly) {
    // Only the first letter is raised and the rest is left as it is; an empty source reads "AI".
    EXPECT_EQ(sourceLabel("claude"), "Claude");
    EXPECT_EQ(sourceLabel("chatgpt"), "Chatgpt");
    EXPECT_EQ(sourceLabel(""), "AI");
    EXPECT_EQ(sourceLabel("x"), "X");
}

TEST(PinRecallPrompt, CommandFollowsThePinsIds) {
    struct Case {
        PinEntry pin;
        QString command;
    };
    // The pin id is used first, then the session id. With both blank, the command searches by the
    // quoted title, and double quotes inside the title become single ones.
    const Case cases[] = {
        {pin("p1", "s1", "Plan"), "mimo: read pin p1"},
        {pin("", "s9", "Plan"), "mimo: read session s9"},
        {pin(" ", "\n", "Plan"), "mimo: search within pinned session \"Plan\" for <your question>"},
        {pin("", "", "The \"big\" plan"), "mimo: search within pinned session \"The 'big' plan\" for <your question>"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(pinRecallPrompt(c.pin).startsWith(c.command + "\n\nMimora context:\n"))
            << pinRecallPrompt(c.pin).toStdString();
}

TEST(PinRecallPrompt, WholeTextWithFieldsUnchanged) {
    // The lowercase source is capitalized in the label, and no scope selects the section tail.
    EXPECT_EQ(pinRecallPrompt(pin("p1", "s1", "Release plan", std::nullopt, "codex")),
              "mimo: read pin p1\n\nMimora context:\nSource: Codex\nTopic: Release plan\nPin ID: p1\nSession ID: s1" +
                  kSectionTail);
    // Fields go in untrimmed, also when empty; an empty source reads "AI".
    EXPECT_EQ(pinRecallPrompt(pin(" p2 ", "", "", QString("session"), "")),
              "mimo: read pin p2\n\nMimora context:\nSource: AI\nTopic: \nPin ID:  p2 \nSession ID: " + kFullTail);
}

TEST(PinRecallPrompt, OnlyExactlySessionIsTheFullConversation) {
    // Only the exact lowercase "session" selects the full-conversation tail. A capital letter, a
    // near spelling, a leading space or no scope all fall back to the section tail.
    const std::vector<std::pair<std::optional<QString>, bool>> scopes = {
        {QString("session"), true}, {QString("Session"), false}, {QString("section"), false},
        {QString(" session"), false}, {std::nullopt, false}};
    for (const auto& [scope, full] : scopes) {
        const QString prompt = pinRecallPrompt(pin("p", "s", "t", scope));
        EXPECT_EQ(prompt.endsWith(kFullTail), full) << scope.value_or("none").toStdString();
        EXPECT_EQ(prompt.endsWith(kSectionTail), !full) << scope.value_or("none").toStdString();
    }
}

TEST(BriefRecallPrompt, EightLinesWithASession) {
    const QString prompt = briefRecallPrompt(brief("Claude", "Release plan", QString("abc")));
    EXPECT_EQ(prompt, "mimo: read session abc\n\nMimora context:\nSource: Claude\nTopic: Release plan\nSession ID: abc" +
                          kBriefTail);
    // The eight lines are the command, a blank, the header, source, topic, session id, another
    // blank and the instruction.
    EXPECT_EQ(prompt.split('\n').size(), 8);
}

TEST(BriefRecallPrompt, WithoutASessionTheTopicIsTheCommand) {
    struct Case {
        std::optional<QString> session;
        QString topic;
        QString expected;
    };
    // A blank or absent session makes the topic the command, stripped of prefixes as chatCommand
    // does: "recall: the plan" yields "mimo: the plan", while the Topic line keeps the text as
    // given. Unlike pins, a padded session id is trimmed in both lines.
    const Case cases[] = {
        {std::nullopt, "Release plan",
         "mimo: Release plan\n\nMimora context:\nSource: Claude\nTopic: Release plan" + kBriefTail},
        {QString("  \n"), "recall: the plan",
         "mimo: the plan\n\nMimora context:\nSource: Claude\nTopic: recall: the plan" + kBriefTail},
        {QString(" s1 "), "x",
         "mimo: read session s1\n\nMimora context:\nSource: Claude\nTopic: x\nSession ID: s1" + kBriefTail},
    };
    for (const Case& c : cases)
        EXPECT_EQ(briefRecallPrompt(brief("Claude", c.topic, c.session)), c.expected);
}
