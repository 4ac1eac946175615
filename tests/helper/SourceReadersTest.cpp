// The readers are pure functions of bytes: each fixture below is a small export record in
// the shape real exports have, including the shapes that documentation leaves out.
#include "sources/ChatGptReader.h"
#include "sources/ClaudeReader.h"
#include "sources/CodexReader.h"
#include "sources/GeminiReader.h"
#include "sources/HtmlText.h"
#include "sources/JsonArrayScanner.h"
#include "sources/SourceText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mimora::helper::sources;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Holds one message reduced to the three fields the thread checks compare; the defaulted equality
// lets ElementsAre match Turn values field by field.
struct Turn {
    std::string id, role, text;
    bool operator==(const Turn&) const = default;
};

// Lets gtest print a Turn when an ElementsAre match fails, with the text quoted so leading and
// trailing whitespace shows.
std::ostream& operator<<(std::ostream& os, const Turn& t) {
    return os << "{" << t.id << ", " << t.role << ", \"" << t.text << "\"}";
}

// Projects each message of a conversation, in order, onto its source id, role and text, leaving
// out timestamps so the expected threads stay short; createdAt is checked on its own where a test
// needs it.
std::vector<Turn> turns(const Conversation& c) {
    std::vector<Turn> out;
    for (const Message& m : c.messages)
        out.push_back({m.sourceId, m.role, m.text});
    return out;
}

// A ChatGPT conversation of the newest shape: no `children`, a `metadata.parent_id` that
// points nowhere, a regenerated answer on a side branch, hidden system and custom
// instruction messages, Code Interpreter turns, reasoning without parts, a voice
// transcription, an image, and citation markers in the answer.
const char* kChatGpt = R"json({
  "title": "Arithmetic", "create_time": 1700000000.5, "update_time": 1700000900.25,
  "id": "conv-1", "default_model_slug": "gpt-4o",
  "mapping": {
    "root": {"id": "root", "message": null, "parent": null},
    "sys": {"id": "sys", "parent": "root", "message": {"id": "sys", "author": {"role": "system"},
       "content": {"content_type": "text", "parts": [""]}, "metadata": {"is_visually_hidden_from_conversation": true}}},
    "ci": {"id": "ci", "parent": "sys", "message": {"id": "ci", "author": {"role": "user"},
       "content": {"content_type": "user_editable_context", "user_profile": "I am Ana"},
       "metadata": {"is_user_system_message": true}}},
    "u1": {"id": "u1", "parent": "ci", "message": {"id": "u1", "author": {"role": "user"}, "create_time": 1700000100,
       "content": {"content_type": "text", "parts": ["What is 2+2? \ud83d\ude00"]}, "metadata": {"parent_id": "gone"}}},
    "a1": {"id": "a1", "parent": "u1", "message": {"id": "a1", "author": {"role": "assistant"}, "create_time": 1700000150,
       "content": {"content_type": "text", "parts": ["It is 5."]}, "recipient": "all"}},
    "a2": {"id": "a2", "parent": "u1", "message": {"id": "a2", "author": {"role": "assistant"}, "create_time": 1700000200,
       "content": {"content_type": "text", "parts": ["It is 4.\ue200cite\ue202turn0search3\ue201"]}, "recipient": "all",
       "metadata": {"model_slug": "gpt-4o-mini"}}},
    "u2": {"id": "u2", "parent": "a2", "message": {"id": "u2", "author": {"role": "user"}, "create_time": 1700000300,
       "content": {"content_type": "multimodal_text", "parts": [
          {"content_type": "audio_transcription", "text": "plot this"},
          {"content_type": "image_asset_pointer", "asset_pointer": "file-service://file-abc", "width": 10},
          "please"]}}},
    "c1": {"id": "c1", "parent": "u2", "message": {"id": "c1", "author": {"role": "assistant"}, "create_time": 1700000400,
       "content": {"content_type": "code", "language": "python", "text": "print(1)"}, "recipient": "python"}},
    "t1": {"id": "t1", "parent": "c1", "message": {"id": "t1", "author": {"role": "tool", "name": "python"},
       "content": {"content_type": "execution_output", "text": "1"}}},
    "th": {"id": "th", "parent": "t1", "message": {"id": "th", "author": {"role": "assistant"},
       "content": {"content_type": "thoughts", "thoughts": [{"summary": "x", "content": "y"}]}}},
    "e0": {"id": "e0", "parent": "th", "message": {"id": "e0", "author": {"role": "assistant"},
       "content": {"content_type": "text", "parts": [""]}, "recipient": "all"}},
    "a3": {"id": "a3", "parent": "e0", "message": {"id": "a3", "author": {"role": "assistant"}, "create_time": 1700000500,
       "content": {"content_type": "text", "parts": ["Done."]}, "recipient": "all"}}
  },
  "current_node": "a3"
})json";

