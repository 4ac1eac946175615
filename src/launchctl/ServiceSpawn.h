#pragma once

#include "ProcessProbe.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace mimora::launchctl {

struct SpawnRequest {
    QStringList command; // program first
    QString workingDirectory;
    QMap<QString, QString> environment;
    QString standardOutput; // systemd's StandardOutput= value
    QString standardError;  // systemd's StandardError= value
    int reportFd = -1;      // when set, handed to the process as its descriptor 3
};

struct SpawnResult {
    std::optional<ProcessIdentity> process;
    QString error; // why it did not start, in the system's words
};

// Where one of the service's output streams goes.
struct OutputTarget {
    enum class Kind { Null, File, SameAsOutput };
    Kind kind = Kind::Null;
    QString path;
    int openFlags = 0; // O_APPEND or O_TRUNC for a file
    bool operator==(const OutputTarget&) const = default;
};

// systemd's StandardOutput=/StandardError= values mapped onto what we can do without a
// journal: files as asked, everything else discarded. Standard error follows standard
// output unless it is set.
OutputTarget outputTarget(const QString& setting, bool forStandardError);

// The program's path: as given when it names a path, else found on `path` (a PATH value).
// Empty when there is no such executable.
QString resolveProgram(const QString& program, const QString& path);

// Starts the service in a session of its own, with nothing of ours inherited: standard
// input from /dev/null and output as its unit says, so a caller reading our output to its
// end is not held open by the service.
SpawnResult spawnService(const SpawnRequest& request);

} // namespace mimora::launchctl
