#pragma once

#include <string>
#include <string_view>

namespace mimora::helper::sources {

// Which kind of record the first bytes of a JSON element (or a JSONL line) look like, by
// the keys that only one source writes: "chatgpt", "claude", "gemini", "codex", or empty.
std::string sniffSource(std::string_view json);

// The reader's words for what a source's export holds, e.g. "ChatGPT conversations".
std::string describeSource(std::string_view source);

} // namespace mimora::helper::sources