// Takes the text by value so callers can pass a literal or an edited copy of the fixture and read
// still gets a named std::string.
ReadOutcome readChatGpt(std::string json) {
    ChatGptReader reader;
    return reader.read(json);
}

} // namespace

TEST(ChatGptReader, KeepsTheVisibleThreadOnly) {
    // Every field check below dereferences the conversation, so a failed read must stop the test
    // here and print the reader's stated problem.
    const ReadOutcome r = readChatGpt(kChatGpt);
    ASSERT_TRUE(r.conversation) << r.problem;
    const Conversation& c = *r.conversation;
    EXPECT_EQ(c.sourceId, "conv-1"); // older exports: `id` only
    EXPECT_EQ(c.title, "Arithmetic");
    // The fractional export time 1700000000.5 becomes whole seconds, 1700000000, and the update
    // time 1700000900.25 likewise becomes 1700000900.
    EXPECT_EQ(c.startedAt, 1700000000);
    EXPECT_EQ(c.updatedAt, 1700000900);
    EXPECT_EQ(c.model, "gpt-4o");
    // The thread is found by walking parent links back from current_node a3 through e0, th, t1,
    // c1, u2, a2, u1, ci and sys to root. The side-branch answer a1 is left out, and so are the
    // hidden system message, the custom-instruction context, the thoughts turn and the empty e0.
    // The multimodal parts are joined with blank lines, and the code turn is wrapped in a fenced
    // block with its language. The surrogate pair in u1 becomes one four-byte UTF-8 sequence, and
    // the citation marker run in a2 is removed.
    EXPECT_THAT(turns(c),
                ElementsAre(Turn{"u1", "user", "What is 2+2? \xF0\x9F\x98\x80"},
                            Turn{"a2", "assistant", "It is 4."},
                            Turn{"u2", "user", "plot this\n\n[image: file-abc]\n\nplease"},
                            Turn{"c1", "assistant", "```python\nprint(1)\n```"},
                            Turn{"t1", "tool", "1"}, Turn{"a3", "assistant", "Done."}));
    // u1's integer create_time passes through unchanged; its dangling metadata.parent_id plays no
    // part in the walk.
    EXPECT_EQ(c.messages[0].createdAt, 1700000100);
}

TEST(ChatGptReader, WithoutCurrentNodeFollowsTheNewestLeaf) {
    std::string json = kChatGpt;
    // The replaced span is exactly the 20 characters of "current_node": "a3", so the edited record
    // keeps the same mapping but has a null current node.
    json.replace(json.find("\"current_node\": \"a3\""), 20, "\"current_node\": null");
    const ReadOutcome r = readChatGpt(json);
    ASSERT_TRUE(r.conversation) << r.problem;
    ASSERT_FALSE(r.conversation->messages.empty());
    // With no current node, the leaves are a1 (created at 1700000150) and a3 (created at
    // 1700000500). The later one, a3, is picked, so the thread still ends at "Done.".
    EXPECT_EQ(r.conversation->messages.back().sourceId, "a3");
}

