/*
 * Checks at launch whether the package runs from a temporary place and fills a folder of its own;
 * if so, it queues a prompt offering to move it. Moving removes any existing copy after
 * confirmation, then copies the tree with its permissions and with links rewritten. It then starts
 * the copy's executable and quits. The path checks and the copy are free functions of their
 * inputs, apart from the filesystem.
 */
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
#include <unistd.h>

namespace mimora {

namespace {

// A link's own text, not where it leads today: `QFileInfo::symLinkTarget` resolves it to
// an absolute path into the source, which would tie the copy to the place it leaves.
QString linkText(const QString& path) {
    // readlink does not add a terminator. A result that fills the buffer may be cut short, so it
    // is treated as a failure and returns an empty string, which copyRecursively reports as a link
    // it could not copy.
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer.data(), static_cast<size_t>(buffer.size()));
    if (n < 0 || n >= buffer.size())
        return {};
    buffer.truncate(n);
    return QFile::decodeName(buffer);
}

// What a copied link says: relative links as they are (they move with the tree); an
// absolute link into the source now leads to the same place in the copy, relatively.
QString copiedLinkText(const QString& text, const QString& source, const QString& linkInCopy,
                       const QString& destination) {
    if (!QDir::isAbsolutePath(text))
        return text;
    const QString target = QDir::cleanPath(text);
    // The check with '/' keeps a sibling such as "/s2/x" from matching the source "/s".
    if (target != source && !target.startsWith(source + QLatin1Char('/')))
        return text;
    const QString targetInCopy = destination + target.mid(source.size());
    // For example, with source "/s", destination "/d" and link "/d/bin/tool" whose text is
    // "/s/lib/x", targetInCopy is "/d/lib/x". Relative to "/d/bin", that becomes "../lib/x".
    return QFileInfo(linkInCopy).dir().relativeFilePath(targetInCopy);
}

} // namespace

bool isPackageFolderOfItsOwn(const QString& source, const Profile& profile) {
    const QString path = QDir::cleanPath(source);
    // An empty source, or one that cleans to the root, is never its own package folder.
    if (source.isEmpty() || path == QLatin1String("/"))
        return false;
    // Copying the home folder, or a folder that holds it, would take everything along.
    const QString home = QDir::cleanPath(profile.home);
    // For example, with home "/u/me", the source "/u" is rejected because "/u/me" starts with
    // "/u/".
    if (path == home || home.startsWith(path + QLatin1Char('/')))
        return false;
    // Downloads, Desktop, a mount root: places that hold other things than the package.
    for (const QString& prefix : profile.temporaryPrefixes) {
        if (path == QDir::cleanPath(prefix))
            return false;
    }
    return true;
}

bool isRunningFromTemporaryLocation(const QString& source, const Profile& profile) {
    // A path under either applications folder wins over any marker or prefix. Markers match
    // anywhere in the path; prefixes must come first.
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

// Returns an empty string on success, or a message at the first failure, leaving a partial copy
// behind.
QString copyRecursively(const QString& source, const QString& destination) {
    const QFileInfo info(source);
    if (!info.exists())
        return QStringLiteral("“%1” does not exist.").arg(source);
    // The parent folder is created first, so copying a single file also works into a new place.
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
        // The target is the iterator's path with the source part replaced, so it assumes the
        // iterator's paths start with source exactly as given.
        const QString target = destination + path.mid(source.size());
        const QFileInfo entry(path);
        // Links are checked apart from folders, so a link to a folder is copied as a link and its
        // contents are not copied.
        if (entry.isDir() && !entry.isSymLink()) {
            if (!QDir().mkpath(target))
                return QStringLiteral("“%1” could not be created.").arg(target);
        } else if (entry.isSymLink()) {
            const QString text = linkText(path);
            if (text.isEmpty() ||
                !QFile::link(copiedLinkText(text, QDir::cleanPath(source), target, destination), target))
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
    const QString source = bundle_.bundlePath();
    // Returns true only when the prompt was queued. The prompt runs on the main queue, after
    // launch continues.
    if (!isRunningFromTemporaryLocation(source, profile_) || !isPackageFolderOfItsOwn(source, profile_))
        return false;
    dispatcher_.main([this] { showMoveToApplicationsPrompt(); });
    return true;
}

void Relocation::showMoveToApplicationsPrompt() {
    const ProfileTexts& texts = profile_.texts;
    const int answer = dialogs_.alert({texts.moveTitle, texts.moveText, AlertStyle::informational,
                                       {texts.moveButton, QStringLiteral("Quit"), QStringLiteral("Don't Move")}});
    // Button 0 moves the package and button 1 quits. Any other answer, such as "Don't Move", keeps
    // running where it is.
    if (answer == 0)
        moveToApplications();
    else if (answer == 1)
        quit_();
}

void Relocation::moveToApplications() {
    const QString source = bundle_.bundlePath();
    const QString destination = profile_.applicationsDestination;
    if (QFileInfo::exists(destination)) {
        const int answer = dialogs_.alert({QStringLiteral("Replace existing Mimora?"), profile_.texts.replaceText,
                                           AlertStyle::informational,
                                           {QStringLiteral("Replace"), QStringLiteral("Cancel")}});
        if (answer != 0)
            return;
        const QFileInfo old(destination);
        // A real folder is removed with its contents. A file or a link is removed by itself, so a
        // link to a folder leaves the folder in place.
        const bool removed = old.isDir() && !old.isSymLink() ? QDir(destination).removeRecursively()
                                                             : QFile::remove(destination);
        if (!removed) {
            showMoveError(profile_.texts.removeFailed.arg(QStringLiteral("“%1” could not be removed.").arg(destination)));
            return;
        }
    }
    if (const QString error = copyRecursively(source, destination); !error.isEmpty()) {
        showMoveError(profile_.texts.copyFailed.arg(error));
        return;
    }
    // A copied folder starts through the executable this process runs as, at the same
    // place inside it.
    const QString executable =
        QFileInfo(destination).isDir()
            ? destination + QLatin1Char('/') + QDir(source).relativeFilePath(executable_)
            : destination;
    if (!workspace_.openApplication(executable))
        showMoveError(profile_.texts.launchFailed);
    // The process quits even when launching the copy failed, after the error alert has been
    // answered.
    quit_();
}

void Relocation::showMoveError(const QString& message) {
    dialogs_.alert({QStringLiteral("Could not move Mimora"), message, AlertStyle::critical});
}

} // namespace mimora
