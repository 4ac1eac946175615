/*
 * Searches a vault for the note of a session or a pin using POSIX calls relative to already open
 * folder descriptors. findNote opens the vault root and hands it to Walk, which recurses depth
 * first. Walk reads up to kNoteHeadBytes of each regular ".md" file into one reused buffer and
 * tests it with the front-matter checks. The first match is stored as its vault-relative path
 * without the extension, and it ends the whole walk.
 */
#include "NoteLookup.h"

#include "NoteFrontMatter.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace mimora {

namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool hasMarkdownExtension(const char* name, size_t length) {
    if (length < 3)
        return false;
    const char* ext = name + length - 3;
    // The test ignores case, so "Note.MD" counts.
    return ext[0] == '.' && (ext[1] == 'm' || ext[1] == 'M') && (ext[2] == 'd' || ext[2] == 'D');
}

// The first bytes of a file, closed again at once; empty when it cannot be read.
qsizetype readHead(int dirFd, const char* name, char* buffer) {
    // O_NOFOLLOW makes the open fail on a symbolic link, so such an entry reads as empty and is
    // skipped.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return 0;
    qsizetype total = 0;
    while (total < kNoteHeadBytes) {
        const ssize_t n = ::read(fd, buffer + total, static_cast<size_t>(kNoteHeadBytes - total));
        // An interrupted read is retried. End of file or any other error ends the loop with the
        // bytes gathered so far, so a short file gives fewer than kNoteHeadBytes.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    ::close(fd);
    return total;
}

class Walk {
public:
    Walk(NoteKind kind, const QByteArray& id) : kind_(kind), id_(id) {}

    // Depth first in the order the file system lists entries; `relative` is the folder's
    // path inside the vault, empty or ending in "/".
    bool visit(int dirFd, const QByteArray& relative) {
        // On success fdopendir takes over dirFd, and DirCloser closes it on every return. On
        // failure the descriptor is still ours to close.
        DirHandle dir(::fdopendir(dirFd));
        if (!dir) {
            ::close(dirFd);
            return false;
        }
        while (const dirent* entry = ::readdir(dir.get())) {
            const char* name = entry->d_name;
            if (name[0] == '.')
                continue; // hidden, and "." and ".."
            unsigned char type = entry->d_type;
            // Some file systems do not report entry types. With AT_SYMLINK_NOFOLLOW a link stats
            // as a link, maps to DT_UNKNOWN and is skipped.
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(::dirfd(dir.get()), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                const int sub = ::openat(::dirfd(dir.get()), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
                // A folder that cannot be opened is skipped. A match anywhere below returns true
                // through every level at once, and the relative path grows one folder at a time,
                // for example "Claude/" then "Claude/Sub/".
                if (sub >= 0 && visit(sub, relative + name + '/'))
                    return true;
                continue;
            }
            const size_t length = std::strlen(name);
            if (type != DT_REG || !hasMarkdownExtension(name, length))
                continue;
            const qsizetype n = readHead(::dirfd(dir.get()), name, buffer_);
            // Empty and unreadable files are passed over.
            if (n == 0)
                continue;
            const QByteArrayView head = validUtf8Prefix(QByteArrayView(buffer_, n));
            const bool match = kind_ == NoteKind::session ? isSessionNoteFor(head, id_) : isPinNoteFor(head, id_);
            if (match) {
                // Cutting 3 bytes drops ".md": relative "Claude/" with name "Note.md" gives
                // "Claude/Note".
                found_ = relative + QByteArray(name, static_cast<qsizetype>(length - 3));
                return true;
            }
        }
        return false;
    }

    QByteArray found_;

private:
    NoteKind kind_;
    QByteArray id_;
    // One buffer serves every file in turn. found_ is public so that findNote can read the result.
    char buffer_[kNoteHeadBytes];
};

} // namespace

std::optional<QString> findNote(const QString& vaultFolder, NoteKind kind, const QString& id) {
    if (vaultFolder.isEmpty() || id.isEmpty())
        return std::nullopt;
    // The path is converted with the local file-name encoding. visit takes over the descriptor and
    // closes it.
    const int root = ::open(QFile::encodeName(vaultFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return std::nullopt;
    Walk walk(kind, id.toUtf8());
    if (!walk.visit(root, {}))
        return std::nullopt;
    return QFile::decodeName(walk.found_);
}

} // namespace mimora
