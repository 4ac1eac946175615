#pragma once

#include "sources/Conversation.h"

#include <simdjson.h>
#include <string>
#include <string_view>
#include <vector>

namespace mimora::helper::sources {

// Reads one Claude Code session file (~/.claude/projects/<project>/<session>.jsonl) line
// by line, so the same reader serves a finished file and one still being written. Only
// "user" and "assistant" lines of the main thread are dialogue: sub-agent (sidechain)
// lines, meta lines, the command echoes Claude Code writes as user lines and tool
// results are not. Tool calls become one short line each; thinking is left out. A
// message's id is the line's `uuid`.
class ClaudeCodeSessionReader {
public:
    // `fileName` names the session when no line carries its id.
    explicit ClaudeCodeSessionReader(std::string_view fileName);

    // One line without its newline; `lineNumber` counts from 1.
    void readLine(std::string& line, std::size_t lineNumber);

    // The session read so far (messages since the last forgetMessages()), or why there
    // is none.
    ReadOutcome finish() const;
    std::vector<std::string> notes() const;
    // Drops the messages read so far and keeps what was learnt about the session (its
    // id, title, folder), so a file that keeps growing is handed over piece by piece.
    void forgetMessages() { session_.messages.clear(); }

private:
    simdjson::ondemand::parser parser_;
    std::string fileName_;
    Conversation session_;
    std::size_t badLines_ = 0;
    std::optional<std::int64_t> started_;
};

// Whether a user line's text is something Claude Code wrote itself (a slash command's
// echo, a local command's output, a caveat), not what the user typed.
bool isClaudeCodeCommandEcho(std::string_view text);

} // namespace mimora::helper::sources
