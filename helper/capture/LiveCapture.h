#pragma once

#include "capture/CaptureMarks.h"
#include "capture/SessionFile.h"
#include "capture/SessionWatcher.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace mimora::helper {
class Logger;
class Poller;
class Store;
} // namespace mimora::helper

namespace mimora::helper::capture {

struct LiveCaptureOptions {
    // How long a burst of writes may settle before its lines are read.
    int settleMs = 100;
    // How soon storing is tried again after the database refused.
    int retryMs = 1000;
    // A stop shorter than this was a restart: what was written meanwhile is caught up.
    // After a longer stop (capture switched off or paused) it is left out.
    qint64 restartGraceSeconds = 30;
    // A file's reader is let go after this long without new lines.
    qint64 readerIdleMs = 5 * 60 * 1000;
    // A file a restore leaves while it may have rewound the read marks; found at start,
    // capture takes nothing already written, as after a long stop, and removes it.
    QString rewoundMarker;
    // The stop was a privacy pause, however short: nothing written meanwhile is taken.
    bool afterPause = false;
};

// What capture of one tracked app looks like, for the status file.
struct AppCapture {
    QString appName;
    std::optional<qint64> lastCaptureAt; // seconds since 1970: something new was stored
    std::optional<qint64> lastReadAt;    // milliseconds since 1970: capture last worked
    int consecutiveFailures = 0;
    QString lastError;
    bool pageOpen = false; // the app's site is open in a browser: it counts as running
    qint64 secretsRemoved = 0; // masked out of what this daemon stored for the app
};

// Live capture of the agents' session files. Runs inside the daemon's loop: the
// watcher's descriptor and one timer are registered with the poller, and new lines are
// stored through the same readers and the same merge as an import, so a session that is
// both captured and imported holds each message once.
class LiveCapture {
public:
    // `roots`: the folders watched, from sessionRootsIn.
    LiveCapture(std::vector<SessionRoot> roots, Store& store, Logger& log, Poller& poller,
                LiveCaptureOptions options = {});
    ~LiveCapture();
    LiveCapture(const LiveCapture&) = delete;
    LiveCapture& operator=(const LiveCapture&) = delete;

    void start();
    // Stores what is already written, then records an orderly stop.
    void stop();

    // Whether this start follows a long orderly stop (capture switched off or paused),
    // so that what was said meanwhile is not taken.
    bool resumedAfterLongStop() const { return resumedAfterLongStop_; }

    // One entry per tracked app whose conversations come from session files.
    std::vector<AppCapture> appCaptures(qint64 nowMillis);

private:
    struct SourceState {
        std::optional<qint64> lastStoredAt;
        std::optional<qint64> lastReadAt;
        int failures = 0;
        QString readError;
        QString watchProblem;
        qint64 secretsRemoved = 0;
    };

    void changed(const QString& path, SessionFormat format, bool atStart);
    void gone(const QString& path);
    void problem(SessionFormat format, const QString& text);
    void schedule(int delayMs);
    void process();
    void releaseIdleReaders(qint64 nowMillis);

    Store& store_;
    Logger& log_;
    Poller& poller_;
    LiveCaptureOptions options_;
    CaptureMarks marks_;
    SessionWatcher watcher_;

    struct Followed {
        std::unique_ptr<SessionFile> file;
        qint64 lastActiveMs = 0;
    };
    std::map<QString, Followed> files_;
    std::map<QString, FileMark> storedMarks_; // loaded at start, handed to files as they appear
    std::set<QString> dirty_;
    std::set<QString> skip_; // found at start after a long stop: their content is left out
    std::set<QString> goneFiles_;
    std::map<SessionFormat, SourceState> sources_;
    bool catchUp_ = false;
    bool resumedAfterLongStop_ = false;
    bool storeFailing_ = false;
    QString storeError_;

    int timerFd_ = -1;
    bool timerArmed_ = false;
    std::uint64_t watchToken_ = 0;
    std::uint64_t timerToken_ = 0;
    bool started_ = false;
};

} // namespace mimora::helper::capture
