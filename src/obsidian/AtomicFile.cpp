/*
 * Replaces a file's contents so that it holds either the old or the new bytes, never part of them:
 * it writes a temporary file beside the target, gives it the target's permissions, syncs it,
 * renames it over the target and syncs the folder. Each failure removes the temporary file and
 * reports the failed step with errno's text.
 */
#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mimora {

namespace {

bool fail(QString* error, const QString& what) {
    // Reads errno, so nothing may change it before this call; the callers restore their saved
    // errno just before calling.
    if (error)
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        // Interrupted writes are retried and short writes loop for the rest; zero bytes written
        // counts as failure rather than looping forever.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

bool replaceFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    const QByteArray target = QFile::encodeName(path);
    mode_t mode = 0644;
    struct stat existing {};
    // A new file gets 0644; an existing one keeps its permission bits, setuid, setgid and sticky
    // included, the mask dropping the file-type bits.
    if (::stat(target.constData(), &existing) == 0)
        mode = existing.st_mode & 07777;

    // A name nobody can have made beforehand, in the target's own folder so the rename
    // stays on one file system.
    QByteArray temp = target + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(error, QStringLiteral("cannot create a temporary file beside ") + path);
    const auto abandon = [&](const QString& what) {
        const int saved = errno;
        ::close(fd);
        ::unlink(temp.constData());
        errno = saved;
        return fail(error, what);
    };
    if (!writeAll(fd, bytes))
        return abandon(QStringLiteral("cannot write ") + QFile::decodeName(temp));
    // mkstemp creates the file with mode 0600, so without this the replaced file would lose the
    // target's permissions.
    if (::fchmod(fd, mode) != 0)
        return abandon(QStringLiteral("cannot set the permissions of ") + QFile::decodeName(temp));
    // The data reaches the disk before the name points to it.
    if (::fsync(fd) != 0)
        return abandon(QStringLiteral("cannot flush ") + QFile::decodeName(temp));
    if (::close(fd) != 0) {
        const int saved = errno;
        ::unlink(temp.constData());
        errno = saved;
        return fail(error, QStringLiteral("cannot close ") + QFile::decodeName(temp));
    }
    // rename replaces the target in one step because the temporary file is on the same file
    // system.
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int saved = errno;
        ::unlink(temp.constData());
        errno = saved;
        return fail(error, QStringLiteral("cannot replace ") + path);
    }
    // The rename itself reaches the disk with the folder.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced is ignored: the file is already replaced, so the
    // call still succeeds.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace mimora
