/*
 * Builds one Conversation from a Codex session's lines as they arrive. readLine parses each line
 * with a reused parser, and readFields gathers the few keys that matter from the line and, one
 * level down, from its payload. The line's type then decides whether it sets facts about the
 * session (id, folder, model, start time) or adds a user or assistant message. Counts of bad lines
 * and turns stay in the reader, so finish can fall back to the file name for the id and work out
 * the times, and notes can report what was skipped.
 */
#include "sources/CodexReader.h"

#include "sources/JsonBytes.h"
#include "sources/SourceText.h"

namespace mimora::helper::sources {

namespace {

using simdjson::ondemand::json_type;
using simdjson::ondemand::object;
using simdjson::ondemand::value;

// The fields of a line (or of its payload) that matter here.
struct Fields {
    std::string type;
    std::string role;
    std::string text;
    std::string id;
    std::string timestamp;
    std::string cwd;
    std::string model;
    // These two flags only record that the key appeared; their values are never read.
    bool recordType = false;
    bool instructions = false;
};

// `content` is either one string or an array of typed parts. Only parts typed as text are kept,
// each as its own paragraph, so every other part type adds nothing.
void readContent(value content, std::string& text) {
    if (content.type() == json_type::string) {
        appendParagraph(text, textOf(content));
        return;
    }
    if (content.type() != json_type::array)
        return;
    for (value part : content.get_array()) {
        if (part.type() != json_type::object)
            continue;
        // A part's `type` and `text` may come in either order, so both are gathered before the
        // type decides.
        std::string_view type, partText;
        for (auto f : part.get_object()) {
            const std::string_view key = f.unescaped_key();
            if (key == "type")
                type = textOf(f.value());
            else if (key == "text")
                partText = textOf(f.value());
        }
        if (type == "input_text" || type == "output_text" || type == "text")
            appendParagraph(text, partText);
    }
}

// Keys not listed are passed over. A repeated key overwrites the earlier value, except `content`,
// whose text is appended. The nested call gets no payload pointer, so a payload inside a payload
// is ignored.
void readFields(object obj, Fields& out, Fields* payload) {
    for (auto field : obj) {
        const std::string_view key = field.unescaped_key();
        value v = field.value();
        if (key == "type") {
            out.type = textOf(v);
        } else if (key == "role") {
            out.role = textOf(v);
        } else if (key == "content") {
            readContent(v, out.text);
        } else if (key == "id") {
            out.id = textOf(v);
        } else if (key == "timestamp") {
            out.timestamp = textOf(v);
        } else if (key == "cwd") {
            out.cwd = textOf(v);
        } else if (key == "model") {
            out.model = textOf(v);
        } else if (key == "record_type") {
            out.recordType = true;
        } else if (key == "instructions") {
            out.instructions = true;
        } else if (key == "payload" && payload && v.type() == json_type::object) {
            readFields(v.get_object(), *payload, nullptr);
        }
    }
}

} // namespace

// The match is case-sensitive and made after trimming, so "  <environment_context>…" counts. A
// text shorter than a prefix gives a shorter substr and simply fails to match.
bool isInjectedCodexContext(std::string_view text) {
    text = trimmed(text);
    for (const std::string_view prefix :
         {"<environment_context", "<user_instructions", "# AGENTS.md instructions",
          "<user_action", "<INSTRUCTIONS>"})
        if (text.substr(0, prefix.size()) == prefix)
            return true;
    return false;
}

// The name must end in a 36-character id followed by ".jsonl". The id needs dashes at offsets 8,
// 13, 18 and 23 and hex digits of either case everywhere else; anything else gives an empty
// string.
std::string sessionIdFromRolloutName(std::string_view fileName) {
    std::string_view name = baseName(fileName);
    constexpr std::string_view kSuffix = ".jsonl";
    if (name.size() < kSuffix.size() + 36 || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return {};
    const std::string_view id = name.substr(name.size() - kSuffix.size() - 36, 36);
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex)
            return {};
    }
    return std::string(id);
}

CodexSessionReader::CodexSessionReader(std::string_view fileName) : fileName_(fileName) {
    session_.source = "codex";
}

