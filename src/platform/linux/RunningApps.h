#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mimora {

// What /proc tells about one process, as far as naming its application goes.
struct ProcessFacts {
    int pid = 0;
    int ppid = 0;
    QString exe; // the executable's path; empty when it cannot be read
    QString comm;
    QStringList argv;
    QString scopeAppId; // application id of the launcher scope holding the process
    QString flatpakId;  // application id of the Flatpak sandbox it runs in
};

// The application id in a /proc/<pid>/cgroup text when the process sits in a scope or
// service a launcher made for an application (`app-[<launcher>-]<id>-<random>.scope`,
// `app-[<launcher>-]<id>@<random>.service`); empty otherwise.
QString launcherScopeAppId(const QString& cgroupText);

// Chromium-based applications run renderers, GPU and utility processes from their own
// executable; those carry `--type=` and are not the application itself.
bool isElectronHelper(const QStringList& argv);

// The names a process goes by: its executable's and argv[0]'s file names and, when a
// runtime (a shell, node, python, electron) runs it, the name of the script or app.
QStringList processNames(const ProcessFacts& facts);

// Reads /proc/<pid> below `procRoot`; none when the process is gone or is not `owner`'s.
std::optional<ProcessFacts> readProcessFacts(const QString& procRoot, int pid, unsigned owner);

// Bundle identifiers of `owner`'s running applications, in the order of the identity table.
QStringList runningBundleIds(const QString& procRoot, unsigned owner);

} // namespace mimora
