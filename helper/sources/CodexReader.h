#pragma once

#include "sources/Conversation.h"

#include <simdjson.h>
#include <string>
#include <string_view>
#include <vector>

namespace mimora::helper::sources {

// Reads one Codex session file (rollout-*.jsonl) line by line, so the same reader serves
// a finished file and one still being written. Both line shapes are understood: the
// current `{timestamp, type, payload}` and the older one without the wrapper. Only the
// user's and the assistant's messages are dialogue; the context Codex injects into the
// first user items, developer messages, tool calls and events are not. A message's id
// is its line number: the file only ever grows at its end.
class CodexSessionReader {
public:
    // `fileName` names the session when no line carries its id.
    explicit CodexSessionReader(std::string_view fileName);

    // One line without its newline; `lineNumber` counts from 1. A last line without its
    // newline (`complete` false) may still be being written: if it does not parse, it is
    // not counted as unreadable.
    void readLine(std::string& line, std::size_t lineNumber, bool complete = true);

    // The session read so far, or why there is none.
    ReadOutcome finish() const;
    // What was skipped inside a session that was read: unreadable lines, missing
    // assistant turns. Each is one short sentence.
    std::vector<std::string> notes() const;
    // Drops the messages read so far and keeps what was learnt about the session (its
    // id, title, model), so a file that keeps growing is handed over piece by piece.
    void forgetMessages() { session_.messages.clear(); }

private:
    simdjson::ondemand::parser parser_;
    std::string fileName_;
    Conversation session_;
    std::size_t badLines_ = 0;
    std::size_t userTurns_ = 0;
    std::size_t assistantTurns_ = 0;
    std::optional<std::int64_t> started_;
};

// Whether a user message is context Codex wrote, not something the user typed.
bool isInjectedCodexContext(std::string_view text);

// The session id at the end of a rollout file's name, if there is one.
std::string sessionIdFromRolloutName(std::string_view fileName);

} // namespace mimora::helper::sources
