/*
 * Runs the mimora-launchctl binary from tests inside a throwaway home. The constructor prepares
 * the runtime folder and a fake systemctl, and environment() builds the variables every child
 * gets. run() waits for the whole output pipe to close and returns a LaunchctlResult, while
 * start() leaves the process running for the caller. processAlive reads /proc to tell a running
 * process from one that has ended.
 */
#include "LaunchctlRun.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

namespace mimora::test {

LaunchctlHome::LaunchctlHome() {
    QDir().mkpath(runtimeDir());
    setSystemctlBody("exit 0");
}

QString LaunchctlHome::unitPath(const QString& label) const {
    return home_.path() + "/.config/systemd/user/" + label + ".service";
}

QString LaunchctlHome::serviceTarget(const QString& label) const {
    return domainTarget() + "/" + label;
}

QString LaunchctlHome::domainTarget() const {
    return QString("gui/%1").arg(::getuid());
}

QString LaunchctlHome::writeUnit(const QString& label, const QString& serviceSection) const {
    return home_.write(".config/systemd/user/" + label + ".service",
                       ("[Unit]\nDescription=" + label + "\n\n[Service]\n" + serviceSection +
                        "\n[Install]\nWantedBy=default.target\n")
                           .toUtf8());
}

void LaunchctlHome::startUserManager() const {
    home_.write("run/systemd/private", "");
}

void LaunchctlHome::setSystemctlBody(const QString& body) {
    systemctl_ = std::make_unique<FakeTool>(home_.toolDir() + "/systemctl", body);
}

QProcessEnvironment LaunchctlHome::environment() const {
    // Starts empty, not from the system environment, so the child sees only these four variables;
    // PATH falls back to /usr/bin:/bin when the test's own is unset.
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH", "/usr/bin:/bin"));
    env.insert("HOME", home_.path());
    env.insert("XDG_RUNTIME_DIR", runtimeDir());
    env.insert("MIMORA_SYSTEMCTL", systemctl_->path());
    return env;
}

LaunchctlResult LaunchctlHome::run(const QStringList& args, int timeoutMs) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setWorkingDirectory(home_.path());
    // The pipeline ends only when every holder of launchctl's output has closed it.
    p.start("/bin/bash",
            QStringList{"-c", R"(set -o pipefail; "$0" "$@" 2>&1 | cat)", MIMORA_LAUNCHCTL_PATH} +
                args);
    LaunchctlResult result;
    // The wait covers bash and so the cat reading the pipe, which ends only when every writer has
    // closed it; pipefail makes bash's code launchctl's.
    result.finished = p.waitForFinished(timeoutMs);
    if (!result.finished) {
        p.kill();
        p.waitForFinished();
        return result;
    }
    result.exitCode = p.exitCode();
    result.output = QString::fromUtf8(p.readAllStandardOutput());
    return result;
}

std::unique_ptr<QProcess> LaunchctlHome::start(const QStringList& args) const {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(environment());
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(MIMORA_LAUNCHCTL_PATH, args);
    return p;
}

bool processAlive(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may itself hold ')', so the state letter is read two
    // characters past the last one: 'S' in "123 (svc.sh) S 1 …".
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

} // namespace mimora::test
