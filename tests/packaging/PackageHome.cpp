/*
 * Gives each packaging test a private home and the means to drive the shipped scripts inside it.
 * The constructor saves every variable in kManagedVariables, points HOME and the XDG folders into
 * the temporary home and clears the rest. Only after that does it build the Profile, so the
 * profile's paths follow the test home. Scripts run through bash and launchctl calls go through
 * the profile's tool, each result gathered into a ScriptRun. daemonPid records each daemon it
 * sees; the destructor boots the service out, kills any of those daemons still alive and then
 * restores the environment.
 */
#include "PackageHome.h"

#include "backend/BackendRunner.h"
#include "setup/InstallChecks.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace mimora::test {

namespace {

// Every variable the constructor sets or clears; each is saved before any change, so the
// destructor can put it back.
const char* const kManagedVariables[] = {"HOME",
                                         "XDG_DATA_HOME",
                                         "XDG_STATE_HOME",
                                         "XDG_CONFIG_HOME",
                                         "XDG_CACHE_HOME",
                                         "XDG_RUNTIME_DIR",
                                         "MIMORA_LAUNCHCTL",
                                         "MIMORA_SYSTEMCTL",
                                         "MIMORA_INSTALL_WAIT_SECONDS",
                                         "CODEX_HOME",
                                         "CLAUDE_CONFIG_DIR",
                                         "GEMINI_CLI_HOME"};

// One minute bounds each script, each launchctl call and each tree-hash run.
constexpr int kScriptTimeoutMs = 60000;

QMap<QString, QString> currentEnvironment() {
    QMap<QString, QString> env;
    const QProcessEnvironment sys = QProcessEnvironment::systemEnvironment();
    for (const QString& key : sys.keys())
        env.insert(key, sys.value(key));
    return env;
}

// Copies files, hidden ones included, to the same relative places under `to`, creating folders as
// needed. Permissions are copied too, so scripts and the helper stay executable. It throws on the
// first file that cannot be copied, and a target that already exists counts as one.
void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target) || !QFile::setPermissions(target, QFile::permissions(file)))
            throw std::runtime_error("could not copy the package");
    }
}

// Output lines as the application takes them: trimmed, empty ones left out.
QStringList nonEmptyLines(const QByteArray& output) {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

} // namespace

QString ScriptRun::errorReason() const {
    // Searched from the end, so the last error line wins; mid(8) drops the eight-character prefix,
    // turning "[error] disk full" into "disk full".
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->startsWith(QStringLiteral("[error] ")))
            return it->mid(8);
    }
    return {};
}

QString ScriptRun::describe() const {
    return QStringLiteral("exit %1\n%2\nstderr: %3")
        .arg(exitCode)
        .arg(lines.join(QLatin1Char('\n')), errors);
}

PackageHome::PackageHome() {
    // All managed variables are saved up front, so the destructor also restores the ones the
    // constructor only clears.
    for (const char* name : kManagedVariables)
        saveEnv(name);
    const QString home = home_.path();
    const QString runtime = home + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/it's 100%h ${HOME}")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/.local/state")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // The agents' folders of the person running the tests must not reach the test's
    // service, nor its setup of the agents.
    for (const char* name : {"MIMORA_LAUNCHCTL", "MIMORA_SYSTEMCTL", "MIMORA_INSTALL_WAIT_SECONDS",
                             "CODEX_HOME", "CLAUDE_CONFIG_DIR", "GEMINI_CLI_HOME"})
        qunsetenv(name);

    profile_ = linuxProfile(home, static_cast<unsigned>(::getuid()), currentEnvironment(),
                            QStringLiteral(MIMORA_BIN_DIR));
}

