/*
 * Converts an HTML fragment to plain text in one forward pass and one tidying pass. htmlToText
 * walks the bytes. Tags are dropped or turned into line breaks, tabs, list markers or "[image]",
 * and script and style bodies are skipped whole. Each '&' goes through decodeEntity, which writes
 * the decoded character with appendUtf8. The second pass caps runs of newlines at two and trims
 * both ends.
 */
#include "sources/HtmlText.h"

#include "sources/SourceText.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

namespace mimora::helper::sources {

namespace {

// Code point 0, surrogates and values above 0x10FFFF become U+FFFD. Valid values are written as 1
// to 4 bytes, e.g. 0x2014 gives E2 80 94.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// `name` is the entity without its '&' and ';'.
struct Entity {
    const char* name;
    std::uint32_t cp;
};

// The entities that answers actually use; anything else stays as written.
constexpr Entity kEntities[] = {
    {"amp", '&'},     {"lt", '<'},       {"gt", '>'},      {"quot", '"'},   {"apos", '\''},
    {"nbsp", 0xA0},   {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026},
    {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D},
    {"bull", 0x2022}, {"middot", 0xB7},  {"copy", 0xA9},   {"reg", 0xAE},   {"trade", 0x2122},
    {"times", 0xD7},  {"divide", 0xF7},  {"rarr", 0x2192}, {"larr", 0x2190}, {"euro", 0x20AC},
    {"deg", 0xB0},
};

// Decodes the entity at `html[i]` == '&'; returns the bytes consumed, 0 if none.
std::size_t decodeEntity(std::string_view html, std::size_t i, std::string& out) {
    // The ';' must be at most 12 bytes past the '&', as in "&amp;" where it is 4 past. Otherwise
    // nothing is decoded and the '&' is copied as written.
    const std::size_t semi = html.find(';', i + 1);
    if (semi == std::string_view::npos || semi - i > 12)
        return 0;
    const std::string_view body = html.substr(i + 1, semi - i - 1);
    // Numeric forms are "#" followed by decimal digits or "#x"/"#X" followed by hex digits. "&#;"
    // and "&#x;" decode nothing.
    if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        std::uint32_t cp = 0;
        const std::string_view numberText = body.substr(hex ? 2 : 1);
        if (numberText.empty())
            return 0;
        for (const char c : numberText) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return 0;
            cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            // Stopping as soon as the value passes the Unicode range keeps a long digit run from
            // overflowing; such an entity stays as written.
            if (cp > 0x10FFFF)
                return 0;
        }
        appendUtf8(out, cp);
        // The count includes the '&' and the ';', so "&#39;" consumes 5 bytes.
        return semi - i + 1;
    }
    // Names are matched exactly and case-sensitively; an unknown name returns 0 and stays as text.
    for (const Entity& e : kEntities) {
        if (body == e.name) {
            appendUtf8(out, e.cp);
            return semi - i + 1;
        }
    }
    return 0;
}

// Matches whole names only, ignoring case, so "BR" matches "br" but "b" does not.
bool tagIs(std::string_view name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name.size() == std::strlen(n) && strncasecmp(name.data(), n, name.size()) == 0)
            return true;
    return false;
}

} // namespace

std::string htmlToText(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<') {
            const std::size_t close = html.find('>', i);
            // A '<' with no later '>' ends the output, and everything from it on is dropped.
            if (close == std::string_view::npos)
                break;
            std::string_view tag = html.substr(i + 1, close - i - 1);
            const bool ending = !tag.empty() && tag[0] == '/';
            if (ending)
                tag.remove_prefix(1);
            // The name ends at a space, tab, newline or '/', so "<br/>" gives "br".
            const std::size_t nameEnd = tag.find_first_of(" \t\n/");
            const std::string_view name = tag.substr(0, nameEnd);
            // The body is skipped up to the first "</script" or "</style" in any case, then past
            // that tag's '>'.
            if (!ending && tagIs(name, {"script", "style"})) {
                const std::string endTag = "</" + std::string(name);
                std::size_t end = close;
                for (;;) {
                    end = html.find("</", end);
                    if (end == std::string_view::npos ||
                        strncasecmp(html.data() + end, endTag.data(), endTag.size()) == 0)
                        break;
                    end += 2;
                }
                // An end tag cut off before its '>' ends the text; searching on from its
                // start would begin the whole text again.
                const std::size_t endClose =
                    end == std::string_view::npos ? end : html.find('>', end);
                i = endClose == std::string_view::npos ? html.size() : endClose + 1;
                continue;
            }
            // <br> breaks the line whether it opens or closes. Block tags add a blank line at both
            // ends, a closing cell adds a tab, and every other tag is simply dropped.
            if (tagIs(name, {"br"}))
                out += '\n';
            else if (!ending && tagIs(name, {"img"}))
                out += "[image]";
            else if (!ending && tagIs(name, {"li"}))
                out += "\n- ";
            else if (tagIs(name, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol",
                                  "pre", "blockquote", "table", "tr"}))
                out += "\n\n";
            else if (tagIs(name, {"td", "th"}) && ending)
                out += '\t';
            i = close + 1;
            continue;
        }
        if (c == '&') {
            // An '&' that decodes nothing falls through and is copied like any other byte.
            if (const std::size_t used = decodeEntity(html, i, out)) {
                i += used;
                continue;
            }
        }
        out += c;
        ++i;
    }
    // Collapse the blank lines that nested blocks leave behind.
    std::string tidy;
    tidy.reserve(out.size());
    // `newlines` counts consecutive '\n' bytes, so "</p><p>" yields four newlines and only two are
    // kept.
    int newlines = 0;
    for (const char ch : out) {
        if (ch == '\n') {
            if (++newlines <= 2)
                tidy += ch;
            continue;
        }
        if (newlines > 0) {
            while (!tidy.empty() && (tidy.back() == ' ' || tidy.back() == '\t') )
                tidy.pop_back();
        }
        newlines = 0;
        tidy += ch;
    }
    // Leading and trailing blanks left by the first or last block tag are trimmed away.
    return std::string(trimmed(tidy));
}

} // namespace mimora::helper::sources
