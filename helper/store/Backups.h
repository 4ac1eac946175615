#pragma once

#include <QString>
#include <QStringList>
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

// What checking a backup file found: whether it can be restored, and what it holds.
struct BackupVerdict {
    bool valid = false;
    qint64 sessionCount = 0;
    QString oldestSessionAt;
    QString newestSessionAt;
};

QString backupsFolderOf(const QString& dataFolder);

// Copies the database at `databasePath` into `folder` with SQLite's online backup, so
// the copy is consistent even while other processes write. The copy is written under a
// temporary name, checked, and renamed when complete (the folder is flushed after the
// rename), so a half-made backup is never listed; its verdict is recorded beside it.
// Setting `stop` abandons the copy. Returns the new file's name, or none with `error`.
// One backup at a time per folder: a second caller waits for the first.
std::optional<QString> takeBackup(const QString& databasePath, const QString& folder,
                                  qint64 nowMillis, const std::atomic<bool>& stop, QString* error);

// "Take an automatic backup now": skipped when the memory has not changed since the
// newest backup, else taken and followed by pruneBackups. For the daemon's start and
// after a successful import.
struct AutomaticBackup {
    enum class Outcome { Written, Unchanged, Failed };
    Outcome outcome = Outcome::Failed;
    QString filename; // the new backup, when written
    QString error;    // when failed
};
AutomaticBackup takeAutomaticBackup(const QString& databasePath, const QString& folder,
                                    qint64 nowMillis, const std::atomic<bool>& stop);

// Which backups a ladder keeps, from names newest first: the newest few, the newest of
// each of the last seven days, the newest of each of the last five weeks. Names that do
// not carry a date are always kept.
QStringList backupsToKeep(const QStringList& namesNewestFirst, qint64 nowMillis);

// Deletes the backups the ladder does not keep.
void pruneBackups(const QString& folder, qint64 nowMillis);

// Deletes what killed backups leave behind (temporary copies and their journals). Does
// nothing while a backup is being made. Returns how many files went.
int removeBackupLeftovers(const QString& folder);

// Opens a backup file and judges it: SQLite's quick check, a known schema, its sessions.
// Reads the whole file: never on a path that must answer quickly.
BackupVerdict checkBackup(const QString& path);

// Checks the backups that have no recorded verdict yet (made before verdicts were kept,
// or copied in by hand) and records them.
void checkUncheckedBackups(const QString& folder);

// Every backup in `folder`, newest first, with the verdict recorded when it was made. A
// backup without one (or whose file changed since) is checked here, once.
std::vector<BackupInfo> listBackups(const QString& folder);

} // namespace mimora::helper
