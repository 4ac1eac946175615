/*
 * Guesses which chat source a JSON text comes from, by the quoted keys it contains, and turns a
 * source name into a phrase for the reader. Sources are checked in a fixed order, so the first
 * match wins, and an empty or unknown name gets a fallback phrase.
 */
#include "sources/SourceSniffer.h"

namespace mimora::helper::sources {

std::string sniffSource(std::string_view json) {
    // Only the first 65536 bytes are searched, so a long element costs no more than that.
    json = json.substr(0, 1 << 16);
    const auto has = [json](std::string_view key) {
        return json.find(key) != std::string_view::npos;
    };
    if (has("\"mapping\"") && (has("\"current_node\"") || has("\"parent\"")))
        return "chatgpt";
    if (has("\"chat_messages\""))
        return "claude";
    if (has("\"safeHtmlItem\"") || (has("\"header\"") && has("\"products\"")))
        return "gemini";
    if (has("\"session_meta\"") || has("\"response_item\"") || has("\"record_type\"") ||
        (has("\"instructions\"") && has("\"timestamp\"")))
        return "codex";
    return {};
}

std::string describeSource(std::string_view source) {
    if (source == "chatgpt")
        return "ChatGPT conversations";
    if (source == "claude")
        return "Claude conversations";
    if (source == "gemini")
        return "Google activity entries";
    if (source == "codex")
        return "Codex session records";
    return "records of no known chat source";
}

} // namespace mimora::helper::sources
