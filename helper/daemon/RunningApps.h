#pragma once

#include <QString>
#include <QStringList>
#include <map>

namespace mimora::helper {

// Display names of the tracked apps that have a process running, found by scanning
// `procRoot` (normally /proc) for the apps' executable names. Deliberately small and on
// its own: the application keeps the full table of Linux app identities, and this scan
// is meant to be replaced by it.
QStringList runningTrackedApps(const QString& procRoot = QStringLiteral("/proc"));

// The same scan, repeated cheaply: a process is looked at when it first appears and
// again while it is young (a launcher often replaces itself with the app it starts);
// after that only its presence is checked. The kernel hands process ids out in a cycle,
// so an id listed at two scans a few seconds apart is the same process.
class RunningAppsScanner {
public:
    explicit RunningAppsScanner(QString procRoot = QStringLiteral("/proc"),
                                int youngScans = 6);
    QStringList scan();

private:
    struct Seen {
        int app = -1; // index in the identity table, -1 for none
        int scans = 0;
    };
    QString procRoot_;
    int youngScans_;
    std::map<long, Seen> seen_;
};

} // namespace mimora::helper
