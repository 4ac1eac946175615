/*
 * Masks secrets in messages that were stored before masking existed, working in batches ordered by
 * message id between two settings marks and resuming from the lower mark on each call.
 * scanStoredSecretsBatch does one batch inside a transaction. It reads the rows after the mark,
 * rewrites those whose text maskSecrets changed, bumps note_revision once for each affected
 * session, then either moves the mark forward or deletes both marks once the range is used up.
 * scanStoredSecrets repeats batches while masking is on and no stop is requested, reporting after
 * each one.
 */
#include "privacy/StoredSecretsScan.h"

#include "privacy/MaskSetting.h"
#include "privacy/SecretMasker.h"
#include "store/Store.h"

#include <set>
#include <string>
#include <vector>

namespace mimora::helper::privacy {

void scanStoredSecretsBatch(Store& store, int batchSize, SecretScanProgress& progress) {
    Transaction t(store.db());
    const std::optional<QString> through = store.setting(kSecretScanThroughKey);
    const std::optional<QString> until = store.setting(kSecretScanUntilKey);
    // Either mark missing means there is nothing to scan, including after a finished scan deleted
    // them; done is set so the caller's loop ends.
    if (!through || !until) {
        progress.done = true;
        progress.remaining = 0;
        return;
    }
    const qint64 from = through->toLongLong();
    const qint64 last = until->toLongLong();
    struct Row {
        qint64 id;
        std::string session;
        std::string text;
    };
    // Read whole before anything is written: rows are not changed under a running query.
    std::vector<Row> rows;
    {
        Query q = store.db().query("SELECT id, session_id, text FROM messages"
                                   " WHERE id > ?1 AND id <= ?2 ORDER BY id LIMIT ?3");
        // The range is (from, last]: the through mark is exclusive, so the row it names, handled
        // in an earlier batch, is not read again.
        q.bind(1, from).bind(2, last).bind(3, qint64{batchSize});
        while (q.next())
            rows.push_back({q.integer(0), q.bytes(1).toStdString(), q.bytes(2).toStdString()});
    }
    // A set, so a session with many changed messages has its revision bumped only once per batch.
    std::set<std::string> sessions;
    for (Row& row : rows) {
        // maskSecrets edits row.text in place and returns how many secrets it masked; a count of
        // zero leaves the row unwritten.
        const int found = maskSecrets(row.text);
        if (found == 0)
            continue;
        store.db()
            .query("UPDATE messages SET text = ?2 WHERE id = ?1")
            .bind(1, row.id)
            .bindText(2, row.text)
            .run();
        sessions.insert(row.session);
        ++progress.changed;
        progress.secrets += found;
    }
    const qint64 read = static_cast<qint64>(rows.size());
    // With no rows read, the mark stays where it was.
    const qint64 newest = rows.empty() ? from : rows.back().id;
    for (const std::string& session : sessions)
        store.db()
            .query("UPDATE sessions SET note_revision = note_revision + 1 WHERE id = ?1")
            .bindText(1, session)
            .run();
    progress.checked += read;
    // A short batch means the range holds no more rows, and reaching last means the same. Example:
    // batchSize 1000, from 0, last 2500, dense ids: the marks move to 1000 and 2000, then a
    // 500-row batch finishes.
    if (read < batchSize || newest >= last) {
        store.db().query("DELETE FROM settings WHERE key IN (?1, ?2)")
            .bind(1, kSecretScanThroughKey)
            .bind(2, kSecretScanUntilKey)
            .run();
        progress.done = true;
        progress.remaining = 0;
    } else {
        store.setSetting(kSecretScanThroughKey, QString::number(newest));
        // An upper bound, because ids inside the range may be missing.
        progress.remaining = last - newest;
    }
    // The writes and the moved mark take effect together, so a batch that does not reach here is
    // redone from the old mark.
    t.commit();
}

SecretScanProgress scanStoredSecrets(Store& store, const std::atomic<bool>& stop,
                                     const std::function<void(const SecretScanProgress&)>& report,
                                     int batchSize) {
    SecretScanProgress progress;
    // With masking off, an empty progress comes back with done still false, and the marks are left
    // for later.
    if (!secretMaskingOn(store))
        return progress;
    // stop is read only between batches, so a started batch always runs to its commit.
    while (!progress.done && !stop) {
        scanStoredSecretsBatch(store, batchSize, progress);
        if (report)
            report(progress);
    }
    return progress;
}

} // namespace mimora::helper::privacy
