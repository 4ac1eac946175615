#include "Relocation.h"

#include "platform/Bundle.h"
#include "platform/Dialogs.h"
#include "platform/Dispatcher.h"
#include "platform/Profile.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace mimora {

namespace {

const QString kManualHint = QStringLiteral("\n\nDrag Mimora to Applications manually from Finder.");

} // namespace

bool isRunningFromTemporaryLocation(const QString& source, const Profile& profile) {
    if (source.startsWith(profile.systemApplicationsPrefix) || source.startsWith(profile.userApplicationsPrefix))
        return false;
    for (const QString& marker : profile.temporaryMarkers) {
        if (source.contains(marker))
            return true;
    }
    for (const QString& prefix : profile.temporaryPrefixes) {
        if (source.startsWith(prefix))
            return true;
    }
    return false;
}

QString copyRecursively(const QString& source, const QString& destination) {
    const QFileInfo info(source);
    if (!info.exists())
        return QStringLiteral("“%1” does not exist.").arg(source);
    if (!QDir().mkpath(QFileInfo(destination).absolutePath()))
        return QStringLiteral("The folder for “%1” could not be created.").arg(destination);
    if (info.isFile()) {
        QFile file(source);
        if (!file.copy(destination))
            return file.errorString();
        QFile::setPermissions(destination, info.permissions());
        return {};
    }
    if (!QDir().mkpath(destination))
        return QStringLiteral("“%1” could not be created.").arg(destination);
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = destination + path.mid(source.size());
        const QFileInfo entry(path);
        if (entry.isDir() && !entry.isSymLink()) {
            if (!QDir().mkpath(target))
                return QStringLiteral("“%1” could not be created.").arg(target);
        } else if (entry.isSymLink()) {
            if (!QFile::link(entry.symLinkTarget(), target))
                return QStringLiteral("The link “%1” could not be copied.").arg(path);
        } else {
            QFile file(path);
            if (!file.copy(target))
                return file.errorString();
            QFile::setPermissions(target, entry.permissions());
        }
    }
    return {};
}

Relocation::Relocation(const Profile& profile, Bundle& bundle, Dialogs& dialogs, Workspace& workspace,
                       Dispatcher& dispatcher, QString executable, std::function<void()> quit)
    : profile_(profile), bundle_(bundle), dialogs_(dialogs), workspace_(workspace), dispatcher_(dispatcher),
      executable_(std::move(executable)), quit_(std::move(quit)) {}

bool Relocation::checkRelocation() {
    if (!isRunningFromTemporaryLocation(bundle_.bundlePath(), profile_))
        return false;
    dispatcher_.main([this] { showMoveToApplicationsPrompt(); });
    return true;
}

void Relocation::showMoveToApplicationsPrompt() {
    const int answer = dialogs_.alert(
        {QStringLiteral("Move Mimora to Applications?"),
         QStringLiteral("Mimora works best when it's installed in your Applications folder.\n\nRight now it's running "
                        "from a temporary location. If you eject the disk image or empty your Downloads folder, the "
                        "app will stop working — even though your captured AI conversation memory will be "
                        "preserved.\n\nWould you like to move it to Applications now?"),
         AlertStyle::informational,
         {QStringLiteral("Move to Applications"), QStringLiteral("Quit"), QStringLiteral("Don't Move")}});
    if (answer == 0)
        moveToApplications();
    else if (answer == 1)
        quit_();
}

void Relocation::moveToApplications() {
    const QString source = bundle_.bundlePath();
    const QString destination = profile_.applicationsDestination;
    if (QFileInfo::exists(destination)) {
        const int answer = dialogs_.alert({QStringLiteral("Replace existing Mimora?"),
                                           QStringLiteral("A copy of Mimora already exists in your Applications "
                                                          "folder. Replace it with this one?"),
                                           AlertStyle::informational,
                                           {QStringLiteral("Replace"), QStringLiteral("Cancel")}});
        if (answer != 0)
            return;
        const QFileInfo old(destination);
        const bool removed = old.isDir() && !old.isSymLink() ? QDir(destination).removeRecursively()
                                                             : QFile::remove(destination);
        if (!removed) {
            showMoveError(QStringLiteral("Could not remove the existing copy in Applications:\n\n") +
                          QStringLiteral("“%1” could not be removed.").arg(destination) + kManualHint);
            return;
        }
    }
    if (const QString error = copyRecursively(source, destination); !error.isEmpty()) {
        showMoveError(QStringLiteral("Could not copy Mimora to Applications:\n\n") + error + kManualHint);
        return;
    }
    // A copied folder starts through the executable this process runs as, at the same
    // place inside it.
    const QString executable =
        QFileInfo(destination).isDir()
            ? destination + QLatin1Char('/') + QDir(source).relativeFilePath(executable_)
            : destination;
    if (!workspace_.openApplication(executable))
        showMoveError(QStringLiteral("Mimora was copied to Applications, but the new copy could not be launched "
                                     "automatically. Open it from your Applications folder."));
    quit_();
}

void Relocation::showMoveError(const QString& message) {
    dialogs_.alert({QStringLiteral("Could not move Mimora"), message, AlertStyle::critical});
}

} // namespace mimora
