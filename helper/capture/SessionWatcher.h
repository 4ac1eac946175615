#pragma once

#include "capture/SessionRoots.h"

#include <QString>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace mimora::helper::capture {

// Watches the session roots with inotify: every folder of a root (new dated folders are
// picked up as they appear), and for a root that does not exist yet its nearest existing
// parent, so the root is followed from the moment it is made. Events are read when the
// owner's loop finds fd() readable; nothing here blocks or runs a thread.
class SessionWatcher {
public:
    struct Callbacks {
        // A session file that may hold new lines. `atStart` is true for files found by
        // the first scan, false for files created or changed while watching.
        std::function<void(const QString& path, SessionFormat format, bool atStart)> changed;
        // A session file that was deleted or moved away.
        std::function<void(const QString& path)> gone;
        // A root that cannot be watched, or watching again after such a fault (empty text).
        std::function<void(SessionFormat format, const QString& problem)> problem;
    };

    SessionWatcher(std::vector<SessionRoot> roots, Callbacks callbacks);
    ~SessionWatcher();
    SessionWatcher(const SessionWatcher&) = delete;
    SessionWatcher& operator=(const SessionWatcher&) = delete;

    // -1 when inotify is not available (start() then reports a problem for every root).
    int fd() const { return fd_; }
    // Places the watches and reports every session file already there.
    void start();
    // Reads the pending events.
    void handleEvents();
    // Whether the root of this format is watched (or its parent is, while it is missing).
    bool watching(SessionFormat format) const;

private:
    struct Folder {
        QString path;
        std::size_t root;
        int depth;
    };

    void establishRoots(bool atStart);
    void watchTree(std::size_t root, const QString& path, int depth, bool atStart);
    void forgetWatch(int wd);
    void forgetTree(const QString& path);
    void rescanAll();
    void reportProblem(std::size_t root, const QString& problem);

    std::vector<SessionRoot> roots_;
    Callbacks callbacks_;
    int fd_ = -1;
    std::map<int, Folder> folders_;     // watched folders inside roots
    std::map<int, QString> parents_;    // watched parents of missing roots
    std::set<std::size_t> established_; // roots whose folder is watched
    std::vector<QString> problems_;     // per root, the standing problem (empty: none)
};

} // namespace mimora::helper::capture
