#include "store/Schema.h"

#include "store/Database.h"

#include <QtGlobal>
#include <string>

namespace mimora::helper {

namespace {

// Version 1, the first release: captured sessions and their messages with a full-text
// index kept in step by triggers, pins and settings.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE sessions (
    id          TEXT PRIMARY KEY,
    source_app  TEXT NOT NULL,
    title       TEXT NOT NULL DEFAULT '',
    started_at  INTEGER NOT NULL,
    updated_at  INTEGER NOT NULL
);
CREATE INDEX sessions_by_source ON sessions (source_app, updated_at);

CREATE TABLE messages (
    id          INTEGER PRIMARY KEY,
    session_id  TEXT NOT NULL REFERENCES sessions (id) ON DELETE CASCADE,
    seq         INTEGER NOT NULL,
    role        TEXT NOT NULL,
    text        TEXT NOT NULL,
    created_at  INTEGER,
    UNIQUE (session_id, seq)
);

CREATE VIRTUAL TABLE message_fts USING fts5 (text, content = 'messages', content_rowid = 'id');
CREATE TRIGGER messages_fts_insert AFTER INSERT ON messages BEGIN
    INSERT INTO message_fts (rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER messages_fts_delete AFTER DELETE ON messages BEGIN
    INSERT INTO message_fts (message_fts, rowid, text) VALUES ('delete', old.id, old.text);
END;
CREATE TRIGGER messages_fts_update AFTER UPDATE OF text ON messages BEGIN
    INSERT INTO message_fts (message_fts, rowid, text) VALUES ('delete', old.id, old.text);
    INSERT INTO message_fts (rowid, text) VALUES (new.id, new.text);
END;

CREATE TABLE pins (
    pin_id                   TEXT PRIMARY KEY,
    session_id               TEXT NOT NULL,
    source                   TEXT NOT NULL,
    title                    TEXT NOT NULL,
    summary                  TEXT NOT NULL,
    tags                     TEXT NOT NULL DEFAULT '[]',
    created_at               TEXT NOT NULL,
    scope                    TEXT,
    anchor_start_capture_id  TEXT,
    anchor_end_capture_id    TEXT,
    anchor_start_ts          TEXT,
    anchor_end_ts            TEXT,
    anchor_capture_count     INTEGER
);

CREATE TABLE settings (
    key    TEXT PRIMARY KEY,
    value  TEXT NOT NULL
);
)sql";

// Version 2: a stored message count per session (counting messages on every status
// query does not scale to large histories), an index for the recent-sessions count, and
// per-session overrides for the Obsidian vault.
constexpr const char* kVersion2 = R"sql(
ALTER TABLE sessions ADD COLUMN message_count INTEGER NOT NULL DEFAULT 0;
UPDATE sessions SET message_count =
    (SELECT COUNT(*) FROM messages WHERE messages.session_id = sessions.id);
CREATE INDEX sessions_by_update ON sessions (updated_at);

CREATE TABLE overrides (
    session_id            TEXT PRIMARY KEY,
    custom_title          TEXT,
    hidden_from_obsidian  INTEGER NOT NULL DEFAULT 0,
    title_regenerated_at  TEXT,
    updated_at            TEXT
);
)sql";

// Version 3: the source's own ids for imported sessions and messages, so that importing
// an export again (or a newer export of the same history) finds what is already stored.
// Rows from before keep NULL ids and stay as they are; a partial unique index ignores
// them. Agent sessions also keep the model and the working folder they ran with.
constexpr const char* kVersion3 = R"sql(
ALTER TABLE sessions ADD COLUMN source_id TEXT;
ALTER TABLE sessions ADD COLUMN model TEXT;
ALTER TABLE sessions ADD COLUMN working_folder TEXT;
CREATE UNIQUE INDEX sessions_by_source_id ON sessions (source_app, source_id)
    WHERE source_id IS NOT NULL;

