#pragma once

#include "capture/FileMark.h"
#include "capture/SessionRoots.h"
#include "sources/Conversation.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>

namespace mimora::helper::capture {

// The reader of one session format, fed one line at a time.
class LineReader {
public:
    virtual ~LineReader() = default;
    virtual void readLine(std::string& line, std::size_t lineNumber) = 0;
    virtual sources::ReadOutcome finish() const = 0;
    virtual void forgetMessages() = 0;
};

std::unique_ptr<LineReader> makeLineReader(SessionFormat format, const std::string& fileName);

// One session file being followed. Only whole lines are read: a line still being
// written is left for the next read. The reader keeps what the file said about its
// session (id, title, folder) between reads; without it (after a restart, or after it
// was let go to save memory) the lines before the mark are read again for that, and
// only the lines after it are handed over.
class SessionFile {
public:
    SessionFile(QString path, SessionFormat format, std::optional<FileMark> mark);

    enum class Mode {
        Store, // hand the new messages over
        Skip,  // move the mark past what is there without handing anything over
    };

    struct Outcome {
        bool gone = false;                          // the file no longer exists
        std::string error;                          // it could not be read
        bool restarted = false;                     // cut or replaced: read again from its start
        std::optional<FileMark> mark;               // to keep, when it moved
        std::optional<sources::Conversation> batch; // new messages to store
    };
    Outcome readNew(Mode mode);

    // The outcome of the last read is stored (with its mark): move on from it.
    void accept(const Outcome& outcome);
    // It could not be stored: read it again next time.
    void reject();

    // Lets the reader go (its state is rebuilt from the file when needed).
    void releaseReader() { reader_.reset(); }
    bool holdsReader() const { return reader_ != nullptr; }

    SessionFormat format() const { return format_; }
    const std::optional<FileMark>& mark() const { return mark_; }

private:
    QString path_;
    SessionFormat format_;
    std::optional<FileMark> mark_;
    std::unique_ptr<LineReader> reader_;
    std::size_t lines_ = 0;        // lines up to mark_ (valid while reader_ exists)
    std::size_t pendingLines_ = 0; // lines up to the mark of the last outcome
};

} // namespace mimora::helper::capture
