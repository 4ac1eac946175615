/*
 * Builds an InstallLocations from the platform profile and the application package. Package-side
 * paths come from the bundle's resource folder, and installed-side paths are copied from the
 * profile. The shipped helper is looked for first among the package's helpers, then inside the
 * back-end tree. It also fills the file pairs that the staleness check compares by date: one per
 * back-end file and, when the shipped helper exists, one for its executable and one for its
 * Info.plist.
 */
#include "InstallLocations.h"

#include "platform/Bundle.h"
#include "platform/Profile.h"

#include <QDir>
#include <QFileInfo>

namespace mimora {

namespace {

// Back-end files that change with every release of the script route.
const char* const kBackendFiles[] = {"app_helper.py", "main.py", "mimora/obsidian_export.py",
                                     "mimora/config.py"};

// An empty path counts as missing without asking the file system; inBackend is empty when there is
// no resource folder.
bool exists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

} // namespace

InstallLocations InstallLocations::from(const Profile& profile, const Bundle& bundle) {
    InstallLocations loc;
    const QString resources = bundle.resourceFolder();
    if (!resources.isEmpty()) {
        loc.backendSource = resources + QStringLiteral("/backend");
        loc.installerScript = resources + QStringLiteral("/bootstrap.sh");
        loc.bundleManifest = loc.backendSource + QStringLiteral("/build_manifest.json");
    }

    loc.supportFolder = profile.dataFolder;
    loc.installedHelperApp = profile.helperApp;
    loc.installedHelperExecutable = profile.helperExecutable;
    loc.packageMarker = profile.packageMarker;
    loc.installedBackendEntry = profile.backendScript;
    loc.agentFile = profile.captureAgentFile;
    loc.installedManifest = profile.installedManifest;
    loc.logsFolder = profile.logsFolder;

    // The package carries the helper either among its own helpers or inside the back-end
    // tree, laid out as it will be installed.
    const QString helperInData = QDir(profile.dataFolder).relativeFilePath(profile.helperApp);
    // Example: helperApp /data/Helper.app with helperExecutable
    // /data/Helper.app/Contents/MacOS/Helper gives Contents/MacOS/Helper, which is reused below
    // for the shipped copy and the date pairs.
    const QString executableInHelper =
        QDir(profile.helperApp).relativeFilePath(profile.helperExecutable);
    const QString inPackage = bundle.bundlePath() + QStringLiteral("/Contents/Helpers/") +
                              QFileInfo(profile.helperApp).fileName();
    const QString inBackend = loc.backendSource.isEmpty()
                                  ? QString()
                                  : loc.backendSource + QLatin1Char('/') + helperInData;
    // Package helpers win over the back-end tree. When neither exists, the package path is kept,
    // so shippedHelperApp is never empty and later existence checks simply fail on it.
    loc.shippedHelperApp = exists(inPackage)   ? inPackage
                           : exists(inBackend) ? inBackend
                                               : inPackage;
    loc.shippedHelperExecutable = loc.shippedHelperApp + QLatin1Char('/') + executableInHelper;

    if (!loc.backendSource.isEmpty()) {
        for (const char* file : kBackendFiles) {
            const QString rel = QString::fromLatin1(file);
            loc.dateComparedFiles.append({loc.backendSource + QLatin1Char('/') + rel,
                                          loc.supportFolder + QLatin1Char('/') + rel});
        }
    }
    // Helper pairs are added only when the shipped helper exists, so date comparison never names
    // helper files the package lacks.
    if (exists(loc.shippedHelperApp)) {
        for (const QString& rel : {executableInHelper, QStringLiteral("Contents/Info.plist")})
            loc.dateComparedFiles.append({loc.shippedHelperApp + QLatin1Char('/') + rel,
                                          loc.installedHelperApp + QLatin1Char('/') + rel});
    }
    return loc;
}

} // namespace mimora
