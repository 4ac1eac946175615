#include "recall/Search.h"

#include "commands/Queries.h"
#include "common/IsoTime.h"
#include "recall/Snippet.h"
#include "store/Schema.h"
#include "store/Store.h"
#include "store/WordTokens.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace mimora::helper {

namespace {

QString appName(const QString& source) {
    const QString name = displayNameOfSource(source);
    return name.isEmpty() ? source : name;
}

QJsonObject hitObject(const QString& sessionId, qint64 seq, const QString& role,
                      const QString& source, const QString& title, qint64 at,
                      const Snippet& snippet) {
    QJsonObject hit{{QStringLiteral("session_id"), sessionId},
                    {QStringLiteral("seq"), seq},
                    {QStringLiteral("role"), role},
                    {QStringLiteral("app"), appName(source)},
                    {QStringLiteral("title"), title},
                    {QStringLiteral("time"), isoUtc(at)}};
    putSnippet(hit, snippet);
    return hit;
}

// The filters of a request on messages `m` of sessions `s`, parameters ?2 to ?5.
const char* const kFilterSql =
    " AND (?2 = '' OR s.source_app = ?2)"
    " AND COALESCE(m.created_at, s.updated_at) BETWEEN ?3 AND ?4"
    " AND (?5 = '' OR m.session_id = ?5)";

void bindRequestFilters(Query& q, const SearchRequest& r) {
    q.bind(2, r.source);
    q.bind(3, r.since.value_or(std::numeric_limits<qint64>::min()));
    q.bind(4, r.until.value_or(std::numeric_limits<qint64>::max()));
    q.bind(5, r.sessionId);
}

bool hasFilters(const SearchRequest& r) {
    return !r.source.isEmpty() || !r.sessionId.isEmpty() || r.since || r.until;
}

// The newest `limit` matches of an FTS5 query by time, filters applied, as index keys (the
// word indexes' rowids are the messages' `index_key`s: time above id); the index yields
// them newest first and stops at the bound. Only matches older than `below`, from `index`
// (the word index, or the short messages').
std::vector<qint64> newestMatches(Store& store, const SearchRequest& r, const QString& fts, int limit,
                                  const QString& index = QStringLiteral("message_fts"),
                                  qint64 below = std::numeric_limits<qint64>::max()) {
    std::vector<qint64> keys;
    if (!hasFilters(r)) {
        // Without filters the index alone answers: no message or session is read.
        Query q = store.db().prepare(QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?1"
                                                    " AND rowid < ?3 ORDER BY rowid DESC LIMIT ?2")
                                         .arg(index));
        q.bind(1, fts);
        q.bind(2, qint64{limit});
        q.bind(3, below);
        while (q.next())
            keys.push_back(q.integer(0));
        return keys;
    }
    Query q = store.db().prepare(
        QStringLiteral("SELECT %1.rowid FROM %1 JOIN messages m ON m.index_key = %1.rowid"
                       " JOIN sessions s ON s.id = m.session_id WHERE %1 MATCH ?1 AND %1.rowid < ?7")
            .arg(index) +
        QLatin1String(kFilterSql) + QStringLiteral(" ORDER BY %1.rowid DESC LIMIT ?6").arg(index));
    q.bind(1, fts);
    bindRequestFilters(q, r);
    q.bind(6, qint64{limit});
    q.bind(7, below);
    while (q.next())
        keys.push_back(q.integer(0));
    return keys;
}

// The words of a multi-word query within a few words of each other: the messages about
// all of them at once, which bm25 ranks high, found without ranking every match.
QString nearQueryOf(const std::vector<QueryTerm>& terms) {
    if (terms.size() < 2)
        return {};
    return QStringLiteral("NEAR(") + ftsQueryOf(terms) + QStringLiteral(", 8)");
}

// The word index's messages and tokens, through any message that matches `fts`.
std::optional<std::pair<qint64, qint64>> wordIndexTotals(Store& store, const QString& fts) {
    Query q = store.db().query("SELECT index_totals(message_fts) FROM message_fts"
                               " WHERE message_fts MATCH ?1 LIMIT 1");
    q.bind(1, fts);
    if (!q.next())
        return std::nullopt;
    const QStringList totals = q.text(0).split(QLatin1Char(' '));
    return std::pair{totals.value(0).toLongLong(), totals.value(1).toLongLong()};
}

// How many messages hold each phrase of the query, which weighs it in the ranking:
// counted up to kCountedMatches and beyond that estimated from how many messages are as
// new as the newest kCountedMatches: counted on the time index up to kCountedReach, and
// past that reckoned by time at the rate of the newest kCountedReach. Counting every
// message that holds a common word, or every message newer than the newest matches of a
// rarer one, would cost more than the rest of the search.
constexpr qint64 kCountedMatches = 1000;
constexpr qint64 kCountedReach = 20000;

