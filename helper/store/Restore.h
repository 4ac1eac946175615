#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace mimora::helper {

// What `restore-backup --json` answers, field for field.
struct RestoreResult {
    bool ok = false;
    std::optional<QString> backup;
    std::optional<qint64> sourceSessionCount;
    std::optional<qint64> restoredSessionCount;
    std::optional<QString> safetyDir;
    std::optional<QString> error;

    QByteArray toJson() const;
};

// Stopping and starting the capture service around a restore.
struct CaptureControl {
    // Asks the service to stop; the restore then waits for the daemon's lock.
    std::function<void()> stop;
    std::function<void()> start;
};

struct RestorePaths {
    QString database;
    QString backupsFolder;
    QString safetyRoot;  // a new folder per restore is made inside
    QString daemonLock;
};

// How long the restore waits for a stopped daemon to let go of its lock.
constexpr int kDaemonStopWaitMs = 10000;

// Puts the backup named `name` (one of listBackups's names, nothing else) back as the
// memory database: checks the backup's integrity, stops capture when it runs, copies the
// current database with its write-ahead log into a new safety folder, restores through
// SQLite's online backup (one transaction: on failure the database stays as it was),
// migrates it to the current schema, and starts capture again when it was running.
RestoreResult restoreBackup(const QString& name, const RestorePaths& paths,
                            const CaptureControl& capture, qint64 nowMillis,
                            int stopWaitMs = kDaemonStopWaitMs);

} // namespace mimora::helper
