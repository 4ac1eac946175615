/*
 * Watches each session root's folder tree through one inotify descriptor and turns its events into
 * changed, gone and problem callbacks. establishRoots watches the roots that exist, through
 * watchTree, which also reports the files found, and for missing roots their nearest existing
 * parent, whose events make it try again. handleEvents drains the descriptor, keeps the folder and
 * parent maps in step with folders made or removed, and rebuilds every folder watch after a queue
 * overflow.
 */
#include "capture/SessionWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace mimora::helper::capture {

namespace {

// IN_ONLYDIR makes the watch fail when the path is not a folder; IN_EXCL_UNLINK drops events from
// children already unlinked.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                        IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF |
                                        IN_ONLYDIR | IN_EXCL_UNLINK;
// A parent only matters for the folder that will appear in it.
constexpr std::uint32_t kParentEvents =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The closest folder that exists on the way up from `path`.
QString nearestExistingParent(QString path) {
    // Climbs one level at a time and stops at the first folder, or at the top, where the parent
    // equals the path; e.g. /home/u/.codex/sessions with no .codex gives /home/u.
    while (true) {
        const QString up = QFileInfo(path).path();
        if (up == path)
            return up;
        path = up;
        if (QFileInfo(path).isDir())
            return path;
    }
}

bool isInside(const QString& path, const QString& folder) {
    // The slash keeps /a/bc from counting as inside /a/b.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

SessionWatcher::SessionWatcher(std::vector<SessionRoot> roots, Callbacks callbacks)
    : roots_(std::move(roots)), callbacks_(std::move(callbacks)),
      fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), problems_(roots_.size()) {}

SessionWatcher::~SessionWatcher() {
    if (fd_ >= 0)
        ::close(fd_);
}

void SessionWatcher::start() {
    if (fd_ < 0) {
        const QString why = QStringLiteral("cannot watch session folders: ") + errnoText();
        for (std::size_t i = 0; i < roots_.size(); ++i)
            reportProblem(i, why);
        return;
    }
    establishRoots(true);
}

// A format counts as unwatched when any of its roots has a standing problem.
bool SessionWatcher::watching(SessionFormat format) const {
    for (std::size_t i = 0; i < roots_.size(); ++i)
        if (roots_[i].format == format && !problems_[i].isEmpty())
            return false;
    return fd_ >= 0;
}

void SessionWatcher::reportProblem(std::size_t root, const QString& problem) {
    // The same text twice, empty over empty included, does not call back, so a fault is announced
    // once and its recovery once.
    if (problems_[root] == problem)
        return;
    problems_[root] = problem;
    if (callbacks_.problem)
        callbacks_.problem(roots_[root].format, problem);
}

void SessionWatcher::establishRoots(bool atStart) {
    std::set<QString> wantedParents;
    std::set<std::size_t> missing;
    // Established roots are left alone; an existing root is watched in full, a missing one clears
    // its problem and asks for its nearest existing parent.
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        if (established_.count(i))
            continue;
        if (QFileInfo(roots_[i].path).isDir()) {
            watchTree(i, roots_[i].path, 0, atStart);
            continue;
        }
        missing.insert(i);
        wantedParents.insert(nearestExistingParent(roots_[i].path));
        reportProblem(i, {});
    }
    for (auto it = parents_.begin(); it != parents_.end();) {
        // Parent watches still wanted are kept and crossed off, the rest removed, so each parent
        // is watched only once.
        if (wantedParents.erase(it->second)) {
            ++it;
        } else {
            ::inotify_rm_watch(fd_, it->first);
            it = parents_.erase(it);
        }
    }
    bool appeared = false;
    for (const QString& parent : wantedParents) {
        const int wd =
            ::inotify_add_watch(fd_, QFile::encodeName(parent).constData(), kParentEvents);
        if (wd < 0) {
            const QString why =
                QStringLiteral("cannot watch ") + parent + QStringLiteral(": ") + errnoText();
            for (std::size_t i = 0; i < roots_.size(); ++i)
                if (!established_.count(i) && isInside(roots_[i].path, parent))
                    reportProblem(i, why);
            continue;
        }
        parents_[wd] = parent;
        // The folder may have been made between the look and the watch.
        for (const std::size_t i : missing)
            appeared = appeared || QFileInfo(roots_[i].path).isDir();
    }
    // A missing root that appeared meanwhile is a folder on the next pass and gets watched there.
    if (appeared)
        establishRoots(atStart);
}

