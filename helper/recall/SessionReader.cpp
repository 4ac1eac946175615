/*
 * Builds the JSON answers for recall reads: the newest sessions, one page of a session with its
 * metadata, and a pin with the messages of the section it anchors. readSession and readPin both
 * page through readMessages, which walks a session's messages in seq order from an offset and
 * stops at a message count or a text budget. Titles come from sessionTopic, and app names come
 * from displayNameOfSource with the raw source id as fallback. Times go out through isoUtc.
 */
#include "recall/SessionReader.h"

#include "commands/Queries.h"
#include "common/IsoTime.h"
#include "recall/PinSection.h"
#include "recall/SessionTopic.h"
#include "store/Store.h"


namespace mimora::helper {

namespace {

// A source with no display name is shown by its own id rather than as an empty string.
QString appName(const QString& source) {
    const QString name = displayNameOfSource(source);
    return name.isEmpty() ? source : name;
}

struct Page {
    QJsonArray messages;
    // Set only when a row beyond the page was read; it holds that row's 0-based position among the
    // filtered messages, ready to be passed back as the next offset.
    std::optional<qint64> nextOffset;
};

// Messages `offset`.. of a session, in order, with seq within [fromSeq, toSeq].
Page readMessages(Store& store, const QString& sessionId, qint64 fromSeq, qint64 toSeq,
                  qint64 offset, int limit) {
    Page page;
    Query q = store.db().query("SELECT seq, role, text, created_at FROM messages"
                               " WHERE session_id = ?1 AND seq BETWEEN ?2 AND ?3"
                               " ORDER BY seq LIMIT ?4 OFFSET ?5");
    // One row more than asked says whether another page follows.
    q.bind(1, sessionId).bind(2, fromSeq).bind(3, toSeq).bind(4, qint64{limit} + 1).bind(5, offset);
    qint64 chars = 0;
    qint64 index = offset;
    while (q.next()) {
        // The cut is checked before a row is added, so a page holds at least one message and may
        // pass kPageTextChars by its last one: with limit 200 and 40000-character texts, two go in
        // (80000 chars) and the third sets nextOffset. A page of exactly `limit` rows with no row
        // after it sets no nextOffset.
        if (page.messages.size() >= limit || (chars >= kPageTextChars && !page.messages.isEmpty())) {
            page.nextOffset = index;
            break;
        }
        QString text = q.text(2);
        QJsonObject m{{QStringLiteral("seq"), q.integer(0)}, {QStringLiteral("role"), q.text(1)}};
        if (text.size() > kPageTextChars) {
            text.truncate(kPageTextChars);
            // Cutting at kPageTextChars can leave the first half of a surrogate pair at the end;
            // it is dropped so the text stays valid UTF-16.
            if (text.back().isHighSurrogate())
                text.chop(1);
            m.insert(QStringLiteral("truncated"), true);
        }
        chars += text.size();
        m.insert(QStringLiteral("text"), text);
        if (!q.isNull(3))
            m.insert(QStringLiteral("time"), isoUtc(q.integer(3)));
        page.messages.append(m);
        ++index;
    }
    return page;
}

// A capture id that is absent or does not parse as a whole number gives no seq.
std::optional<qint64> seqOf(const std::optional<QString>& captureId) {
    if (!captureId)
        return std::nullopt;
    bool ok = false;
    const qint64 seq = captureId->toLongLong(&ok);
    return ok ? std::optional<qint64>(seq) : std::nullopt;
}

} // namespace

QJsonArray recentSessions(Store& store, const QString& source, int limit) {
    QJsonArray out;
    Query q = store.db().query(
        "SELECT id, source_app, started_at, updated_at, message_count FROM sessions"
        " WHERE ?1 = '' OR source_app = ?1 ORDER BY updated_at DESC, id LIMIT ?2");
    // An empty source matches every session; sessions with the same updated_at come out ordered by
    // id.
    q.bind(1, source).bind(2, static_cast<qint64>(limit));
    struct Row {
        QString id, source;
        qint64 started, updated, messages;
    };
    std::vector<Row> rows;
    // All rows are read before any sessionTopic call, so the topic lookups, which query the same
    // database, run only after this query has been stepped to its end.
    while (q.next())
        rows.push_back({q.text(0), q.text(1), q.integer(2), q.integer(3), q.integer(4)});
    for (const Row& r : rows)
        out.append(QJsonObject{{QStringLiteral("session_id"), r.id},
                               {QStringLiteral("app"), appName(r.source)},
                               {QStringLiteral("title"), sessionTopic(store, r.id)},
                               {QStringLiteral("started_at"), isoUtc(r.started)},
                               {QStringLiteral("updated_at"), isoUtc(r.updated)},
                               {QStringLiteral("message_count"), r.messages}});
    return out;
}

std::optional<QJsonObject> readSession(Store& store, const QString& sessionId, qint64 offset,
                                       int limit) {
    const auto session = store.session(sessionId);
    if (!session)
        return std::nullopt;
    const Page page = readMessages(store, sessionId, std::numeric_limits<qint64>::min(),
                                   std::numeric_limits<qint64>::max(), offset, limit);
    QJsonObject out{{QStringLiteral("session_id"), session->id},
                    {QStringLiteral("app"), appName(session->sourceApp)},
                    {QStringLiteral("title"), sessionTopic(store, sessionId)},
                    {QStringLiteral("started_at"), isoUtc(session->startedAt)},
                    {QStringLiteral("updated_at"), isoUtc(session->updatedAt)},
                    {QStringLiteral("message_count"), session->messageCount},
                    {QStringLiteral("offset"), offset},
                    {QStringLiteral("messages"), page.messages}};
    // Null rather than absent on the last page.
    out.insert(QStringLiteral("next_offset"),
               page.nextOffset ? QJsonValue(*page.nextOffset) : QJsonValue());
    return out;
}

std::optional<QJsonObject> readPin(Store& store, const QString& pinId) {
    std::optional<PinRecord> pin;
    for (PinRecord& p : store.pins())
        if (p.pinId == pinId) {
            pin = std::move(p);
            break;
        }
    if (!pin)
        return std::nullopt;
    QJsonObject out = pinObject(*pin);
    const bool whole = pin->scope == QStringLiteral("session");
    const auto from = seqOf(pin->anchorStartCaptureId);
    const auto to = seqOf(pin->anchorEndCaptureId);
    Page page;
    // A section is read only when the pin is not whole-session and both anchor ids parse.
    // Otherwise, including for a section pin with a bad anchor, the session is read from its first
    // message. Either way at most kMaxPageMessages come back, and more_in_session tells whether
    // the read range held more.
    if (!whole && from && to)
        page = readMessages(store, pin->sessionId, *from, *to, 0, kMaxPageMessages);
    else
        page = readMessages(store, pin->sessionId, std::numeric_limits<qint64>::min(),
                            std::numeric_limits<qint64>::max(), 0, kMaxPageMessages);
    out.insert(QStringLiteral("messages"), page.messages);
    out.insert(QStringLiteral("more_in_session"), page.nextOffset.has_value());
    return out;
}

} // namespace mimora::helper
