/*
 * Follows one session file by byte offset and hands over only the whole lines written since its
 * FileMark. readNew first checks that the file is still the one the mark was taken on, then either
 * moves to the last line end (Skip) or feeds new lines to a format reader and returns their
 * messages with a new mark. The caller then calls accept, which adopts that mark and clears the
 * reader's messages, or reject, which drops the reader so the same lines come back next time.
 */
#include "capture/SessionFile.h"

#include "sources/ClaudeCodeReader.h"
#include "sources/CodexReader.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mimora::helper::capture {

namespace {

// Adapts any reader with readLine, finish and forgetMessages to LineReader, so SessionFile holds
// either format behind one pointer.
template <typename Reader> class ReaderOf : public LineReader {
public:
    explicit ReaderOf(const std::string& fileName) : reader_(fileName) {}
    void readLine(std::string& line, std::size_t lineNumber) override {
        reader_.readLine(line, lineNumber);
    }
    sources::ReadOutcome finish() const override { return reader_.finish(); }
    void forgetMessages() override { reader_.forgetMessages(); }

private:
    Reader reader_;
};

// Closes the descriptor on every return path of readNew; a negative value, from a failed open, is
// never closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The fingerprint of the first `length` bytes; none when they cannot all be read.
std::optional<std::uint64_t> headHash(int fd, std::int64_t length) {
    std::vector<char> head(static_cast<std::size_t>(length));
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n =
            ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    return fingerprint(head.data(), head.size());
}

std::optional<FileMark> markAt(int fd, std::int64_t offset) {
    FileMark mark;
    mark.offset = offset;
    mark.headLength = std::min(offset, kHeadBytes);
    const auto hash = headHash(fd, mark.headLength);
    if (!hash)
        return std::nullopt;
    mark.headHash = *hash;
    return mark;
}

// The offset just past the last line feed in [from, size), or `from` when there is none.
std::int64_t endOfLastLine(int fd, std::int64_t from, std::int64_t size) {
    constexpr std::int64_t kChunk = 65536;
    std::vector<char> buf(static_cast<std::size_t>(kChunk));
    // Scans backward from `size` in 64 KiB chunks and stops at the first line feed it meets, so
    // usually only the last chunk is read.
    for (std::int64_t end = size; end > from;) {
        const std::int64_t start = std::max(from, end - kChunk);
        const ssize_t n = ::pread(fd, buf.data(), static_cast<std::size_t>(end - start),
                                  static_cast<off_t>(start));
        if (n <= 0)
            return from;
        for (ssize_t i = n - 1; i >= 0; --i)
            if (buf[static_cast<std::size_t>(i)] == '\n')
                return start + i + 1;
        end = start;
    }
    return from;
}

} // namespace

std::unique_ptr<LineReader> makeLineReader(SessionFormat format, const std::string& fileName) {
    if (format == SessionFormat::Codex)
        return std::make_unique<ReaderOf<sources::CodexSessionReader>>(fileName);
    return std::make_unique<ReaderOf<sources::ClaudeCodeSessionReader>>(fileName);
}

SessionFile::SessionFile(QString path, SessionFormat format, std::optional<FileMark> mark)
    : path_(std::move(path)), format_(format), mark_(mark) {}

SessionFile::Outcome SessionFile::readNew(Mode mode) {
    Outcome out;
    // Non-blocking, so that a pipe given a session file's name cannot stall the loop.
    Descriptor fd(::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // A file or folder that no longer exists is reported as gone; any other open failure becomes
    // an error.
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            out.gone = true;
        else
            out.error = errnoText("cannot open");
        return out;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        out.error = errnoText("cannot inspect");
        return out;
    }
    // Anything but a regular file yields an empty outcome: no error, no mark and nothing to store.
    if (!S_ISREG(st.st_mode))
        return out;
    const std::int64_t size = st.st_size;

    std::int64_t from = 0;
    if (mark_) {
        // The mark is trusted only if the file still reaches its offset and its first headLength
        // bytes hash the same; a truncated or replaced file fails this, is read from offset 0 and
        // is reported as restarted.
        const bool same =
            size >= mark_->offset && headHash(fd.get(), mark_->headLength) == mark_->headHash;
        if (same) {
            from = mark_->offset;
        } else {
            out.restarted = true;
            reader_.reset();
        }
    }
    if (mark_ && !out.restarted && size == from)
        return out;

    std::int64_t end = from;
    // Skip drops the reader and moves only to the end of the last whole line, so a half-written
    // line is still read later.
    if (mode == Mode::Skip) {
        reader_.reset();
        end = endOfLastLine(fd.get(), from, size);
    } else {
        std::size_t lineNumber = lines_;
        std::int64_t pos = from;
        // Without a reader, reading starts at offset 0 and line numbers restart, so the lines
        // before the mark rebuild the session details.
        if (!reader_) {
            reader_ = makeLineReader(format_, QFile::encodeName(path_).toStdString());
            lineNumber = 0;
            pos = 0;
        }
        const std::int64_t replayUntil = from;
        bool replaying = pos < replayUntil;
        std::vector<char> buf(std::size_t{1} << 20);
        std::string line;
        for (;;) {
            const ssize_t n = ::pread(fd.get(), buf.data(), buf.size(), static_cast<off_t>(pos));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                out.error = errnoText("cannot read");
                reader_.reset();
                return out;
            }
            if (n == 0)
                break;
            std::size_t start = 0;
            for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
                if (buf[i] != '\n')
                    continue;
                line.append(buf.data() + start, i - start);
                reader_->readLine(line, ++lineNumber);
                line.clear();
                start = i + 1;
                end = pos + static_cast<std::int64_t>(start);
                // E.g. a mark at 500 and no reader: the lines ending at 200 and 500 are fed, their
                // messages are dropped here, and only lines after 500 reach the batch.
                if (replaying && end >= replayUntil) {
                    reader_->forgetMessages();
                    replaying = false;
                }
            }
            // Bytes after the last line feed carry into the next chunk; a line still without its
            // line feed at end of file is never fed and `end` stops before it, so it is read next
            // time.
            line.append(buf.data() + start, static_cast<std::size_t>(n) - start);
            pos += n;
        }
        if (replaying) {
            // The file ends before the mark: it changed under us; start over next time.
            reader_.reset();
            out.restarted = true;
            return out;
        }
        end = std::max(end, from);
        pendingLines_ = lineNumber;
        sources::ReadOutcome read = reader_->finish();
        if (read.conversation)
            out.batch = std::move(read.conversation);
    }
    // A new mark is taken only when there was none, the file restarted or the offset moved; if its
    // head cannot be read, the batch is dropped so nothing is handed over without a mark.
    if (!mark_ || out.restarted || end != mark_->offset) {
        out.mark = markAt(fd.get(), end);
        if (!out.mark) {
            out.error = errnoText("cannot read");
            out.batch.reset();
            reader_.reset();
        }
    }
    return out;
}

// Takes the new mark and, while a reader is held, the line count at that mark; forgetMessages then
// clears the stored messages so the next read hands over only newer ones.
void SessionFile::accept(const Outcome& outcome) {
    if (outcome.mark)
        mark_ = outcome.mark;
    if (reader_) {
        lines_ = pendingLines_;
        reader_->forgetMessages();
    }
}

// Keeping the old mark but dropping the reader makes the next readNew replay up to that mark and
// hand the same messages over again.
void SessionFile::reject() {
    reader_.reset();
}

} // namespace mimora::helper::capture
