/*
 * Wraps one SQLite connection and its statements, turning every failed SQLite call into a
 * SqliteError. Database opens the file in one of three modes and registers the word tokenizer. It
 * hands out Query objects either from a per-connection cache of prepared statements (query) or
 * prepared for one use (prepare). A Query binds parameters, steps through rows and reads columns;
 * when it goes away it resets a cached statement for reuse or finalizes a one-use one. Transaction
 * brackets writes with BEGIN IMMEDIATE and rolls back unless commit succeeded.
 */
#include "store/Database.h"

#include "store/WordTokenizer.h"

#include <QFile>
#include <QUrl>
#include <sqlite3.h>

namespace mimora::helper {

namespace {

// How long a statement waits for another process's write lock before giving up.
constexpr int kBusyTimeoutMs = 5000;

// With no handle there is no connection to ask for a message, so the text falls back to out of
// memory.
[[noreturn]] void throwFrom(sqlite3* db, const char* what) {
    throw SqliteError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

} // namespace

Query::Query(sqlite3* db, sqlite3_stmt* stmt, bool cached)
    : db_(db), stmt_(stmt), cached_(cached) {}

// The source gives up its statement, so its destructor neither resets nor finalizes what this
// object now owns.
Query::Query(Query&& other) noexcept : db_(other.db_), stmt_(other.stmt_), cached_(other.cached_) {
    other.stmt_ = nullptr;
}

Query::~Query() {
    if (!stmt_)
        return;
    // A cached statement stays owned by the Database's cache. Resetting it and clearing its
    // bindings leaves it ready for the next query() of the same SQL, with no old parameter left
    // behind. A one-use statement is finalized instead.
    if (cached_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    } else {
        sqlite3_finalize(stmt_);
    }
}

void Query::fail(const char* what) const {
    throwFrom(db_, what);
}

Query& Query::bind(int index, qint64 value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        fail("bind");
    return *this;
}

Query& Query::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // The UTF-8 copy dies when this call returns, so SQLite must take its own copy
    // (SQLITE_TRANSIENT).
    if (sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail("bind");
    return *this;
}

Query& Query::bind(int index, const std::optional<QString>& value) {
    return value ? bind(index, *value) : bindNull(index);
}

Query& Query::bind(int index, const std::optional<qint64>& value) {
    return value ? bind(index, *value) : bindNull(index);
}

Query& Query::bindText(int index, std::string_view utf8) {
    if (sqlite3_bind_text64(stmt_, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK)
        fail("bind");
    return *this;
}

// With SQLITE_STATIC, SQLite reads the caller's bytes directly at each step. They must stay valid
// until the statement is reset or the parameter is bound again.
Query& Query::bindTextInPlace(int index, std::string_view utf8) {
    if (sqlite3_bind_text64(stmt_, index, utf8.data(), utf8.size(), SQLITE_STATIC,
                            SQLITE_UTF8) != SQLITE_OK)
        fail("bind");
    return *this;
}

Query& Query::bindBlob(int index, const QByteArray& bytes) {
    if (sqlite3_bind_blob64(stmt_, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                            SQLITE_TRANSIENT) != SQLITE_OK)
        fail("bind");
    return *this;
}

Query& Query::bindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        fail("bind");
    return *this;
}

bool Query::next() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // SQLITE_BUSY after the busy timeout, constraint violations and every other code end in a
    // SqliteError. fail never returns, so no value is needed after it.
    fail("step");
}

// Steps until SQLITE_DONE and drops any rows, so a statement that does return rows still runs to
// its end.
void Query::run() {
    while (next()) {
    }
}

bool Query::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

qint64 Query::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double Query::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

QString Query::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The byte count is read after the text pointer, so it is the length of the UTF-8 form. A NULL
    // column gives a null pointer and zero bytes, hence an empty string.
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column));
}

QByteArray Query::bytes(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QByteArray(data, sqlite3_column_bytes(stmt_, column));
}

QByteArray Query::blob(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return QByteArray(data, sqlite3_column_bytes(stmt_, column));
}

int Query::columnCount() const {
    return sqlite3_column_count(stmt_);
}

std::optional<QString> Query::optionalText(int column) const {
    return isNull(column) ? std::nullopt : std::optional<QString>(text(column));
}

std::optional<qint64> Query::optionalInteger(int column) const {
    return isNull(column) ? std::nullopt : std::optional<qint64>(integer(column));
}

Database::Database(const QString& path, Mode mode) {
    // NOMUTEX leaves out SQLite's per-connection mutex, so one Database must not be used by two
    // threads at once.
    int flags = SQLITE_OPEN_NOMUTEX;
    QByteArray native = QFile::encodeName(path);
    switch (mode) {
    case Mode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::Immutable:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        // Immutable needs the URI form: the path becomes a file URL with immutable=1, which
        // SQLITE_OPEN_URI makes SQLite read as an option.
        native = QUrl::fromLocalFile(path).toEncoded() + "?immutable=1";
        break;
    }
    // sqlite3_open_v2 can return a handle even when it fails. The message is taken from that
    // handle before it is closed; closing a null handle does nothing.
    if (sqlite3_open_v2(native.constData(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string message = std::string("open ") + native.constData() + ": " +
                                    (db_ ? sqlite3_errmsg(db_) : "out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(message);
    }
    // Result codes now carry the extended detail (which kind of I/O or constraint error), not just
    // the primary code.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // The word index cannot be read or written without its tokenizer, whatever opens it.
    try {
        registerWordTokenizer(*this);
    } catch (...) {
        // A constructor that throws runs no destructor, so the handle is closed here before the
        // exception goes on.
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Database::~Database() {
    // Cached statements are finalized first: sqlite3_close refuses with SQLITE_BUSY, leaving the
    // connection open, while any statement is still unfinalized.
    for (auto& [sql, stmt] : cache_)
        sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

void Database::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // sqlite3_exec allocates its message, so the text is copied before sqlite3_free releases
        // it. Several semicolon-separated statements run in order, stopping at the first failure.
        const std::string text = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw SqliteError(text);
    }
}

// The cache is keyed by the SQL text, so every call with the same text returns the same statement.
// A Query from it must be destroyed before the same SQL is asked for again on this connection.
Query Database::query(const char* sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK)
            throwFrom(db_, "prepare");
        // Only a statement that prepared successfully is cached; a failed prepare leaves the cache
        // as it was.
        it = cache_.emplace(sql, stmt).first;
    }
    return Query(db_, it->second, true);
}

Query Database::prepare(const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr) !=
        SQLITE_OK)
        throwFrom(db_, "prepare");
    return Query(db_, stmt, false);
}

qint64 Database::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}

// Counts rows changed by the connection's most recent INSERT, UPDATE or DELETE, not rows changed
// by its triggers.
int Database::changes() const {
    return sqlite3_changes(db_);
}

// If BEGIN IMMEDIATE throws, for example when still busy after the timeout, no Transaction exists,
// so no rollback runs.
Transaction::Transaction(Database& db) : db_(db) {
    db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    // ROLLBACK goes straight through sqlite3_exec with its result ignored, so the destructor never
    // throws, even while an exception unwinds.
    if (!done_)
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    db_.exec("COMMIT");
    // done_ is set only after COMMIT succeeds. A failed COMMIT throws, and the destructor then
    // rolls back.
    done_ = true;
}

} // namespace mimora::helper
