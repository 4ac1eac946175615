/*
 * Writes zstd-compressed tar archives from ArchiveEntry lists with libarchive, so tests have a
 * download to unpack, and hashes bytes to lowercase hex SHA-256, the form checksum lists use.
 */
#include "ArchiveFixture.h"

#include <QCryptographicHash>
#include <archive.h>
#include <archive_entry.h>
#include <stdexcept>

namespace mimora::test {

void writeTarZst(const QString& path, const QList<ArchiveEntry>& entries) {
    archive* out = archive_write_new();
    archive_write_add_filter_zstd(out);
    // The restricted pax format writes plain ustar headers and adds pax extended headers only for
    // entries that need them.
    archive_write_set_format_pax_restricted(out);
    if (archive_write_open_filename(out, path.toLocal8Bit().constData()) != ARCHIVE_OK)
        throw std::runtime_error("cannot write test archive");
    for (const ArchiveEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.toUtf8().constData());
        if (e.folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else if (!e.linkTarget.isEmpty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.linkTarget.toUtf8().constData());
            archive_entry_set_perm(entry, 0777);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            // The file's mode comes from the entry, e.g. 0755 makes bin/ollama executable once
            // unpacked.
            archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
            // The size goes into the tar header, so it must be set before archive_write_header;
            // libarchive writes no more data than this size.
            archive_entry_set_size(entry, e.content.size());
        }
        archive_write_header(out, entry);
        // Folders and links carry no data block, only their header.
        if (!e.folder && e.linkTarget.isEmpty())
            archive_write_data(out, e.content.constData(), static_cast<size_t>(e.content.size()));
        archive_entry_free(entry);
    }
    // Closing flushes the zstd stream and writes the tar end blocks; without it the file is cut
    // short.
    archive_write_close(out);
    archive_write_free(out);
}

QByteArray sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace mimora::test
