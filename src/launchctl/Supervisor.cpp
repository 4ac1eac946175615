/*
 * Keeps launchd-style services running from its own files. The registry folder holds a lock file
 * and one LABEL.unit per loaded service, whose text is the path of its unit file. The run folder
 * holds LABEL.pid and LABEL.watch, each a "pid startTime" record of the service and of its
 * watcher. The constructor makes both folders and blocks on an exclusive flock of the lock, which
 * it holds until destruction; it then marks the session and gives a watcher to any running service
 * that lacks one. A start either spawns the service and records it, or spawns a `--supervise LABEL
 * --report` watcher and waits on a pipe for its verdict. A stop ends the watcher before the
 * service.
 */
#include "Supervisor.h"

#include "ProcessProbe.h"
#include "ServiceSpawn.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace mimora::launchctl {

namespace {

// A kickstart -k this soon after our own start would only throw the start-up away: the
// application's forced restart registers the service again (which starts it) and
// kickstarts it at once.
constexpr qint64 kFreshStartMs = 2000;
// How long a watcher may take to report its first start.
constexpr int kReportTimeoutMs = 15000;

// Returns an empty string when the file cannot be opened. It reads at most 64 KiB and trims, so
// the newline that writeText adds is dropped again.
QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(64 * 1024)).trimmed();
}

bool writeText(const QString& path, const QString& text) {
    // QSaveFile writes a temporary file and renames it on commit, so a reader sees either the old
    // record or the whole new one. Returns false when opening or committing fails.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8() + '\n');
    return f.commit();
}

// Everything the watcher writes on descriptor 3 until it closes it.
QString readReport(int fd) {
    QByteArray text;
    // Reading stops on EOF, which comes only once every copy of the write end is closed, on a poll
    // or read error, or after 15 s in total across all reads. Whatever arrived so far is returned
    // in each case.
    QDeadlineTimer deadline(kReportTimeoutMs);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
        // An interrupted wait restarts with only the time that remains.
        if (ready < 0 && errno == EINTR)
            continue;
        // A result of 0 means the deadline has passed.
        if (ready <= 0)
            return QString::fromUtf8(text);
        char buf[1024];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return QString::fromUtf8(text);
        text.append(buf, n);
    }
}

} // namespace

QString SupervisorFiles::registrationFile(const QString& label) const {
    // The label is used as given, e.g. "ai.x" -> "<registryDir>/ai.x.unit". Only isRegistered
    // refuses a '/'.
    return setup_.registryDir + QLatin1Char('/') + label + QStringLiteral(".unit");
}

QString SupervisorFiles::pidFile(const QString& label) const {
    return setup_.runDir + QLatin1Char('/') + label + QStringLiteral(".pid");
}

QString SupervisorFiles::watchFile(const QString& label) const {
    return setup_.runDir + QLatin1Char('/') + label + QStringLiteral(".watch");
}

QString SupervisorFiles::registeredUnitFile(const QString& label) const {
    return readText(registrationFile(label));
}

bool SupervisorFiles::isRegistered(const QString& label) const {
    // A label containing '/' counts as unregistered even if such a path exists.
    return !label.contains(QLatin1Char('/')) && QFileInfo::exists(registrationFile(label));
}

QStringList SupervisorFiles::registeredLabels() const {
    QStringList labels;
    for (const QString& file :
         QDir(setup_.registryDir).entryList({QStringLiteral("*.unit")}, QDir::Files, QDir::Name))
        labels << file.chopped(5);
    return labels;
}

std::optional<ProcessIdentity> SupervisorFiles::recordedIdentity(const QString& file) {
    // "1234 5678" gives pid 1234 and start time 5678. A missing file reads as "", which splits
    // into one field, so it gives none, as does any text without exactly one space. Non-numeric
    // fields become 0.
    const QStringList fields = readText(file).split(QLatin1Char(' '));
    if (fields.size() != 2)
        return std::nullopt;
    return ProcessIdentity{fields[0].toLongLong(), fields[1].toULongLong()};
}