TEST(ChatGptReader, ConversationIdWinsAndBadRecordsSayWhy) {
    const ReadOutcome withBoth = readChatGpt(
        R"({"id": "x", "conversation_id": "conv-9", "title": null, "current_node": "u",
            "mapping": {"u": {"parent": null, "message": {"id": "u", "author": {"role": "user"},
            "content": {"content_type": "text", "parts": ["Untitled question\nsecond line"]}}}}})");
    ASSERT_TRUE(withBoth.conversation);
    // When both keys are present, conversation_id is used and id is ignored.
    EXPECT_EQ(withBoth.conversation->sourceId, "conv-9");
    // A null title falls back to the first line of the first user message.
    EXPECT_EQ(withBoth.conversation->title, "Untitled question");

    // A record shaped like a Claude export has neither mapping nor id, and the problem reported is
    // the missing mapping.
    EXPECT_THAT(readChatGpt(R"({"uuid": "c", "chat_messages": []})").problem, HasSubstr("no mapping"));
    EXPECT_THAT(readChatGpt(R"({"mapping": {}})").problem, HasSubstr("without an id"));
    // A record cut off partway through is reported as unreadable rather than read in part.
    EXPECT_THAT(readChatGpt(R"({"id": "c", "mapping": {"a": )").problem, HasSubstr("unreadable"));
}

// When a message has content blocks, its text field is ignored, so m2's thinking prose never
// reaches the output.
TEST(ClaudeReader, ContentBlocksAreTheTruth) {
    std::string json = R"({
      "uuid": "conv-c", "name": "", "created_at": "2024-06-12T08:30:00.123456Z",
      "updated_at": "2024-06-12T09:00:00Z", "account": {"uuid": "acct"},
      "chat_messages": [
        {"uuid": "m1", "sender": "human", "text": "", "created_at": "2024-06-12T08:30:01Z",
         "content": [{"type": "text", "text": "Summarise the attached notes"}],
         "attachments": [{"file_name": "notes.txt", "file_size": 5, "extracted_content": "buy milk"}],
         "files": [{"file_name": "photo.png"}]},
        {"uuid": "m2", "sender": "assistant", "text": "Let me think... The notes say: buy milk.",
         "content": [{"type": "thinking", "thinking": "Let me think...", "summaries": [{"summary": "s"}]},
                     {"type": "tool_use", "name": "web_search", "input": {"q": "milk"}},
                     {"type": "tool_result", "name": "web_search", "content": [{"type": "text", "text": "lots of results"}]},
                     {"type": "text", "text": "The notes say: buy milk."},
                     {"type": "token_budget"}]},
        {"uuid": "m3", "sender": "assistant", "text": "Plain older answer"},
        {"uuid": "m4", "sender": "assistant", "text": "", "content": []}
      ]})";
    ClaudeReader reader;
    const ReadOutcome r = reader.read(json);
    ASSERT_TRUE(r.conversation) << r.problem;
    const Conversation& c = *r.conversation;
    EXPECT_EQ(c.sourceId, "conv-c");
    // The empty name falls back to the first user text, which comes from m1's content block
    // because its text field is empty.
    EXPECT_EQ(c.title, "Summarise the attached notes");
    // The created_at time 2024-06-12T08:30:00.123456Z loses its microseconds and becomes
    // 1718181000.
    EXPECT_EQ(c.startedAt, 1718181000);
    // human maps to user. Attachments add their extracted content under a marker, and files add a
    // marker only. In m2, the text block comes first and the tool markers follow, even though the
    // tool blocks came earlier. Tool results show only their name, and thinking and token_budget
    // blocks are dropped. m3 has no content array and falls back to its text field. m4 has nothing
    // at all and yields no message.
    EXPECT_THAT(turns(c),
                ElementsAre(Turn{"m1", "user",
                                 "Summarise the attached notes\n\n[Attachment: notes.txt]\nbuy "
                                 "milk\n\n[File: photo.png]"},
                            Turn{"m2", "assistant",
                                 "The notes say: buy milk.\n\n[Used tool: web_search]\n\n[Tool "
                                 "result: web_search]"},
                            Turn{"m3", "assistant", "Plain older answer"}));

    std::string chatgpt = kChatGpt;
    // The same reader object is reused after a successful read; given a ChatGPT record, it names
    // the missing chat_messages.
    EXPECT_THAT(reader.read(chatgpt).problem, HasSubstr("no chat_messages"));
}

