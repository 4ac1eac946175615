#pragma once

#include "recall/Snippet.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mimora::helper {

class Store;

struct SearchRequest {
    QString text;   // what the person or the AI typed; never FTS5 syntax
    QString source; // lower-case source id; empty for every app
    QString sessionId; // only this session; empty for all
    std::optional<qint64> since; // seconds since 1970, inclusive
    std::optional<qint64> until;
    int limit = 10;
};

// The words of a search text: letters, digits and marks; everything else separates. The
// index splits each further where a script has no spaces (see WordTokens). At most
// kMaxSearchWords.
QStringList searchWords(const QString& text);
constexpr int kMaxSearchWords = 16;

// One part of a query: a word, or a "quoted phrase" (several words in a row); `prefix`
// also matches longer words that start with it (the word still being typed).
struct QueryTerm {
    QStringList words;
    bool prefix = false;
    bool operator==(const QueryTerm&) const = default;
};

// The terms of a search text as people type it: words, "quoted phrases", and the last
// word as a prefix when it is not quoted, has at least two characters and nothing but
// the word ends the text (a blank after it says it is complete).
std::vector<QueryTerm> parseQuery(const QString& text);

// An FTS5 query that matches messages holding every term: each word or phrase a quoted
// string (a prefix with its star after it), so no text typed by anyone can change the
// query's meaning. Empty when there is no term.
QString ftsQueryOf(const std::vector<QueryTerm>& terms);
QString ftsQueryOf(const QStringList& words);

// Chinese, Japanese and Korean, which the word index keeps as pairs of characters: a
// query word in them is found anywhere in a run of them, as a substring.
bool hasUnspacedScript(const QString& text);

// How many matching messages the ranking considers from each candidate source when a
// query matches more than that: the newest by time.
constexpr int kRankedCandidates = 5000;
// For a single word, how many short messages before those it ranks besides.
constexpr int kShortCandidates = 2500;

// Search hits and how they were found, for the reader to judge them by.
struct SearchResult {
    QJsonArray hits;
    QString ranking; // e.g. "all 12 matches ranked by relevance"
};

// How the words of a query are looked for in a snippet: each word of a term whole, the
// last word of a prefix term as the start of a word; in a query in Chinese, Japanese or
// Korean, every word anywhere, as the search finds them.
QList<SnippetWord> snippetWordsOf(const std::vector<QueryTerm>& terms);
QList<SnippetWord> snippetWordsOf(const QString& query);

// Messages matching every term, best match first and equal matches newest first by time,
// each with its session, app, time and a snippet with
// the places of the query's words in it (see putSnippet). When nothing matches exactly,
// words of three or more letters are tried again as prefixes.
SearchResult searchMessagesRanked(Store& store, const SearchRequest& request);
QJsonArray searchMessages(Store& store, const SearchRequest& request);

// One message as a search hit in the form above (the snippet around `words`, else its
// start), or nothing when it is gone or outside the request's app, session or times.
std::optional<QJsonObject> messageHit(Store& store, qint64 messageId, const SearchRequest& request,
                                      const QList<SnippetWord>& words);

} // namespace mimora::helper
