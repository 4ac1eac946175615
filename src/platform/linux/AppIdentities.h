#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace mimora {

// How an application known by its macOS bundle identifier shows up on Linux.
struct AppExecutable {
    QString name;           // looked up on PATH
    QStringList launchArgs; // arguments that open the right place in it
};

struct AppIdentity {
    QString bundleId;
    // Desktop entry names without ".desktop". A launcher also names the app's scope after
    // its desktop entry, so these identify running processes too.
    QStringList desktopIds;
    // Flatpak application ids: the name of the exported desktop entry, of the launcher
    // scope and of the sandbox's .flatpak-info.
    QStringList flatpakIds;
    std::vector<AppExecutable> executables;
    // Names the app's main process goes by besides its executables' names.
    QStringList processNames;

    // Executable names and further process names: what a running process is matched by.
    QStringList allProcessNames() const;
};

// The one table of Linux identities; an unknown bundle identifier has none.
const std::vector<AppIdentity>& appIdentities();
const AppIdentity* findAppIdentity(const QString& bundleId);

} // namespace mimora