ALTER TABLE messages ADD COLUMN source_id TEXT;
CREATE UNIQUE INDEX messages_by_source_id ON messages (session_id, source_id)
    WHERE source_id IS NOT NULL;
)sql";

// Version 4: an import indexes the messages of a batch in one statement when the batch
// ends, instead of one trigger run per message (which cost imports most of their time).
// While the batch's single row sits in `index_deferral` the insert trigger stands aside;
// the row holds the newest message id from before the batch, so the batch's messages are
// the ones after it. The row is added and removed inside the batch's own transaction, so
// no other connection ever sees it, and a batch killed midway leaves neither messages
// nor a row behind.
constexpr const char* kVersion4 = R"sql(
CREATE TABLE index_deferral (
    after_message_id  INTEGER NOT NULL
);
DROP TRIGGER messages_fts_insert;
CREATE TRIGGER messages_fts_insert AFTER INSERT ON messages
WHEN NOT EXISTS (SELECT 1 FROM index_deferral) BEGIN
    INSERT INTO message_fts (rowid, text) VALUES (new.id, new.text);
END;
)sql";

// Version 5: an embedding vector per message for search by meaning, as unit-length
// 32-bit floats. Vector rows take ever-growing ids (AUTOINCREMENT never reuses one), so
// the count and the newest id tell whether an index built from them is current. A
// message whose text changes, or that goes, loses its vector and moves the embed job's
// cursor back before it (a new message may take the id of a deleted newest one), so the
// job needs to look only past its cursor.
constexpr const char* kVersion5 = R"sql(
CREATE TABLE message_vectors (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    message_id  INTEGER NOT NULL UNIQUE,
    model       TEXT NOT NULL,
    vector      BLOB NOT NULL
);
CREATE TRIGGER messages_vector_delete AFTER DELETE ON messages BEGIN
    DELETE FROM message_vectors WHERE message_id = old.id;
    UPDATE settings SET value = CAST(MIN(CAST(value AS INTEGER), old.id - 1) AS TEXT)
        WHERE key = 'embed_checked_through';
END;
CREATE TRIGGER messages_vector_update AFTER UPDATE OF text ON messages BEGIN
    DELETE FROM message_vectors WHERE message_id = old.id;
    UPDATE settings SET value = CAST(MIN(CAST(value AS INTEGER), old.id - 1) AS TEXT)
        WHERE key = 'embed_checked_through';
END;
)sql";

// Version 6: the full-text index collects up to 32 MB of a transaction's postings in
// memory before it writes them out as a segment (FTS5's default is 1 MB). An import
// batch then makes one segment instead of a dozen small ones that the index merges again
// and again; live capture's small transactions never come near the limit.
constexpr const char* kVersion6 = R"sql(
INSERT INTO message_fts (message_fts, rank) VALUES ('hashsize', 33554432);
)sql";

// Version 7: a trigram index for the messages written in scripts without spaces between
// words (Chinese, Japanese, Korean), which the word index keeps as one long token each:
// search finds a word inside them through the index instead of reading every message.
// Only those messages are indexed (the character ranges in the triggers' GLOB), so the
// index stays small, and filling it on an existing database reads each message once.
constexpr const char* kVersion7 = R"sql(
CREATE VIRTUAL TABLE message_trigram USING fts5 (text, content = 'messages', content_rowid = 'id',
                                                 tokenize = 'trigram');
INSERT INTO message_trigram (rowid, text) SELECT id, text FROM messages
    WHERE text GLOB '*[぀-ヿ㐀-䶿一-鿿가-힯豈-﫿]*';