// Each Takeout entry is read on its own into at most one GeminiTurn, and groupGeminiTurns then
// assembles whole conversations from the turns.
TEST(GeminiReader, TurnsFromPromptsAndConversationsByIdOrGap) {
    // Newest first, as Takeout writes it.
    const std::vector<std::string> entries = {
        R"({"header": "Gemini Apps", "title": "Prompted follow up", "time": "2025-01-02T15:00:00.000Z",
            "titleUrl": "https://gemini.google.com/app/c/abc123", "safeHtmlItem": [{"html": "<p>Sure</p>"}]})",
        R"({"header": "Gemini Apps", "title": "Prompted first question", "time": "2025-01-02T12:00:00.000Z",
            "subtitles": [{"name": "Chat", "url": "https://gemini.google.com/app/abc123"}],
            "safeHtmlItem": [{"html": "<p>Tom &amp; Jerry&#39;s <b>show</b> &mdash; ok</p><ul><li>one</li><li>two</li></ul>"}, {"html": "<p>draft 2</p>"}]})",
        R"({"header": "Gemini Apps", "title": "Used Gemini Apps", "time": "2025-01-01T11:30:00.000Z"})",
        R"({"header": "Gemini Apps", "title": "Prompted later on", "time": "2025-01-01T11:00:00.000Z",
            "safeHtmlItem": [{"html": "<p><img src=\"x.png\"></p>"}]})",
        R"({"header": "Gemini Apps", "title": "Prompted second", "time": "2025-01-01T10:10:00.000Z"})",
        R"({"header": "Gemini Apps", "title": "Prompted ", "time": "2025-01-01T10:00:00.000Z",
            "imageFile": "cat.jpg", "safeHtmlItem": [{"html": "A cat"}]})",
    };
    GeminiReader reader;
    std::vector<GeminiTurn> turnsRead;
    // Each entry is copied into a named string before it is handed to read.
    for (std::string e : entries) {
        auto outcome = reader.read(e);
        // The activity entry yields no turn but also no problem, so a skipped entry is not counted
        // as a fault.
        EXPECT_TRUE(outcome.problem.empty()) << outcome.problem;
        if (outcome.turn)
            turnsRead.push_back(*outcome.turn);
    }
    ASSERT_EQ(turnsRead.size(), 5u); // "Used Gemini Apps" is not dialogue
    // The groups come back oldest first, although the entries arrived newest first.
    const std::vector<Conversation> cs = groupGeminiTurns(turnsRead);
    ASSERT_EQ(cs.size(), 3u);
    // 10:00 and 10:10 belong together; 11:00 comes 50 minutes later.
    EXPECT_EQ(cs[0].sourceId, "session-2025-01-01T10:00:00.000Z");
    EXPECT_THAT(turns(cs[0]),
                ElementsAre(Turn{"2025-01-01T10:00:00.000Z/prompt", "user", "[file: cat.jpg]"},
                            Turn{"2025-01-01T10:00:00.000Z/answer", "assistant", "A cat"},
                            Turn{"2025-01-01T10:10:00.000Z/prompt", "user", "second"}));
    // The 11:00 entry stands alone: its prompt, plus an answer whose only content is an image tag,
    // rendered as "[image]".
    EXPECT_EQ(cs[1].messages.size(), 2u);
    EXPECT_EQ(cs[1].messages[1].text, "[image]");
    // Three hours apart, but one conversation by its id.
    EXPECT_EQ(cs[2].sourceId, "abc123");
    // The title is the first prompt with its "Prompted " prefix removed.
    EXPECT_EQ(cs[2].title, "first question");
    // The ids come from the titleUrl of the 15:00 entry and the subtitle url of the 12:00 entry,
    // which share abc123. Only the first safeHtmlItem becomes the answer, so "draft 2" is absent.
    // Entities are decoded, and list items become dash lines after a blank line.
    EXPECT_THAT(turns(cs[2]),
                ElementsAre(Turn{"2025-01-02T12:00:00.000Z/prompt", "user", "first question"},
                            Turn{"2025-01-02T12:00:00.000Z/answer", "assistant",
                                 "Tom & Jerry's show — ok\n\n- one\n- two"},
                            Turn{"2025-01-02T15:00:00.000Z/prompt", "user", "follow up"},
                            Turn{"2025-01-02T15:00:00.000Z/answer", "assistant", "Sure"}));
}

