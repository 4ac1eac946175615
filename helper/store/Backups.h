#pragma once

#include <QString>
#include <atomic>
#include <optional>
#include <vector>

namespace mimora::helper {

// One automatic backup, as `ui backups` reports it.
struct BackupInfo {
    QString filename;
    qint64 sizeKb = 0;
    QString modifiedAt;
    qint64 sessionCount = 0;
    QString oldestSessionAt; // empty when the backup holds no session or is unreadable
    QString newestSessionAt;
    bool valid = false;
};

// How many automatic backups are kept; older ones are deleted after each new backup.
constexpr int kBackupsKept = 5;

QString backupsFolderOf(const QString& dataFolder);

// Copies the database at `databasePath` into `folder` with SQLite's online backup, so
// the copy is consistent even while other processes write. The copy is written under a
// temporary name and renamed when complete, so a half-made backup is never listed.
// Setting `stop` abandons the copy. Returns the new file's name, or none with `error`.
std::optional<QString> takeBackup(const QString& databasePath, const QString& folder,
                                  qint64 nowMillis, const std::atomic<bool>& stop, QString* error);

// Deletes all but the newest `keep` backups, and copies abandoned long ago.
void pruneBackups(const QString& folder, int keep = kBackupsKept);

// Every backup in `folder`, newest first. A file that cannot be opened, fails SQLite's
// quick check or comes from an unknown schema is listed with valid = false.
std::vector<BackupInfo> listBackups(const QString& folder);

} // namespace mimora::helper