CREATE TRIGGER messages_trigram_insert AFTER INSERT ON messages
WHEN new.text GLOB '*[぀-ヿ㐀-䶿一-鿿가-힯豈-﫿]*' BEGIN
    INSERT INTO message_trigram (rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER messages_trigram_delete AFTER DELETE ON messages
WHEN old.text GLOB '*[぀-ヿ㐀-䶿一-鿿가-힯豈-﫿]*' BEGIN
    INSERT INTO message_trigram (message_trigram, rowid, text) VALUES ('delete', old.id, old.text);
END;
CREATE TRIGGER messages_trigram_update AFTER UPDATE OF text ON messages BEGIN
    INSERT INTO message_trigram (message_trigram, rowid, text)
        SELECT 'delete', old.id, old.text WHERE old.text GLOB '*[぀-ヿ㐀-䶿一-鿿가-힯豈-﫿]*';
    INSERT INTO message_trigram (rowid, text)
        SELECT new.id, new.text WHERE new.text GLOB '*[぀-ヿ㐀-䶿一-鿿가-힯豈-﫿]*';
END;
)sql";

// Version 8: the word index also keeps the words' first two, three and four letters, so a
// word being typed ("en", "enc", "ench") is one list to read, not the merge of every word
// that starts so, which took a third of a second for two letters on a million messages.
// Longer beginnings are shared by few enough words to merge them as they come. The
// index is made anew (FTS5 fixes its prefixes when the table is created), from the
// messages themselves; the triggers write to the new table by its name. The rebuild covers
// an import batch left unindexed, whose mark would otherwise index it a second time.
constexpr const char* kVersion8 = R"sql(
DROP TABLE message_fts;
CREATE VIRTUAL TABLE message_fts USING fts5 (text, content = 'messages', content_rowid = 'id',
                                             prefix = '2 3 4');
INSERT INTO message_fts (message_fts, rank) VALUES ('hashsize', 33554432);
INSERT INTO message_fts (message_fts) VALUES ('rebuild');
DELETE FROM index_deferral;
)sql";

// Version 9: a second word index of the short messages alone (200 characters at most). For
// one word, BM25 weighs a match by the message's length, so the short messages holding it
// are its strongest matches; for a word in most messages, which cannot all be ranked in
// time, the search takes the newest of them besides the newest matches of any length, and
// they reach much further back. The index is small: short messages hold few words.
constexpr const char* kVersion9 = R"sql(
CREATE VIRTUAL TABLE message_fts_short USING fts5 (text, content = 'messages', content_rowid = 'id',
                                                   prefix = '2 3 4');
INSERT INTO message_fts_short (rowid, text) SELECT id, text FROM messages WHERE length(text) <= 200;
CREATE TRIGGER messages_short_insert AFTER INSERT ON messages
WHEN length(new.text) <= 200 AND NOT EXISTS (SELECT 1 FROM index_deferral) BEGIN
    INSERT INTO message_fts_short (rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER messages_short_delete AFTER DELETE ON messages WHEN length(old.text) <= 200 BEGIN
    INSERT INTO message_fts_short (message_fts_short, rowid, text) VALUES ('delete', old.id, old.text);
END;
CREATE TRIGGER messages_short_update AFTER UPDATE OF text ON messages BEGIN
    INSERT INTO message_fts_short (message_fts_short, rowid, text)
        SELECT 'delete', old.id, old.text WHERE length(old.text) <= 200;
    INSERT INTO message_fts_short (rowid, text)
        SELECT new.id, new.text WHERE length(new.text) <= 200;
END;
)sql";