qint64 messagesNewerThan(Store& store, qint64 key) {
    Query q = store.db().query("SELECT COUNT(*), MIN(index_key) FROM (SELECT index_key FROM messages"
                               " WHERE index_key >= ?1 ORDER BY index_key DESC LIMIT ?2)");
    q.bind(1, key).bind(2, kCountedReach);
    if (!q.next())
        return 1;
    const qint64 counted = std::max<qint64>(q.integer(0), 1);
    if (counted < kCountedReach)
        return counted;
    const qint64 reached = q.integer(1);
    Query newest = store.db().query("SELECT MAX(index_key) FROM messages");
    const qint64 last = newest.next() ? newest.integer(0) : reached;
    const double span = static_cast<double>(std::max<qint64>(last - reached, 1));
    return std::llround(static_cast<double>(counted) * static_cast<double>(last - key) / span);
}

std::vector<qint64> phraseHoldings(Store& store, const std::vector<QueryTerm>& terms) {
    std::vector<qint64> holdings;
    std::optional<qint64> messages;
    for (const QueryTerm& t : terms) {
        const QString fts = ftsQueryOf(std::vector<QueryTerm>{t});
        Query q = store.db().query(
            "SELECT COUNT(*), MIN(rowid) FROM (SELECT rowid FROM message_fts"
            " WHERE message_fts MATCH ?1 ORDER BY rowid DESC LIMIT ?2)");
        q.bind(1, fts);
        q.bind(2, kCountedMatches);
        qint64 holding = 0;
        if (q.next()) {
            holding = q.integer(0);
            if (holding >= kCountedMatches) {
                if (!messages)
                    messages = wordIndexTotals(store, fts).value_or(std::pair{holding, qint64{0}}).first;
                const qint64 newer = std::max<qint64>(messagesNewerThan(store, q.integer(1)), 1);
                holding = std::llround(static_cast<double>(holding) * static_cast<double>(*messages) /
                                       static_cast<double>(newer));
            }
        }
        holdings.push_back(holding);
    }
    return holdings;
}

struct Scored {
    qint64 key;
    double score; // lower is better, as FTS5 has it
};

// The best `limit` of `candidates` (index keys), all matches of `fts` in `index`, by BM25
// with each phrase weighed by `holdings`; equal scores newest first. They are ranked in one
// pass of the query over their span of keys, each checked against the set unless they are
// all the span holds (the unary plus keeps the set from driving the loop). Looked up one
// key at a time, the query is run anew for each: for a word being typed that is the merge
// of every word starting so, hundreds of times, seconds in all. `wholeIndex` holds the
// whole word index's messages and tokens, for a part of the messages scored as the whole
// would score them.
std::vector<Scored> rankCandidates(Store& store, const QString& index, const QString& fts,
                                   const std::vector<qint64>& candidates, bool wholeSpan,
                                   const std::vector<qint64>& holdings, int limit,
                                   std::optional<std::pair<qint64, qint64>> wholeIndex = {}) {
    if (candidates.empty())
        return {};
    const auto [lowest, highest] = std::minmax_element(candidates.begin(), candidates.end());
    QString inSet;
    if (!wholeSpan) {
        QJsonArray keys;
        for (const qint64 key : candidates)
            keys.append(key);
        inSet = QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact));
    }
    const bool within = wholeIndex.has_value();
    QString arguments = within ? QStringLiteral(", ?6, ?7") : QString();
    for (size_t i = 0; i < holdings.size(); ++i)
        arguments += QStringLiteral(", ?%1").arg(i + 8);
    Query q = store.db().prepare(
        QStringLiteral("SELECT rowid, %3(%1%4) AS score FROM %1"
                       " WHERE %1 MATCH ?1 AND rowid BETWEEN ?4 AND ?5%2"
                       " ORDER BY score, rowid DESC LIMIT ?3")
            .arg(index,
                 wholeSpan ? QStringLiteral(" AND ?2 IS NULL")
                           : QStringLiteral(" AND +rowid IN (SELECT value FROM json_each(?2))"),
                 within ? QStringLiteral("weighted_bm25_within") : QStringLiteral("weighted_bm25"),
                 arguments));
    q.bind(1, fts);
    if (wholeSpan)
        q.bindNull(2);
    else
        q.bind(2, inSet);
    q.bind(3, static_cast<qint64>(limit));
    q.bind(4, *lowest);
    q.bind(5, *highest);
    if (within) {
        q.bind(6, wholeIndex->first);
        q.bind(7, wholeIndex->second);
    }
    for (size_t i = 0; i < holdings.size(); ++i)
        q.bind(static_cast<int>(i + 8), holdings[i]);
    std::vector<Scored> ranked;
    while (q.next())
        ranked.push_back({q.integer(0), q.real(1)});
    return ranked;
}

