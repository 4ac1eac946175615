#include "daemon/Daemon.h"

#include "capture/AccessibleCapture.h"
#include "capture/LiveCapture.h"
#include "common/AtomicFile.h"
#include "common/IsoTime.h"
#include "common/Logger.h"
#include "common/Paths.h"
#include "daemon/Poller.h"
#include "daemon/ReaderAnswers.h"
#include "daemon/RequestHandler.h"
#include "daemon/RunningApps.h"
#include "daemon/PauseMark.h"
#include "daemon/SocketServer.h"
#include "daemon/WorkerPool.h"
#include "daemon/StatusFiles.h"
#include "platform/Profile.h"
#include "privacy/MaskSetting.h"
#include "privacy/StoredSecretsScan.h"
#include "recall/HybridSearch.h"
#include "store/Backups.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <map>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace mimora::helper {

namespace {

// Each connection is a descriptor; the soft limit is often 1024, far below what a burst
// of clients needs.
void raiseDescriptorLimit() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 65536);
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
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

// Questions answered at once off the loop's thread. The others wait their turn: as many
// as there may be connections, each a line long.
constexpr std::size_t kReaderThreads = 2;

int periodicTimer(int intervalMs) {
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec timing{};
    timing.it_interval.tv_sec = intervalMs / 1000;
    timing.it_interval.tv_nsec = static_cast<long>(intervalMs % 1000) * 1000000L;
    timing.it_value = timing.it_interval;
    ::timerfd_settime(fd, 0, &timing, nullptr);
    return fd;
}

// Backs the database up on its own thread, so a large database does not keep the socket
// silent at start.
class StartupBackup {
public:
    StartupBackup(const Profile& profile, Logger& log) : profile_(profile), log_(log) {}
    ~StartupBackup() { stopAndWait(); }

    void start() {
        done_ = false;
        thread_ = std::thread([this] {
            run();
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
            ended_.notify_all();
        });
    }
    void stopAndWait() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // Blocks until the backup has ended; at once when none was started.
    void waitUntilDone() {
        std::unique_lock<std::mutex> lock(mutex_);
        ended_.wait(lock, [this] { return done_; });
    }

private:
    void run() {
        const QString folder = backupsFolderOf(profile_);
        const AutomaticBackup backup =
            takeAutomaticBackup(databasePathOf(profile_), folder, nowMillis(), stop_);
        switch (backup.outcome) {
        case AutomaticBackup::Outcome::Written:
            log_.info(QStringLiteral("automatic backup written: ") + backup.filename);
            break;
        case AutomaticBackup::Outcome::Unchanged:
            log_.info(QStringLiteral("memory unchanged since backup ") + backup.filename +
                      QStringLiteral("; no new backup taken"));
            break;
        case AutomaticBackup::Outcome::Failed:
            if (!stop_)
                log_.error(QStringLiteral("automatic backup failed: ") + backup.error);
            return;
        }
        // Backups from before verdicts were recorded are judged here, off the socket.
        if (!stop_)
            checkUncheckedBackups(folder);
    }

    const Profile& profile_;
    Logger& log_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = true;
    std::thread thread_;
};

// The one-time scan of messages stored before secrets were masked, on a connection of
// its own beside the loop's; its batches are short transactions, so capture and the
// socket's answers wait little for it. It starts once the startup backup is taken: that
// backup is the memory as it was before the scan rewrote any text, and a copy that the
// scan's writes kept restarting would never end. Its log lines hold counts only.
class SecretScanThread {
public:
    SecretScanThread(const Profile& profile, Logger& log, StartupBackup& backup)
        : profile_(profile), log_(log), backup_(backup) {}
    ~SecretScanThread() { stopAndWait(); }

    void start() {
        thread_ = std::thread([this] { run(); });
    }
    // Stops the backup too: the scan may still be waiting for it.
    void stopAndWait() {
        stop_ = true;
        backup_.stopAndWait();
        if (thread_.joinable())
            thread_.join();
    }

private:
    void run() {
        backup_.waitUntilDone();
        if (stop_)
            return;
        try {
            Store store(databasePathOf(profile_));
            // With masking off the marks wait for it to be turned on again.
            if (!store.setting(privacy::kSecretScanThroughKey) || !privacy::secretMaskingOn(store))
                return;
            log_.info(QStringLiteral("scanning stored messages for secrets"));
            int batches = 0;
            const privacy::SecretScanProgress done = privacy::scanStoredSecrets(
                store, stop_, [&](const privacy::SecretScanProgress& p) {
                    if (!p.done && ++batches % 50 == 0)
                        log_.info(QStringLiteral("secret scan: %1 messages checked, %2 changed")
                                      .arg(p.checked)
                                      .arg(p.changed));
                });
            if (done.done)
                log_.info(QStringLiteral("secret scan done: %1 messages checked, %2 changed, "
                                         "%3 secrets removed")
                              .arg(done.checked)
                              .arg(done.changed)
                              .arg(done.secrets));
        } catch (const SqliteError& e) {
            // The mark keeps what was done; the next start goes on from there.
            log_.error(QStringLiteral("secret scan stopped: ") + QString::fromUtf8(e.what()));
        }
    }

