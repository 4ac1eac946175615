// The watcher: one small process per running service whose unit asks for restarts. It
// is the service's parent, so it learns how the service ended, and brings it back as
// systemd would (Restart=, RestartSec=, the start-rate limit). Every decision is taken
// under the registry's lock, so a command-line invocation never sees it half-done.
#include "RestartPolicy.h"
#include "ServiceSpawn.h"
#include "Supervisor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mimora::launchctl {

namespace {

class RegistryLock {
public:
    explicit RegistryLock(const QString& registryDir)
        : fd_(::open(QFile::encodeName(registryDir + QStringLiteral("/lock")).constData(),
                     O_RDWR | O_CLOEXEC)) {}
    ~RegistryLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
    bool lock() {
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0)
            if (errno != EINTR)
                return false;
        return fd_ >= 0;
    }
    void unlock() {
        if (fd_ >= 0)
            ::flock(fd_, LOCK_UN);
    }

private:
    int fd_;
};

void report(bool& pending, const QByteArray& text) {
    if (!pending)
        return;
    const QByteArray line = text + '\n';
    [[maybe_unused]] const ssize_t n = ::write(3, line.constData(), static_cast<size_t>(line.size()));
    ::close(3);
    pending = false;
}

ServiceEnd waitForChild(qint64 pid) {
    int status = 0;
    while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0) {
        if (errno != EINTR)
            return ServiceEnd::unknown();
    }
    if (WIFEXITED(status))
        return ServiceEnd::exited(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return ServiceEnd::signalled(WTERMSIG(status));
    return ServiceEnd::unknown();
}

// A service we took over is not our child: we see that it ended, never how.
ServiceEnd waitForAdopted(const ProcessIdentity& process) {
    // Through syscall(): this C library declares pidfd_open without C linkage.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(process.pid), 0));
    if (pidfd >= 0 && isRunning(process)) {
        pollfd p{pidfd, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
    } else {
        while (isRunning(process))
            QThread::msleep(250);
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return ServiceEnd::unknown();
}

qint64 monotonicMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

int superviseService(const SupervisorSetup& setup, const QString& label, bool reportPending) {
    const SupervisorFiles files(setup);
    const std::optional<ProcessIdentity> self = identifyProcess(::getpid());
    RegistryLock lock(setup.registryDir);
    // Still the one watcher of this service: a stop, a new start or a newer watcher
    // replaces the record, and we then leave without touching anything.
    const auto stillOurs = [&] {
        return self && SupervisorFiles::recordedIdentity(files.watchFile(label)) == self &&
               files.isRegistered(label);
    };

    std::optional<ServiceUnit> unit = files.unitOf(label, files.registeredUnitFile(label));
    if (!unit || unit->command.isEmpty()) {
        report(reportPending, "error no ExecStart= command to run");
        return 1;
    }
    StartLimit limit(unit->startLimitIntervalMs, unit->startLimitBurst);
    ProcessIdentity current;
    bool ourChild = false;

    if (reportPending) {
        // Our caller holds the lock and waits for this first start.
        limit.tryStart(monotonicMs());
        const SpawnResult spawned = spawnService(files.spawnRequest(*unit));
        if (!spawned.process) {
            report(reportPending, "error " + spawned.error.toUtf8());
            return 1;
        }
        current = *spawned.process;
        ourChild = true;
        SupervisorFiles::record(files.pidFile(label), current);
        report(reportPending, "ok");
    } else {
        if (!lock.lock() || !stillOurs())
            return 0;
        const std::optional<ProcessIdentity> running =
            SupervisorFiles::recordedProcess(files.pidFile(label));
        lock.unlock();
        if (!running)
            return 0;
        current = *running;
    }

    for (;;) {
        const ServiceEnd end = ourChild ? waitForChild(current.pid) : waitForAdopted(current);
        if (!lock.lock() || !stillOurs() ||
            SupervisorFiles::recordedIdentity(files.pidFile(label)) != current)
            return 0;
        QFile::remove(files.pidFile(label));
        // A rewritten definition applies from the next start on.
        unit = files.unitOf(label, files.registeredUnitFile(label));
        if (!unit || unit->command.isEmpty() || !shouldRestart(unit->restart, end)) {
            QFile::remove(files.watchFile(label));
            return 0;
        }
        lock.unlock();

        for (;;) {
            QThread::msleep(static_cast<unsigned long>(unit->restartDelayMs));
            if (!lock.lock() || !stillOurs())
                return 0;
            if (SupervisorFiles::recordedProcess(files.pidFile(label)))
                return 0; // someone started it meanwhile
            if (!limit.tryStart(monotonicMs())) {
                // As systemd leaves a unit that restarts too often: stopped, until asked.
                QFile::remove(files.watchFile(label));
                return 0;
            }
            const SpawnResult spawned = spawnService(files.spawnRequest(*unit));
            if (spawned.process) {
                current = *spawned.process;
                ourChild = true;
                SupervisorFiles::record(files.pidFile(label), current);
                lock.unlock();
                break;
            }
            // A start that fails is a failure like any other.
            lock.unlock();
            if (!shouldRestart(unit->restart, ServiceEnd::exited(1))) {
                lock.lock();
                if (stillOurs())
                    QFile::remove(files.watchFile(label));
                return 0;
            }
        }
    }
}

} // namespace mimora::launchctl
