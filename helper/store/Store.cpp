/*
 * Implements the Store's session, message, search, index and settings operations over one SQLite
 * connection. The constructor configures the connection, migrates the schema and registers the
 * weighted ranking before any query runs. Writes that touch several tables (adding a message,
 * rebuilding or updating the index) run in a Transaction, so their changes commit together.
 * updateIndex records its progress in the settings table under kIndexedThroughKey. Both index
 * methods clear the index_deferral mark that import batches leave.
 */
#include "store/Store.h"

#include "store/Schema.h"
#include "store/WeightedRank.h"

namespace mimora::helper {

Store::Store(const QString& path) : db_(path) {
    configureConnection(db_);
    migrate(db_);
    registerWeightedRank(db_);
}

void Store::putSession(const SessionRecord& s) {
    // On conflict, message_count is left out of the update, so s.messageCount only seeds a newly
    // inserted row.
    db_.query("INSERT INTO sessions (id, source_app, title, started_at, updated_at, message_count)"
              " VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
              " ON CONFLICT (id) DO UPDATE SET source_app = excluded.source_app,"
              " title = excluded.title, started_at = excluded.started_at,"
              " updated_at = excluded.updated_at")
        .bind(1, s.id)
        .bind(2, s.sourceApp)
        .bind(3, s.title)
        .bind(4, s.startedAt)
        .bind(5, s.updatedAt)
        .bind(6, s.messageCount)
        .run();
}

void Store::addMessage(const MessageRecord& m) {
    Transaction t(db_);
    // The ordering time `at` falls back from the message's own time to the session's updated_at,
    // then to 0. For example, with createdAt absent and the session at 500, `at` is 500; if the
    // session does not exist either, it is 0.
    db_.query("INSERT INTO messages (session_id, seq, role, text, created_at, at)"
              " VALUES (?1, ?2, ?3, ?4, ?5,"
              " COALESCE(?5, (SELECT updated_at FROM sessions WHERE id = ?1), 0))")
        .bind(1, m.sessionId)
        .bind(2, m.seq)
        .bind(3, m.role)
        .bind(4, m.text)
        .bind(5, m.createdAt)
        .run();
    // updated_at only moves forward. With updated_at 500 and createdAt 400 it stays 500, and a
    // missing createdAt leaves it unchanged.
    db_.query("UPDATE sessions SET message_count = message_count + 1,"
              " updated_at = MAX(updated_at, COALESCE(?2, updated_at)) WHERE id = ?1")
        .bind(1, m.sessionId)
        .bind(2, m.createdAt)
        .run();
    t.commit();
}

std::optional<SessionRecord> Store::session(const QString& id) {
    Query q = db_.query("SELECT id, source_app, title, started_at, updated_at, message_count"
                        " FROM sessions WHERE id = ?1");
    q.bind(1, id);
    // An unknown id yields no row and so nullopt.
    if (!q.next())
        return std::nullopt;
    return SessionRecord{q.text(0), q.text(1), q.text(2), q.integer(3), q.integer(4), q.integer(5)};
}

qint64 Store::sessionCount() {
    Query q = db_.query("SELECT COUNT(*) FROM sessions");
    // COUNT(*) always returns one row; the 0 only guards against a failed step.
    return q.next() ? q.integer(0) : 0;
}

qint64 Store::sessionCountUpdatedSince(qint64 unixSeconds) {
    Query q = db_.query("SELECT COUNT(*) FROM sessions WHERE updated_at >= ?1");
    q.bind(1, unixSeconds);
    return q.next() ? q.integer(0) : 0;
}

QStringList Store::sourcesWithHistory() {
    QStringList out;
    // The grouped query yields each source once, so the list has no duplicates.
    for (const auto& [source, last] : lastActivityBySource())
        out << source;
    return out;
}

std::vector<std::pair<QString, qint64>> Store::lastActivityBySource() {
    std::vector<std::pair<QString, qint64>> out;
    Query q = db_.query("SELECT source_app, MAX(updated_at) FROM sessions GROUP BY source_app");
    while (q.next())
        out.emplace_back(q.text(0), q.integer(1));
    return out;
}

QStringList Store::searchSessions(const QString& ftsQuery, int limit) {
    // The ranking function only works inside the full-text query itself, so the hits are
    // materialised first and grouped per session afterwards.
    Query q = db_.query("WITH hits AS MATERIALIZED ("
                        "  SELECT rowid AS id, rank FROM message_fts WHERE message_fts MATCH ?1)"
                        " SELECT m.session_id FROM hits JOIN messages m ON m.index_key = hits.id"
                        " GROUP BY m.session_id ORDER BY MIN(hits.rank) LIMIT ?2");
    // The limit is widened to qint64 for binding; a negative value lets SQLite return every
    // session.
    q.bind(1, ftsQuery).bind(2, static_cast<qint64>(limit));
    QStringList out;
    while (q.next())
        out << q.text(0);
    return out;
}

qint64 Store::rebuildIndex() {
    Transaction t(db_);
    // The FTS5 'rebuild' command refills message_fts from scratch inside this transaction.
    db_.query("INSERT INTO message_fts (message_fts) VALUES ('rebuild')").run();
    // The short messages' index is filled from its own messages: a 'rebuild' would take all.
    db_.query("INSERT INTO message_fts_short (message_fts_short) VALUES ('delete-all')").run();
    db_.query("INSERT INTO message_fts_short (rowid, text) SELECT index_key, text FROM messages"
              " WHERE length(text) <= ?1")
        .bind(1, qint64{kShortMessageLength})
        .run();
    // The rebuild covers any batch left open, and the trigger must index what comes next.
    db_.query("DELETE FROM index_deferral").run();
    // The count is read before commit, so it matches exactly what was indexed.
    Query count = db_.query("SELECT COUNT(*) FROM messages");
    const qint64 messages = count.next() ? count.integer(0) : 0;
    t.commit();
    return messages;
}

qint64 Store::updateIndex() {
    // Pages of merged segments written per run at most: a moment's work whatever the
    // history's size. FTS5 merges only levels holding enough segments to be worth it.
    constexpr qint64 kMergePages = 500;
    Transaction t(db_);
    // A committed deferral mark means an import batch skipped its closing step; without
    // this its messages would stay unsearchable and the trigger would stay off for good.
    if (db_.query("SELECT 1 FROM index_deferral LIMIT 1").next())
        indexDeferred();
    bool ok = false;
    // A missing or unparsable setting leaves ok false, so every message counts as new.
    const qint64 through = setting(kIndexedThroughKey).value_or(QString()).toLongLong(&ok);
    Query newer = db_.query("SELECT COUNT(*), MAX(id) FROM messages WHERE id > ?1");
    newer.bind(1, ok ? through : qint64{0});
    const bool hasRow = newer.next();
    const qint64 arrived = hasRow ? newer.integer(0) : 0;
    // MAX(id) is NULL when nothing is newer. `newest` is only dereferenced when arrived > 0, and
    // then it holds a value.
    const std::optional<qint64> newest = hasRow ? newer.optionalInteger(1) : std::nullopt;
    if (arrived > 0) {
        // A positive page count asks FTS5 for a bounded incremental merge of each index.
        db_.query("INSERT INTO message_fts (message_fts, rank) VALUES ('merge', ?1)")
            .bind(1, kMergePages)
            .run();
        db_.query("INSERT INTO message_fts_short (message_fts_short, rank) VALUES ('merge', ?1)")
            .bind(1, kMergePages)
            .run();
        // Storing the highest id means the next run counts only messages with larger ids. For
        // example, if ids 101 through 140 arrived, the next run starts after 140.
        setSetting(kIndexedThroughKey, QString::number(*newest));
    }
    t.commit();
    return arrived;
}

std::optional<QString> Store::setting(const QString& key) {
    Query q = db_.query("SELECT value FROM settings WHERE key = ?1");
    q.bind(1, key);
    return q.next() ? std::optional<QString>(q.text(0)) : std::nullopt;
}

void Store::setSetting(const QString& key, const QString& value) {
    // This is an upsert, so writing an existing key replaces its value and never duplicates it.
    db_.query("INSERT INTO settings (key, value) VALUES (?1, ?2)"
              " ON CONFLICT (key) DO UPDATE SET value = excluded.value")
        .bind(1, key)
        .bind(2, value)
        .run();
}

} // namespace mimora::helper