namespace {

// Feeds the lines to one CodexSessionReader, numbering them from 1 the way a file reader would. It
// copies the reader's notes out after finish, and returns an empty Conversation on failure so the
// caller's checks fail instead of crashing.
Conversation readCodex(const std::vector<std::string>& lines, std::vector<std::string>* notes = nullptr,
                       const std::string& name = "rollout-x.jsonl") {
    CodexSessionReader reader(name);
    std::size_t n = 0;
    for (std::string line : lines)
        reader.readLine(line, ++n);
    ReadOutcome r = reader.finish();
    if (notes)
        *notes = reader.notes();
    // This records a failure but still returns; value_or below supplies the empty conversation.
    EXPECT_TRUE(r.conversation) << r.problem;
    return r.conversation.value_or(Conversation{});
}

} // namespace

// In the current format, each line wraps a payload in a typed envelope.
TEST(CodexReader, CurrentLinesLeaveInjectedContextOut) {
    std::vector<std::string> notes;
    const Conversation c = readCodex(
        {R"({"timestamp":"2025-11-17T15:30:28.000Z","type":"session_meta","payload":{"id":"019a93b9-f380-7600-98ff-940e6b99603c","timestamp":"2025-11-17T15:30:28.000Z","cwd":"/home/ana/proj","cli_version":"0.58.0"}})",
         R"({"timestamp":"2025-11-17T15:30:29.000Z","type":"response_item","payload":{"type":"message","role":"developer","content":[{"type":"input_text","text":"You are Codex"}]}})",
         R"({"timestamp":"2025-11-17T15:30:29.000Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"<environment_context>\n<cwd>/home/ana/proj</cwd>\n</environment_context>"}]}})",
         R"({"timestamp":"2025-11-17T15:30:29.000Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"# AGENTS.md instructions for /home/ana/proj\nbe nice"}]}})",
         R"({"timestamp":"2025-11-17T15:30:30.000Z","type":"turn_context","payload":{"cwd":"/home/ana/proj","model":"gpt-5-codex"}})",
         R"({"timestamp":"2025-11-17T15:30:31.000Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"Fix the failing test"}]}})",
         R"({"timestamp":"2025-11-17T15:30:31.000Z","type":"event_msg","payload":{"type":"user_message","message":"Fix the failing test"}})",
         R"({"timestamp":"2025-11-17T15:30:32.000Z","type":"response_item","payload":{"type":"reasoning","summary":[]}})",
         R"({"timestamp":"2025-11-17T15:30:33.000Z","type":"response_item","payload":{"type":"function_call","name":"shell","arguments":"{}"}})",
         R"({"timestamp":"2025-11-17T15:30:34.000Z","type":"some_future_type","payload":{"x":1}})",
         "{not json",
         R"({"timestamp":"2025-11-17T15:30:40.000Z","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"Fixed: the fixture was stale."}]}})"},
        &notes);
    // The id and the working folder come from session_meta, while the model comes from the later
    // turn_context.
    EXPECT_EQ(c.sourceId, "019a93b9-f380-7600-98ff-940e6b99603c");
    EXPECT_EQ(c.workingFolder, "/home/ana/proj");
    EXPECT_EQ(c.model, "gpt-5-codex");
    EXPECT_EQ(c.title, "Fix the failing test");
    // The start time 2025-11-17T15:30:28Z is 1763393428. The last timestamp, 15:30:40, is 12
    // seconds later, giving the updatedAt of 1763393440.
    EXPECT_EQ(c.startedAt, 1763393428);
    EXPECT_EQ(c.updatedAt, 1763393440);
    // Message ids are "L" plus the count passed to readLine. The developer prompt, the environment
    // block and the AGENTS.md block are dropped. The user_message event repeats the prompt and
    // adds no turn, and reasoning, function calls and the unknown type add nothing either.
    EXPECT_THAT(turns(c), ElementsAre(Turn{"L6", "user", "Fix the failing test"},
                                      Turn{"L12", "assistant", "Fixed: the fixture was stale."}));
    // Only the malformed line produces a note; unknown types are skipped silently.
    EXPECT_THAT(notes, ElementsAre("1 unreadable line skipped"));
}