std::optional<ProcessIdentity> SupervisorFiles::recordedProcess(const QString& file) {
    const std::optional<ProcessIdentity> process = recordedIdentity(file);
    // isRunning decides whether the recorded process still lives. A stale file is left in place
    // for the caller to remove.
    if (!process || !isRunning(*process))
        return std::nullopt;
    return process;
}

bool SupervisorFiles::record(const QString& file, const ProcessIdentity& process) {
    // Writes the "pid startTime" line that recordedIdentity reads back. Returns false when the
    // file cannot be saved.
    return writeText(file, QStringLiteral("%1 %2").arg(process.pid).arg(process.startTime));
}

std::optional<ServiceUnit> SupervisorFiles::unitOf(const QString& label,
                                                   const QString& unitFile) const {
    // The specifiers are copied so that the per-service unit name, used by %n and %N, never lands
    // in the shared setup.
    UnitSpecifiers specifiers = setup_.specifiers;
    specifiers.unitName = label + QStringLiteral(".service");
    return readServiceUnit(unitFile, specifiers, setup_.environment);
}

SpawnRequest SupervisorFiles::spawnRequest(const ServiceUnit& unit) const {
    SpawnRequest request;
    request.command = unit.command;
    // A unit without WorkingDirectory= falls back to the %h home folder.
    request.workingDirectory =
        unit.workingDirectory.isEmpty() ? setup_.specifiers.home : unit.workingDirectory;
    request.environment = setup_.environment;
    // The unit's Environment= entries replace setup entries that have the same name.
    request.environment.insert(unit.environment);
    request.standardOutput = unit.standardOutput;
    request.standardError = unit.standardError;
    return request;
}

Supervisor::Supervisor(SupervisorSetup setup) : setup_(std::move(setup)), files_(setup_) {
    // Each folder is made with its parents and narrowed to owner-only access. If either cannot be
    // made, the lock is never taken and isReady stays false.
    for (const QString& dir : {setup_.registryDir, setup_.runDir}) {
        if (!QDir().mkpath(dir))
            return;
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Close-on-exec: a service we start must not inherit, and so keep, the lock.
    const QByteArray lockPath = QFile::encodeName(setup_.registryDir + QStringLiteral("/lock"));
    lockFd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // flock blocks until every other invocation has closed its lock descriptor, so commands run
    // one at a time. A failed flock leaves the supervisor not ready.
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX) != 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    // Session marking and watcher repair touch shared files, so they run only under the lock.
    if (lockFd_ >= 0) {
        noteSession();
        watchUnwatchedServices();
    }
}

