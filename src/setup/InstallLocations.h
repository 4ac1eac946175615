#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace mimora {

struct Profile;
class Bundle;

// Every place the installer's work is checked or started from: what the application
// package carries and where the installed copy lives. Built from the platform profile
// and the package, so the macOS and Linux layouts both come out right.
struct InstallLocations {
    QString backendSource;    // the package's back-end tree; empty without a resource folder
    QString installerScript;  // the package's installer; empty without a resource folder
    QString shippedHelperApp; // the helper the package carries (it may not exist)
    QString shippedHelperExecutable;
    QString supportFolder;
    QString installedHelperApp;
    QString installedHelperExecutable;
    QString packageMarker;
    QString installedBackendEntry;
    QString agentFile;
    QString bundleManifest; // empty without a back-end tree
    QString installedManifest;
    QString logsFolder;

    // (copy in the package, installed copy) pairs compared by date when the package's
    // manifest has no tree hash.
    QList<QPair<QString, QString>> dateComparedFiles;

    static InstallLocations from(const Profile& profile, const Bundle& bundle);
};

} // namespace mimora
