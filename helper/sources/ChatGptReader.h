#pragma once

#include "sources/Conversation.h"

#include <simdjson.h>
#include <string>

namespace mimora::helper::sources {

// Reads one ChatGPT conversation (an element of conversations*.json or of chat.html's
// jsonData) into the thread the user sees: from `current_node` up through `parent` to
// the root. Edits and regenerations on other branches, hidden system messages, custom
// instructions, reasoning and browsing records are left out; code and its execution
// output are kept; images are noted by their file id, never copied.
class ChatGptReader {
public:
    // `json` may gain spare capacity; its contents are not changed.
    ReadOutcome read(std::string& json);

private:
    simdjson::ondemand::parser parser_;
};

} // namespace mimora::helper::sources
