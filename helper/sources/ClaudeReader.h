#pragma once

#include "sources/Conversation.h"

#include <simdjson.h>
#include <string>

namespace mimora::helper::sources {

// Reads one Claude conversation (an element of a batch's conversations.json). A
// message's text is its `content[]` text blocks (the flat `text` can run thinking and
// answer together, or hold a placeholder), else `text`; tool blocks become one line each;
// attachments' extracted text stays with their message; thinking is left out.
class ClaudeReader {
public:
    ReadOutcome read(std::string& json);

private:
    simdjson::ondemand::parser parser_;
};

} // namespace mimora::helper::sources
