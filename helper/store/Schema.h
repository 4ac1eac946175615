#pragma once

namespace mimora::helper {

class Database;

// The schema version this helper writes. Every version ever released stays a step in
// the migration chain, so a database from any earlier release opens.
constexpr int kSchemaVersion = 11;

// The version whose step makes the word index anew (see Schema.cpp).
constexpr int kWordIndexVersion = 10;

// Messages of at most this many characters are also in the short messages' word index
// (`message_fts_short`); its triggers, stored in the database, hold the same number.
constexpr int kShortMessageLength = 200;

int schemaVersion(Database& db);

// Brings the database up to `target` (normally the current version), one step per
// transaction. Safe when two processes open a fresh database at once: each step re-reads
// the version under the write lock. A database newer than this helper is refused, not
// touched.
void migrate(Database& db, int target = kSchemaVersion);

// Connection settings every writer uses: write-ahead logging, so readers (the daemon's
// socket answers) never wait for a writer, and foreign keys.
void configureConnection(Database& db);

} // namespace mimora::helper
