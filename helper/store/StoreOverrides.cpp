/*
 * Keeps each session's overrides in the overrides table, keyed by session_id: a custom title,
 * whether the session is hidden from the vault export, and when its title was regenerated.
 * putOverride replaces a whole row, while setHiddenFromObsidian and setGeneratedTitle upsert only
 * their own columns, so the other choice survives. Readers return every row in session_id order,
 * either as records or as a JSON array, and both use one shared query. The title-upgrade queries
 * find sessions whose stored title is a placeholder that no override has retitled or hidden, and
 * the export-mode setting can narrow them to pinned sessions.
 */
#include "store/JsonRows.h"
#include "store/PlaceholderTitles.h"
#include "store/Store.h"

namespace mimora::helper {

namespace {

// overrides() reads these columns by index, and kFields in overridesJson names them in this order,
// so a change here needs both of those changed too.
constexpr const char* kOverridesInOrder =
    "SELECT session_id, custom_title, hidden_from_obsidian, title_regenerated_at, updated_at"
    " FROM overrides ORDER BY session_id";

} // namespace

// INSERT OR REPLACE drops any row already held for the session and writes every column from o, so
// a record built without the earlier custom title clears it.
void Store::putOverride(const OverrideRecord& o) {
    db_.query("INSERT OR REPLACE INTO overrides (session_id, custom_title, hidden_from_obsidian,"
              " title_regenerated_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, o.sessionId)
        .bind(2, o.customTitle)
        .bind(3, qint64{o.hiddenFromObsidian ? 1 : 0})
        .bind(4, o.titleRegeneratedAt)
        .bind(5, o.updatedAt)
        .run();
}

void Store::setHiddenFromObsidian(const QString& sessionId, bool hidden, const QString& updatedAt) {
    // Only the visibility changes; a custom title chosen earlier stays.
    db_.query("INSERT INTO overrides (session_id, hidden_from_obsidian, updated_at)"
              " VALUES (?1, ?2, ?3) ON CONFLICT (session_id) DO UPDATE SET"
              " hidden_from_obsidian = excluded.hidden_from_obsidian,"
              " updated_at = excluded.updated_at")
        .bind(1, sessionId)
        .bind(2, qint64{hidden ? 1 : 0})
        .bind(3, updatedAt)
        .run();
}

// Returns one record per row in session_id order, so it is empty when no session has an override.
std::vector<OverrideRecord> Store::overrides() {
    std::vector<OverrideRecord> out;
    Query q = db_.query(kOverridesInOrder);
    while (q.next())
        out.push_back({q.text(0), q.optionalText(1), q.integer(2) != 0, q.optionalText(3),
                       q.optionalText(4)});
    return out;
}

// Reads with the same query as overrides(), so the JSON rows come in the same order, and
// hidden_from_obsidian is written as a boolean rather than 0 or 1.
QByteArray Store::overridesJson() {
    static constexpr JsonField kFields[] = {
        {"session_id", JsonColumn::Text},
        {"custom_title", JsonColumn::Text},
        {"hidden_from_obsidian", JsonColumn::Boolean},
        {"title_regenerated_at", JsonColumn::Text},
        {"updated_at", JsonColumn::Text},
    };
    Query q = db_.query(kOverridesInOrder);
    return rowsAsJsonArray(q, kFields);
}

namespace {

// The sessions whose note title the export had to make up (placeholder titles) and that
// nobody has retitled: only those in the vault, so hidden sessions and, under the
// pinned-only scope, unpinned ones do not count.
std::string titleUpgradeSql(const char* what) {
    // Quotes each placeholder title into a list: titles A and B give 'A', 'B'. The query compares
    // them with lower(trim(s.title)), so only lower-case titles without outer blanks can ever
    // match.
    std::string in;
    for (const QString& t : placeholderTitles())
        in += (in.empty() ? "'" : ", '") + t.toStdString() + "'";
    // Through the LEFT JOIN, a session with no override row gets nulls, which COALESCE and IS NULL
    // count as visible, untitled and never regenerated. ?1 is 0 unless the export is pinned-only,
    // and then every session passes the pin test.
    return std::string("SELECT ") + what +
           " FROM sessions s LEFT JOIN overrides o ON o.session_id = s.id"
           " WHERE COALESCE(o.hidden_from_obsidian, 0) = 0"
           "   AND COALESCE(o.custom_title, '') = ''"
           "   AND o.title_regenerated_at IS NULL"
           "   AND lower(trim(s.title)) IN (" +
           in +
           ")"
           "   AND (?1 = 0 OR EXISTS (SELECT 1 FROM pins p WHERE p.session_id = s.id))";
}

} // namespace

qint64 Store::titleUpgradeCount() {
    // Built once, on the first call, so placeholderTitles is read only then; the export mode is
    // read on every call, so a changed setting applies at once.
    static const std::string kSql = titleUpgradeSql("COUNT(*)");
    const bool pinnedOnly = setting(kExportModeKey) == QStringLiteral("pinned_only");
    Query q = db_.query(kSql.c_str());
    q.bind(1, qint64{pinnedOnly ? 1 : 0});
    // COUNT(*) yields exactly one row, so the 0 is returned only when no row comes back.
    return q.next() ? q.integer(0) : 0;
}

QStringList Store::titleUpgradeSessions() {
    // Most recently updated sessions first; the id breaks ties so the order is stable from call to
    // call.
    static const std::string kSql = titleUpgradeSql("s.id") + " ORDER BY s.updated_at DESC, s.id";
    const bool pinnedOnly = setting(kExportModeKey) == QStringLiteral("pinned_only");
    Query q = db_.query(kSql.c_str());
    q.bind(1, qint64{pinnedOnly ? 1 : 0});
    QStringList ids;
    while (q.next())
        ids << q.text(0);
    return ids;
}

// The same time fills both title_regenerated_at and updated_at. Once title_regenerated_at is set,
// the session no longer meets the title-upgrade conditions, so a later upgrade run skips it.
void Store::setGeneratedTitle(const QString& sessionId, const QString& title, const QString& at) {
    // The visibility chosen earlier stays.
    db_.query("INSERT INTO overrides (session_id, custom_title, title_regenerated_at, updated_at)"
              " VALUES (?1, ?2, ?3, ?3) ON CONFLICT (session_id) DO UPDATE SET"
              " custom_title = excluded.custom_title,"
              " title_regenerated_at = excluded.title_regenerated_at,"
              " updated_at = excluded.updated_at")
        .bind(1, sessionId)
        .bind(2, title)
        .bind(3, at)
        .run();
}

} // namespace mimora::helper
