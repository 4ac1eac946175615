#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace mimora::helper {

// How a query word is found in a message: as a whole word; as the start of a word (the
// word still being typed, or one widened when nothing matched exactly); or anywhere in the
// text, for scripts written without spaces, which have no word boundaries to go by.
enum class WordMatch { whole, start, inside };

struct SnippetWord {
    QString word;
    WordMatch match = WordMatch::whole;
    bool operator==(const SnippetWord&) const = default;
};

// A stretch of a snippet, counted in UTF-16 code units: QString's unit and JavaScript's,
// so a reader in either indexes the snippet with these numbers as they are.
struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const TextRange&) const = default;
};

struct Snippet {
    QString text;
    QList<TextRange> matches; // in order, none overlapping
};

// A short passage of `text` around the first place a query word stands, white space
// collapsed and "…" where it was cut, with every place a query word stands within it.
// Words compare as the word index compares them (WordTokens): any capitals, accents
// ignored, split where the index splits them. Without any match, the text's start, unmarked.
Snippet snippetOf(const QString& text, const QList<SnippetWord>& words);

// The snippet's text under "snippet" and its matches under "matches" as [start, length]
// pairs: the text stays exactly as written, whatever brackets or marks it holds.
void putSnippet(QJsonObject& hit, const Snippet& snippet);

// Marks around each match for readers that cannot count code units (an AI reading the
// recall server's answer): chosen as characters chats all but never hold.
inline constexpr char16_t kMarkOpen = u'\u27E6';  // ⟦
inline constexpr char16_t kMarkClose = u'\u27E7'; // ⟧

// The snippet with each match between the marks; none when the text holds a mark itself,
// where a reader could not tell the marks from the text.
std::optional<QString> markedSnippet(const QString& text, const QJsonArray& matches);

// The hits, each with "marked" beside its snippet where it can be had.
QJsonArray withMarkedSnippets(const QJsonArray& hits);

} // namespace mimora::helper
