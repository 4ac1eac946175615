/*
 * Text helpers for imported conversations: a strict ISO 8601 reader that turns a date-time into
 * Unix seconds through a day count, title cutting that respects UTF-8, citation-marker removal,
 * white-space collapsing, paragraph joining and file names. Only trimmed and baseName return views
 * into their input; the rest build or append strings.
 */
#include "sources/SourceText.h"

#include <algorithm>

namespace mimora::helper::sources {

namespace {

// Reads exactly n decimal digits starting at `at`. Returns false when they run past the end or one
// is not a digit, and `value` may then hold a partial number.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& value) {
    if (at + n > s.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
std::int64_t daysFromCivil(int y, int m, int d) {
    // As a worked case, 1970-01-02 counts as month 10 of the March-based year 1969, giving era 4,
    // yoe 369, doy 307 and day 1.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

// Bytes of the UTF-8 sequence that starts with `lead`.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xE)
        return 3;
    if ((lead >> 3) == 0x1E)
        return 4;
    // Continuation and invalid lead bytes count as one byte, so a walk over the text always
    // advances.
    return 1;
}

} // namespace

std::optional<std::int64_t> parseIsoTime(std::string_view s) {
    int y, mo, d, h, mi, sec;
    if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) ||
        s[7] != '-' || !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != ' ') ||
        !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' ||
        !digits(s, 17, 2, sec))
        return std::nullopt;
    // A second of 60 is allowed, as a leap second, and day 31 passes for any month.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60)
        return std::nullopt;
    std::size_t i = 19;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
    }
    std::int64_t offset = 0;
    if (i < s.size()) {
        if (s[i] == 'Z' || s[i] == 'z') {
            ++i;
        } else if (s[i] == '+' || s[i] == '-') {
            int oh = 0, om = 0;
            // Both +02:00 and +0200 are accepted; the colon decides where the minutes start and
            // how far to skip.
            const bool colon = i + 3 < s.size() && s[i + 3] == ':';
            if (!digits(s, i + 1, 2, oh) || !digits(s, i + (colon ? 4 : 3), 2, om))
                return std::nullopt;
            offset = (oh * 3600 + om * 60) * (s[i] == '+' ? 1 : -1);
            i += colon ? 6 : 5;
        }
    }
    if (i != s.size())
        return std::nullopt;
    // The local time minus its offset: 1970-01-02T00:00:00+01:00 gives 86400 - 3600 = 82800.
    return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + sec - offset;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string titleFromText(std::string_view text) {
    constexpr std::size_t kMaxBytes = 80;
    text = trimmed(text);
    text = text.substr(0, text.find('\n'));
    text = trimmed(text);
    if (text.size() <= kMaxBytes)
        return std::string(text);
    std::size_t cut = 0;
    // Whole sequences are taken while they fit in 80 bytes. After 79 ASCII bytes, a two-byte
    // character would end at byte 81, so the cut stays at 79.
    while (cut < text.size()) {
        const std::size_t n = sequenceLength(static_cast<unsigned char>(text[cut]));
        if (cut + n > kMaxBytes)
            break;
        cut += n;
    }
    return std::string(trimmed(text.substr(0, cut))) + "…";
}

std::string withoutCitationMarkers(std::string_view text) {
    // U+E200 … U+E2FF are EE 88 80 … EE 8B BF in UTF-8; E200 opens a marker, E201 closes it.
    if (text.find("\xEE\x88") == std::string_view::npos &&
        text.find("\xEE\x89") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c0 = static_cast<unsigned char>(text[i]);
        // A character whose second byte is 88 to 8B hex belongs to the marker block. A lead EE too
        // near the end is copied as it is.
        const bool privateMarker = c0 == 0xEE && i + 2 < text.size() &&
                                   static_cast<unsigned char>(text[i + 1]) >= 0x88 &&
                                   static_cast<unsigned char>(text[i + 1]) <= 0x8B;
        if (!privateMarker) {
            out.push_back(text[i++]);
            continue;
        }
        const bool opens = text.compare(i, 3, "\xEE\x88\x80") == 0;
        i += 3;
        // An opener swallows everything up to its closer. Without a closer, only the opener's
        // three bytes go, and any other character of the block is dropped alone.
        if (opens) {
            const std::size_t close = text.find("\xEE\x88\x81", i);
            if (close != std::string_view::npos)
                i = close + 3;
        }
    }
    return out;
}

std::string collapsedSpace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (const char ch : text) {
        if (ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r' || ch == '\f' || ch == '\v') {
            // Leading blanks set no pending space while out is empty, and trailing ones leave it
            // unused, so "  a \n b  " becomes "a b".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out.push_back(' ');
        pendingSpace = false;
        out.push_back(ch);
    }
    return out;
}

void appendParagraph(std::string& out, std::string_view part) {
    part = trimmed(part);
    // Blank pieces add nothing, so a separator is never doubled or placed first.
    if (part.empty())
        return;
    if (!out.empty())
        out += "\n\n";
    out.append(part);
}

std::string_view baseName(std::string_view path) {
    // Only '/' separates: "a/b/c.json" gives "c.json", and a trailing slash gives an empty name.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace mimora::helper::sources
