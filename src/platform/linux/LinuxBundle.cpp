#include "LinuxBundle.h"
#include "InstallLayout.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSysInfo>

namespace mimora {

LinuxBundle::LinuxBundle(QString appDir, QMap<QString, QString> info, QProcessEnvironment env)
    : appDir_(std::move(appDir)), info_(std::move(info)), env_(std::move(env)) {}

QString LinuxBundle::resourceFolder() const { return installLayout(appDir_).resources; }

QString LinuxBundle::bundlePath() const {
    // The package the user moves around: an AppImage, or a tree installed by hand. A build
    // run from its source tree and the system package have no path, so they are never
    // offered a move.
    // $APPIMAGE is inherited by every child of an AppImage's program: it names our package
    // only when this executable runs from that image's mount ($APPDIR).
    const QString appImage = env_.value(QStringLiteral("APPIMAGE"));
    const QString mount = QDir::cleanPath(env_.value(QStringLiteral("APPDIR")));
    if (!appImage.isEmpty() && QFileInfo(appImage).isFile() && !env_.value(QStringLiteral("APPDIR")).isEmpty() &&
        QDir::cleanPath(appDir_).startsWith(mount + QLatin1Char('/')))
        return appImage;
    return installLayout(appDir_).packagePath;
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
