#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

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

// The words of a search text, as the full-text index splits them (letters and digits;
// everything else separates). At most kMaxSearchWords.
QStringList searchWords(const QString& text);
constexpr int kMaxSearchWords = 16;

// An FTS5 query that matches messages holding every word: each word a quoted string, so
// no text typed by anyone can change the query's meaning. Empty when there is no word.
QString ftsQueryOf(const QStringList& words);

// Scripts written without spaces between words (Chinese, Japanese, Korean), which the
// word index cannot split.
bool hasUnspacedScript(const QString& text);

// How many of the newest matching messages the ranking considers.
constexpr int kRankedCandidates = 5000;

// Messages matching every word, best match first (newest first for unspaced scripts,
// which are matched by substring), each with its session, app, time and a snippet with
// the hit in [brackets].
QJsonArray searchMessages(Store& store, const SearchRequest& request);

// One message as a search hit in the form above (the snippet around `words`, else its
// start), or nothing when it is gone or outside the request's app, session or times.
std::optional<QJsonObject> messageHit(Store& store, qint64 messageId, const SearchRequest& request,
                                      const QStringList& words);

} // namespace mimora::helper
