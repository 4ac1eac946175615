/*
 * Restores one automatic backup as the live memory database, in an order meant to leave the
 * current database untouched whenever a step fails. restoreBackup first checks the name and the
 * backup. It then takes the daemon's flock, stopping capture when another process holds it. It
 * saves the live database and its log into a new safety folder under the write lock, reads live
 * capture's settings rows and writes a guard file. Next it copies the backup in with SQLite's
 * online backup, opens the result as a Store, carries the capture rows over and counts sessions.
 * Capture is started again only when this call stopped it.
 */
#include "store/Restore.h"

#include "common/AtomicFile.h"
#include "common/IsoTime.h"
#include "common/JsonText.h"
#include "store/Backups.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

namespace mimora::helper {

namespace {

// ok stays false. An empty name leaves backup out of the reply rather than reporting an empty one.
RestoreResult failed(const QString& name, const QString& error) {
    RestoreResult r;
    if (!name.isEmpty())
        r.backup = name;
    r.error = error;
    return r;
}

// The daemon's lock, held while the database is replaced: a daemon that starts meanwhile
// finds it taken and leaves.
class DaemonLock {
public:
    // O_CREAT with mode 0600 makes the lock file if it does not exist yet. A failed open leaves
    // fd_ at -1, which opened() reports.
    explicit DaemonLock(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
    ~DaemonLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    DaemonLock(const DaemonLock&) = delete;
    DaemonLock& operator=(const DaemonLock&) = delete;

    bool opened() const { return fd_ >= 0; }
    // A non-blocking exclusive flock: it returns false at once while any other holder has it. The
    // lock belongs to the descriptor, so closing fd_ releases it.
    bool tryTake() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

private:
    int fd_;
};

// A byte-for-byte copy, flushed to disk before it counts: it is the way back.
bool copyDurably(const QString& from, const QString& to, QString* error) {
    QFile in(from);
    QFile out(to);
    // NewOnly makes the copy fail, rather than overwrite, when the target already exists.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = QStringLiteral("cannot copy ") + QFileInfo(from).fileName();
        return false;
    }
    char buffer[256 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        // A negative read is an error and a short write counts as a failure; a read of 0 bytes
        // marks the end of the file.
        if (n < 0 || (n > 0 && out.write(buffer, n) != n)) {
            *error = QStringLiteral("cannot copy ") + QFileInfo(from).fileName();
            return false;
        }
        if (n == 0)
            break;
    }
    // flush empties Qt's buffer into the descriptor, then fsync makes the kernel put it on disk
    // before the copy counts.
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        *error = QStringLiteral("cannot save the copy of ") + QFileInfo(from).fileName();
        return false;
    }
    return true;
}

// An fsync on the folder itself makes its new file entries durable, not just the files' contents.
bool syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

struct BackupCheck {
    bool ok = false;
    qint64 sessions = 0;
    QString error;
};

BackupCheck inspectBackup(const QString& path) {
    BackupCheck c;
    try {
        // Opened immutable so that the check writes nothing, not even -wal or -shm files, into the
        // backups folder.
        Database db(path, Database::Mode::Immutable);
        Query check = db.prepare(QStringLiteral("PRAGMA integrity_check"));
        QStringList problems;
        while (check.next())
            problems << check.text(0);
        // integrity_check answers a single row "ok" for a sound file and one row per problem
        // otherwise, so any other list fails.
        if (problems != QStringList{QStringLiteral("ok")}) {
            c.error = QStringLiteral("the backup is damaged (integrity check failed)");
            return c;
        }
        const int version = schemaVersion(db);
        // A version of 0 means no helper schema was ever written. One above kSchemaVersion comes
        // from a newer helper that this one cannot migrate.
        if (version < 1 || version > kSchemaVersion) {
            c.error = QStringLiteral("the backup comes from an unknown database version %1").arg(version);
            return c;
        }
        Query count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM sessions"));
        c.sessions = count.next() ? count.integer(0) : 0;
        c.ok = true;
    } catch (const SqliteError& e) {
        c.error = QStringLiteral("the backup cannot be read: ") + QString::fromUtf8(e.what());
    }
    return c;
}

// Copies the live database and its write-ahead log while holding its write lock, so no
// commit and no log restart happens in between. Frames a reader checkpoints into the
// main file meanwhile are also still in the copied log, which replays them.
bool saveCurrentDatabase(const QString& database, const QString& folder, QString* error) {
    try {
        Database writer(database);
        // Never committed: it only holds the write lock while both files are copied, and its
        // destructor rolls back the empty transaction.
        Transaction hold(writer);
        const QString name = QFileInfo(database).fileName();
        if (!copyDurably(database, folder + QLatin1Char('/') + name, error))
            return false;
        for (const char* suffix : {"-wal"}) {
            const QString side = database + QLatin1String(suffix);
            if (QFileInfo::exists(side) &&
                !copyDurably(side, folder + QLatin1Char('/') + name + QLatin1String(suffix), error))
                return false;
        }
    } catch (const SqliteError& e) {
        *error = QStringLiteral("cannot save the current database: ") + QString::fromUtf8(e.what());
        return false;
    }
    // Runs after the writer has closed, so the folder sync covers both copied files.
    if (!syncFolder(folder)) {
        *error = QStringLiteral("cannot save the safety folder");
        return false;
    }
    return true;
}

// One step of the online backup copies every page in a single write transaction of the
// live database; any failure rolls it back and leaves the database as it was.
bool copyBackupIn(const QString& backup, const QString& database, QString* error) {
    try {
        Database source(backup, Database::Mode::Immutable);
        Database target(database);
        // The target receives every page of the source's main database. A null result leaves the
        // reason on the target handle.
        sqlite3_backup* copy = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
        if (!copy) {
            *error = QString::fromUtf8(sqlite3_errmsg(target.handle()));
            return false;
        }
        // -1 asks for all remaining pages in one step, so the copy is a single write transaction
        // on the target.
        int rc = sqlite3_backup_step(copy, -1);
        // Another process's read may hold the write out for a moment.
        for (int tries = 0; (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && tries < 50; ++tries) {
            sqlite3_sleep(100);
            rc = sqlite3_backup_step(copy, -1);
        }
        // finish always runs to release the backup object. The step's code is reported when the
        // step did not reach SQLITE_DONE, otherwise finish's code.
        const int finish = sqlite3_backup_finish(copy);
        if (rc != SQLITE_DONE || finish != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errstr(rc != SQLITE_DONE ? rc : finish));
            return false;
        }
        return true;
    } catch (const SqliteError& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
}

// Live capture's rows of the settings table; '.' + 1 is '/', so the range holds exactly
// the keys with the prefix.
constexpr const char* kCaptureRowsFrom = "live_capture.";
constexpr const char* kCaptureRowsTo = "live_capture/";
constexpr const char* kCaptureStoppedKey = "live_capture.stopped_at";

using SettingRows = std::vector<std::pair<QString, QString>>;

// None when the current database cannot be read (the reason for many a restore).
std::optional<SettingRows> captureRowsOf(const QString& database) {
    // A missing database has no rows to carry; it is checked first so nothing is opened for it.
    if (!QFileInfo::exists(database))
        return std::nullopt;
    try {
        Database db(database, Database::Mode::ReadOnly);
        Query q = db.prepare(QStringLiteral("SELECT key, value FROM settings WHERE key >= ?1 AND key < ?2"));
        q.bind(1, QString::fromLatin1(kCaptureRowsFrom)).bind(2, QString::fromLatin1(kCaptureRowsTo));
        SettingRows rows;
        while (q.next())
            rows.emplace_back(q.text(0), q.text(1));
        // An empty vector differs from none: capture had no rows, so carryCaptureRows removes the
        // backup's rows and writes none.
        return rows;
    } catch (const SqliteError&) {
        // Any SqliteError, such as a damaged file or no settings table, counts as unreadable.
        return std::nullopt;
    }
}

// Puts the current capture rows in place of the backup's. Without them, capture is told
// that it stopped long ago, so it takes nothing already written rather than something
// written while it was paused.
void carryCaptureRows(Store& restored, const std::optional<SettingRows>& rows) {
    // The delete and the writes commit together. A SqliteError from inside leaves the transaction
    // uncommitted, so its destructor rolls back and the error reaches restoreBackup's catch.
    Transaction t(restored.db());
    if (rows) {
        restored.db()
            .query("DELETE FROM settings WHERE key >= ?1 AND key < ?2")
            .bind(1, QString::fromLatin1(kCaptureRowsFrom))
            .bind(2, QString::fromLatin1(kCaptureRowsTo))
            .run();
        for (const auto& [key, value] : *rows)
            restored.setSetting(key, value);
    } else {
        restored.setSetting(QString::fromLatin1(kCaptureStoppedKey), QStringLiteral("0"));
    }
    t.commit();
}

} // namespace

// ok is always written, and each other key only when its field is set, in this fixed order. So
// failed with name b and error e answers just ok, backup and error.
QByteArray RestoreResult::toJson() const {
    QByteArray out = "{\"ok\":" + QByteArray(ok ? "true" : "false");
    if (backup)
        out += ",\"backup\":" + jsonString(*backup);
    if (sourceSessionCount)
        out += ",\"source_session_count\":" + QByteArray::number(*sourceSessionCount);
    if (restoredSessionCount)
        out += ",\"restored_session_count\":" + QByteArray::number(*restoredSessionCount);
    if (safetyDir)
        out += ",\"safety_dir\":" + jsonString(*safetyDir);
    if (error)
        out += ",\"error\":" + jsonString(*error);
    return out + '}';
}

RestoreResult restoreBackup(const QString& name, const RestorePaths& paths,
                            const CaptureControl& capture, qint64 nowMillis, int stopWaitMs) {
    // Only a listed backup's own name: never a path, so no file outside the backups
    // folder can be made the memory database.
    bool listed = false;
    // A name holding a slash or a NUL character is rejected without listing; otherwise it must
    // equal a listed filename exactly.
    if (!name.contains(QLatin1Char('/')) && !name.contains(QChar(0)))
        for (const BackupInfo& b : listBackups(paths.backupsFolder))
            listed = listed || b.filename == name;
    if (!listed)
        return failed(name, QStringLiteral("there is no automatic backup named \"%1\"").arg(name));

    const QString backupPath = paths.backupsFolder + QLatin1Char('/') + name;
    // The backup is checked before capture is touched, so a damaged or unknown backup never
    // interrupts it.
    const BackupCheck check = inspectBackup(backupPath);
    if (!check.ok)
        return failed(name, check.error + QStringLiteral("; nothing was restored"));

    // Kept in an optional so the lock can be released near the end, before capture starts, while
    // this function still runs.
    std::optional<DaemonLock> lock(std::in_place, paths.daemonLock);
    if (!lock->opened())
        return failed(name, QStringLiteral("cannot open the capture service's lock; nothing was restored"));
    bool stopped = false;
    // A free lock means this call neither stops nor later starts capture.
    if (!lock->tryTake()) {
        capture.stop();
        stopped = true;
        bool taken = false;
        // Tries every 50 ms from 0 through stopWaitMs inclusive. With the default 10000 that is
        // 201 tries, about ten seconds.
        for (int waited = 0; waited <= stopWaitMs && !taken; waited += 50) {
            taken = lock->tryTake();
            if (!taken)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!taken) {
            // Started again because this call stopped it, and nothing has been changed yet.
            capture.start();
            return failed(name, QStringLiteral("capture did not stop; nothing was restored"));
        }
    }

    RestoreResult result;
    result.backup = name;
    result.sourceSessionCount = check.sessions;
    QString error;
    // The safety folder takes its name from fileStamp of nowMillis. If that folder already holds a
    // copy, copyDurably's NewOnly makes the save fail rather than overwrite it.
    const QString safety = paths.safetyRoot + QStringLiteral("/before-restore-") + fileStamp(nowMillis);
    // Permissions are narrowed to the owner on the safety root, not on the new folder inside it.
    if (!QDir().mkpath(safety) ||
        !QFile::setPermissions(paths.safetyRoot, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner)) {
        result.error = QStringLiteral("cannot create a safety folder; nothing was restored");
    } else if (QFileInfo::exists(paths.database) &&
               !saveCurrentDatabase(paths.database, safety, &error)) {
        // Only an existing database is saved. With none, the restore goes on and still reports the
        // empty safety folder.
        result.error = error + QStringLiteral("; nothing was restored");
    } else {
        result.safetyDir = safety;
        // Read before the copy below replaces the settings table with the backup's.
        const std::optional<SettingRows> captureRows = captureRowsOf(paths.database);
        // Written before the copy, so a restore that dies midway leaves the guard behind; an empty
        // path skips the guard.
        const bool guarded = paths.captureRewound.isEmpty() ||
                             writeFileAtomically(paths.captureRewound, QByteArrayLiteral("restore\n"));
        if (!guarded) {
            result.error = QStringLiteral("cannot write ") + paths.captureRewound +
                           QStringLiteral("; nothing was restored");
        } else if (!copyBackupIn(backupPath, paths.database, &error)) {
            // A failed copy changed nothing, so the guard is removed.
            if (!paths.captureRewound.isEmpty())
                QFile::remove(paths.captureRewound);
            result.error = QStringLiteral("the restore failed (") + error +
                           QStringLiteral("); the current database was left as it was");
        } else {
            try {
                Store restored(paths.database); // brings an older backup up to date
                carryCaptureRows(restored, captureRows);
                // The guard goes only after the capture rows are back. If opening or carrying
                // throws, it stays on disk.
                if (!paths.captureRewound.isEmpty())
                    QFile::remove(paths.captureRewound);
                result.restoredSessionCount = restored.sessionCount();
                // Fewer sessions than the backup held is a failure: a backup of 120 sessions
                // restored as 118 reports only 118 of the backup's 120.
                result.ok = *result.restoredSessionCount >= check.sessions;
                if (!result.ok)
                    result.error = QStringLiteral("only %1 of the backup's %2 sessions were restored")
                                       .arg(*result.restoredSessionCount)
                                       .arg(check.sessions);
            } catch (const SqliteError& e) {
                result.error = QStringLiteral("the restored database cannot be opened: ") +
                               QString::fromUtf8(e.what());
            }
        }
    }
    lock.reset(); // the daemon that starts next needs it
    // Capture is started only when this call stopped it above.
    if (stopped)
        capture.start();
    return result;
}

} // namespace mimora::helper