    const Profile& profile_;
    Logger& log_;
    StartupBackup& backup_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Status files are written through temporaries beside them; a daemon killed mid-write
// leaves one behind. Only the daemon writes them, and we hold its lock.
void removeLeftoverTemporaries(const Profile& profile) {
    for (const QString& file : {profile.heartbeatFile, profile.appStatusFile}) {
        const QFileInfo info(file);
        const QDir folder = info.dir();
        for (const QString& name :
             folder.entryList({info.fileName() + QStringLiteral(".tmp.*")}, QDir::Files))
            QFile::remove(folder.filePath(name));
    }
}

// What the status writes remember: what went wrong last (so that a lasting fault is
// logged once when it starts, not once every few seconds), and what was written, so that
// the status file is rewritten only when its content changes.
struct StatusState {
    bool writeFault = false;
    bool queryFault = false;
    RunningAppsScanner running;
    QByteArray written;
    std::map<QString, qint64> publishedReadAt;
};

// A good read is published at most once a minute: the application calls one stale after
// two, and a time that moves with every read would rewrite the file at every tick.
constexpr qint64 kReadAtStepMs = 60 * 1000;

void settleReadTimes(std::vector<capture::AppCapture>& captures,
                     std::map<QString, qint64>& published) {
    for (capture::AppCapture& c : captures) {
        if (!c.lastReadAt)
            continue;
        const auto it = published.find(c.appName);
        if (it != published.end() && *c.lastReadAt >= it->second &&
            *c.lastReadAt - it->second < kReadAtStepMs)
            c.lastReadAt = it->second;
        else
            published[c.appName] = *c.lastReadAt;
    }
}

void writeStatus(const Profile& profile, Store& store, Logger& log, StatusState& state,
                 capture::LiveCapture& capture, const capture::AccessibleCapture& windows) {
    std::vector<std::pair<QString, qint64>> activity;
    try {
        activity = store.lastActivityBySource();
        state.queryFault = false;
    } catch (const SqliteError& e) {
        // The running states still go out; only the capture times are missing.
        if (!state.queryFault)
            log.error(QStringLiteral("status query failed: ") + QString::fromUtf8(e.what()));
        state.queryFault = true;
    }
    std::vector<capture::AppCapture> captures = capture.appCaptures(nowMillis());
    for (capture::AppCapture& c : windows.appCaptures())
        captures.push_back(std::move(c));
    settleReadTimes(captures, state.publishedReadAt);
    const QByteArray status = appStatusJson(state.running.scan(), activity, captures);
    bool ok = writeFileAtomically(profile.heartbeatFile, heartbeatJson(nowMillis()));
    if (ok && (status != state.written || !QFileInfo::exists(profile.appStatusFile))) {
        ok = writeFileAtomically(profile.appStatusFile, status);
        state.written = ok ? status : QByteArray();
    }
    if (!ok && !state.writeFault)
        log.error(QStringLiteral("cannot write the status files in ") + profile.dataFolder);
    state.writeFault = !ok;
}

} // namespace

