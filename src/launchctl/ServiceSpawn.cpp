/*
 * Turns a SpawnRequest into a single posix_spawn call. It resolves the program on the request's
 * own PATH, builds argv and envp from the request, and sets up file actions for standard input,
 * output, error and an optional descriptor 3. The service starts in a new session with every
 * signal at its default. The result is the ProcessIdentity read back from /proc, or an error in
 * the system's words. outputTarget and resolveProgram also serve on their own, and ManagerChoice
 * uses resolveProgram to find systemctl.
 */
#include "ServiceSpawn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <vector>

namespace mimora::launchctl {

namespace {

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file action opening `target` onto `fd`; the parent folder is made first, as the
// helper's log folder may not exist yet on a first start.
void openOnto(posix_spawn_file_actions_t* actions, int fd, const OutputTarget& target,
              std::deque<QByteArray>& keep) {
    switch (target.kind) {
    case OutputTarget::Kind::Null:
        posix_spawn_file_actions_addopen(actions, fd, "/dev/null", O_WRONLY, 0);
        return;
    case OutputTarget::Kind::SameAsOutput:
        // Copies whatever standard output already points at. This relies on spawnService adding
        // the standard output action before the standard error one.
        posix_spawn_file_actions_adddup2(actions, STDOUT_FILENO, fd);
        return;
    case OutputTarget::Kind::File:
        QDir().mkpath(QFileInfo(target.path).absolutePath());
        keep.push_back(QFile::encodeName(target.path));
        posix_spawn_file_actions_addopen(actions, fd, keep.back().constData(),
                                         O_WRONLY | O_CREAT | target.openFlags, 0644);
        return;
    }
}

} // namespace

OutputTarget outputTarget(const QString& setting, bool forStandardError) {
    const auto file = [](const QString& path, int flags) {
        // Only absolute paths become files; a relative one is discarded. For example,
        // "append:/tmp/x.log" gives /tmp/x.log with O_APPEND, while "append:x.log" gives Null.
        return path.startsWith(QLatin1Char('/'))
                   ? OutputTarget{OutputTarget::Kind::File, path, flags}
                   : OutputTarget{};
    };
    if (setting.startsWith(QStringLiteral("append:")))
        return file(setting.mid(7), O_APPEND);
    if (setting.startsWith(QStringLiteral("truncate:")))
        return file(setting.mid(9), O_TRUNC);
    if (setting.startsWith(QStringLiteral("file:")))
        return file(setting.mid(5), 0);
    // For standard error, an empty or "inherit" value follows standard output. Any other word,
    // such as "journal", is discarded for both streams.
    if (forStandardError && (setting.isEmpty() || setting == QStringLiteral("inherit")))
        return {OutputTarget::Kind::SameAsOutput, {}, 0};
    return {};
}

QString resolveProgram(const QString& program, const QString& path) {
    const auto usable = [](const QString& candidate) {
        const QFileInfo info(candidate);
        return info.isFile() && info.isExecutable();
    };
    // A name containing '/' is checked as given, never searched; a relative one like "./x" is
    // judged against the current folder.
    if (program.contains(QLatin1Char('/')))
        return usable(program) ? program : QString();
    const QString search = path.isEmpty() ? QStringLiteral("/usr/local/bin:/usr/bin:/bin") : path;
    // Empty PATH entries are skipped, so an entry like "::" never makes the current folder a
    // search place.
    for (const QString& dir : search.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString candidate = dir + QLatin1Char('/') + program;
        if (usable(candidate))
            return candidate;
    }
    return {};
}

SpawnResult spawnService(const SpawnRequest& request) {
    if (request.command.isEmpty())
        return {std::nullopt, QStringLiteral("no command")};
    const QString program =
        resolveProgram(request.command.first(), request.environment.value(QStringLiteral("PATH")));
    // The error reads as the command word followed by the system's text for ENOENT.
    if (program.isEmpty())
        return {std::nullopt, request.command.first() + QStringLiteral(": ") + errorText(ENOENT)};
    // The working folder is checked before spawning so the error names the folder instead of
    // surfacing as a spawn failure.
    if (!request.workingDirectory.isEmpty() && !QFileInfo(request.workingDirectory).isDir())
        return {std::nullopt, request.workingDirectory + QStringLiteral(": ") + errorText(ENOENT)};

    std::deque<QByteArray>
        keep; // every C string handed to posix_spawn; a deque keeps them in place
    std::vector<char*> argv;
    // argv[0] is the command's first word as written, while the file executed is the resolved
    // path.
    for (const QString& arg : request.command) {
        keep.push_back(arg.toLocal8Bit());
        argv.push_back(keep.back().data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // The environment is exactly the request's map, in QMap key order; nothing from this process
    // is added.
    for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it) {
        keep.push_back((it.key() + QLatin1Char('=') + it.value()).toLocal8Bit());
        envp.push_back(keep.back().data());
    }
    envp.push_back(nullptr);
    const QByteArray programPath = QFile::encodeName(program);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    openOnto(&actions, STDOUT_FILENO, outputTarget(request.standardOutput, false), keep);
    openOnto(&actions, STDERR_FILENO, outputTarget(request.standardError, true), keep);
    if (request.reportFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, request.reportFd, 3);
    const QByteArray workingDir = QFile::encodeName(request.workingDirectory);
    // An empty working folder leaves the child in this process's current folder.
    if (!workingDir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.constData());

    // A session of its own: the service outlives us and the caller's terminal or process
    // group, and stopping it can reach its whole group. Signals start from their defaults.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, so that value feeds
    // errorText.
    const int error =
        ::posix_spawn(&pid, programPath.constData(), &actions, &attr, argv.data(), envp.data());
    // The attribute and file-action objects are released whichever way the spawn went.
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return {std::nullopt, program + QStringLiteral(": ") + errorText(error)};
    const std::optional<ProcessIdentity> process = identifyProcess(pid);
    // None only when /proc has no entry for the new pid by the time it is read.
    if (!process)
        return {std::nullopt, program + QStringLiteral(": ended at once")};
    return {process, {}};
}

} // namespace mimora::launchctl
