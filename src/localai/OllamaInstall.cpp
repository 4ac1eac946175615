/*
 * Installs Ollama from its published archive, and nothing is unpacked until the archive's checksum
 * matches. installOllamaFromArchive first fetches the sums list and then the archive into one
 * temporary folder, both through fetch. fetch only lets curl run on an address that
 * isAcceptableDownloadUrl accepts. The archive is unpacked into a staging folder inside the
 * install prefix, so placeUnpacked and placeLevel finish the install with renames on one file
 * system. Replaced entries go to a trash folder inside staging, and the staging QTemporaryDir
 * removes it together with anything else left there when the install returns.
 */
#include "OllamaInstall.h"

#include "ArchiveUnpack.h"
#include "ChecksumList.h"
#include "platform/Profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

namespace mimora {

bool isAcceptableDownloadUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    return url.scheme() == QLatin1String("http") &&
           (host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") || host == QLatin1String("localhost"));
}

// The --proto value is the URL's own scheme, so curl speaks only the protocol that was checked,
// and --proto-redir limits any redirect to HTTPS. With stallSeconds 30, curl gives up once the
// rate stays under 1024 bytes per second for 30 seconds. The -f flag turns an HTTP error status
// into a failing exit code rather than a saved error page.
QStringList downloadArguments(const QString& url, const QString& file, int stallSeconds) {
    const QString scheme = QUrl(url).scheme();
    return {QStringLiteral("-fsSL"),
            QStringLiteral("--show-error"),
            QStringLiteral("--proto"),
            QStringLiteral("=") + scheme,
            QStringLiteral("--proto-redir"),
            QStringLiteral("=https"),
            QStringLiteral("--speed-limit"),
            QStringLiteral("1024"),
            QStringLiteral("--speed-time"),
            QString::number(stallSeconds),
            QStringLiteral("-o"),
            file,
            url};
}

namespace {

// Success needs both a zero exit code and a regular file at `file`. A refused address, a timed-out
// run (which has no exit code) or a curl failure all give false.
bool fetch(const Profile& profile, const QString& url, const QString& file, TimeLimits limits, int stallSeconds) {
    if (!isAcceptableDownloadUrl(url))
        return false;
    const TimedResult r = runTimed(profile.curl, downloadArguments(url, file, stallSeconds), limits);
    return r.exitCode == 0 && QFileInfo(file).isFile();
}

// A symlink to a folder does not count as a shared folder. It is replaced as an entry, so nothing
// is written through a link into another place.
bool isRealFolder(const QFileInfo& info) {
    return info.isDir() && !info.isSymLink();
}

// Moves each entry of `from` into `to`. Only at the top level (`shared`) is a real folder that
// meets a real folder merged by recursing. The recursion passes false, so one level down each
// entry replaces its old copy whole. An entry already at the target is first renamed to
// trash/old-N, and `aside` counts up across all levels so those names stay distinct within one
// call. If the new entry cannot be moved in, the old one is renamed back before returning false.
bool placeLevel(const QString& from, const QString& to, const QString& trash, bool shared, int& aside) {
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        const QFileInfo existing(target);
        if (shared && isRealFolder(entry) && isRealFolder(existing)) {
            if (!placeLevel(entry.filePath(), target, trash, false, aside))
                return false;
            continue;
        }
        QString old;
        // exists() is false for a dangling symlink, so isSymLink() also catches a link whose
        // target is gone; otherwise that link would stand in the rename's way.
        if (existing.exists() || existing.isSymLink()) {
            old = trash + QStringLiteral("/old-") + QString::number(aside++);
            if (!QDir().rename(target, old))
                return false;
        }
        if (!QDir().rename(entry.filePath(), target)) {
            if (!old.isEmpty())
                QDir().rename(old, target);
            return false;
        }
    }
    return true;
}

} // namespace

// `aside` starts at 0 for each call, and the trash folder is made before any move so that replaced
// entries have somewhere to go.
bool placeUnpacked(const QString& staging, const QString& prefix, const QString& trash) {
    int aside = 0;
    return QDir().mkpath(prefix) && QDir().mkpath(trash) && placeLevel(staging, prefix, trash, true, aside);
}

ArchiveInstall installOllamaFromArchive(const Profile& profile, const LocalAiLimits& limits) {
    // The archive is saved under, and looked up in the sums list by, the URL's last path segment.
    // An empty name, as from a URL ending in a slash, stops the install before anything is
    // fetched.
    const QString archiveName = QUrl(profile.ollamaDownloadUrl).fileName();
    // A private folder of a name nobody can guess, removed with everything in it.
    QTemporaryDir download(profile.temporaryFolder + QStringLiteral("/mimora-ollama-XXXXXX"));
    if (!download.isValid() || archiveName.isEmpty())
        return ArchiveInstall::downloadFailed;

    // The sums first: without them the large download would only be thrown away.
    const QString sumsFile = download.filePath(QStringLiteral("sha256sum.txt"));
    if (profile.ollamaChecksumUrl.isEmpty() ||
        !fetch(profile, profile.ollamaChecksumUrl, sumsFile, limits.checksum, limits.downloadStallSeconds))
        return ArchiveInstall::checksumUnavailable;
    QFile sums(sumsFile);
    // A sums list over 1 MiB is refused rather than read whole into memory.
    if (!sums.open(QIODevice::ReadOnly) || sums.size() > 1024 * 1024)
        return ArchiveInstall::checksumUnavailable;
    // A sums list with no entry for this archive name counts as unavailable, not as a mismatch.
    const auto expected = checksumFor(QString::fromUtf8(sums.readAll()), archiveName);
    if (!expected)
        return ArchiveInstall::checksumUnavailable;

    const QString archive = download.filePath(archiveName);
    if (!fetch(profile, profile.ollamaDownloadUrl, archive, limits.download, limits.downloadStallSeconds))
        return ArchiveInstall::downloadFailed;
    // A mismatch returns before any unpacking, and the refused archive goes away with the download
    // folder.
    if (sha256OfFile(archive) != expected)
        return ArchiveInstall::checksumMismatch;

    // Unpacked beside its destination, so it is moved into place, never copied half-way.
    const QString prefix = profile.ollamaInstallPrefix;
    if (!QDir().mkpath(prefix))
        return ArchiveInstall::unpackFailed;
    // The dot-named staging folder lies inside the prefix, so moving entries out of it is a rename
    // on the same file system rather than a copy.
    QTemporaryDir staging(prefix + QStringLiteral("/.mimora-ollama-XXXXXX"));
    if (!staging.isValid())
        return ArchiveInstall::unpackFailed;
    const QString unpacked = staging.filePath(QStringLiteral("new"));
    if (!QDir().mkpath(unpacked) || !unpackArchive(archive, unpacked))
        return ArchiveInstall::unpackFailed;
    // The trash folder "old" lies inside staging, so the entries it replaces are deleted when
    // staging goes out of scope.
    if (!placeUnpacked(unpacked, prefix, staging.filePath(QStringLiteral("old"))))
        return ArchiveInstall::unpackFailed;
    return ArchiveInstall::installed;
}

} // namespace mimora
