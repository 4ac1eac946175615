#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mimora::helper::sources {

// An ISO 8601 date-time ("2024-06-12T08:30:00.123456Z", "...+02:00", or without a zone,
// read as UTC) in whole seconds since 1970; none when it is not one.
std::optional<std::int64_t> parseIsoTime(std::string_view text);

// A title for a conversation that has none: the first line of its first message, cut to
// about 80 characters at a character boundary.
std::string titleFromText(std::string_view text);

// `text` with surrounding blanks removed.
std::string_view trimmed(std::string_view text);

// Drops the inline citation markers some assistants embed (private-use characters
// U+E200 … U+E201 with whatever they enclose) and any stray private-use character of
// that block.
std::string withoutCitationMarkers(std::string_view text);

// Runs of white space become one blank and the ends are trimmed: pages and exports break
// lines and space the same text differently, and the words are what must agree.
std::string collapsedSpace(std::string_view text);

// Joins `part` to `out` with a blank line between non-empty pieces.
void appendParagraph(std::string& out, std::string_view part);

// The file name part of a path inside a folder or an archive.
std::string_view baseName(std::string_view path);

} // namespace mimora::helper::sources
