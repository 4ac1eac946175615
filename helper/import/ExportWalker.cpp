/*
 * Walks an export at a path and hands each entry the caller wants to a visit callback as a
 * ByteSource. The constructor decides once whether the path is missing, a folder, a ZIP archive
 * (judged by its first four bytes) or a plain file. Folders are listed recursively and sorted, and
 * any ZIP archive inside them is walked with its folder-relative name as a prefix. FileSource and
 * ArchiveEntrySource both add every byte they read to the walker's shared atomic counter, so
 * progress can be read while a walk runs. Every entry seen, wanted or not, is counted in the Walk,
 * and the Walk also records a failure that breaks the walk off.
 */
#include "import/ExportWalker.h"

#include "sources/SourceText.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace mimora::helper {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kExamples = 5;

// Counts every entry, but keeps its name only while fewer than kExamples are kept, so the examples
// are the first five names in walk order.
void note(ExportWalker::Walk& walk, const std::string& name) {
    ++walk.entries;
    if (walk.examples.size() < kExamples)
        walk.examples.push_back(name);
}

// Reads a plain file through a descriptor that walkFile opens and closes. A read interrupted by a
// signal (EINTR) is retried rather than reported, and 0 means the end of the file.
class FileSource : public sources::ByteSource {
public:
    FileSource(int fd, std::atomic<std::uint64_t>& counter) : fd_(fd), counter_(counter) {}
    std::ptrdiff_t read(char* into, std::size_t max) override {
        for (;;) {
            const ssize_t n = ::read(fd_, into, max);
            if (n < 0 && errno == EINTR)
                continue;
            // Any other error keeps its text for failure() and returns -1.
            if (n < 0) {
                failure_ = std::strerror(errno);
                return -1;
            }
            // Relaxed ordering is enough because the counter is only a progress figure and no
            // other data depends on it.
            counter_.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
            return n;
        }
    }
    std::string failure() const override { return failure_; }

private:
    int fd_;
    std::atomic<std::uint64_t>& counter_;
    std::string failure_;
};

// Reads the current entry's data from an open libarchive reader. The source is only meaningful
// until the next header is read, which is why walkZip makes one per entry and uses it only inside
// visit.
class ArchiveEntrySource : public sources::ByteSource {
public:
    ArchiveEntrySource(archive* a, std::atomic<std::uint64_t>& counter)
        : a_(a), counter_(counter) {}
    std::ptrdiff_t read(char* into, std::size_t max) override {
        const la_ssize_t n = archive_read_data(a_, into, max);
        // When libarchive gives no error text, a fixed message is kept, so failure() still says
        // something after -1.
        if (n < 0) {
            failure_ = archive_error_string(a_) ? archive_error_string(a_) : "archive read failed";
            return -1;
        }
        counter_.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
        return n;
    }
    std::string failure() const override { return failure_; }

private:
    archive* a_;
    std::atomic<std::uint64_t>& counter_;
    std::string failure_;
};

// Needs at least one character before the extension, so a name that is only ".zip" does not count.
// The case of the extension is ignored.
bool hasZipExtension(const std::string& name) {
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".zip") == 0;
}

} // namespace

// Tests the ZIP local-file-header signature at offset 0. A file that cannot be opened, or that is
// shorter than four bytes, is not a ZIP, and the extension is never consulted.
bool looksLikeZip(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char magic[4] = {};
    const bool zip = ::read(fd, magic, 4) == 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0;
    ::close(fd);
    return zip;
}

// The kind is fixed here, so every later walk treats the path as it was at construction.
ExportWalker::ExportWalker(const QString& path) : path_(path) {
    const QFileInfo info(path);
    if (!info.exists())
        kind_ = Kind::Missing;
    else if (info.isDir())
        kind_ = Kind::Folder;
    else if (looksLikeZip(QFile::encodeName(path).toStdString()))
        kind_ = Kind::Zip;
    else
        kind_ = Kind::File;
}