Supervisor::~Supervisor() {
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

void Supervisor::beginQuery() {
    if (lockFd_ >= 0)
        startLoadedServicesOncePerSession();
}

// Every invocation marks the session as begun; only a `print` that is the first of its
// session starts the loaded services (a first stop or start needs no start before it).
void Supervisor::noteSession() {
    if (setup_.runDir == setup_.registryDir)
        return; // no login session to tell apart
    const QString marker = setup_.runDir + QStringLiteral("/session");
    // The marker lives in the run folder, which the system empties when the session ends. An
    // existing marker therefore means an earlier invocation of this session already ran.
    if (QFileInfo::exists(marker))
        return;
    firstOfSession_ = true;
    writeText(marker, QString());
}

void Supervisor::startLoadedServicesOncePerSession() {
    if (!firstOfSession_)
        return;
    // The flag is cleared before anything starts, so a second query from the same process starts
    // nothing.
    firstOfSession_ = false;
    // Only services without a live pid record are started, and their start failures are not
    // reported.
    for (const QString& label : files_.registeredLabels())
        if (!runningProcess(label))
            start(label, files_.registeredUnitFile(label));
}

// A watcher that was killed leaves its service running unwatched; whichever invocation
// comes next puts a new watcher beside it.
void Supervisor::watchUnwatchedServices() {
    for (const QString& label : files_.registeredLabels()) {
        if (!runningProcess(label) || SupervisorFiles::recordedProcess(files_.watchFile(label)))
            continue;
        const std::optional<ServiceUnit> unit =
            files_.unitOf(label, files_.registeredUnitFile(label));
        // An unreadable unit or Restart=no means no watcher is wanted.
        if (!unit || unit->restart == QLatin1String("no"))
            continue;
        SpawnRequest request;
        // Without --report the watcher takes over the running service instead of starting a new
        // one.
        request.command = {setup_.selfExecutable, QStringLiteral("--supervise"), label};
        request.environment = setup_.environment;
        request.workingDirectory = QStringLiteral("/");
        request.standardOutput = QStringLiteral("null");
        request.standardError = QStringLiteral("null");
        // The watch file is written only when the spawn produced a process.
        if (const SpawnResult spawned = spawnService(request); spawned.process)
            SupervisorFiles::record(files_.watchFile(label), *spawned.process);
    }
}

std::optional<ProcessIdentity> Supervisor::runningProcess(const QString& label) const {
    return SupervisorFiles::recordedProcess(files_.pidFile(label));
}

bool Supervisor::startedMomentsAgo(const QString& label) const {
    // The pid file's modification time stands for the start time, and a missing file gives an
    // invalid date and so false. Example: recorded at 10:00:00.500 and checked at 10:00:02.000
    // gives 1500 ms < 2000, so true.
    const QDateTime recorded = QFileInfo(files_.pidFile(label)).lastModified();
    return recorded.isValid() &&
           recorded.msecsTo(QDateTime::currentDateTime()) < kFreshStartMs;
}

std::optional<ServiceStatus> Supervisor::status(const QString& label) {
    // An unknown label gives none rather than a stopped status.
    if (!files_.isRegistered(label))
        return std::nullopt;
    ServiceStatus status;
    status.label = label;
    status.unitFile = files_.registeredUnitFile(label);
    // program is the first word of ExecStart=. It stays empty when the unit cannot be read.
    if (const std::optional<ServiceUnit> unit = files_.unitOf(label, status.unitFile);
        unit && !unit->command.isEmpty())
        status.program = unit->command.first();
    if (const std::optional<ProcessIdentity> process = runningProcess(label)) {
        status.running = true;
        status.pid = process->pid;
    }
    return status;
}

Outcome Supervisor::bootstrap(const QString& label, const QString& unitFile) {
    // The unit is checked before anything is registered, so a bad file leaves no registration
    // behind.
    const std::optional<ServiceUnit> unit = files_.unitOf(label, unitFile);
    if (!unit)
        return {kExitIoError,
                bootstrapFailedText(kExitIoError, QStringLiteral("Input/output error"))};
    if (unit->command.isEmpty())
        return {kExitIoError,
                bootstrapFailedText(kExitIoError, QStringLiteral("Input/output error")) + unitFile +
                    QStringLiteral(": no ExecStart= command in its [Service] section\n")};
    // The registration stores the unit file's path, not its content, so every later call rereads
    // that path.
    if (!writeText(files_.registrationFile(label), unitFile))
        return {kExitIoError,
                bootstrapFailedText(kExitIoError, QStringLiteral("Input/output error"))};
    // The first start's outcome becomes bootstrap's outcome. The registration stays even when that
    // start fails.
    return start(label, unitFile);
}

Outcome Supervisor::bootout(const QString& label) {
    // stop runs while the registration still exists, so the unit's stop timeout can still be read.
    // The outcome is always success.
    stop(label, files_.registeredUnitFile(label));
    QFile::remove(files_.registrationFile(label));
    return {};
}

Outcome Supervisor::kickstart(const QString& label, bool killFirst) {
    const QString unitFile = files_.registeredUnitFile(label);
    // If the service is running and killFirst is false, nothing happens. With killFirst, a start
    // less than 2 s old is kept. A service that is not running is started either way.
    if (runningProcess(label)) {
        if (!killFirst || startedMomentsAgo(label))
            return {};
        stop(label, unitFile);
    }
    return start(label, unitFile);
}

Outcome Supervisor::start(const QString& label, const QString& unitFile) {
    const std::optional<ServiceUnit> unit = files_.unitOf(label, unitFile);
    // An unreadable unit and an empty command are both reported as having no ExecStart= command.
    if (!unit || unit->command.isEmpty())
        return {
            kExitFailed,
            startFailedText(label, unitFile + QStringLiteral(": no ExecStart= command to run"))};
    // A watcher left from an earlier start (waiting to restart, say) gives way to this one.
    if (const auto watcher = SupervisorFiles::recordedProcess(files_.watchFile(label)))
        terminateProcess(*watcher, 1000);
    // The watch file is removed even when its watcher was already dead, which clears a stale
    // record.
    QFile::remove(files_.watchFile(label));
    // A watcher needs both a Restart= policy other than "no" and a known own executable. Otherwise
    // the service is spawned directly.
    if (unit->restart != QLatin1String("no") && !setup_.selfExecutable.isEmpty())
        return startWatched(label);
    const SpawnResult spawned = spawnService(files_.spawnRequest(*unit));
    if (!spawned.process)
        return {kExitFailed, startFailedText(label, spawned.error)};
    // This pid file is what runningProcess and startedMomentsAgo read.
    SupervisorFiles::record(files_.pidFile(label), *spawned.process);
    return {};
}

// The watcher starts the service itself, so that it is the service's parent and learns
// how it ended; it tells us on a pipe whether the first start worked.
Outcome Supervisor::startWatched(const QString& label) {
    int fds[2];
    // Both ends are close-on-exec, so only the descriptor passed as reportFd reaches the watcher.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {kExitFailed, startFailedText(label, QStringLiteral("cannot make a pipe"))};
    // Kept clear of descriptor 3, where the watcher expects it.
    const int writeEnd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    ::close(fds[1]);
    SpawnRequest request;
    request.command = {setup_.selfExecutable, QStringLiteral("--supervise"), label,
                       QStringLiteral("--report")};
    request.environment = setup_.environment;
    request.workingDirectory = QStringLiteral("/");
    request.standardOutput = QStringLiteral("null");
    request.standardError = QStringLiteral("null");
    request.reportFd = writeEnd;
    // Our copy of the write end is closed right after the spawn. readReport ends only when every
    // write end is closed, so keeping it open would make the wait last the full 15 s.
    const SpawnResult spawned = spawnService(request);
    ::close(writeEnd);
    if (!spawned.process) {
        ::close(fds[0]);
        return {kExitFailed, startFailedText(label, spawned.error)};
    }
    // The watcher is recorded before the wait, so a later stop can still find and end a watcher
    // that hangs.
    SupervisorFiles::record(files_.watchFile(label), *spawned.process);
    const QString report = readReport(fds[0]);
    ::close(fds[0]);
    if (report.startsWith(QLatin1String("ok")))
        return {};
    // "error exec failed\n" gives the reason "exec failed". Empty or any other text, as after a
    // timeout, gives the generic reason.
    const QString reason = report.startsWith(QLatin1String("error "))
                               ? report.mid(6).trimmed()
                               : QStringLiteral("the supervisor did not report");
    return {kExitFailed, startFailedText(label, reason)};
}

void Supervisor::stop(const QString& label, const QString& unitFile) {
    // The watcher goes first, or it would bring the service straight back.
    if (const auto watcher = SupervisorFiles::recordedProcess(files_.watchFile(label)))
        terminateProcess(*watcher, 1000);
    QFile::remove(files_.watchFile(label));
    if (const std::optional<ProcessIdentity> process = runningProcess(label)) {
        const std::optional<ServiceUnit> unit = files_.unitOf(label, unitFile);
        // The timeout is the unit's TimeoutStopSec=, or ServiceUnit's default when the unit cannot
        // be read.
        terminateProcess(*process, unit ? unit->stopTimeoutMs : ServiceUnit().stopTimeoutMs);
    }
    // The pid file is removed even when no live process was found, which drops a stale record.
    QFile::remove(files_.pidFile(label));
}

} // namespace mimora::launchctl
