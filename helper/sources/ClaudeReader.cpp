/*
 * Reads one Claude conversation object in a single on-demand pass: its uuid, name, timestamps and
 * chat_messages array. Each element becomes a user or assistant message. Its text comes from text
 * content blocks, or else from the flat text field, followed by one-line notes for tool blocks and
 * for attachments and files. Messages without a uuid get an id from their position in the array.
 * After reading, the title and times fall back to what the messages give, and simdjson errors
 * become the outcome's problem text.
 */
#include "sources/ClaudeReader.h"

#include "sources/JsonBytes.h"
#include "sources/SourceText.h"

namespace mimora::helper::sources {

namespace {

using simdjson::ondemand::json_type;
using simdjson::ondemand::value;

// One content block: its text, or a one-line note for a tool.
void readBlock(value block, std::string& text, std::string& notes) {
    // Fields are gathered first, then the block is classified. Block types other than text,
    // tool_use and tool_result add nothing.
    std::string_view type, blockText, name;
    for (auto field : block.get_object()) {
        const std::string_view key = field.unescaped_key();
        if (key == "type")
            type = textOf(field.value());
        else if (key == "text")
            blockText = textOf(field.value());
        else if (key == "name")
            name = textOf(field.value());
    }
    if (type == "text")
        appendParagraph(text, blockText);
    else if (type == "tool_use")
        appendParagraph(notes, "[Used tool: " + std::string(name.empty() ? "unnamed" : name) + "]");
    else if (type == "tool_result")
        appendParagraph(notes,
                        "[Tool result: " + std::string(name.empty() ? "unnamed" : name) + "]");
}

std::string readAttachment(value attachment) {
    std::string_view fileName, extracted;
    for (auto field : attachment.get_object()) {
        const std::string_view key = field.unescaped_key();
        if (key == "file_name")
            fileName = textOf(field.value());
        else if (key == "extracted_content")
            extracted = textOf(field.value());
    }
    // The file is always named, as "unnamed" when absent, and any extracted content follows on the
    // next line, trimmed.
    std::string out = "[Attachment: " + std::string(fileName.empty() ? "unnamed" : fileName) + "]";
    if (!trimmed(extracted).empty())
        out += "\n" + std::string(trimmed(extracted));
    return out;
}

std::optional<Message> readMessage(value message) {
    Message m;
    std::string flatText, blockText, notes, extras;
    bool sawTextBlock = false;
    for (auto field : message.get_object()) {
        const std::string_view key = field.unescaped_key();
        value v = field.value();
        const json_type type = v.type();
        if (key == "uuid") {
            m.sourceId = textOf(v);
        } else if (key == "sender") {
            const std::string_view sender = textOf(v);
            // Senders other than human are kept as given, so only assistant and user pass the role
            // check below.
            m.role = sender == "human" ? "user" : std::string(sender);
        } else if (key == "text") {
            flatText = textOf(v);
        } else if (key == "created_at") {
            m.createdAt = parseIsoTime(textOf(v));
        } else if (key == "content" && type == json_type::array) {
            for (value block : v.get_array()) {
                if (block.type() != json_type::object)
                    continue;
                const std::size_t before = blockText.size();
                readBlock(block, blockText, notes);
                // This turns true only when a block actually appended text, so content with only
                // tools falls back to the flat text field.
                sawTextBlock = sawTextBlock || blockText.size() != before;
            }
        } else if (key == "attachments" && type == json_type::array) {
            for (value a : v.get_array())
                if (a.type() == json_type::object)
                    appendParagraph(extras, readAttachment(a));
        } else if (key == "files" && type == json_type::array) {
            for (value f : v.get_array()) {
                if (f.type() != json_type::object)
                    continue;
                for (auto ff : f.get_object())
                    if (ff.unescaped_key().value() == "file_name")
                        appendParagraph(extras, "[File: " + std::string(textOf(ff.value())) + "]");
            }
        }
    }
    if (m.role != "user" && m.role != "assistant")
        return std::nullopt;
    // Block text wins over flat text, then notes and attachment lines follow. For example, a lone
    // tool_use block named search with text "hi" gives "hi" and then "[Used tool: search]".
    m.text = sawTextBlock ? blockText : std::string(trimmed(flatText));
    appendParagraph(m.text, notes);
    appendParagraph(m.text, extras);
    if (m.text.empty())
        return std::nullopt;
    return m;
}

} // namespace

ReadOutcome ClaudeReader::read(std::string& json) {
    ReadOutcome outcome;
    try {
        auto doc = parser_.iterate(paddedView(json));
        Conversation c;
        c.source = "claude";
        std::optional<std::int64_t> created, updated;
        bool sawMessages = false;
        // Counts every element, skipped ones included, so a fallback id "#3" always marks the
        // third position in chat_messages.
        int index = 0;
        for (auto field : doc.get_object()) {
            const std::string_view key = field.unescaped_key();
            value v = field.value();
            if (key == "uuid") {
                c.sourceId = textOf(v);
            } else if (key == "name") {
                c.title = trimmed(textOf(v));
            } else if (key == "created_at") {
                created = parseIsoTime(textOf(v));
            } else if (key == "updated_at") {
                updated = parseIsoTime(textOf(v));
            } else if (key == "chat_messages" && v.type() == json_type::array) {
                sawMessages = true;
                for (value message : v.get_array()) {
                    ++index;
                    if (message.type() != json_type::object)
                        continue;
                    if (auto m = readMessage(message)) {
                        if (m->sourceId.empty()) // older exports: position is all there is
                            m->sourceId = "#" + std::to_string(index);
                        c.messages.push_back(std::move(*m));
                    }
                }
            }
        }
        if (!sawMessages) {
            outcome.problem = "not a Claude conversation (no chat_messages)";
            return outcome;
        }
        // Messages keyed by position still need the conversation's uuid to be identified.
        if (c.sourceId.empty()) {
            outcome.problem = "conversation without a uuid";
            return outcome;
        }
        // A missing title comes from the first user message. created_at is kept when present, else
        // the first timed message's time is used; updated rises to any later message time.
        for (const Message& m : c.messages) {
            if (c.title.empty() && m.role == "user")
                c.title = titleFromText(m.text);
            if (m.createdAt && !created)
                created = m.createdAt;
            if (m.createdAt && (!updated || *updated < *m.createdAt))
                updated = m.createdAt;
        }
        // With no time anywhere, startedAt is 0 and updatedAt equals it.
        c.startedAt = created.value_or(0);
        c.updatedAt = updated.value_or(c.startedAt);
        outcome.conversation = std::move(c);
    } catch (const simdjson::simdjson_error& e) {
        outcome.problem = std::string("unreadable JSON (") + e.what() + ")";
    }
    return outcome;
}

} // namespace mimora::helper::sources
