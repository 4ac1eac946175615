/*
 * Runs one launchctl-style command for the current user. It marks the caller's descriptors
 * close-on-exec and gathers the environment, home, uid and user name into an Invocation. Started
 * with --supervise, it becomes a supervisor watcher. Otherwise it parses the arguments, chooses a
 * ServiceManager and runs the command. Usage errors exit 64 and a missing manager exits 1; in
 * every other case the command's own exit code is returned, with its text on stdout when that code
 * is 0 and on stderr otherwise.
 */
#include "Command.h"
#include "ManagerChoice.h"
#include "Verbs.h"
#include "Wording.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

using namespace mimora::launchctl;

namespace {

// Whatever descriptors our caller left open must not reach a service we start: one of
// them may be the write end of a pipe the caller reads to its end.
void closeInheritedOnExec() {
    // Lists this process's open descriptors through /proc, where each entry name is a descriptor
    // number.
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries);
    for (const QString& name : fds) {
        const int fd = name.toInt();
        // Standard input, output and error are left as they are.
        if (fd > STDERR_FILENO) {
            const int flags = ::fcntl(fd, F_GETFD);
            // A descriptor that is no longer open yields -1 and is skipped.
            if (flags >= 0)
                ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
}

void write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // The stream is flushed on every call, so the text is written out before the program goes on
    // or returns.
    std::fflush(stream);
}

Invocation currentInvocation() {
    Invocation inv;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        inv.environment.insert(key, env.value(key));
    // HOME from the environment wins; Qt's home path is used only when HOME is unset.
    inv.home = inv.environment.value(QStringLiteral("HOME"), QDir::homePath());
    inv.uid = static_cast<unsigned>(::getuid());
    // The user name stays empty when the passwd lookup fails.
    if (const passwd* pw = ::getpwuid(::getuid()))
        inv.userName = QString::fromLocal8Bit(pw->pw_name);
    inv.selfExecutable = QCoreApplication::applicationFilePath();
    return inv;
}

} // namespace

int main(int argc, char** argv) {
    // Runs first, before QCoreApplication exists, so it acts on the descriptors the caller handed
    // over.
    closeInheritedOnExec();
    QCoreApplication app(argc, argv);
    const Invocation inv = currentInvocation();

    // A watcher this program started beside a service (see Supervisor).
    const QStringList args = QCoreApplication::arguments();
    // --supervise needs at least one more argument; a further argument equal to --report turns on
    // the report flag.
    if (args.value(1) == QLatin1String("--supervise") && args.size() >= 3)
        return superviseService(supervisorSetupFor(inv), args[2],
                                args.value(3) == QLatin1String("--report"));

    const ParsedCommand parsed =
        parseCommand(QCoreApplication::arguments().mid(1), inv.home, QDir::currentPath());
    if (!parsed.command) {
        write(stderr, parsed.error);
        return kExitUsage;
    }
    QString problem;
    const std::unique_ptr<ServiceManager> manager = chooseManager(inv, &problem);
    if (!manager) {
        write(stderr, QStringLiteral("mimora-launchctl: %1\n").arg(problem));
        return kExitFailed;
    }
    const Outcome outcome = runCommand(*parsed.command, inv.uid, *manager);
    // Exit code 0 sends the output to stdout; any other code sends it to stderr.
    write(outcome.exitCode == 0 ? stdout : stderr, outcome.output);
    return outcome.exitCode;
}
