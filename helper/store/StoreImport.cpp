#include "sources/Conversation.h"
#include "sources/SourceText.h"
#include "store/Schema.h"
#include "store/Store.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace mimora::helper {

std::optional<QString> Store::sessionIdForSource(const QString& sourceApp,
                                                 const QString& sourceId) {
    Query q = db_.query("SELECT id FROM sessions WHERE source_app = ?1 AND source_id = ?2");
    q.bind(1, sourceApp).bind(2, sourceId);
    return q.next() ? std::optional<QString>(q.text(0)) : std::nullopt;
}

void Store::deferIndexing() {
    db_.query("INSERT INTO index_deferral (after_message_id)"
              " SELECT COALESCE(MAX(id), 0) FROM messages"
              " WHERE NOT EXISTS (SELECT 1 FROM index_deferral)")
        .run();
}

void Store::indexDeferred() {
    // Message ids only grow, so the batch's messages are exactly those after the mark.
    db_.query("INSERT INTO message_fts (rowid, text) SELECT index_key, text FROM messages"
              " WHERE id > (SELECT MIN(after_message_id) FROM index_deferral)")
        .run();
    db_.query("INSERT INTO message_fts_short (rowid, text) SELECT index_key, text FROM messages"
              " WHERE id > (SELECT MIN(after_message_id) FROM index_deferral) AND length(text) <= ?1")
        .bind(1, qint64{kShortMessageLength})
        .run();
    db_.query("DELETE FROM index_deferral").run();
}

namespace {

struct CapturedTurn {
    qint64 rowId;
    std::string role;
    std::string text; // with its white space collapsed
    bool taken = false;
};

bool isCapturedId(const std::string& sourceId) {
    return sourceId.rfind("ax:", 0) == 0;
}

std::vector<CapturedTurn> capturedTurns(Database& db, const std::string& sessionId) {
    std::vector<CapturedTurn> turns;
    Query q = db.query("SELECT id, role, text FROM messages WHERE session_id = ?1"
                       " AND source_id LIKE 'ax:%' ORDER BY seq");
    q.bindText(1, sessionId);
    while (q.next())
        turns.push_back({q.integer(0), q.bytes(1).toStdString(), sources::collapsedSpace(q.bytes(2).toStdString())});
    return turns;
}

// Gives the first captured row with the same speaker and words the export's id, unless
// the session already holds that id (a re-import, which adds nothing anyway).
bool adoptCapturedTurn(Database& db, const std::string& sessionId, std::vector<CapturedTurn>& captured,
                       const sources::Message& m) {
    const std::string text = sources::collapsedSpace(m.text);
    for (CapturedTurn& turn : captured) {
        if (turn.taken || turn.role != m.role || turn.text != text)
            continue;
        {
            Query held = db.query("SELECT 1 FROM messages WHERE session_id = ?1 AND source_id = ?2");
            held.bindText(1, sessionId).bindText(2, m.sourceId);
            if (held.next())
                return false;
        }
        db.query("UPDATE messages SET source_id = ?2 WHERE id = ?1").bind(1, turn.rowId).bindText(2, m.sourceId).run();
        turn.taken = true;
        return true;
    }
    return false;
}

// Rows per INSERT statement. Every statement that writes messages runs in a statement
// journal of its own (the full-text trigger could abort it midway), and opening and
// closing one costs more than the row itself: copies of each page it touches, and a
// savepoint on the full-text table. Many rows per statement pay that once.
constexpr std::size_t kRowsPerInsert = 64;

// "INSERT … VALUES (?1, ?2, …), (?1, ?8, …), …" for `rows` rows sharing the session id.
std::string insertMessagesSql(std::size_t rows) {
    std::string sql = "INSERT OR IGNORE INTO messages (session_id, seq, role, text, created_at,"
                      " source_id, at) VALUES ";
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t p = 2 + r * 6;
        sql += r ? ", (?1" : "(?1";
        for (std::size_t k = 0; k < 6; ++k)
            sql += ", ?" + std::to_string(p + k);
        sql += ')';
    }
    return sql;
}

