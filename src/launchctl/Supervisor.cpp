#include "Supervisor.h"

#include "ProcessProbe.h"
#include "ServiceSpawn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mimora::launchctl {

namespace {

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(64 * 1024)).trimmed();
}

bool writeText(const QString& path, const QString& text) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8() + '\n');
    return f.commit();
}

} // namespace

Supervisor::Supervisor(SupervisorSetup setup) : setup_(std::move(setup)) {
    for (const QString& dir : {setup_.registryDir, setup_.runDir}) {
        if (!QDir().mkpath(dir))
            return;
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Close-on-exec: a service we start must not inherit, and so keep, the lock.
    const QByteArray lockPath = QFile::encodeName(setup_.registryDir + QStringLiteral("/lock"));
    lockFd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX) != 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    if (lockFd_ >= 0)
        startLoadedServicesOncePerSession();
}

void Supervisor::startLoadedServicesOncePerSession() {
    if (setup_.runDir == setup_.registryDir)
        return; // no login session to tell apart
    const QString marker = setup_.runDir + QStringLiteral("/session");
    if (QFileInfo::exists(marker))
        return;
    writeText(marker, QString());
    const QStringList registrations =
        QDir(setup_.registryDir).entryList({QStringLiteral("*.unit")}, QDir::Files, QDir::Name);
    for (const QString& file : registrations) {
        const QString label = file.chopped(5);
        if (!runningProcess(label))
            start(label, registeredUnitFile(label));
    }
}

Supervisor::~Supervisor() {
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString Supervisor::registrationFile(const QString& label) const {
    return setup_.registryDir + QLatin1Char('/') + label + QStringLiteral(".unit");
}

QString Supervisor::pidFile(const QString& label) const {
    return setup_.runDir + QLatin1Char('/') + label + QStringLiteral(".pid");
}

QString Supervisor::registeredUnitFile(const QString& label) const {
    return readText(registrationFile(label));
}

std::optional<ProcessIdentity> Supervisor::runningProcess(const QString& label) const {
    const QStringList fields = readText(pidFile(label)).split(QLatin1Char(' '));
    if (fields.size() != 2)
        return std::nullopt;
    const ProcessIdentity process{fields[0].toLongLong(), fields[1].toULongLong()};
    if (!isRunning(process))
        return std::nullopt;
    return process;
}

std::optional<ServiceUnit> Supervisor::unitOf(const QString& label, const QString& unitFile) const {
    UnitSpecifiers specifiers = setup_.specifiers;
    specifiers.unitName = label + QStringLiteral(".service");
    return readServiceUnit(unitFile, specifiers, setup_.environment);
}

std::optional<ServiceStatus> Supervisor::status(const QString& label) {
    if (label.contains(QLatin1Char('/')) || !QFileInfo::exists(registrationFile(label)))
        return std::nullopt;
    ServiceStatus status;
    status.label = label;
    status.unitFile = registeredUnitFile(label);
    if (const std::optional<ServiceUnit> unit = unitOf(label, status.unitFile);
        unit && !unit->command.isEmpty())
        status.program = unit->command.first();
    if (const std::optional<ProcessIdentity> process = runningProcess(label)) {
        status.running = true;
        status.pid = process->pid;
    }
    return status;
}

Outcome Supervisor::bootstrap(const QString& label, const QString& unitFile) {
    const std::optional<ServiceUnit> unit = unitOf(label, unitFile);
    if (!unit)
        return {kExitIoError,
                bootstrapFailedText(kExitIoError, QStringLiteral("Input/output error"))};
    if (unit->command.isEmpty())
        return {kExitIoError,
                bootstrapFailedText(kExitIoError, QStringLiteral("Input/output error")) + unitFile +
                    QStringLiteral(": no ExecStart= command in its [Service] section\n")};
    if (!writeText(registrationFile(label), unitFile))
        return {kExitIoError,
                bootstrapFailedText(kExitIoError, QStringLiteral("Input/output error"))};
    return start(label, unitFile);
}

Outcome Supervisor::bootout(const QString& label) {
    stop(label, registeredUnitFile(label));
    QFile::remove(registrationFile(label));
    return {};
}

Outcome Supervisor::kickstart(const QString& label, bool killFirst) {
    const QString unitFile = registeredUnitFile(label);
    if (runningProcess(label)) {
        if (!killFirst)
            return {};
        stop(label, unitFile);
    }
    return start(label, unitFile);
}

Outcome Supervisor::start(const QString& label, const QString& unitFile) {
    const std::optional<ServiceUnit> unit = unitOf(label, unitFile);
    if (!unit || unit->command.isEmpty())
        return {
            kExitFailed,
            startFailedText(label, unitFile + QStringLiteral(": no ExecStart= command to run"))};
    SpawnRequest request;
    request.command = unit->command;
    request.workingDirectory =
        unit->workingDirectory.isEmpty() ? setup_.specifiers.home : unit->workingDirectory;
    request.environment = setup_.environment;
    request.environment.insert(unit->environment);
    request.standardOutput = unit->standardOutput;
    request.standardError = unit->standardError;
    const SpawnResult spawned = spawnService(request);
    if (!spawned.process)
        return {kExitFailed, startFailedText(label, spawned.error)};
    writeText(pidFile(label),
              QStringLiteral("%1 %2").arg(spawned.process->pid).arg(spawned.process->startTime));
    return {};
}

void Supervisor::stop(const QString& label, const QString& unitFile) {
    if (const std::optional<ProcessIdentity> process = runningProcess(label)) {
        const std::optional<ServiceUnit> unit = unitOf(label, unitFile);
        terminateProcess(*process, unit ? unit->stopTimeoutMs : ServiceUnit().stopTimeoutMs);
    }
    QFile::remove(pidFile(label));
}

} // namespace mimora::launchctl
