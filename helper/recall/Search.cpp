#include "recall/Search.h"

#include "commands/Queries.h"
#include "common/IsoTime.h"
#include "store/Store.h"

#include <QJsonObject>
#include <limits>

namespace mimora::helper {

namespace {

constexpr int kSnippetContext = 60; // characters either side of a substring hit

QString snippetAround(const QString& text, const QStringList& words);

QString appName(const QString& source) {
    const QString name = displayNameOfSource(source);
    return name.isEmpty() ? source : name;
}

bool isUnspaced(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) ||   // Hiragana, Katakana
           (c >= 0x3400 && c <= 0x4DBF) ||   // CJK extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||   // CJK unified ideographs
           (c >= 0xAC00 && c <= 0xD7AF) ||   // Hangul syllables
           (c >= 0xF900 && c <= 0xFAFF) ||   // CJK compatibility ideographs
           (c >= 0x20000 && c <= 0x2FA1F);   // CJK extensions B and later
}

QJsonObject hitObject(const QString& sessionId, qint64 seq, const QString& role,
                      const QString& source, const QString& title, qint64 at,
                      const QString& snippet) {
    return QJsonObject{{QStringLiteral("session_id"), sessionId},
                       {QStringLiteral("seq"), seq},
                       {QStringLiteral("role"), role},
                       {QStringLiteral("app"), appName(source)},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("time"), isoUtc(at)},
                       {QStringLiteral("snippet"), snippet}};
}

// The time filters apply to the message's own time, or its session's last activity when
// the message has none.
void bindFilters(Query& q, const SearchRequest& r, int first) {
    q.bind(first, r.source);
    q.bind(first + 1, r.since.value_or(std::numeric_limits<qint64>::min()));
    q.bind(first + 2, r.until.value_or(std::numeric_limits<qint64>::max()));
    q.bind(first + 3, static_cast<qint64>(r.limit));
}

// A word that is in most messages matches a large part of the history; ranking every
// match would cost a second on a million messages. The ranking therefore looks at the
// newest matches only (all of them for any but the commonest words): the index yields
// them newest first and stops at the bound.
QJsonArray searchIndexed(Store& store, const SearchRequest& r, const QStringList& words) {
    const QString fts = ftsQueryOf(words);
    Query q = store.db().query(
        "SELECT id, session_id, seq, role, source_app, title, at FROM ("
        "  SELECT m.id AS id, m.session_id AS session_id, m.seq AS seq, m.role AS role,"
        "   s.source_app AS source_app, s.title AS title,"
        "   COALESCE(m.created_at, s.updated_at) AS at, bm25(message_fts) AS score"
        "  FROM message_fts JOIN messages m ON m.id = message_fts.rowid"
        "  JOIN sessions s ON s.id = m.session_id"
        "  WHERE message_fts MATCH ?1 AND (?2 = '' OR s.source_app = ?2)"
        "  AND COALESCE(m.created_at, s.updated_at) BETWEEN ?3 AND ?4"
        "  AND (?7 = '' OR m.session_id = ?7)"
        "  ORDER BY message_fts.rowid DESC LIMIT ?6)"
        " ORDER BY score, id DESC LIMIT ?5");
    q.bind(1, fts);
    bindFilters(q, r, 2);
    q.bind(6, qint64{kRankedCandidates});
    q.bind(7, r.sessionId);
    struct Hit {
        qint64 rowid;
        QString sessionId;
        qint64 seq;
        QString role, source, title;
        qint64 at;
    };
    std::vector<Hit> hits;
    while (q.next())
        hits.push_back({q.integer(0), q.text(1), q.integer(2), q.text(3), q.text(4), q.text(5),
                        q.integer(6)});
    QJsonArray out;
    for (const Hit& h : hits) {
        Query text = store.db().query("SELECT text FROM messages WHERE id = ?1");
        text.bind(1, h.rowid);
        const QString snippet = text.next() ? snippetAround(text.text(0), words) : QString();
        out.append(hitObject(h.sessionId, h.seq, h.role, h.source, h.title, h.at, snippet));
    }
    return out;
}

bool isWordChar(const QString& text, qsizetype i) {
    return i >= 0 && i < text.size() && text.at(i).isLetterOrNumber();
}