ExportWalker::Walk ExportWalker::walk(const Wanted& wanted, const Visit& visit) {
    Walk walk;
    const std::string native = QFile::encodeName(path_).toStdString();
    switch (kind_) {
    case Kind::Missing:
        // A missing path breaks the walk off before any entry is seen, and visit is never called.
        walk.complete = false;
        walk.failure = "nothing at this path";
        break;
    case Kind::File: {
        // A single file counts as one entry named by its base name, whatever directory it sits in.
        const std::string name(sources::baseName(native));
        note(walk, name);
        if (wanted(name))
            walkFile(native, name, visit, walk);
        break;
    }
    case Kind::Zip:
        walkZip(native, {}, wanted, visit, walk);
        break;
    case Kind::Folder: {
        std::vector<fs::path> files;
        std::error_code ec;
        // Subfolders that deny permission are skipped instead of ending the listing. Any other
        // error ends the loop, and the files gathered so far are still walked.
        fs::recursive_directory_iterator it(native, fs::directory_options::skip_permission_denied,
                                            ec);
        // is_regular_file follows links, so the second test is what keeps linked files out.
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec) && !it->is_symlink(ec))
                files.push_back(it->path());
        // Sorting gives the same order on every run, because directory iteration order is not
        // specified.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            // Names are relative to the walked folder with '/' separators; for example,
            // <folder>/batch1/conversations.json is named batch1/conversations.json.
            const std::string name = file.lexically_relative(native).generic_string();
            // A ZIP archive found in the folder is walked instead of being offered as a file. Its
            // entries are named with the archive's relative name plus '/', for example
            // part2.zip/conversations.json, and the archive itself is not counted as an entry.
            if (hasZipExtension(name) && looksLikeZip(file.string())) {
                walkZip(file.string(), name + "/", wanted, visit, walk);
                continue;
            }
            note(walk, name);
            if (wanted(name))
                walkFile(file.string(), name, visit, walk);
        }
        break;
    }
    }
    return walk;
}

void ExportWalker::walkFile(const std::string& file, const std::string& name, const Visit& visit,
                            Walk& walk) {
    // A file that cannot be opened marks the walk incomplete but does not stop it: later files are
    // still visited, and only the latest failure text is kept.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        walk.complete = false;
        walk.failure = name + ": " + std::strerror(errno);
        return;
    }
    FileSource source(fd, bytesRead_);
    // The descriptor is closed once visit returns, so the source must not be kept beyond the
    // callback.
    visit(name, source);
    ::close(fd);
}

void ExportWalker::walkZip(const std::string& file, const std::string& prefix,
                           const Wanted& wanted, const Visit& visit, Walk& walk) {
    archive* a = archive_read_new();
    // Both ZIP readers: the central directory when the archive is whole, the local
    // headers one by one when it is cut short.
    archive_read_support_format_zip(a);
    // The label names the archive in failure messages. It is the base name for a top-level
    // archive, or the prefix without its trailing slash for one inside a folder.
    const std::string label = prefix.empty() ? std::string(sources::baseName(file))
                                             : prefix.substr(0, prefix.size() - 1);
    // Opens the archive with a read block size of 1 MiB.
    if (archive_read_open_filename(a, file.c_str(), std::size_t{1} << 20) != ARCHIVE_OK) {
        walk.complete = false;
        walk.failure = label + ": " +
                       (archive_error_string(a) ? archive_error_string(a) : "not a readable ZIP");
        archive_read_free(a);
        return;
    }
    archive_entry* entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(a, &entry);
        if (rc == ARCHIVE_EOF)
            break;
        // Warnings are tolerated and the entry is still read; only worse results stop the loop and
        // mark the walk incomplete.
        if (rc < ARCHIVE_WARN) {
            walk.complete = false;
            walk.failure = label + ": " +
                           (archive_error_string(a) ? archive_error_string(a)
                                                    : "the archive is damaged");
            break;
        }
        // Directories, links and other non-regular entries are skipped without being counted.
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        // The UTF-8 path is preferred, and the raw pathname is used when there is none. An entry
        // with neither is named by the prefix alone.
        const char* raw = archive_entry_pathname_utf8(entry);
        if (!raw)
            raw = archive_entry_pathname(entry);
        const std::string name = prefix + (raw ? raw : "");
        note(walk, name);
        if (!wanted(name))
            continue;
        // Whatever part of the entry visit leaves unread is skipped by the next
        // archive_read_next_header call.
        ArchiveEntrySource source(a, bytesRead_);
        visit(name, source);
    }
    archive_read_free(a);
}

} // namespace mimora::helper
