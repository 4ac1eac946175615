/*
 * Reads, clears and watches the pause mark, the file through which the application tells the
 * capture service whether capture is paused. readPauseMark turns the file's state and text into
 * none, paused or resumed. consumeResumedMark and PauseMarkWatch both go through readPauseMark.
 * The watch puts an inotify descriptor on the mark's folder into the shared Poller. Each time it
 * wakes, it drains all pending events and then reads the mark once.
 */
#include "daemon/PauseMark.h"

#include <QFile>
#include <QFileInfo>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace mimora::helper {

// A file that exists but cannot be opened counts as paused, so an unreadable mark still holds
// capture back; a missing file is none.
PauseMark readPauseMark(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo::exists(path) ? PauseMark::paused : PauseMark::none;
    // An older application left the file empty for a pause that had ended by then.
    return file.readAll().trimmed() == "paused" ? PauseMark::paused : PauseMark::resumed;
}

void consumeResumedMark(const QString& path) {
    // The atomic rename frees the original path at once, so a mark the application writes
    // meanwhile lands there untouched.
    const QString taken = path + QStringLiteral(".taken");
    if (!QFile::rename(path, taken))
        return;
    // If the taken mark reads paused and nothing new has taken its place, it goes back; in every
    // other case it is deleted.
    if (readPauseMark(taken) == PauseMark::paused && !QFileInfo::exists(path))
        QFile::rename(taken, path);
    else
        QFile::remove(taken);
}

PauseMarkWatch::PauseMarkWatch(Poller& poller, QString path, std::function<void()> onPaused)
    : poller_(poller), path_(std::move(path)), onPaused_(std::move(onPaused)) {
    // Non-blocking, so the drain loop in handleEvents ends on EAGAIN instead of blocking the
    // poller.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // On failure fd_ stays negative: the watch never fires, and the destructor skips cleanup.
    if (fd_ < 0)
        return;
    // The application writes the mark whole and renames it into place.
    if (::inotify_add_watch(fd_, QFile::encodeName(QFileInfo(path_).path()).constData(),
                            IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE) < 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // The lambda captures this, so the object must outlive its registration; it cannot be copied,
    // and its destructor removes the token.
    token_ = poller_.add(fd_, EPOLLIN, [this](std::uint32_t) { handleEvents(); });
}

PauseMarkWatch::~PauseMarkWatch() {
    if (fd_ < 0)
        return;
    // Removed before close, so no queued event reaches a descriptor number that may be reused.
    poller_.remove(token_);
    ::close(fd_);
}

void PauseMarkWatch::handleEvents() {
    // Aligned so that records can be read in place as inotify_event.
    alignas(inotify_event) char buffer[4096];
    bool ours = false;
    const QByteArray name = QFile::encodeName(QFileInfo(path_).fileName());
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events with len 0 concern the watched folder itself and carry no name.
            if (event->len > 0 && name == event->name)
                ours = true;
            // Each record is its header plus len bytes of padded name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    // The mark is read only after all events are drained, so a burst of writes gives at most one
    // call, and only while the mark says paused.
    if (ours && readPauseMark(path_) == PauseMark::paused)
        onPaused_();
}

} // namespace mimora::helper
