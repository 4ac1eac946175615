/*
 * Runs the helper executable as child processes through posix_spawn. runHelper runs it to
 * completion and collects stdout and stderr through a pipe. DaemonProcess starts the daemon with
 * its output appended to daemon.out under the home, polls its socket until it answers, and signals
 * and reaps it. helperEnvironment builds the child's environment and waitForExit turns a wait
 * status into one integer; both are shared by the two paths.
 */
#include "HelperProcess.h"

#include "RawSocket.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace mimora::test {

namespace {

// argv/envp arrays that own their strings.
struct CStrings {
    // Pointers are taken only after every string is stored, and the trailing nullptr ends the argv
    // or envp array. The object must outlive the posix_spawn call that reads it.
    explicit CStrings(const QStringList& list) {
        for (const QString& s : list)
            storage.push_back(QFile::encodeName(s));
        for (QByteArray& s : storage)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
};

} // namespace

QString helperExecutable() {
    return QStringLiteral(MIMORA_HELPER_EXE);
}

QStringList helperEnvironment(const QString& home) {
    QStringList env;
    for (char** e = environ; *e; ++e) {
        const QString entry = QString::fromLocal8Bit(*e);
        // Matching includes the '=' so that only these exact names are dropped; for example
        // "HOMEBREW_PREFIX=" is kept.
        if (entry.startsWith(QLatin1String("HOME=")) ||
            entry.startsWith(QLatin1String("XDG_DATA_HOME=")) ||
            entry.startsWith(QLatin1String("XDG_STATE_HOME=")) ||
            entry.startsWith(QLatin1String("XDG_CONFIG_HOME=")) ||
            entry.startsWith(QLatin1String("CODEX_HOME=")) ||
            entry.startsWith(QLatin1String("CLAUDE_CONFIG_DIR=")) ||
            entry.startsWith(QLatin1String("GEMINI_CLI_HOME=")))
            continue;
        env << entry;
    }
    env << QStringLiteral("HOME=") + home;
    return env;
}

pid_t spawnProcess(const QString& program, const QStringList& args, const QStringList& env,
                   const QString& outputFile) {
    CStrings argv(QStringList{program} + args);
    CStrings envp(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out =
        outputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outputFile);
    // The output file is opened for appending and created with mode 0600 if missing; stderr then
    // duplicates stdout into the same file.
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Standard input is /dev/null, so the child never reads from the test's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const QByteArray path = QFile::encodeName(program);
    const int rc = posix_spawn(&pid, path.constData(), &actions, nullptr, argv.pointers.data(),
                               envp.pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number instead of setting errno, so only failure is reported.
    if (rc != 0)
        throw std::runtime_error("posix_spawn failed");
    return pid;
}

int waitForExit(pid_t pid) {
    int status = 0;
    // Retries when a signal interrupts the wait; any other waitpid error gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gives 137.
    return 128 + WTERMSIG(status);
}

HelperRun runHelper(const QString& home, const QStringList& args, const QStringList& extraEnv,
                    const QString& executable) {
    int fds[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions give the child
    // plain descriptors 1 and 2 on the write end.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const QString program = executable.isEmpty() ? helperExecutable() : executable;
    CStrings argv(QStringList{program} + args);
    CStrings envp(helperEnvironment(home) + extraEnv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = -1;
    const QByteArray path = QFile::encodeName(program);
    const int rc = posix_spawn(&pid, path.constData(), &actions, nullptr, argv.pointers.data(),
                               envp.pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    HelperRun run;
    // A failed spawn returns exitCode -1 with empty output.
    if (rc != 0) {
        ::close(fds[0]);
        return run;
    }
    char buf[65536];
    // Reads until end of file, which comes only when every holder of the write end has closed it:
    // the parent closed its copy right after spawning, and the child's copies close when it exits.
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        run.output.append(buf, n);
    }
    ::close(fds[0]);
    run.exitCode = waitForExit(pid);
    return run;
}

// The daemon's output is appended to daemon.out in the home folder.
DaemonProcess::DaemonProcess(const QString& home, const QStringList& extraArgs,
                             const QStringList& extraEnv)
    : pid_(spawnProcess(helperExecutable(), QStringList{QStringLiteral("daemon")} + extraArgs,
                        helperEnvironment(home) + extraEnv, home + QStringLiteral("/daemon.out"))) {}

DaemonProcess::~DaemonProcess() {
    // Only a process not yet reaped is killed.
    if (pid_ > 0)
        stop(SIGKILL);
}

bool DaemonProcess::waitUntilServing(const QString& socketPath) const {
    // Each attempt checks whether the daemon has already exited, then tries one query with a 1000
    // ms timeout, sleeping 10 ms between attempts until 60 seconds have passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_)
            return false; // it ended instead
        if (exchangeLine(socketPath, R"({"command":"session-count-total"})", 1000))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int DaemonProcess::stop(int signal) {
    // Returns -1 when the process has already been reaped.
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, signal);
    return wait();
}

int DaemonProcess::wait() {
    const int status = waitForExit(pid_);
    // Cleared so that running() reports false and the destructor does not signal a reaped pid.
    pid_ = -1;
    return status;
}

} // namespace mimora::test
