/*
 * Identifies processes by pid together with start time, read from /proc/<pid>/stat, and stops them
 * with signals. Waiting works by polling isRunning every 20 ms.
 */
#include "ProcessProbe.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>
#include <csignal>
#include <unistd.h>

namespace mimora::launchctl {

namespace {

struct StatFields {
    char state = '?';
    quint64 startTime = 0;
};

std::optional<StatFields> readStat(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads at most 4096 bytes of the stat line.
    const QByteArray stat = f.read(4096);
    // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // simplified() collapses runs of whitespace and drops the trailing newline, so splitting gives
    // one entry per field.
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // After comm, the state is field 3 of the line and the start time field 22.
    if (fields.size() < 20 || fields[0].isEmpty())
        return std::nullopt;
    bool ok = false;
    StatFields out;
    out.state = fields[0][0];
    // Field n of the line sits at index n - 3 after comm, so start time (field 22) is index 19.
    // That is why at least 20 entries are required.
    out.startTime = fields[19].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return out;
}

bool waitUntilEnded(const ProcessIdentity& process, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (isRunning(process)) {
        if (timer.elapsed() >= ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

void signalGroup(const ProcessIdentity& process, int sig) {
    const pid_t pid = static_cast<pid_t>(process.pid);
    // A failed getpgid (-1), or group 1, falls through to signalling the pid alone.
    const pid_t group = ::getpgid(pid);
    // We start services as session leaders; signal their whole group unless it is ours.
    if (group > 1 && group == pid && group != ::getpgrp())
        ::kill(-group, sig);
    else
        ::kill(pid, sig);
}

} // namespace

std::optional<ProcessIdentity> identifyProcess(qint64 pid) {
    if (pid <= 0)
        return std::nullopt;
    const std::optional<StatFields> stat = readStat(pid);
    if (!stat)
        return std::nullopt;
    return ProcessIdentity{pid, stat->startTime};
}

bool isRunning(const ProcessIdentity& process) {
    if (process.pid <= 0)
        return false;
    const std::optional<StatFields> stat = readStat(process.pid);
    // A changed start time means the pid now belongs to another process. States 'Z' and 'X' have
    // ended even though their entry remains.
    return stat && stat->startTime == process.startTime && stat->state != 'Z' && stat->state != 'X';
}

bool terminateProcess(const ProcessIdentity& process, int graceMs) {
    // A process that has already ended counts as terminated without any signal being sent.
    if (!isRunning(process))
        return true;
    signalGroup(process, SIGTERM);
    if (waitUntilEnded(process, graceMs))
        return true;
    signalGroup(process, SIGKILL);
    // After SIGKILL, waits up to another 5000 ms; the result is false only if the process still
    // runs then.
    return waitUntilEnded(process, 5000);
}

} // namespace mimora::launchctl
