#include "store/Backups.h"

#include "common/IsoTime.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/Store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace mimora::helper {

namespace {

const QString kPrefix = QStringLiteral("memory-");
const QString kSuffix = QStringLiteral(".db");
// Verdicts and fingerprints of the backups, by file name.
const QString kVerdictsFile = QStringLiteral(".verdicts.json");
// Pages copied per step; between steps a stop request is honoured and other processes
// get the database to themselves for a moment.
constexpr int kPagesPerStep = 1024;

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
// The ladder: the newest few whatever their age, one a day for a week, one a week for
// five weeks.
constexpr int kNewestKept = 3;
constexpr qint64 kDailyForMs = 7 * kDayMs;
constexpr qint64 kWeeklyForMs = 35 * kDayMs;

QString pathIn(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

// Backup names carry a UTC stamp, so plain text order (which is also how the application
// sorts them) is time order.
QStringList backupNamesNewestFirst(const QString& folder) {
    QStringList names =
        QDir(folder).entryList({kPrefix + QLatin1Char('*') + kSuffix}, QDir::Files, QDir::NoSort);
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

// The moment in a backup's name, in milliseconds since 1970.
std::optional<qint64> stampOf(const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral("^memory-(\\d{8}-\\d{6})-(\\d{3})(?:_\\d+)?\\.db$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    const QDateTime local = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
    if (!local.isValid())
        return std::nullopt;
    return QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch() + m.captured(2).toInt();
}

// One backup at a time per folder, across processes (the daemon, an import).
class FolderLock {
public:
    FolderLock(const QString& folder, bool wait)
        : fd_(::open(QFile::encodeName(pathIn(folder, QStringLiteral(".lock"))).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0 && ::flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

bool syncPath(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// What the user's memory holds, condensed: equal fingerprints mean nothing worth a new
// backup has changed. Every table is read in full except the messages (append-only, and
// by far the largest: their count and newest id stand for them), the full-text index
// (derived) and the bookkeeping settings the index job rewrites every minute.
QByteArray fingerprintOf(Database& db) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // One read snapshot for every table; a deferred transaction takes no write lock.
    db.exec("BEGIN");
    struct EndRead {
        Database& db;
        ~EndRead() {
            try {
                db.exec("COMMIT");
            } catch (const SqliteError&) {
            }
        }
    } endRead{db};
    hash.addData(QByteArray::number(schemaVersion(db)));
    QStringList tables;
    {
        Query q = db.prepare(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"
            " AND sql NOT LIKE 'CREATE VIRTUAL%' AND name NOT LIKE 'message_fts%'"
            " AND name NOT LIKE 'message_trigram%' ORDER BY name"));
        while (q.next())
            tables << q.text(0);
    }
    for (const QString& table : std::as_const(tables)) {
        QString sql;
        if (table == QLatin1String("messages"))
            sql = QStringLiteral("SELECT COUNT(*), MAX(id) FROM messages");
        else if (table == QLatin1String("settings"))
            // Live capture's read marks and start/stop times change with every run of the
            // service; what they stand for is in the messages already.
            sql = QStringLiteral("SELECT key, value FROM settings WHERE key NOT IN ('%1', '%2')"
                                 " AND key NOT LIKE 'live\\_capture.%' ESCAPE '\\'"
                                 " ORDER BY key")
                      .arg(kLastIndexedKey, kIndexedThroughKey);
        else
            sql = QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table);
        hash.addData(table.toUtf8());
        Query q = db.prepare(sql);
        while (q.next()) {
            // Each value framed by its length, a null apart from an empty text.
            for (int c = 0; c < q.columnCount(); ++c) {
                const QByteArray value = q.bytes(c);
                hash.addData(q.isNull(c) ? QByteArray("n;")
                                         : QByteArray::number(value.size()) + ':' + value);
            }
        }
    }
    return hash.result().toHex();
}

// `fingerprint`, when empty, is taken from the source just before the copy.
bool copyDatabase(const QString& from, const QString& to, const std::atomic<bool>& stop,
                  QByteArray* fingerprint, QString* error) {
    try {
        Database source(from);
        if (fingerprint->isEmpty())
            *fingerprint = fingerprintOf(source);
        Database target(to);
        sqlite3_backup* backup =
            sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
        if (!backup) {
            *error = QString::fromUtf8(sqlite3_errmsg(target.handle()));
            return false;
        }
        int rc = SQLITE_OK;
        while (!stop.load()) {
            rc = sqlite3_backup_step(backup, kPagesPerStep);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                break;
            if (rc != SQLITE_OK)
                sqlite3_sleep(50);
        }
        sqlite3_backup_finish(backup);
        if (stop.load()) {
            *error = QStringLiteral("stopped");
            return false;
        }
        if (rc != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errstr(rc));
            return false;
        }
        // The copy inherits the live file's write-ahead mode; a backup is a single
        // self-contained file, so it goes back to the plain rollback journal.
        target.exec("PRAGMA journal_mode = DELETE");
        return true;
    } catch (const SqliteError& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
}

// The recorded verdicts. Replaced whole and atomically, so reading needs no lock.
QJsonObject readVerdicts(const QString& folder) {
    QFile f(pathIn(folder, kVerdictsFile));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Under the folder lock only.
void writeVerdicts(const QString& folder, QJsonObject verdicts) {
    const QStringList present = QDir(folder).entryList({kPrefix + QLatin1Char('*') + kSuffix},
                                                       QDir::Files);
    for (const QString& name : verdicts.keys())
        if (!present.contains(name))
            verdicts.remove(name);
    QSaveFile f(pathIn(folder, kVerdictsFile));
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(QJsonDocument(verdicts).toJson(QJsonDocument::Compact));
    f.commit();
}

QJsonObject verdictRecord(const QString& path, const BackupVerdict& v, const QByteArray& fingerprint) {
    const QFileInfo file(path);
    QJsonObject o{{QStringLiteral("size"), file.size()},
                  {QStringLiteral("mtime"), file.lastModified().toMSecsSinceEpoch()},
                  {QStringLiteral("valid"), v.valid},
                  {QStringLiteral("session_count"), v.sessionCount},
                  {QStringLiteral("oldest_session_at"), v.oldestSessionAt},
                  {QStringLiteral("newest_session_at"), v.newestSessionAt}};
    if (!fingerprint.isEmpty())
        o.insert(QStringLiteral("fingerprint"), QString::fromLatin1(fingerprint));
    return o;
}

// The recorded verdict, when it was made for the file as it is now.
std::optional<BackupVerdict> recordedVerdict(const QJsonObject& verdicts, const QString& path) {
    const QJsonObject o = verdicts.value(QFileInfo(path).fileName()).toObject();
    const QFileInfo file(path);
    if (o.isEmpty() || o.value(QStringLiteral("size")).toInteger(-1) != file.size() ||
        o.value(QStringLiteral("mtime")).toInteger(-1) != file.lastModified().toMSecsSinceEpoch())
        return std::nullopt;
    BackupVerdict v;
    v.valid = o.value(QStringLiteral("valid")).toBool();
    v.sessionCount = o.value(QStringLiteral("session_count")).toInteger();
    v.oldestSessionAt = o.value(QStringLiteral("oldest_session_at")).toString();
    v.newestSessionAt = o.value(QStringLiteral("newest_session_at")).toString();
    return v;
}

bool isLeftover(const QString& name) {
    // Temporary copies (".memory-….db.partial") with any journal SQLite made beside them,
    // journals of finished backups, and temporaries of the verdicts file.
    if (name.startsWith(QLatin1Char('.') + kPrefix))
        return true;
    if (name.startsWith(kPrefix) &&
        (name.endsWith(QLatin1String("-journal")) || name.endsWith(QLatin1String("-wal")) ||
         name.endsWith(QLatin1String("-shm"))))
        return true;
    return name.startsWith(kVerdictsFile + QLatin1Char('.'));
}

int removeLeftoversLocked(const QString& folder) {
    int removed = 0;
    for (const QString& name :
         QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
        if (isLeftover(name) && QFile::remove(pathIn(folder, name)))
            ++removed;
    return removed;
}

std::optional<QString> takeBackupLocked(const QString& databasePath, const QString& folder,
                                        qint64 nowMillis, const std::atomic<bool>& stop,
                                        QByteArray fingerprint, QString* error) {
    // We hold the lock: whatever a backup left here was abandoned by a killed process.
    removeLeftoversLocked(folder);
    QString name = kPrefix + fileStamp(nowMillis) + kSuffix;
    // Two backups within one millisecond would otherwise overwrite each other. "_" sorts
    // after ".", so the second one still sorts as the newer.
    for (int n = 1; QFileInfo::exists(pathIn(folder, name)); ++n)
        name = kPrefix + fileStamp(nowMillis) + QLatin1Char('_') + QString::number(n) + kSuffix;
    const QString finalPath = pathIn(folder, name);
    const QString partialPath = folder + QStringLiteral("/.") + name + QStringLiteral(".partial");
    if (!copyDatabase(databasePath, partialPath, stop, &fingerprint, error)) {
        removeLeftoversLocked(folder);
        return std::nullopt;
    }
    // Judged once, now, while it is ours alone; the listing only reads the verdict.
    const BackupVerdict verdict = checkBackup(partialPath);
    if (!syncPath(partialPath, O_RDONLY) || !QFile::rename(partialPath, finalPath)) {
        removeLeftoversLocked(folder);
        *error = QStringLiteral("cannot finish the backup file");
        return std::nullopt;
    }
    // The rename lasts only once the folder itself is on disk.
    syncPath(folder, O_RDONLY | O_DIRECTORY);
    QJsonObject verdicts = readVerdicts(folder);
    verdicts.insert(name, verdictRecord(finalPath, verdict, fingerprint));
    writeVerdicts(folder, verdicts);
    return name;
}

} // namespace

QString backupsFolderOf(const QString& dataFolder) {
    return dataFolder + QStringLiteral("/backups");
}

namespace {

// A fingerprint already taken (empty: none) is recorded for the copy instead of reading
// the memory a second time; a write in between only makes the next automatic backup see
// a change, never miss one.
std::optional<QString> takeBackupWith(const QString& databasePath, const QString& folder,
                                      qint64 nowMillis, const std::atomic<bool>& stop,
                                      const QByteArray& fingerprint, QString* error) {
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create ") + folder;
        return std::nullopt;
    }
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const FolderLock lock(folder, true);
    if (!lock.held()) {
        *error = QStringLiteral("cannot lock ") + folder;
        return std::nullopt;
    }
    return takeBackupLocked(databasePath, folder, nowMillis, stop, fingerprint, error);
}

} // namespace

std::optional<QString> takeBackup(const QString& databasePath, const QString& folder,
                                  qint64 nowMillis, const std::atomic<bool>& stop, QString* error) {
    return takeBackupWith(databasePath, folder, nowMillis, stop, {}, error);
}

AutomaticBackup takeAutomaticBackup(const QString& databasePath, const QString& folder,
                                    qint64 nowMillis, const std::atomic<bool>& stop) {
    AutomaticBackup out;
    QByteArray now;
    try {
        {
            Database source(databasePath, Database::Mode::ReadOnly);
            now = fingerprintOf(source);
        }
        const QStringList names = backupNamesNewestFirst(folder);
        if (!names.isEmpty()) {
            const QJsonObject recorded = readVerdicts(folder).value(names.first()).toObject();
            if (recorded.value(QStringLiteral("valid")).toBool() &&
                recorded.value(QStringLiteral("fingerprint")).toString().toLatin1() == now) {
                out.outcome = AutomaticBackup::Outcome::Unchanged;
                out.filename = names.first();
                return out;
            }
        }
    } catch (const SqliteError& e) {
        out.error = QString::fromUtf8(e.what());
        return out;
    }
    const std::optional<QString> name =
        takeBackupWith(databasePath, folder, nowMillis, stop, now, &out.error);
    if (!name)
        return out;
    pruneBackups(folder, nowMillis);
    out.outcome = AutomaticBackup::Outcome::Written;
    out.filename = *name;
    return out;
}

QStringList backupsToKeep(const QStringList& namesNewestFirst, qint64 nowMillis) {
    QStringList keep;
    QSet<qint64> days;
    QSet<qint64> weeks;
    int dated = 0;
    for (const QString& name : namesNewestFirst) {
        const std::optional<qint64> at = stampOf(name);
        if (!at) {
            keep << name; // not ours to judge
            continue;
        }
        const qint64 age = nowMillis - *at;
        bool kept = dated++ < kNewestKept;
        if (age < kDailyForMs && !days.contains(*at / kDayMs)) {
            days.insert(*at / kDayMs);
            kept = true;
        }
        if (age < kWeeklyForMs && !weeks.contains(*at / (7 * kDayMs))) {
            weeks.insert(*at / (7 * kDayMs));
            kept = true;
        }
        if (kept)
            keep << name;
    }
    return keep;
}

void pruneBackups(const QString& folder, qint64 nowMillis) {
    const FolderLock lock(folder, true);
    if (!lock.held())
        return;
    const QStringList names = backupNamesNewestFirst(folder);
    const QStringList keep = backupsToKeep(names, nowMillis);
    for (const QString& name : names)
        if (!keep.contains(name))
            QFile::remove(pathIn(folder, name));
    writeVerdicts(folder, readVerdicts(folder));
}

int removeBackupLeftovers(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return 0;
    const FolderLock lock(folder, false);
    return lock.held() ? removeLeftoversLocked(folder) : 0;
}

BackupVerdict checkBackup(const QString& path) {
    BackupVerdict v;
    try {
        Database db(path, Database::Mode::Immutable);
        {
            Query check = db.prepare(QStringLiteral("PRAGMA quick_check"));
            if (!check.next() || check.text(0) != QLatin1String("ok"))
                return v;
        }
        const int version = schemaVersion(db);
        if (version < 1 || version > kSchemaVersion)
            return v;
        Query q = db.prepare(
            QStringLiteral("SELECT COUNT(*), MIN(started_at), MAX(updated_at) FROM sessions"));
        if (!q.next())
            return v;
        v.sessionCount = q.integer(0);
        if (!q.isNull(1)) {
            v.oldestSessionAt = isoLocal(q.integer(1));
            v.newestSessionAt = isoLocal(q.integer(2));
        }
        v.valid = true;
    } catch (const SqliteError&) {
        v = BackupVerdict();
    }
    return v;
}

void checkUncheckedBackups(const QString& folder) {
    listBackups(folder);
}

std::vector<BackupInfo> listBackups(const QString& folder) {
    std::vector<BackupInfo> out;
    const QJsonObject verdicts = readVerdicts(folder);
    QJsonObject fresh;
    for (const QString& name : backupNamesNewestFirst(folder)) {
        const QString path = pathIn(folder, name);
        const QFileInfo file(path);
        BackupInfo info;
        info.filename = name;
        info.sizeKb = (file.size() + 1023) / 1024;
        info.modifiedAt = isoLocal(file.lastModified().toSecsSinceEpoch());
        std::optional<BackupVerdict> verdict = recordedVerdict(verdicts, path);
        if (!verdict) {
            verdict = checkBackup(path);
            fresh.insert(name, verdictRecord(path, *verdict, {}));
        }
        info.valid = verdict->valid;
        info.sessionCount = verdict->sessionCount;
        info.oldestSessionAt = verdict->oldestSessionAt;
        info.newestSessionAt = verdict->newestSessionAt;
        out.push_back(std::move(info));
    }
    // Kept, so that each backup is read in full once. While a backup is being made the
    // verdicts wait for another listing rather than hold this one up.
    if (!fresh.isEmpty()) {
        const FolderLock lock(folder, false);
        if (lock.held()) {
            QJsonObject all = readVerdicts(folder);
            for (auto it = fresh.begin(); it != fresh.end(); ++it)
                all.insert(it.key(), it.value());
            writeVerdicts(folder, all);
        }
    }
    return out;
}

} // namespace mimora::helper
