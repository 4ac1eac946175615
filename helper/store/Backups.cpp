#include "store/Backups.h"

#include "common/IsoTime.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <sqlite3.h>

namespace mimora::helper {

namespace {

const QString kPrefix = QStringLiteral("memory-");
const QString kSuffix = QStringLiteral(".db");
// Pages copied per step; between steps a stop request is honoured and other processes
// get the database to themselves for a moment.
constexpr int kPagesPerStep = 1024;
constexpr qint64 kAbandonedAfterSeconds = 3600;

// Backup names carry a UTC stamp, so plain text order (which is also how the application
// sorts them) is time order.
QStringList backupNamesNewestFirst(const QString& folder) {
    QStringList names =
        QDir(folder).entryList({kPrefix + QLatin1Char('*') + kSuffix}, QDir::Files, QDir::NoSort);
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

bool copyDatabase(const QString& from, const QString& to, const std::atomic<bool>& stop,
                  QString* error) {
    try {
        Database source(from);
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

void describe(const QString& path, BackupInfo& info) {
    try {
        Database db(path, Database::Mode::Immutable);
        {
            Query check = db.prepare(QStringLiteral("PRAGMA quick_check"));
            if (!check.next() || check.text(0) != QLatin1String("ok"))
                return;
        }
        const int version = schemaVersion(db);
        if (version < 1 || version > kSchemaVersion)
            return;
        Query q = db.prepare(
            QStringLiteral("SELECT COUNT(*), MIN(started_at), MAX(updated_at) FROM sessions"));
        if (!q.next())
            return;
        info.sessionCount = q.integer(0);
        if (!q.isNull(1)) {
            info.oldestSessionAt = isoLocal(q.integer(1));
            info.newestSessionAt = isoLocal(q.integer(2));
        }
        info.valid = true;
    } catch (const SqliteError&) {
        info.sessionCount = 0;
        info.oldestSessionAt.clear();
        info.newestSessionAt.clear();
        info.valid = false;
    }
}

} // namespace

QString backupsFolderOf(const QString& dataFolder) {
    return dataFolder + QStringLiteral("/backups");
}

std::optional<QString> takeBackup(const QString& databasePath, const QString& folder,
                                  qint64 nowMillis, const std::atomic<bool>& stop, QString* error) {
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create ") + folder;
        return std::nullopt;
    }
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString name = kPrefix + fileStamp(nowMillis) + kSuffix;
    // Two backups within one millisecond would otherwise overwrite each other. "_" sorts
    // after ".", so the second one still sorts as the newer.
    for (int n = 1; QFileInfo::exists(folder + QLatin1Char('/') + name); ++n)
        name = kPrefix + fileStamp(nowMillis) + QLatin1Char('_') + QString::number(n) + kSuffix;
    const QString finalPath = folder + QLatin1Char('/') + name;
    const QString partialPath = folder + QStringLiteral("/.") + name + QStringLiteral(".partial");
    QFile::remove(partialPath);
    if (!copyDatabase(databasePath, partialPath, stop, error)) {
        QFile::remove(partialPath);
        return std::nullopt;
    }
    if (!QFile::rename(partialPath, finalPath)) {
        QFile::remove(partialPath);
        *error = QStringLiteral("cannot rename the finished backup");
        return std::nullopt;
    }
    return name;
}

void pruneBackups(const QString& folder, int keep) {
    const QStringList names = backupNamesNewestFirst(folder);
    for (qsizetype i = keep; i < names.size(); ++i)
        QFile::remove(folder + QLatin1Char('/') + names[i]);
    // Copies abandoned by a process that was killed mid-way. Old enough that no running
    // copy can still be writing them.
    const QDateTime abandoned = QDateTime::currentDateTimeUtc().addSecs(-kAbandonedAfterSeconds);
    const QFileInfoList partials = QDir(folder).entryInfoList(
        {QLatin1Char('.') + kPrefix + QStringLiteral("*.partial")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& partial : partials)
        if (partial.lastModified() < abandoned)
            QFile::remove(partial.filePath());
}

std::vector<BackupInfo> listBackups(const QString& folder) {
    std::vector<BackupInfo> out;
    for (const QString& name : backupNamesNewestFirst(folder)) {
        const QString path = folder + QLatin1Char('/') + name;
        const QFileInfo file(path);
        BackupInfo info;
        info.filename = name;
        info.sizeKb = (file.size() + 1023) / 1024;
        info.modifiedAt = isoLocal(file.lastModified().toSecsSinceEpoch());
        describe(path, info);
        out.push_back(std::move(info));
    }
    return out;
}

} // namespace mimora::helper