// Where a word occurs in the text: as a whole word if it does, else inside one; -1 if not.
qsizetype findWord(const QString& text, const QString& word, bool whole) {
    for (qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(word, at + 1, Qt::CaseInsensitive))
        if (!whole || (!isWordChar(text, at - 1) && !isWordChar(text, at + word.size())))
            return at;
    return -1;
}

// The earliest hit of any word with some text either side, the hit in [brackets].
QString snippetAround(const QString& text, const QStringList& words) {
    qsizetype at = -1;
    qsizetype length = 0;
    for (const bool whole : {true, false}) {
        for (const QString& w : words) {
            const qsizetype found = findWord(text, w, whole);
            if (found >= 0 && (at < 0 || found < at)) {
                at = found;
                length = w.size();
            }
        }
        if (at >= 0)
            break;
    }
    if (at < 0)
        return text.left(kSnippetContext * 2).simplified();
    const qsizetype from = qMax<qsizetype>(0, at - kSnippetContext);
    const qsizetype to = qMin(text.size(), at + length + kSnippetContext);
    QString s = text.mid(from, at - from) + QLatin1Char('[') + text.mid(at, length) +
                QLatin1Char(']') + text.mid(at + length, to - at - length);
    s = s.simplified();
    if (from > 0)
        s.prepend(QChar(0x2026));
    if (to < text.size())
        s.append(QChar(0x2026));
    return s;
}

QString likePattern(const QString& word) {
    QString escaped = word;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// The word index cannot split unspaced scripts, so those are found by substring, newest
// message first; the scan stops at the limit.
QJsonArray searchBySubstring(Store& store, const SearchRequest& r, const QStringList& words) {
    QString sql = QStringLiteral(
        "SELECT m.session_id, m.seq, m.role, s.source_app, s.title,"
        " COALESCE(m.created_at, s.updated_at), m.text"
        " FROM messages m JOIN sessions s ON s.id = m.session_id"
        " WHERE (?1 = '' OR s.source_app = ?1)"
        " AND COALESCE(m.created_at, s.updated_at) BETWEEN ?2 AND ?3"
        " AND (?5 = '' OR m.session_id = ?5)");
    for (qsizetype i = 0; i < words.size(); ++i)
        sql += QStringLiteral(" AND m.text LIKE ?%1 ESCAPE '\\'").arg(i + 6);
    sql += QStringLiteral(" ORDER BY m.id DESC LIMIT ?4");
    Query q = store.db().prepare(sql);
    bindFilters(q, r, 1);
    q.bind(5, r.sessionId);
    for (qsizetype i = 0; i < words.size(); ++i)
        q.bind(static_cast<int>(i + 6), likePattern(words[i]));
    QJsonArray out;
    while (q.next())
        out.append(hitObject(q.text(0), q.integer(1), q.text(2), q.text(3), q.text(4),
                             q.integer(5), snippetAround(q.text(6), words)));
    return out;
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
        if (QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Mark_NonSpacing)
            current += QString::fromUcs4(&c, 1);
        else
            flush();
    }
    flush();
    return words;
}

QString ftsQueryOf(const QStringList& words) {
    QStringList quoted;
    for (const QString& w : words) {
        QString q = w;
        q.replace(QLatin1Char('"'), QLatin1String("\"\""));
        quoted << QLatin1Char('"') + q + QLatin1Char('"');
    }
    return quoted.join(QLatin1Char(' '));
}

bool hasUnspacedScript(const QString& text) {
    for (const char32_t c : QStringView(text).toUcs4())
        if (isUnspaced(c))
            return true;
    return false;
}

std::optional<QJsonObject> messageHit(Store& store, qint64 messageId, const SearchRequest& r,
                                      const QStringList& words) {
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
                     snippetAround(q.text(6), words));
}

QJsonArray searchMessages(Store& store, const SearchRequest& request) {
    const QStringList words = searchWords(request.text);
    if (words.isEmpty() || request.limit <= 0)
        return {};
    if (hasUnspacedScript(request.text))
        return searchBySubstring(store, request, words);
    return searchIndexed(store, request, words);
}

} // namespace mimora::helper