TEST(CodexReader, OlderLinesAndSessionsWithoutReplies) {
    std::vector<std::string> notes;
    // In the older format, lines carry no envelope: the first line holds the session fields
    // directly, and record_type state lines are skipped.
    const Conversation old = readCodex(
        {R"({"id":"5973b6c0-94b8-487b-a530-2aeb6098ae0e","timestamp":"2025-08-01T10:00:00.000Z","instructions":"be brief","git":{"branch":"main"}})",
         R"({"record_type":"state"})",
         R"({"type":"message","role":"user","content":[{"type":"input_text","text":"<user_instructions>\nrules\n</user_instructions>"}]})",
         R"({"type":"message","role":"user","content":[{"type":"input_text","text":"hello"}]})",
         R"({"type":"message","role":"assistant","content":[{"type":"output_text","text":"hi there"}]})",
         R"({"record_type":"state"})"},
        &notes);
    EXPECT_EQ(old.sourceId, "5973b6c0-94b8-487b-a530-2aeb6098ae0e");
    // The user_instructions block is treated as injected context, so the first real prompt is
    // numbered L4.
    EXPECT_THAT(turns(old), ElementsAre(Turn{"L4", "user", "hello"}, Turn{"L5", "assistant", "hi there"}));
    EXPECT_TRUE(notes.empty());

    // Without a session_meta line, the id comes from the file name.
    const Conversation noReplies = readCodex(
        {R"({"timestamp":"2025-11-17T15:30:31.000Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"anyone there?"}]}})"},
        &notes, "sessions/2025/11/17/rollout-2025-11-17T15-30-28-019a93b9-f380-7600-98ff-940e6b99603c.jsonl");
    // The id is taken from the UUID at the end of the rollout file name.
    EXPECT_EQ(noReplies.sourceId, "019a93b9-f380-7600-98ff-940e6b99603c");
    EXPECT_EQ(noReplies.messages.size(), 1u);
    // A session that has a prompt but no reply is still returned as a conversation; the missing
    // reply is only noted.
    EXPECT_THAT(notes, ElementsAre(HasSubstr("no assistant replies recorded")));

    // A last line still being written is not a fault of the file.
    CodexSessionReader live("rollout-2025-11-17T15-30-28-019a93b9-f380-7600-98ff-940e6b99603c.jsonl");
    std::string first = R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"hi"}]}})";
    std::string partial = R"({"type":"response_item","payload":{"type":"mess)";
    live.readLine(first, 1);
    // Passing false marks the line as possibly unfinished, so its failed parse adds no note. The
    // notes are readable before finish is called.
    live.readLine(partial, 2, false);
    EXPECT_THAT(live.notes(), ElementsAre(HasSubstr("no assistant replies")));

    CodexSessionReader onlyContext("rollout-2025-11-17T15-30-28-019a93b9-f380-7600-98ff-940e6b99603c.jsonl");
    std::string line = R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"<environment_context/>"}]}})";
    onlyContext.readLine(line, 1);
    // A session that holds only injected context has no dialogue and yields no conversation at
    // all.
    EXPECT_FALSE(onlyContext.finish().conversation);
    // Calling finish a second time gives the same refusal and the same reason.
    EXPECT_THAT(onlyContext.finish().problem, HasSubstr("no dialogue"));
}