// Version 10: one word index for every script, and time order. The word indexes split
// words with the helper's own tokenizer (WordTokens: ICU's word boundaries, pairs of
// characters for Chinese, Japanese and Korean), so the trigram index goes, and so does the
// four-letter prefix index: FTS5 merges the few words that start with four letters fast
// enough. Two and three letters stay: without them a common word being typed is the merge
// of every word that starts so, read anew for each step of the search (0.09 s instead of
// 0.008 s for two letters on 200,000 messages, and 0.3 s instead of 0.01 s for three on a
// million at the 95th percentile). The short messages' index stays: it holds a small share
// of the text.
//
// The indexes' rowid is no longer the message id but `index_key`, the message's time (its
// own, else its session's when it was stored) above its id: the index yields matches
// newest first by time, whatever order a history was imported in (a ChatGPT export lists
// its newest conversation first). The low 31 bits hold the id, so keys stay unique; times
// are clamped to what fits above. The indexes' leaves fill a 16 KB page instead of FTS5's
// 4 KB: a quarter of the rows to write, for an import about a tenth less work. The new
// index is filled after this step, in parts, with its progress logged.
constexpr const char* kVersion10 = R"sql(
DROP TRIGGER messages_fts_insert;
DROP TRIGGER messages_fts_delete;
DROP TRIGGER messages_fts_update;
DROP TRIGGER messages_trigram_insert;
DROP TRIGGER messages_trigram_delete;
DROP TRIGGER messages_trigram_update;
DROP TRIGGER messages_short_insert;
DROP TRIGGER messages_short_delete;
DROP TRIGGER messages_short_update;
DROP TABLE message_trigram;
DROP TABLE message_fts_short;
DROP TABLE message_fts;
DELETE FROM index_deferral;

ALTER TABLE messages ADD COLUMN at INTEGER;
UPDATE messages SET at = COALESCE(created_at,
    (SELECT updated_at FROM sessions WHERE sessions.id = messages.session_id), 0);
ALTER TABLE messages ADD COLUMN index_key INTEGER GENERATED ALWAYS AS
    ((max(0, min(COALESCE(at, created_at, 0), 4294967295)) << 31) | (id & 2147483647)) VIRTUAL;
CREATE UNIQUE INDEX messages_by_time ON messages (index_key);

CREATE VIRTUAL TABLE message_fts USING fts5 (text, content = 'messages', content_rowid = 'index_key',
                                             tokenize = 'mimora_words', prefix = '2 3');
INSERT INTO message_fts (message_fts, rank) VALUES ('hashsize', 33554432);
INSERT INTO message_fts (message_fts, rank) VALUES ('pgsz', 16000);
CREATE TRIGGER messages_fts_insert AFTER INSERT ON messages
WHEN NOT EXISTS (SELECT 1 FROM index_deferral) BEGIN
    INSERT INTO message_fts (rowid, text) VALUES (new.index_key, new.text);
END;
CREATE TRIGGER messages_fts_delete AFTER DELETE ON messages BEGIN
    INSERT INTO message_fts (message_fts, rowid, text) VALUES ('delete', old.index_key, old.text);
END;
CREATE TRIGGER messages_fts_update AFTER UPDATE OF text, at, created_at ON messages BEGIN
    INSERT INTO message_fts (message_fts, rowid, text) VALUES ('delete', old.index_key, old.text);
    INSERT INTO message_fts (rowid, text) VALUES (new.index_key, new.text);
END;

CREATE VIRTUAL TABLE message_fts_short USING fts5 (text, content = 'messages',
                                                   content_rowid = 'index_key', tokenize = 'mimora_words',
                                                   prefix = '2 3');
INSERT INTO message_fts_short (message_fts_short, rank) VALUES ('pgsz', 16000);
CREATE TRIGGER messages_short_insert AFTER INSERT ON messages
WHEN length(new.text) <= 200 AND NOT EXISTS (SELECT 1 FROM index_deferral) BEGIN
    INSERT INTO message_fts_short (rowid, text) VALUES (new.index_key, new.text);
END;
CREATE TRIGGER messages_short_delete AFTER DELETE ON messages WHEN length(old.text) <= 200 BEGIN
    INSERT INTO message_fts_short (message_fts_short, rowid, text) VALUES ('delete', old.index_key, old.text);
END;
CREATE TRIGGER messages_short_update AFTER UPDATE OF text, at, created_at ON messages BEGIN
    INSERT INTO message_fts_short (message_fts_short, rowid, text)
        SELECT 'delete', old.index_key, old.text WHERE length(old.text) <= 200;
    INSERT INTO message_fts_short (rowid, text)
        SELECT new.index_key, new.text WHERE length(new.text) <= 200;
END;
)sql";