int runDaemon(const Profile& profile, const DaemonOptions& options) {
    QString error;
    if (!ensurePrivateFolder(profile.dataFolder, &error) ||
        !ensurePrivateFolder(profile.logsFolder, &error)) {
        std::fprintf(stderr, "error: %s\n", qPrintable(error));
        return 1;
    }
    Logger log(profile.logsFolder);

    Descriptor lock(::open(QFile::encodeName(daemonLockPathOf(profile)).constData(),
                           O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0 || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        log.error(QStringLiteral("another daemon is already running; this one leaves"));
        std::fprintf(stderr, "error: another mimora-helper daemon is already running\n");
        return 1;
    }

    // Started while the user has capture paused (by hand, or a start racing the pause):
    // nothing is captured, so the service does not run; the pause's end starts it again.
    const QString pausePath = capturePausedPathOf(profile);
    const PauseMark pause = readPauseMark(pausePath);
    if (pause == PauseMark::paused) {
        log.info(QStringLiteral("capture is paused; the service does not start until it is resumed"));
        return 0;
    }

    // A daemon killed during its backup left a partial copy and its journal; they would
    // pile up with every such kill. Gone before anything new is written.
    if (const int removed = removeBackupLeftovers(backupsFolderOf(profile)); removed > 0)
        log.info(QStringLiteral("removed %1 leftover file(s) of interrupted backups").arg(removed));

    // Termination arrives as an event of the loop, never in the middle of a write.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();

    std::optional<Store> store;
    try {
        store.emplace(databasePathOf(profile));
    } catch (const SqliteError& e) {
        log.error(QStringLiteral("cannot open the memory database: ") +
                  QString::fromUtf8(e.what()));
        return 1;
    }

    log.info(QStringLiteral("daemon started (pid %1)").arg(::getpid()));
    removeLeftoverTemporaries(profile);

    // The backup thread is created after the signal mask, so it inherits the blocked set
    // and SIGTERM always reaches the loop.
    StartupBackup backup(profile, log);
    try {
        // An empty database has nothing worth keeping and must not push real backups out.
        if (store->sessionCount() > 0 || !store->pins().empty())
            backup.start();
        else
            log.info(QStringLiteral("database is empty; no automatic backup taken"));
    } catch (const SqliteError& e) {
        log.error(QStringLiteral("cannot inspect the memory database: ") +
                  QString::fromUtf8(e.what()));
    }

    Poller poller;
    // The person's own search ranks by meaning too when Local AI is on, as the recall
    // server does; its index lives as long as the daemon.
    SemanticSearch semantic(OllamaClient::fromEnvironment(nullptr), vectorIndexFolderOf(databasePathOf(profile)));
    RequestHandler handler(*store, backupsFolderOf(profile), &semantic);
    ServerLimits limits;
    limits.clientTimeoutMs = options.clientTimeoutMs;
    std::set<unsigned> refusedUsers; // each logged once
    limits.peerRefused = [&log, &refusedUsers](unsigned uid) {
        if (refusedUsers.insert(uid).second)
            log.info(QStringLiteral("refused a connection of user id %1").arg(uid));
    };
    SocketServer server(
        poller, [&handler](const QByteArray& line) { return handler.handle(line); },
        &RequestHandler::oversized, limits);
    // Questions are answered on reader connections of their own, off this thread, so a
    // slow one keeps neither capture nor the other clients waiting; a pin writes, and is
    // answered here with the capture's connection.
    const QString databasePath = databasePathOf(profile);
    const QString backupsFolder = backupsFolderOf(profile);
    WorkerPool readers(poller, kReaderThreads, limits.maxConnections, [&]() -> WorkerPool::Work {
        auto answers = std::make_shared<ReaderAnswers>(databasePath, backupsFolder, semantic, log);
        return [answers](const QByteArray& line) { return answers->answer(line); };
    });
    server.setOffload([&readers](const QByteArray& line, SocketServer::Deliver deliver) {
        if (RequestHandler::changesMemory(line))
            return false;
        if (!readers.submit(line, deliver))
            deliver(RequestHandler::failed(line, QStringLiteral("busy: too many questions at once; try again")));
        return true;
    });
    if (!server.listen(profile.helperSocket, &error)) {
        log.error(QStringLiteral("cannot serve the socket: ") + error);
        return 1;
    }
    log.info(QStringLiteral("listening on ") + profile.helperSocket);

    Descriptor signals(::signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC));
    int stoppedBy = 0;
    poller.add(signals.get(), EPOLLIN, [&](std::uint32_t) {
        signalfd_siginfo info{};
        if (::read(signals.get(), &info, sizeof info) == sizeof info)
            stoppedBy = static_cast<int>(info.ssi_signo);
        poller.stop();
    });

    capture::LiveCaptureOptions captureOptions;
    captureOptions.rewoundMarker = captureRewoundPathOf(profile);
    captureOptions.afterPause = pause == PauseMark::resumed;
    // After a long stop the open chat pages still show what was said meanwhile, and it is
    // taken; unless the stop was a pause (of any length), or a restore left the store rewound.
    const bool leaveOutShownTurns = captureOptions.afterPause || QFileInfo::exists(captureOptions.rewoundMarker);
    capture::LiveCapture capture(capture::sessionRootsIn(profile.codexFolder, profile.claudeCodeFolder),
                                 *store, log, poller, captureOptions);
    capture.start();
    capture::AccessibleCapture windows(*store, log, poller, options.windows);
    if (options.readChatWindows)
        windows.start(capture.resumedAfterLongStop() && leaveOutShownTurns);
    // Started by the pause's end: the mark has done its work.
    if (captureOptions.afterPause)
        consumeResumedMark(pausePath);
    // A pause that could not stop the service ends it now, before it takes anything more.
    PauseMarkWatch pauseWatch(poller, pausePath, [&] {
        log.info(QStringLiteral("capture was paused; the service stops"));
        poller.stop();
    });

    SecretScanThread secretScan(profile, log, backup);
    secretScan.start();

    StatusState statusState;
    writeStatus(profile, *store, log, statusState, capture, windows);
    Descriptor statusTimer(periodicTimer(options.statusIntervalMs));
    poller.add(statusTimer.get(), EPOLLIN, [&](std::uint32_t) {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t n =
            ::read(statusTimer.get(), &expirations, sizeof expirations);
        writeStatus(profile, *store, log, statusState, capture, windows);
    });

    poller.run();
    windows.stop();
    capture.stop();

    server.close();
    secretScan.stopAndWait();
    backup.stopAndWait();
    log.info(QStringLiteral("daemon stopped (signal %1)").arg(stoppedBy));
    return 0;
}

} // namespace mimora::helper
