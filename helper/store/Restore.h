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
    // Present while a restore may have rewound live capture's read marks: a daemon that
    // finds it left by a restore that died takes nothing already on disk.
    QString captureRewound;
};

// How long the restore waits for a stopped daemon to let go of its lock.
constexpr int kDaemonStopWaitMs = 10000;

// Puts the backup named `name` (one of listBackups's names, nothing else) back as the
// memory database: checks the backup's integrity, stops capture when it runs, copies the
// current database with its write-ahead log into a new safety folder, restores through
// SQLite's online backup (one transaction: on failure the database stays as it was),
// migrates it to the current schema, and starts capture again when it was running.
// Live capture's own rows (how far each session file was read, when capture stopped)
// describe the files on disk, not the memory: they are carried over from the current
// database, so a restore never makes capture read again what it left out while paused.
RestoreResult restoreBackup(const QString& name, const RestorePaths& paths,
                            const CaptureControl& capture, qint64 nowMillis,
                            int stopWaitMs = kDaemonStopWaitMs);

} // namespace mimora::helper
