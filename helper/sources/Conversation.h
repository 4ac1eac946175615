#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mimora::helper::sources {

// One message as a source wrote it. `sourceId` is the source's own id for it (or one
// derived from what never changes in the source, such as a line number in an append-only
// file), unique within its conversation, so that reading the same history again finds
// the message already stored.
struct Message {
    std::string sourceId;
    std::string role; // "user", "assistant" or "tool"
    std::string text; // UTF-8, never empty
    std::optional<std::int64_t> createdAt; // seconds since 1970
    int secretsRemoved = 0; // secrets masked in `text` before it is stored
};

// One conversation read from a source, with the source's stable id for it. Times are
// seconds since 1970 (0 when the source does not say); strings are UTF-8.
struct Conversation {
    std::string source; // "chatgpt", "claude", "gemini", "codex"
    std::string sourceId;
    std::string title;
    std::int64_t startedAt = 0;
    std::int64_t updatedAt = 0;
    std::string model;         // where the source names it
    std::string workingFolder; // agent sessions only
    std::vector<Message> messages;
};

// What reading one conversation's bytes gave: the conversation, or why it could not be
// read.
struct ReadOutcome {
    std::optional<Conversation> conversation;
    std::string problem;
};

} // namespace mimora::helper::sources