void SessionWatcher::watchTree(std::size_t root, const QString& path, int depth, bool atStart) {
    const SessionRoot& r = roots_[root];
    const int wd = ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), kFolderEvents);
    if (wd < 0) {
        // Only a failure on the root folder itself is reported; a sub-folder that cannot be
        // watched is left out silently.
        if (depth == 0)
            reportProblem(root, QStringLiteral("cannot watch ") + path + QStringLiteral(": ") +
                                    errnoText());
        return;
    }
    folders_[wd] = Folder{path, root, depth};
    if (depth == 0) {
        established_.insert(root);
        reportProblem(root, {});
    }
    // Listed after the watch is in place, so a file made in between is seen either way.
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // Sub-folders are followed only within folderDepth and never through a symlink.
            if (depth < r.folderDepth && !entry.isSymLink())
                watchTree(root, entry.filePath(), depth + 1, atStart);
        } else if (isSessionFile(r, entry.fileName(), depth) && callbacks_.changed) {
            callbacks_.changed(entry.filePath(), r.format, atStart);
        }
    }
}

void SessionWatcher::forgetTree(const QString& path) {
    // Removes the watches of `path` and every folder below it; losing a depth-0 folder makes its
    // root missing again, for establishRoots to pick up.
    for (auto it = folders_.begin(); it != folders_.end();) {
        if (isInside(it->second.path, path)) {
            if (it->second.depth == 0)
                established_.erase(it->second.root);
            ::inotify_rm_watch(fd_, it->first);
            it = folders_.erase(it);
        } else {
            ++it;
        }
    }
}

// After lost events every folder watch is dropped and placed again with atStart false, so each
// existing session file is reported as changed again; parent watches stay.
void SessionWatcher::rescanAll() {
    for (const auto& [wd, folder] : folders_)
        ::inotify_rm_watch(fd_, wd);
    folders_.clear();
    established_.clear();
    establishRoots(false);
}

void SessionWatcher::handleEvents() {
    alignas(inotify_event) char buf[16384];
    bool reestablish = false;
    bool overflow = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) {
                overflow = true;
                continue;
            }
            if (const auto p = parents_.find(ev->wd); p != parents_.end()) {
                // Any event on a parent may mean a root appeared; IN_IGNORED means that parent
                // watch is gone, so it leaves the map.
                if (ev->mask & IN_IGNORED)
                    parents_.erase(p);
                reestablish = true;
                continue;
            }
            const auto f = folders_.find(ev->wd);
            if (f == folders_.end())
                continue;
            // Copied because forgetTree may erase the map entry `f` points to.
            const Folder folder = f->second;
            const SessionRoot& root = roots_[folder.root];
            if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                forgetTree(folder.path);
                // Losing a sub-folder only forgets it; losing the root folder sends its root back
                // to establishRoots.
                reestablish = reestablish || folder.depth == 0;
                continue;
            }
            if (ev->len == 0)
                continue;
            const QString name = QFile::decodeName(ev->name);
            const QString child = folder.path + QLatin1Char('/') + name;
            if (ev->mask & IN_ISDIR) {
                if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) {
                    // A removed folder loses its watches, and gone is called with the folder's
                    // path, not a file's.
                    forgetTree(child);
                    if (callbacks_.gone)
                        callbacks_.gone(child);
                } else if ((ev->mask & (IN_CREATE | IN_MOVED_TO)) &&
                           folder.depth < root.folderDepth) {
                    // A folder made or moved in is watched at once, and watchTree reports the
                    // files already inside it.
                    watchTree(folder.root, child, folder.depth + 1, false);
                }
                continue;
            }
            if (!isSessionFile(root, name, folder.depth))
                continue;
            if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) {
                if (callbacks_.gone)
                    callbacks_.gone(child);
            } else if (callbacks_.changed) {
                // Creation, move-in, each write and each close after writing all report changed.
                callbacks_.changed(child, root.format, false);
            }
        }
    }
    // Overflow wins, since rescanAll re-establishes the roots as well.
    if (overflow)
        rescanAll();
    else if (reestablish)
        establishRoots(false);
}

} // namespace mimora::helper::capture
