/*
 * Answers whether the helper's runtime is installed and whether it is older than what the bundle
 * ships: by the manifests' tree hash when the bundled manifest has one, otherwise by comparing
 * file modification times.
 */
#include "InstallChecks.h"

#include "InstallLocations.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace mimora {

std::optional<QString> manifestTreeHash(const QString& manifestPath) {
    QFile f(manifestPath);
    // An empty path or an unreadable file gives no hash.
    if (manifestPath.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue hash = doc.object().value(QStringLiteral("tree_hash"));
    // A missing, non-string or empty hash gives no hash.
    if (!hash.isString() || hash.toString().isEmpty())
        return std::nullopt;
    return hash.toString();
}

bool isHelperRuntimeInstalled(const InstallLocations& loc) {
    // When the bundle ships a helper executable, only the installed executable counts; otherwise
    // either it or the backend entry does.
    if (QFileInfo::exists(loc.shippedHelperExecutable))
        return QFileInfo::exists(loc.installedHelperExecutable);
    return QFileInfo::exists(loc.installedHelperExecutable) ||
           QFileInfo::exists(loc.installedBackendEntry);
}

bool isInstallStale(const InstallLocations& loc) {
    // With no backend source nothing counts as stale.
    if (loc.backendSource.isEmpty())
        return false;

    // A bundled hash decides alone: an installed manifest that is missing or has no hash compares
    // unequal, so the install is stale.
    if (const auto shipped = manifestTreeHash(loc.bundleManifest))
        return manifestTreeHash(loc.installedManifest) != shipped;

    for (const auto& [shippedPath, installedPath] : loc.dateComparedFiles) {
        const QFileInfo shipped(shippedPath);
        // A shipped file that does not exist is skipped; a missing installed copy of one that does
        // is stale.
        if (!shipped.exists())
            continue;
        const QFileInfo installed(installedPath);
        if (!installed.exists())
            return true;
        // One second of tolerance: a shipped file 1.5 s newer than its installed copy is stale,
        // one exactly 1 s newer is not.
        if (shipped.lastModified() > installed.lastModified().addSecs(1))
            return true;
    }
    return false;
}

} // namespace mimora