// Ranking every match of a word that is in most messages would take a second on a
// million messages. Up to kRankedCandidates matches are all ranked; beyond that the
// ranking takes the newest kRankedCandidates by time and more of the strongest kind, which
// reach further back, and says so: for several words, the newest kRankedCandidates where
// the words stand close together; for one, the kShortCandidates short messages before the
// newest matches, which BM25 weighs highest for a word they hold (fewer: each costs as
// much to rank as any other, and the search must stay within a keystroke).
SearchResult searchIndexed(Store& store, const SearchRequest& r, const std::vector<QueryTerm>& terms) {
    SearchResult result;
    const QString fts = ftsQueryOf(terms);
    std::vector<qint64> candidates = newestMatches(store, r, fts, kRankedCandidates + 1);
    const bool cut = candidates.size() > static_cast<size_t>(kRankedCandidates);
    // Without filters, the newest matches are every match within their span of keys.
    bool wholeSpan = !hasFilters(r);
    std::vector<qint64> shortOnes;
    if (cut) {
        candidates.pop_back();
        const QString near = nearQueryOf(terms);
        if (!near.isEmpty()) {
            const std::vector<qint64> close = newestMatches(store, r, near, kRankedCandidates);
            candidates.insert(candidates.end(), close.begin(), close.end());
            wholeSpan = false;
            result.ranking = QStringLiteral("more than %1 matches: ranked the newest %1 and the newest"
                                            " %1 with the words close together")
                                 .arg(kRankedCandidates);
        } else {
            // Older than the newest ones, which are ranked already.
            shortOnes = newestMatches(store, r, fts, kShortCandidates, QStringLiteral("message_fts_short"),
                                      *std::min_element(candidates.begin(), candidates.end()));
            result.ranking = QStringLiteral("more than %1 matches: ranked the newest %1 and the %2"
                                            " short messages (%3 characters at most) before them")
                                 .arg(kRankedCandidates)
                                 .arg(kShortCandidates)
                                 .arg(kShortMessageLength);
        }
    } else {
        result.ranking = QStringLiteral("all %1 matches ranked by relevance").arg(candidates.size());
    }
    if (candidates.empty())
        return result;

    // BM25 over the candidates, each phrase weighed by how many messages hold it.
    const std::vector<qint64> holdings = phraseHoldings(store, terms);
    std::vector<Scored> ranked = rankCandidates(store, QStringLiteral("message_fts"), fts, candidates,
                                                wholeSpan, holdings, r.limit);
    if (!shortOnes.empty()) {
        // Scored in their own index, which holds nothing else, as the whole index would.
        const std::vector<Scored> more =
            rankCandidates(store, QStringLiteral("message_fts_short"), fts, shortOnes, !hasFilters(r),
                           holdings, r.limit, wordIndexTotals(store, fts));
        // Older than every newest one, so none is in both lists.
        ranked.insert(ranked.end(), more.begin(), more.end());
        std::sort(ranked.begin(), ranked.end(), [](const Scored& a, const Scored& b) {
            return a.score != b.score ? a.score < b.score : a.key > b.key;
        });
        if (ranked.size() > static_cast<size_t>(r.limit))
            ranked.resize(static_cast<size_t>(r.limit));
    }

    const QList<SnippetWord> words = snippetWordsOf(terms);
    for (const Scored& s : ranked) {
        Query q = store.db().query("SELECT m.session_id, m.seq, m.role, s.source_app, s.title,"
                                   " COALESCE(m.created_at, s.updated_at), m.text"
                                   " FROM messages m JOIN sessions s ON s.id = m.session_id"
                                   " WHERE m.index_key = ?1");
        q.bind(1, s.key);
        if (q.next())
            result.hits.append(hitObject(q.text(0), q.integer(1), q.text(2), q.text(3), q.text(4),
                                         q.integer(5), snippetOf(q.text(6), words)));
    }
    return result;
}

} // namespace

QStringList searchWords(const QString& text) {
    QStringList words;
    QString current;
    const auto flush = [&] {
        if (!current.isEmpty() && words.size() < kMaxSearchWords)
            words << current;
        current.clear();
    };
    for (const char32_t c : QStringView(text).toUcs4()) {
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
            current += QString::fromUcs4(&c, 1);
        else
            flush();
    }
    flush();
    return words;
}

QString ftsQueryOf(const std::vector<QueryTerm>& terms) {
    QStringList quoted;
    for (const QueryTerm& t : terms) {
        QString q = t.words.join(QLatin1Char(' '));
        q.replace(QLatin1Char('"'), QLatin1String("\"\""));
        quoted << QLatin1Char('"') + q + QLatin1Char('"') + (t.prefix ? QStringLiteral("*") : QString());
    }
    return quoted.join(QLatin1Char(' '));
}

