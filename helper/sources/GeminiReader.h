#pragma once

#include "sources/Conversation.h"

#include <simdjson.h>
#include <string>
#include <vector>

namespace mimora::helper::sources {

// One "Prompted …" entry of Gemini Apps activity: a user turn and its answer.
struct GeminiTurn {
    std::string time; // as written: it is also the turn's stable id
    std::int64_t at = 0;
    std::string prompt;
    std::string answer;         // plain text
    std::string conversationId; // empty when the entry does not name one
};

// Reads one element of a Takeout's Gemini Apps MyActivity.json. Entries that are not
// dialogue (Created, Used, feedback, …) give no turn and no problem.
class GeminiReader {
public:
    struct Outcome {
        std::optional<GeminiTurn> turn;
        std::string problem;
    };
    Outcome read(std::string& json);

private:
    simdjson::ondemand::parser parser_;
};

// Conversations from turns in any order: grouped by conversation id where a turn has
// one, the others in time order split where 30 minutes pass without a turn.
std::vector<Conversation> groupGeminiTurns(std::vector<GeminiTurn> turns);

constexpr std::int64_t kGeminiGapSeconds = 30 * 60;

} // namespace mimora::helper::sources
