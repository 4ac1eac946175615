/*
 * Unpacks tar or zip archives with libarchive into a folder and refuses entries whose names, link
 * targets or types would reach outside it. The two path checks are pure string tests on
 * '/'-separated names. unpackArchive applies them to each header, then rewrites the entry's path
 * under the folder before writing it to disk. Any failure stops the run at once and returns false,
 * and entries already written stay where they are.
 */
#include "ArchiveUnpack.h"

#include <QDir>
#include <QStringList>
#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace mimora {

bool isSafeEntryPath(const QString& name) {
    // Empty and absolute names are refused; for example, "/etc/passwd" fails here.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    // Empty parts are dropped, so "a//b" is read as a/b. Any ".." part fails, even in "a/../b",
    // which would stay inside.
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return false;
    return true;
}

bool isSafeLinkTarget(const QString& linkName, const QString& target) {
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    // Relative to the link's own folder, the target must still land inside the archive.
    const QString folder = linkName.section(QLatin1Char('/'), 0, -2);
    const QString resolved = QDir::cleanPath(folder.isEmpty() ? target : folder + QLatin1Char('/') + target);
    // For example, link "a/l" pointing to "../../x" cleans to "../x" and is refused, while "a/l"
    // pointing to "../x" cleans to "x" and passes.
    return resolved != QLatin1String("..") && !resolved.startsWith(QLatin1String("../"));
}

namespace {

struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};

QString nameOf(const char* utf8) {
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

} // namespace

bool unpackArchive(const QString& archivePath, const QString& folder) {
    std::unique_ptr<archive, ReadCloser> in(archive_read_new());
    // Every compression filter is accepted, but only the tar and zip formats.
    archive_read_support_filter_all(in.get());
    archive_read_support_format_tar(in.get());
    archive_read_support_format_zip(in.get());
    // The archive is read in blocks of 1 << 16 bytes, that is 64 KiB.
    if (archive_read_open_filename(in.get(), archivePath.toLocal8Bit().constData(), 1 << 16) != ARCHIVE_OK)
        return false;

    std::unique_ptr<archive, WriteCloser> out(archive_write_disk_new());
    // Permissions as packed (less the umask, never set-id bits); no writing through a link.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                  ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    // Owner and group names in the entries are resolved through the system's user and group
    // lookup.
    archive_write_disk_set_standard_lookup(out.get());

    // A trailing slash is added only when missing, so base + name is always a path inside the
    // folder.
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF)
            return true;
        // Warnings are tolerated; any other non-OK status refuses the rest of the archive.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return false;
        // The UTF-8 pathname is preferred, and the raw pathname is the fallback.
        const QString name = nameOf(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                       : archive_entry_pathname(entry));
        const mode_t type = archive_entry_filetype(entry);
        // Only regular files, folders and symbolic links pass; devices, FIFOs and sockets refuse
        // the whole archive.
        if (!isSafeEntryPath(name) || (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK))
            return false;
        if (type == AE_IFLNK && !isSafeLinkTarget(name, nameOf(archive_entry_symlink(entry))))
            return false;
        // A hard link's target is an archive path, so it gets the same name check and is moved
        // under the folder like the entry itself.
        if (const char* hard = archive_entry_hardlink(entry)) {
            if (!isSafeEntryPath(nameOf(hard)))
                return false;
            archive_entry_set_hardlink(entry, (base + nameOf(hard)).toLocal8Bit().constData());
        }
        archive_entry_set_pathname(entry, (base + name).toLocal8Bit().constData());
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return false;
        // Each data block is written at the offset libarchive reports for it. The loop ends when
        // reading stops returning ARCHIVE_OK, and only ARCHIVE_EOF counts as a clean end.
        if (archive_entry_size(entry) > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int rb = ARCHIVE_OK;
            while ((rb = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK)
                if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
                    return false;
            if (rb != ARCHIVE_EOF)
                return false;
        }
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return false;
    }
}

} // namespace mimora
