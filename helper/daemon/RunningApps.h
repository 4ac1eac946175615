#pragma once

#include <QString>
#include <QStringList>

namespace mimora::helper {

// Display names of the tracked apps that have a process running, found by scanning
// `procRoot` (normally /proc) for the apps' executable names. Deliberately small and on
// its own: the application keeps the full table of Linux app identities, and this scan
// is meant to be replaced by it.
QStringList runningTrackedApps(const QString& procRoot = QStringLiteral("/proc"));

} // namespace mimora::helper