PackageHome::~PackageHome() {
    // Whatever the test left running: the service stops through its own manager first,
    // and any daemon still alive after that is ended by its id.
    daemonPid();
    launchctl({QStringLiteral("bootout"), serviceTarget()});
    for (const qint64 pid : daemons_) {
        // Each recorded daemon gets the default five seconds to end after bootout; SIGKILL follows
        // only if it is still alive.
        if (!waitUntilGone(pid))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    for (const auto& [name, value] : savedEnv_) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

void PackageHome::saveEnv(const char* name) {
    // Only the first save of a name counts, so repeated setEnv calls still restore the value from
    // before the test.
    for (const auto& saved : savedEnv_) {
        if (saved.first == name)
            return;
    }
    savedEnv_.emplace_back(QByteArray(name), qEnvironmentVariableIsSet(name)
                                                 ? std::optional<QByteArray>(qgetenv(name))
                                                 : std::nullopt);
}

void PackageHome::setEnv(const char* name, const QByteArray& value) {
    saveEnv(name);
    qputenv(name, value);
}

QString PackageHome::builtResources() {
    return QStringLiteral(MIMORA_BIN_DIR "/resources");
}

QString PackageHome::copyPackage(const QString& name) const {
    const QString root = home_.path() + QLatin1Char('/') + name;
    copyTree(builtResources(), root + QStringLiteral("/resources"));
    // The link puts mimora-launchctl beside the copied resources folder, where it sits in the
    // build folder.
    if (!QFile::link(QStringLiteral(MIMORA_BIN_DIR "/mimora-launchctl"),
                     root + QStringLiteral("/mimora-launchctl")))
        throw std::runtime_error("could not place mimora-launchctl beside the package");
    return root + QStringLiteral("/resources");
}

ScriptRun PackageHome::runScript(const QString& script, const QStringList& args,
                                 const std::optional<QByteArray>& input) const {
    QProcess process;
    process.setProgram(QStringLiteral("/bin/bash"));
    process.setArguments(QStringList{script} + args);
    // Without input, standard input is the null device, so a prompt reads end of file at once
    // instead of waiting out the timeout.
    if (!input)
        process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    ScriptRun run;
    if (!process.waitForStarted())
        return run;
    if (input) {
        process.write(*input);
        // Closing after the answer lets a later read see end of file.
        process.closeWriteChannel();
    }
    // After a timeout the script is killed and exitCode stays -1, as it does for a crash; the
    // output gathered until then is still kept.
    if (!process.waitForFinished(kScriptTimeoutMs)) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.lines = nonEmptyLines(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

ScriptRun PackageHome::install(const QString& resources) const {
    return runScript(resources + QStringLiteral("/bootstrap.sh"),
                     {resources + QStringLiteral("/backend")});
}

ScriptRun PackageHome::launchctl(const QStringList& args) const {
    QProcess process;
    // Standard error is merged into lines, so errors stays empty for launchctl runs.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(profile_.launchctl, args);
    ScriptRun run;
    if (process.waitForFinished(kScriptTimeoutMs) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.lines = nonEmptyLines(process.readAll());
    return run;
}

QString PackageHome::serviceTarget() const {
    return QStringLiteral("gui/%1/ai.mimora.capture").arg(::getuid());
}

std::optional<qint64> PackageHome::daemonPid() {
    const ScriptRun status = launchctl({QStringLiteral("print"), serviceTarget()});
    static const QRegularExpression pidLine(QStringLiteral("^pid = (\\d+)$"));
    for (const QString& line : status.lines) {
        const QRegularExpressionMatch m = pidLine.match(line);
        // A pid counts only when print succeeded and a trimmed line reads exactly "pid = N"; it is
        // recorded once, for the destructor.
        if (status.exitCode == 0 && m.hasMatch()) {
            const qint64 pid = m.captured(1).toLongLong();
            if (std::find(daemons_.begin(), daemons_.end(), pid) == daemons_.end())
                daemons_.push_back(pid);
            return pid;
        }
    }
    return std::nullopt;
}

std::optional<QString> PackageHome::askSocket(const QString& query) const {
    const BackendRunner runner(profile_, dispatcher_);
    return runner.socketFastPath({QStringLiteral("ui"), query});
}

bool isAlive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The stat line reads "pid (name) state ...", and the name may itself hold ')', so the last
    // one is taken and the state is two characters after it. In "123 (tail) S", ')' is at 9 and
    // 'S' at 11. Z (zombie) and X (dead) count as ended. A pid of zero or less gives false before
    // /proc is read.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

bool waitUntilGone(qint64 pid, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 ms; true at once if the process is already gone, false once timeoutMs passes
    // with it still alive.
    while (isAlive(pid)) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

std::vector<qint64> processesMentioning(const QString& text) {
    std::vector<qint64> found;
    const QByteArray needle = QFile::encodeName(text);
    for (const QString& entry :
         QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // Non-numeric entries and processes that are gone or have ended are skipped.
        if (!numeric || !isAlive(pid))
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // cmdline separates the arguments with NUL bytes, so a needle without one matches inside a
        // single argument.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle))
            found.push_back(pid);
    }
    return found;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed open or a short write throws, so a test never goes on with half a file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("could not write a test file");
}

std::optional<QString> computeTreeHash(const QString& tree, const QString& manifest) {
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    // The script's output is merged and dropped. A timeout or a non-zero exit gives nullopt;
    // otherwise the tree_hash is read back from the manifest the script wrote.
    cmake.start(QStringLiteral(MIMORA_CMAKE_COMMAND),
                {QStringLiteral("-DTREE=") + tree, QStringLiteral("-DMANIFEST=") + manifest,
                 QStringLiteral("-P"), QStringLiteral(MIMORA_TREE_HASH_SCRIPT)});
    if (!cmake.waitForFinished(kScriptTimeoutMs) || cmake.exitCode() != 0)
        return std::nullopt;
    return manifestTreeHash(manifest);
}

} // namespace mimora::test