QString ftsQueryOf(const QStringList& words) {
    std::vector<QueryTerm> terms;
    for (const QString& w : words)
        terms.push_back({{w}, false});
    return ftsQueryOf(terms);
}

std::vector<QueryTerm> parseQuery(const QString& text) {
    std::vector<QueryTerm> terms;
    int words = 0;
    bool lastUnquoted = false;
    const QStringList parts = text.split(QLatin1Char('"'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Even parts lie outside quotes; an unclosed quote runs to the end.
        const bool quoted = i % 2 == 1;
        const QStringList found = searchWords(parts[i]);
        if (found.isEmpty())
            continue;
        if (quoted) {
            const QStringList phrase = found.mid(0, kMaxSearchWords - words);
            if (phrase.isEmpty())
                break;
            terms.push_back({phrase, false});
            words += static_cast<int>(phrase.size());
        } else {
            for (const QString& w : found) {
                if (words >= kMaxSearchWords)
                    break;
                terms.push_back({{w}, false});
                ++words;
            }
        }
        lastUnquoted = !quoted;
    }
    if (!terms.empty() && lastUnquoted && terms.back().words.size() == 1) {
        const QString& last = terms.back().words.front();
        const QString trimmed = text.trimmed();
        if (last.size() >= 2 && trimmed.endsWith(last, Qt::CaseSensitive) && !text.back().isSpace())
            terms.back().prefix = true;
    }
    return terms;
}

bool hasUnspacedScript(const QString& text) {
    for (const char32_t c : QStringView(text).toUcs4())
        if (isPairedScript(c))
            return true;
    return false;
}

QList<SnippetWord> snippetWordsOf(const std::vector<QueryTerm>& terms) {
    QList<SnippetWord> words;
    // Chinese, Japanese and Korean are matched as pairs of characters: anywhere in a run.
    const bool unspaced = std::any_of(terms.begin(), terms.end(), [](const QueryTerm& t) {
        return std::any_of(t.words.begin(), t.words.end(), [](const QString& w) { return hasUnspacedScript(w); });
    });
    if (unspaced) {
        for (const QueryTerm& t : terms)
            for (const QString& w : t.words)
                words.append({w, WordMatch::inside});
        return words;
    }
    for (const QueryTerm& t : terms)
        for (qsizetype i = 0; i < t.words.size(); ++i)
            words.append({t.words[i], t.prefix && i == t.words.size() - 1 ? WordMatch::start : WordMatch::whole});
    return words;
}

QList<SnippetWord> snippetWordsOf(const QString& query) {
    return snippetWordsOf(parseQuery(query));
}

std::optional<QJsonObject> messageHit(Store& store, qint64 messageId, const SearchRequest& r,
                                      const QList<SnippetWord>& words) {
    Query q = store.db().query(
        "SELECT m.session_id, m.seq, m.role, s.source_app, s.title,"
        " COALESCE(m.created_at, s.updated_at), m.text"
        " FROM messages m JOIN sessions s ON s.id = m.session_id"
        " WHERE m.id = ?5 AND (?1 = '' OR s.source_app = ?1)"
        " AND COALESCE(m.created_at, s.updated_at) BETWEEN ?2 AND ?3"
        " AND (?4 = '' OR m.session_id = ?4)");
    q.bind(1, r.source);
    q.bind(2, r.since.value_or(std::numeric_limits<qint64>::min()));
    q.bind(3, r.until.value_or(std::numeric_limits<qint64>::max()));
    q.bind(4, r.sessionId);
    q.bind(5, messageId);
    if (!q.next())
        return std::nullopt;
    return hitObject(q.text(0), q.integer(1), q.text(2), q.text(3), q.text(4), q.integer(5),
                     snippetOf(q.text(6), words));
}

SearchResult searchMessagesRanked(Store& store, const SearchRequest& request) {
    const QStringList words = searchWords(request.text);
    if (words.isEmpty() || request.limit <= 0)
        return {};
    std::vector<QueryTerm> terms = parseQuery(request.text);
    SearchResult result = searchIndexed(store, request, terms);
    if (!result.hits.isEmpty())
        return result;
    // Nothing exactly: words of three or more letters as the start of longer ones.
    bool widened = false;
    for (QueryTerm& t : terms)
        if (t.words.size() == 1 && !t.prefix && t.words.front().size() >= 3)
            widened = t.prefix = true;
    if (!widened)
        return result;
    result = searchIndexed(store, request, terms);
    result.ranking += QStringLiteral("; no exact match, so words of three or more letters "
                                     "matched as the start of longer words");
    return result;
}

QJsonArray searchMessages(Store& store, const SearchRequest& request) {
    return searchMessagesRanked(store, request).hits;
}

} // namespace mimora::helper
