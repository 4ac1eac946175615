#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace mimora::test {

// The real mimora-helper executable of this build.
QString helperExecutable();

// The environment a helper sees when its HOME is `home`: ours without any XDG base
// folder, so every path of the helper falls under `home` exactly as the application's
// Linux profile on that home expects.
QStringList helperEnvironment(const QString& home);

struct HelperRun {
    int exitCode = -1;
    QByteArray output; // standard output and standard error, interleaved as written
};

// Runs `mimora-helper args...` with HOME at `home` (and `extraEnv`, NAME=value entries)
// and waits for it; `executable` runs another copy of the helper.
HelperRun runHelper(const QString& home, const QStringList& args, const QStringList& extraEnv = {},
                    const QString& executable = {});

// `mimora-helper daemon` as a child process (with `extraEnv`, NAME=value entries). Killed
// (SIGKILL) on destruction if still running.
class DaemonProcess {
public:
    DaemonProcess(const QString& home, const QStringList& extraArgs = {},
                  const QStringList& extraEnv = {});
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Polls until the socket answers a query (bounded at a minute, for a busy machine).
    bool waitUntilServing(const QString& socketPath) const;
    // Sends `signal` and waits; returns the exit status, or 128 + signal when killed.
    int stop(int signal);
    // Waits for the process to end on its own; same result as stop().
    int wait();
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// Spawns `program` with `args` in `env`, output to `outputFile` (or /dev/null).
pid_t spawnProcess(const QString& program, const QStringList& args, const QStringList& env,
                   const QString& outputFile = {});
// Waits for `pid`; its exit status, or 128 + the signal that ended it.
int waitForExit(pid_t pid);

} // namespace mimora::test