namespace {

// Hands out its bytes a few at a time, so every element crosses read boundaries.
class TrickleSource : public ByteSource {
public:
    // step caps how many bytes each read hands out, so a step of 1 makes every token span several
    // reads.
    TrickleSource(std::string bytes, std::size_t step) : bytes_(std::move(bytes)), step_(step) {}
    std::ptrdiff_t read(char* into, std::size_t max) override {
        // The limit is the smallest of the caller's buffer, the step and the bytes left, so this
        // returns 0 once everything has been handed out.
        const std::size_t n = std::min({max, step_, bytes_.size() - pos_});
        bytes_.copy(into, n, pos_);
        pos_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::string bytes_;
    std::size_t step_;
    std::size_t pos_ = 0;
};

// Drains a scanner over the given bytes into a list of raw element texts. Oversized elements
// appear as a placeholder and scanning carries on past them. Any other step ends the loop and is
// reported through last. The cap defaults to 1 MiB.
std::vector<std::string> scanAll(const std::string& json, std::size_t step,
                                 JsonArrayScanner::Step* last = nullptr, std::size_t cap = 1 << 20) {
    TrickleSource source(json, step);
    JsonArrayScanner scanner(source, cap);
    std::vector<std::string> out;
    // A failed start yields a single sentinel, so the "not an array" case can be checked with
    // ElementsAre.
    if (!scanner.start())
        return {"<not an array>"};
    std::string element;
    for (;;) {
        const auto s = scanner.next(element);
        if (s == JsonArrayScanner::Step::Element)
            out.push_back(element);
        else if (s == JsonArrayScanner::Step::Oversized)
            out.push_back("<oversized>");
        else {
            if (last)
                *last = s;
            break;
        }
    }
    return out;
}

} // namespace

TEST(JsonArrayScanner, CutsElementsWhateverTheyHoldAndWhereverReadsEnd) {
    const std::string json =
        " [ {\"a\": \"]}\\\"[{\", \"b\": [1, {\"c\": \"\\\\\"}]},\n"
        "\"tail\\\\\", 42, null, [[]], {\"d\": \"\\u005d\"} ] trailing";
    // Step sizes 1 and 3 split brackets, quotes and escapes across reads, while 1000 delivers the
    // whole text at once; every size must give the same elements. Brackets and escaped quotes
    // inside strings do not end an element, and elements are returned exactly as written, escapes
    // included. The whitespace before the array and the text after it are tolerated.
    for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
        JsonArrayScanner::Step last{};
        EXPECT_THAT(scanAll(json, step, &last),
                    ElementsAre("{\"a\": \"]}\\\"[{\", \"b\": [1, {\"c\": \"\\\\\"}]}",
                                "\"tail\\\\\"", "42", "null", "[[]]", "{\"d\": \"\\u005d\"}"))
            << "step " << step;
        EXPECT_EQ(last, JsonArrayScanner::Step::End);
    }
    // An empty array gives no elements.
    EXPECT_THAT(scanAll("[]", 1), ElementsAre());

