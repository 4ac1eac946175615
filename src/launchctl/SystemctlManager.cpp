/*
 * Carries out the service verbs by running `systemctl --user` as a child process. systemctl runs
 * one command and turns its exit status and merged output into an Outcome. runSteps chains the
 * commands a verb needs. status asks `show` for a fixed set of properties, and statusFromShow then
 * decides whether the unit counts as loaded and whether it is running.
 */
#include "SystemctlManager.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

namespace mimora::launchctl {

namespace {

// systemctl stop waits for the service's own stop timeout; this only guards against a hang.
constexpr int kSystemctlTimeoutMs = 180000;

QString unitName(const QString& label) {
    return label + QStringLiteral(".service");
}

} // namespace

std::optional<ServiceStatus> statusFromShow(const QString& label, const QString& showOutput) {
    QMap<QString, QString> props;
    // Each line is split at its first '='. Lines with no '=', or with '=' first, are skipped, and
    // a repeated key keeps its last value.
    for (const QString& line : showOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            props.insert(line.left(eq), line.mid(eq + 1).trimmed());
    }
    // A unit that systemd could not find or parse does not count as loaded.
    if (props.value(QStringLiteral("LoadState")) != QStringLiteral("loaded"))
        return std::nullopt;
    const QString active = props.value(QStringLiteral("ActiveState"));
    const QString fileState = props.value(QStringLiteral("UnitFileState"));
    static const QStringList liveStates = {
        QStringLiteral("active"), QStringLiteral("activating"), QStringLiteral("deactivating"),
        QStringLiteral("reloading"), QStringLiteral("refreshing")};
    static const QStringList startsAtLogin = {QStringLiteral("enabled"),
                                              QStringLiteral("enabled-runtime")};
    // A unit counts when it is live now or enabled for login. Example: ActiveState=inactive with
    // UnitFileState=disabled, the state left after bootout, gives none.
    if (!liveStates.contains(active) && !startsAtLogin.contains(fileState))
        return std::nullopt;

    ServiceStatus status;
    status.label = label;
    status.unitFile = props.value(QStringLiteral("FragmentPath"));
    const qint64 pid = props.value(QStringLiteral("MainPID")).toLongLong();
    // activating, deactivating and refreshing count as loaded but not running, and so does
    // MainPID=0.
    status.running =
        (active == QStringLiteral("active") || active == QStringLiteral("reloading")) && pid > 0;
    if (status.running)
        status.pid = pid;
    bool hasExit = false;
    const int exitStatus = props.value(QStringLiteral("ExecMainStatus")).toInt(&hasExit);
    // An exit code is reported only for a stopped unit whose main process has run (ExecMainPID >
    // 0) and whose ExecMainStatus parsed as a number.
    if (!status.running && hasExit && props.value(QStringLiteral("ExecMainPID")).toLongLong() > 0)
        status.lastExitCode = exitStatus;
    return status;
}

SystemctlManager::SystemctlManager(QString systemctl, QString userUnitDir)
    : systemctl_(std::move(systemctl)), userUnitDir_(QDir::cleanPath(userUnitDir)) {}

Outcome SystemctlManager::systemctl(const QStringList& args) const {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Standard input comes from the null device, so systemctl cannot sit waiting for input.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(systemctl_, QStringList{QStringLiteral("--user")} + args);
    if (!p.waitForStarted())
        return {kExitFailed, QStringLiteral("%1: %2\n").arg(systemctl_, p.errorString())};
    // The child is killed only after 180 s, and it is then waited for so no child is left behind.
    if (!p.waitForFinished(kSystemctlTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {kExitFailed, QStringLiteral("%1 --user %2: no answer\n")
                                 .arg(systemctl_, args.join(QLatin1Char(' ')))};
    }
    // A crash reports kExitFailed rather than an exit code.
    const int code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : kExitFailed;
    return {code, QString::fromUtf8(p.readAll())};
}

Outcome SystemctlManager::runSteps(const QList<QStringList>& steps) const {
    Outcome all;
    // Every step runs even after one fails. The exit code is the first failure's, and output is
    // collected only from failures. Example: enable exits 1 and start exits 5, giving exit 1 with
    // both outputs.
    for (const QStringList& step : steps) {
        const Outcome one = systemctl(step);
        if (one.exitCode != 0) {
            all.output += one.output;
            if (all.exitCode == 0)
                all.exitCode = one.exitCode;
        }
    }
    return all;
}

void SystemctlManager::reloadDefinitions() {
    // The outcome is ignored.
    systemctl({QStringLiteral("daemon-reload")});
}

std::optional<ServiceStatus> SystemctlManager::status(const QString& label) {
    const Outcome show =
        systemctl({QStringLiteral("show"), unitName(label),
                   QStringLiteral("--property=LoadState,ActiveState,SubState,UnitFileState,"
                                  "MainPID,ExecMainPID,ExecMainStatus,FragmentPath")});
    // A failing show, such as one where the user's systemd cannot be reached, reads as not loaded.
    if (show.exitCode != 0)
        return std::nullopt;
    return statusFromShow(label, show.output);
}

Outcome SystemctlManager::bootstrap(const QString& label, const QString& unitFile) {
    // A unit outside the user's unit folder is linked in by enabling it by path.
    const bool inUnitDir = QFileInfo(unitFile).absolutePath() == userUnitDir_ &&
                           QFileInfo(unitFile).fileName() == unitName(label);
    const QString enableArg = inUnitDir ? unitName(label) : unitFile;
    return runSteps(
        {{QStringLiteral("enable"), enableArg}, {QStringLiteral("start"), unitName(label)}});
}

Outcome SystemctlManager::bootout(const QString& label) {
    return runSteps(
        {{QStringLiteral("stop"), unitName(label)}, {QStringLiteral("disable"), unitName(label)}});
}

Outcome SystemctlManager::kickstart(const QString& label, bool killFirst) {
    // With killFirst the unit is restarted, which also starts a stopped unit. Otherwise it is
    // started, which leaves a running unit alone.
    return runSteps(
        {{killFirst ? QStringLiteral("restart") : QStringLiteral("start"), unitName(label)}});
}

} // namespace mimora::launchctl