// Blank lines are ignored and are not counted as bad.
void CodexSessionReader::readLine(std::string& line, std::size_t lineNumber, bool complete) {
    if (trimmed(line).empty())
        return;
    Fields top, payload;
    try {
        auto doc = parser_.iterate(paddedView(line));
        readFields(doc.get_object(), top, &payload);
    } catch (const simdjson::simdjson_error&) {
        // Only complete lines count as unreadable, so a half-written last line is not reported
        // when it fails to parse.
        if (complete)
            ++badLines_;
        return;
    }
    // Any line that carries `record_type` is skipped whole.
    if (top.recordType)
        return;
    const Fields* item = nullptr;
    if (top.type == "session_meta") {
        // The first session_meta id wins, while a later non-empty cwd replaces an earlier one.
        if (session_.sourceId.empty())
            session_.sourceId = payload.id;
        if (!payload.cwd.empty())
            session_.workingFolder = payload.cwd;
        if (!started_)
            started_ = parseIsoTime(payload.timestamp.empty() ? top.timestamp : payload.timestamp);
        return;
    }
    if (top.type == "turn_context") {
        if (!payload.model.empty())
            session_.model = payload.model;
        // turn_context only fills in a folder that no session_meta has set.
        if (session_.workingFolder.empty())
            session_.workingFolder = payload.cwd;
        return;
    }
    if (top.type == "response_item") {
        item = &payload;
    } else if (top.type.empty() && !top.id.empty() && lineNumber == 1) {
        // The older first line: {id, timestamp, instructions, git}.
        session_.sourceId = top.id;
        // Unlike session_meta, this overwrites any start time already set.
        started_ = parseIsoTime(top.timestamp);
        return;
    } else if (top.type == "message") {
        item = &top; // the older shape: items at the top level
    }
    // Payloads that are not messages, such as tool calls, stop here.
    if (!item || item->type != "message")
        return;
    if (item->role != "user" && item->role != "assistant")
        return; // developer and system messages are instructions, not dialogue
    const std::string_view text = trimmed(item->text);
    // Only user text is checked for injected context, and only after trimming.
    if (text.empty() || (item->role == "user" && isInjectedCodexContext(text)))
        return;
    Message m;
    m.sourceId = "L" + std::to_string(lineNumber);
    m.role = item->role;
    m.text = text;
    // The message time is the line's top-level timestamp, not the payload's.
    m.createdAt = parseIsoTime(top.timestamp);
    if (m.role == "user") {
        ++userTurns_;
        if (session_.title.empty())
            session_.title = titleFromText(m.text);
    } else {
        ++assistantTurns_;
    }
    session_.messages.push_back(std::move(m));
}

// The reader works on a copy of the session, so reading can go on after finish. After
// forgetMessages the copy has no messages and reports no dialogue.
ReadOutcome CodexSessionReader::finish() const {
    ReadOutcome outcome;
    Conversation c = session_;
    if (c.sourceId.empty())
        c.sourceId = sessionIdFromRolloutName(fileName_);
    if (c.sourceId.empty()) {
        outcome.problem = "no session id in the file or its name";
        return outcome;
    }
    if (c.messages.empty()) {
        // The wording tells apart a session whose lines failed to parse from one that simply had
        // none.
        outcome.problem = badLines_ ? "no readable dialogue" : "no dialogue in this session";
        return outcome;
    }
    // The start time comes from the session itself, else from the first message's time, else 0.
    c.startedAt = started_.value_or(c.messages.front().createdAt.value_or(0));
    c.updatedAt = c.startedAt;
    // updatedAt becomes the latest message time and is never earlier than the start. For example,
    // a start of 100 with messages at 90 and 150 gives 150.
    for (const Message& m : c.messages)
        if (m.createdAt && *m.createdAt > c.updatedAt)
            c.updatedAt = *m.createdAt;
    outcome.conversation = std::move(c);
    return outcome;
}

std::vector<std::string> CodexSessionReader::notes() const {
    std::vector<std::string> out;
    // One bad line gives "1 unreadable line skipped"; three give "3 unreadable lines skipped".
    if (badLines_)
        out.push_back(std::to_string(badLines_) + " unreadable line" + (badLines_ == 1 ? "" : "s") +
                      " skipped");
    // The counters survive forgetMessages, so both notes cover everything read so far.
    if (userTurns_ && !assistantTurns_)
        out.push_back("no assistant replies recorded; " + std::to_string(userTurns_) +
                      " user turn" + (userTurns_ == 1 ? "" : "s") + " imported");
    return out;
}

} // namespace mimora::helper::sources
