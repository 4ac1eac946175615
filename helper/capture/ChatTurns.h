#pragma once

#include <QString>
#include <string>
#include <vector>

namespace mimora::helper::capture {

// One thing a chat page shows, in reading order: a speaker's label, or a piece of text.
struct PageItem {
    enum class Kind { Speaker, Text };
    Kind kind;
    std::string value; // Speaker: "user" or "assistant"; Text: the text, UTF-8
};

struct Turn {
    std::string role;
    std::string text;
    bool operator==(const Turn&) const = default;
};

// How the page's structure tells who said what: chat pages put a speaker's label ("You
// said:", "ChatGPT said:", a heading "Claude") before each turn, and everything up to the
// next label is that turn's text. Text before the first label is the page's own furniture
// (title, list of chats) and no turn. A label followed by no text yields no turn.
std::vector<Turn> turnsOf(const std::vector<PageItem>& items);

// The id a captured turn is stored under: the same turn read again gets the same id, so
// it is stored once. `occurrence` tells apart equal turns of one conversation ("Thanks!"
// said twice).
std::string turnSourceId(const Turn& turn, int occurrence);

// The conversation id for an app window that shows no address: taken from its first
// turn, which does not change as the conversation goes on.
std::string conversationIdFromFirstTurn(const QString& appName, const std::vector<Turn>& turns);

// A turn is complete once another turn follows it; the last one, when it is a reply
// (which may still be streaming in), once it reads the same twice in a row. Returns the turns that are
// complete now, given the turns read now and the turns of the read before.
std::vector<Turn> settledTurns(const std::vector<Turn>& now, const std::vector<Turn>& before);

// Whether `now` is `before` gone on streaming in: the same speaker, and the words of
// before followed by more, or the same words rendered differently (white space may break
// differently as the text grows, and inline Markdown marks shown raw mid-stream go once
// their closing mark arrives).
bool replyGrew(const Turn& before, const Turn& now);

} // namespace mimora::helper::capture
