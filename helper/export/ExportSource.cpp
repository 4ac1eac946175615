/*
 * Reads what the export needs from the store, one query per function. It reads the two export
 * settings, every session joined with its override, and the messages of a session or of a pin's
 * anchored range. It also reads a session's first user message. Each function prepares its
 * statement on `store.db()`, binds any parameters, and steps through the rows with `next()`.
 */
#include "export/ExportSource.h"

#include "store/Store.h"

#include <algorithm>

namespace mimora::helper {

ExportSettings exportSettings(Store& store) {
    ExportSettings s;
    // Any other value, including no setting at all, exports every session. Only the exact value
    // "full" selects the full transcript.
    s.pinnedOnly = store.setting(kExportModeKey) == QStringLiteral("pinned_only");
    s.mode = store.setting(kTranscriptModeKey) == QStringLiteral("full") ? TranscriptMode::Full
                                                                         : TranscriptMode::Readable;
    return s;
}

std::vector<SessionRow> sessionsForExport(Store& store) {
    std::vector<SessionRow> out;
    // Ten thousand rows moved again at every doubling showed in an unchanged run.
    out.reserve(static_cast<std::size_t>(store.sessionCount()));
    // The LEFT JOIN keeps sessions that have no override row. COALESCE then turns their missing
    // hidden flag into 0. The subquery takes the id of the message with the highest seq.
    Query q = store.db().query(
        "SELECT s.id, s.source_app, s.title, s.started_at, s.updated_at, s.message_count,"
        " o.custom_title, COALESCE(o.hidden_from_obsidian, 0),"
        " (SELECT m.id FROM messages m WHERE m.session_id = s.id ORDER BY m.seq DESC LIMIT 1),"
        " s.note_revision"
        " FROM sessions s LEFT JOIN overrides o ON o.session_id = s.id"
        " ORDER BY s.started_at, s.id");
    while (q.next()) {
        SessionRow r;
        r.session = {q.text(0), q.text(1), q.text(2), q.integer(3), q.integer(4), q.integer(5)};
        r.customTitle = q.optionalText(6);
        r.hidden = q.integer(7) != 0;
        // A session without messages makes the subquery null, which is stored as 0.
        r.lastMessageRowId = q.optionalInteger(8).value_or(0);
        r.noteRevision = q.integer(9);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<MessageRecord> messagesOf(Store& store, const QString& sessionId) {
    std::vector<MessageRecord> out;
    Query q = store.db().query("SELECT seq, role, text, created_at FROM messages"
                               " WHERE session_id = ?1 ORDER BY seq");
    q.bind(1, sessionId);
    while (q.next())
        out.push_back({sessionId, q.integer(0), q.text(1), q.text(2), q.optionalInteger(3)});
    return out;
}

std::vector<MessageRecord> pinnedMessages(Store& store, const PinRecord& pin) {
    bool fromOk = false;
    bool toOk = false;
    // A missing anchor becomes an empty string, and its conversion fails, leaving the flag false.
    const qint64 from = pin.anchorStartCaptureId.value_or(QString()).toLongLong(&fromOk);
    const qint64 to = pin.anchorEndCaptureId.value_or(QString()).toLongLong(&toOk);
    // Any anchor that is not an integer falls back to the whole session, as does a pin of scope
    // "session".
    if (pin.scope == QLatin1String("session") || !fromOk || !toOk)
        return messagesOf(store, pin.sessionId);
    std::vector<MessageRecord> out;
    Query q = store.db().query("SELECT seq, role, text, created_at FROM messages"
                               " WHERE session_id = ?1 AND seq BETWEEN ?2 AND ?3 ORDER BY seq");
    q.bind(1, pin.sessionId);
    // Anchors given in reverse still work, and both ends are included: from 12 and to 5 select seq
    // 5 through 12.
    q.bind(2, std::min(from, to));
    q.bind(3, std::max(from, to));
    while (q.next())
        out.push_back({pin.sessionId, q.integer(0), q.text(1), q.text(2), q.optionalInteger(3)});
    return out;
}

QString firstUserText(Store& store, const QString& sessionId) {
    // Both role names count. Whitespace-only texts are skipped, and the lowest seq wins.
    Query q = store.db().query("SELECT text FROM messages WHERE session_id = ?1"
                               " AND role IN ('user', 'human') AND trim(text) <> ''"
                               " ORDER BY seq LIMIT 1");
    q.bind(1, sessionId);
    // With no such message, the result is an empty string.
    return q.next() ? q.text(0) : QString();
}

} // namespace mimora::helper
