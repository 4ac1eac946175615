#include "ObsidianLinks.h"

#include "platform/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace mimora {

namespace {

QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString vaultOpenUrl(const QString& vaultRef) {
    return QStringLiteral("obsidian://open?vault=") + encoded(vaultRef);
}

QString vaultPathOpenUrl(const QString& vaultFolder) {
    // Relative folders are resolved against the current directory and cleaned, so "V/../W" becomes
    // an absolute ".../W".
    return QStringLiteral("obsidian://open?path=") + encoded(QDir::cleanPath(QDir(vaultFolder).absolutePath()));
}

QString noteOpenUrl(const QString& vaultName, const QString& notePath) {
    return QStringLiteral("obsidian://open?vault=") + encoded(vaultName) + QStringLiteral("&file=") +
           encoded(notePath);
}

std::optional<QString> obsidianApplication(const QStringList& appPaths, Workspace& workspace) {
    for (const QString& path : appPaths) {
        // The listed paths come first and the first existing one wins. The workspace is asked only
        // when none of them exists.
        if (QFileInfo::exists(path))
            return path;
    }
    return workspace.urlForApplication(QLatin1String(kObsidianBundleId));
}

bool isObsidianInstalled(const QStringList& appPaths, Workspace& workspace) {
    return obsidianApplication(appPaths, workspace).has_value();
}

} // namespace mimora
