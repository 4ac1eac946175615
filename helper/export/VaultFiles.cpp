/*
 * POSIX file helpers for the vault writer: stat by path or relative to an open folder descriptor,
 * folder listing, whole-file reads, note writes through a hidden temporary renamed over the
 * target, folder creation and removal. Temporary names are built and recognised from one suffix,
 * so a folder listing can spot leftovers of a killed write.
 */
#include "export/VaultFiles.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mimora::helper {

namespace {
const QLatin1String kTempSuffix(".mimora-tmp");
}

namespace {
FileStat statAt(int folderFd, const QString& path) {
    struct stat st {};
    if (::fstatat(folderFd, QFile::encodeName(path).constData(), &st, 0) != 0)
        return {};
    // A failed stat keeps the defaults (exists false, size and mtime -1); mtime joins seconds and
    // nanoseconds, e.g. 2 s and 5 ns give 2000000005.
    return {true, S_ISREG(st.st_mode), static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
} // namespace

FileStat statPath(const QString& path) {
    return statAt(AT_FDCWD, path);
}

FileStat statPath(int folderFd, const QString& relPath) {
    return statAt(folderFd, relPath);
}

QStringList folderEntries(const QString& folder) {
    QStringList out;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return out;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            out << QFile::decodeName(name);
    }
    ::closedir(dir);
    return out;
}

QByteArray readWholeFile(const QString& path, bool* ok) {
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

QString temporaryNoteName(const QString& name) {
    return QLatin1Char('.') + name + kTempSuffix;
}

bool isTemporaryNoteName(const QString& name) {
    return name.startsWith(QLatin1Char('.')) && name.endsWith(kTempSuffix);
}

bool writeNoteAtomically(const QString& folder, const QString& name, const QByteArray& content) {
    const QByteArray target = QFile::encodeName(folder + QLatin1Char('/') + name);
    const QByteArray temp = QFile::encodeName(folder + QLatin1Char('/') + temporaryNoteName(name));
    const int fd =
        ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    bool ok = true;
    while (done < content.size()) {
        const ssize_t n =
            ::write(fd, content.constData() + done, static_cast<size_t>(content.size() - done));
        // A write cut short by a signal is retried; a zero or failed write ends the loop with ok
        // false.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += n;
    }
    // close is checked too, since a write error may first show there.
    ok = (::close(fd) == 0) && ok;
    // On any failure the temporary is unlinked and the target keeps its old content.
    if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

bool makeFolders(const QString& path) {
    return QDir().mkpath(path);
}

bool removeFile(const QString& path) {
    // A file already gone counts as removed.
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

} // namespace mimora::helper
