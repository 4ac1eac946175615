#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mimora {

// How one run of the installer ended.
struct InstallerOutcome {
    std::optional<QString> launchError; // set when the process could not start
    int exitStatus = 0;                 // the exit code, or the signal that ended it
    QString errorOutput;                // everything written to standard error
};

// Runs `program args` and blocks until it exits. Every output line is handed to `onLine`
// as soon as it is complete (on the calling thread), then the unfinished last line, if
// any. Standard error is kept apart and returned whole. Never call on the main thread.
InstallerOutcome runInstallerProcess(const QString& program, const QStringList& args,
                                     const std::function<void(const QString&)>& onLine);

} // namespace mimora
