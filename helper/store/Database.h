#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace mimora::helper {

// Every SQLite failure inside the helper; caught where a command or a request ends.
class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One statement in use. Statements that come from the connection's cache are reset when
// the query object goes away, so that no finished-but-unreset statement keeps an old
// read snapshot open (in WAL mode that would hide newer writes from a long-lived reader).
class Query {
public:
    Query(sqlite3* db, sqlite3_stmt* stmt, bool cached);
    ~Query();
    Query(Query&& other) noexcept;
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query& operator=(Query&&) = delete;

    // Parameters are numbered from 1, as in SQL.
    Query& bind(int index, qint64 value);
    Query& bind(int index, const QString& value);
    Query& bind(int index, const std::optional<QString>& value);
    Query& bind(int index, const std::optional<qint64>& value);
    Query& bindNull(int index);
    // UTF-8 text as it is, without a QString on the way (imports bind millions).
    Query& bindText(int index, std::string_view utf8);
    // The same without a copy: the bytes must stay as they are until the query is done.
    Query& bindTextInPlace(int index, std::string_view utf8);
    Query& bindBlob(int index, const QByteArray& bytes);

    // Advances to the next row; false when there is none.
    bool next();
    // Runs a statement that returns no rows.
    void run();

    // Columns are numbered from 0.
    int columnCount() const;
    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // The column's text as UTF-8 bytes, without a round trip through QString.
    QByteArray bytes(int column) const;
    QByteArray blob(int column) const;
    std::optional<QString> optionalText(int column) const;
    std::optional<qint64> optionalInteger(int column) const;

private:
    [[noreturn]] void fail(const char* what) const;

    sqlite3* db_;
    sqlite3_stmt* stmt_;
    bool cached_;
};

// One SQLite connection, used by one thread.
class Database {
public:
    // Immutable opens a file that nothing will change while it is open (a finished
    // backup) without creating -wal or -shm files beside it.
    enum class Mode { ReadWriteCreate, ReadOnly, Immutable };

    // Opens (and for ReadWriteCreate creates) the file; throws SqliteError.
    explicit Database(const QString& path, Mode mode = Mode::ReadWriteCreate);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const char* sql);
    // A statement prepared once per connection and kept for the connection's life: the
    // socket answers the same few queries all day long.
    Query query(const char* sql);
    // A statement prepared for one use only.
    Query prepare(const QString& sql);

    sqlite3* handle() const { return db_; }
    qint64 lastInsertRowId() const;
    int changes() const;

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when not committed. IMMEDIATE takes the write
// lock at once, so two processes that read-then-write cannot deadlock on an upgrade.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& db_;
    bool done_ = false;
};

// A read transaction: every query inside it sees the database of one moment (a snapshot
// under WAL, no write lock), and SQLite takes its shared-memory locks once, not per query.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Database& db) : db_(db) { db_.exec("BEGIN DEFERRED"); }
    ~ReadSnapshot() {
        try {
            db_.exec("COMMIT");
        } catch (const SqliteError&) {
        }
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    Database& db_;
};

} // namespace mimora::helper