// Version 11: secrets are masked before a message is stored. The messages stored before
// are scanned once, from the first up to the newest one found here, in batches that
// move the scan's mark (privacy/StoredSecretsScan.h); an empty memory needs no scan. A
// session whose text the scan changed bumps its note revision, which the vault export
// takes for a changed note.
constexpr const char* kVersion11 = R"sql(
ALTER TABLE sessions ADD COLUMN note_revision INTEGER NOT NULL DEFAULT 0;
INSERT OR REPLACE INTO settings (key, value)
    SELECT 'secret_scan_until', CAST(newest AS TEXT) FROM (SELECT MAX(id) AS newest FROM messages)
    WHERE newest IS NOT NULL;
INSERT OR REPLACE INTO settings (key, value)
    SELECT 'secret_scan_through', '0' WHERE EXISTS (SELECT 1 FROM messages);
)sql";

constexpr const char* kSteps[] = {kVersion1, kVersion2, kVersion3, kVersion4, kVersion5,
                                  kVersion6, kVersion7, kVersion8, kVersion9, kVersion10, kVersion11};
static_assert(std::size(kSteps) == kSchemaVersion, "one migration step per schema version");

// Messages indexed per part when the word index is made anew.
constexpr qint64 kFillPart = 100000;

// Fills the word index from the messages, a part at a time in id order, saying how far it
// got: on a large history this takes minutes.
void fillWordIndex(Database& db) {
    Query count = db.query("SELECT COUNT(*), COALESCE(MAX(id), 0) FROM messages");
    const qint64 total = count.next() ? count.integer(0) : 0;
    const qint64 last = total > 0 ? count.integer(1) : 0;
    qint64 done = 0;
    for (qint64 after = 0; after < last; after += kFillPart) {
        Query part = db.query("INSERT INTO message_fts (rowid, text) SELECT index_key, text FROM messages"
                              " WHERE id > ?1 AND id <= ?2");
        part.bind(1, after).bind(2, after + kFillPart).run();
        done += db.changes();
        db.query("INSERT INTO message_fts_short (rowid, text) SELECT index_key, text FROM messages"
                 " WHERE id > ?1 AND id <= ?2 AND length(text) <= ?3")
            .bind(1, after)
            .bind(2, after + kFillPart)
            .bind(3, qint64{kShortMessageLength})
            .run();
        qInfo("word index: %lld of %lld messages", static_cast<long long>(done), static_cast<long long>(total));
    }
}

} // namespace

int schemaVersion(Database& db) {
    Query q = db.query("PRAGMA user_version");
    return q.next() ? static_cast<int>(q.integer(0)) : 0;
}

void migrate(Database& db, int target) {
    if (target > kSchemaVersion)
        throw SqliteError("no migration to schema version " + std::to_string(target));
    if (const int found = schemaVersion(db); found > kSchemaVersion)
        throw SqliteError("database schema version " + std::to_string(found) +
                          " is newer than this helper (" + std::to_string(kSchemaVersion) + ")");
    while (schemaVersion(db) < target) {
        Transaction t(db);
        const int current = schemaVersion(db);
        if (current >= target)
            break;
        db.exec(kSteps[current]);
        if (current + 1 == kWordIndexVersion)
            fillWordIndex(db);
        db.exec(("PRAGMA user_version = " + std::to_string(current + 1)).c_str());
        t.commit();
    }
}

void configureConnection(Database& db) {
    // Switching to WAL is a one-time change stored in the file; asking again is free.
    {
        Query mode = db.query("PRAGMA journal_mode");
        if (mode.next() && mode.text(0).compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0) {
            db.exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
            return;
        }
    }
    // A new file takes 16 KB pages before its first write fixes the size (a file in WAL
    // mode keeps the size it has). Message texts run to kilobytes and the full-text
    // index writes long segments: with SQLite's 4 KB default most texts spill into
    // overflow chains, and an import makes four times the page writes and system calls.
    db.exec("PRAGMA page_size = 16384");
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
}

} // namespace mimora::helper