// Appends `messages` to the session from place `seq` on, in order; returns how many
// rows were written. None of them may be held by the session already. A message without
// a time of its own is ordered by `sessionTime`.
qint64 insertMessages(Database& db, const std::string& sessionId, qint64 seq, qint64 sessionTime,
                      const std::vector<const sources::Message*>& messages) {
    static const std::vector<std::string> statements = [] {
        std::vector<std::string> out;
        for (std::size_t rows = 0; rows <= kRowsPerInsert; ++rows)
            out.push_back(rows ? insertMessagesSql(rows) : std::string());
        return out;
    }();
    qint64 added = 0;
    for (std::size_t at = 0; at < messages.size();) {
        const std::size_t rows = std::min(kRowsPerInsert, messages.size() - at);
        Query q = db.query(statements[rows].c_str());
        q.bindText(1, sessionId);
        for (std::size_t r = 0; r < rows; ++r) {
            const sources::Message& m = *messages[at + r];
            const int p = static_cast<int>(2 + r * 6);
            // The message outlives the statement's run: its bytes need no copy.
            q.bind(p, seq + static_cast<qint64>(at + r))
                .bindTextInPlace(p + 1, m.role)
                .bindTextInPlace(p + 2, m.text)
                .bind(p + 3, m.createdAt ? std::optional<qint64>(*m.createdAt) : std::nullopt)
                .bindTextInPlace(p + 4, m.sourceId)
                .bind(p + 5, m.createdAt ? qint64{*m.createdAt} : sessionTime);
        }
        q.run();
        added += db.changes();
        at += rows;
    }
    return added;
}

} // namespace

MergeResult Store::mergeConversation(const sources::Conversation& c) {
    MergeResult result;
    std::string sessionId;
    {
        Query q = db_.query("SELECT id FROM sessions WHERE source_app = ?1 AND source_id = ?2");
        q.bindText(1, c.source).bindText(2, c.sourceId);
        if (q.next())
            sessionId = q.bytes(0).toStdString();
    }
    qint64 nextSeq = 0;
    if (sessionId.empty()) {
        sessionId = c.source + ":" + c.sourceId;
        db_.query("INSERT INTO sessions (id, source_app, title, started_at, updated_at,"
                  " message_count, source_id, model, working_folder)"
                  " VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, NULLIF(?7, ''), NULLIF(?8, ''))")
            .bindText(1, sessionId)
            .bindText(2, c.source)
            .bindText(3, c.title)
            .bind(4, qint64{c.startedAt})
            .bind(5, qint64{c.updatedAt})
            .bindText(6, c.sourceId)
            .bindText(7, c.model)
            .bindText(8, c.workingFolder)
            .run();
        result.newSession = true;
    } else {
        Query q = db_.query("SELECT COALESCE(MAX(seq) + 1, 0) FROM messages WHERE session_id = ?1");
        q.bindText(1, sessionId);
        if (q.next())
            nextSeq = q.integer(0);
    }

    // Turns read off a chat window carry ids of our own ("ax:…"). When the export of that
    // conversation arrives later, its messages take over those rows instead of landing a
    // second time; each captured row is taken over once, in order.
    std::vector<CapturedTurn> captured;
    if (!result.newSession)
        captured = capturedTurns(db_, sessionId);

    // A message the session already holds (same source id), or one the conversation
    // repeats, is left out; a new one takes the next place in the session.
    std::unordered_set<std::string_view> seen;
    std::vector<const sources::Message*> fresh;
    fresh.reserve(c.messages.size());
    for (const sources::Message& m : c.messages) {
        if (!seen.insert(m.sourceId).second)
            continue;
        if (!result.newSession) {
            Query held = db_.query("SELECT 1 FROM messages WHERE session_id = ?1 AND source_id = ?2");
            held.bindText(1, sessionId).bindText(2, m.sourceId);
            if (held.next())
                continue;
        }
        if (!captured.empty() && !isCapturedId(m.sourceId) && adoptCapturedTurn(db_, sessionId, captured, m))
            continue;
        fresh.push_back(&m);
        result.secretsRemoved += m.secretsRemoved;
    }
    result.messagesAdded = insertMessages(db_, sessionId, nextSeq, qint64{c.updatedAt}, fresh);
    result.sessionId = QString::fromStdString(sessionId);
    result.firstNewSeq = nextSeq;

    if (!result.newSession) {
        db_.query("UPDATE sessions SET message_count = message_count + ?2,"
                  " title = CASE WHEN ?3 <> '' THEN ?3 ELSE title END,"
                  " started_at = CASE WHEN ?4 > 0 AND ?4 < started_at THEN ?4 ELSE started_at END,"
                  " updated_at = MAX(updated_at, ?5),"
                  " model = COALESCE(NULLIF(?6, ''), model),"
                  " working_folder = COALESCE(NULLIF(?7, ''), working_folder)"
                  " WHERE id = ?1")
            .bindText(1, sessionId)
            .bind(2, result.messagesAdded)
            .bindText(3, c.title)
            .bind(4, qint64{c.startedAt})
            .bind(5, qint64{c.updatedAt})
            .bindText(6, c.model)
            .bindText(7, c.workingFolder)
            .run();
    } else {
        db_.query("UPDATE sessions SET message_count = ?2 WHERE id = ?1")
            .bindText(1, sessionId)
            .bind(2, result.messagesAdded)
            .run();
    }
    return result;
}

} // namespace mimora::helper
