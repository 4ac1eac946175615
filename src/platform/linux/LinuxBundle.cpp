#include "LinuxBundle.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSysInfo>

namespace mimora {

LinuxBundle::LinuxBundle(QString appDir, QMap<QString, QString> info)
    : appDir_(std::move(appDir)), info_(std::move(info)) {}

QString LinuxBundle::resourceFolder() const {
    for (const QString& candidate : {appDir_ + QStringLiteral("/resources"),
                                     appDir_ + QStringLiteral("/../share/mimora")}) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return {};
}

QString LinuxBundle::bundlePath() const {
    // The package the user moves around: an AppImage, or an installed tree (executables
    // in bin/, resources in share/mimora). A build run from its source tree is no
    // package and has no path, so it is never offered a move.
    const QString appImage = QProcessEnvironment::systemEnvironment().value(QStringLiteral("APPIMAGE"));
    if (!appImage.isEmpty())
        return appImage;
    if (QFileInfo(appDir_ + QStringLiteral("/../share/mimora")).isDir())
        return QDir::cleanPath(appDir_ + QStringLiteral("/.."));
    return {};
}

std::optional<QString> LinuxBundle::infoString(const QString& key) const {
    const auto it = info_.find(key);
    if (it == info_.end())
        return std::nullopt;
    return *it;
}

QString LinuxBundle::osVersionString() const {
    return QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") + QSysInfo::kernelVersion() +
           QLatin1Char(')');
}

} // namespace mimora