    JsonArrayScanner::Step last{};
    // An element cut off before its end is not returned; the scan ends with Truncated after the
    // complete first element.
    EXPECT_THAT(scanAll("[{\"a\": 1}, {\"b\": \"cut here", 4, &last), ElementsAre("{\"a\": 1}"));
    EXPECT_EQ(last, JsonArrayScanner::Step::Truncated);

    // The string element is 102 bytes against a cap of 50, so it is reported as oversized and the
    // scan still reaches the 1 after it.
    EXPECT_THAT(scanAll("[\"" + std::string(100, 'x') + "\", 1]", 7, &last, 50),
                ElementsAre("<oversized>", "1"));
    EXPECT_THAT(scanAll("{\"not\": \"an array\"}", 5), ElementsAre("<not an array>"));
    // A stray closing brace after a scalar stays with its element (for the parser to
    // refuse) instead of ending it over and over.
    EXPECT_THAT(scanAll("[1}, 2]", 1, &last), ElementsAre("1}", "2"));
    EXPECT_EQ(last, JsonArrayScanner::Step::End);

    // A web page that carries the array in a script variable.
    MemorySource page("<html><script>var jsonData = [{\"x\": 1}];</script></html>");
    JsonArrayScanner scanner(page);
    // skipPast moves past the marker text, so start then finds the '[' that follows it in the
    // script.
    ASSERT_TRUE(scanner.skipPast("jsonData"));
    ASSERT_TRUE(scanner.start());
    std::string element;
    EXPECT_EQ(scanner.next(element), JsonArrayScanner::Step::Element);
    EXPECT_EQ(element, "{\"x\": 1}");
}

TEST(SourceText, TimesTextAndMarkers) {
    // Epoch zero parses to 0, which is a valid time and is kept distinct from nullopt.
    EXPECT_EQ(parseIsoTime("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(parseIsoTime("2024-06-12T08:30:00.123456Z"), 1718181000);
    // The +02:00 offset is subtracted, so 10:30 local time is the same instant as 08:30Z,
    // 1718181000. A space separator with no zone is read as UTC.
    EXPECT_EQ(parseIsoTime("2024-06-12T10:30:00+02:00"), 1718181000);
    EXPECT_EQ(parseIsoTime("2024-06-12 08:30:00"), 1718181000);
    // The leap day is accepted and gives 1709164800.
    EXPECT_EQ(parseIsoTime("2024-02-29T00:00:00Z"), 1709164800);
    EXPECT_EQ(parseIsoTime("yesterday"), std::nullopt);
    // An impossible month is rejected rather than rolled over into the next year.
    EXPECT_EQ(parseIsoTime("2024-13-01T00:00:00Z"), std::nullopt);

    // Leading spaces are trimmed, and only the first line is kept.
    EXPECT_EQ(titleFromText("  first line\nsecond"), "first line");
    // Cut at a character boundary, never inside one.
    const std::string longTitle = titleFromText(std::string(79, 'a') + "é and more");
    EXPECT_EQ(longTitle, std::string(79, 'a') + "…");

    // The marker run between "a" and " b" is removed along with its contents, and so is the lone
    // marker at the end.
    EXPECT_EQ(withoutCitationMarkers("a\xEE\x88\x80" "cite\xEE\x88\x82turn0\xEE\x88\x81 b\xEE\x88\x83"),
              "a b");
    // Named and hexadecimal entities are decoded. An unknown entity and an &amp without its
    // semicolon stay literal, and script content is dropped. z follows after a single blank line.
    EXPECT_EQ(htmlToText("<p>x &lt; y &#x41;&unknown; &amp</p><script>alert(1)</script><br>z"),
              "x < y A&unknown; &amp\n\nz");
    // A script whose end tag is cut off before its '>' ends the text.
    EXPECT_EQ(htmlToText("<p>kept</p><script>alert(1)</script"), "kept");
}
