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
    QStringList desktopIds; // desktop entry names without ".desktop" (Flatpak ids included)
    std::vector<AppExecutable> executables;
};

// The one table of Linux identities; an unknown bundle identifier has none.
const std::vector<AppIdentity>& appIdentities();
const AppIdentity* findAppIdentity(const QString& bundleId);

} // namespace mimora
