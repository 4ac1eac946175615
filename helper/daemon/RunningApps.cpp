#include "daemon/RunningApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mimora::helper {

namespace {

struct Identity {
    const char* executable;
    const char* displayName;
};

// Gemini and Perplexity have no Linux app.
constexpr Identity kIdentities[] = {
    {"claude-desktop", "Claude"},
    {"chatgpt", "ChatGPT"},
    {"codex", "Codex"},
};

QString baseName(QString path) {
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10); // an executable replaced by an upgrade while running
    return QFileInfo(path).fileName();
}

// The names a process can be recognised by: the executable it runs, its short command
// name (cut to 15 bytes by the kernel), and its first argument (a script run by an
// interpreter shows up there).
QStringList processNames(const QString& dir) {
    QStringList names;
    const QString exe = QFile::symLinkTarget(dir + QStringLiteral("/exe"));
    if (!exe.isEmpty())
        names << baseName(exe);
    QFile comm(dir + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly))
        names << QString::fromLocal8Bit(comm.readAll().trimmed());
    QFile cmdline(dir + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray args = cmdline.read(4096);
        names << baseName(QString::fromLocal8Bit(args.left(args.indexOf('\0'))));
    }
    return names;
}

} // namespace

QStringList runningTrackedApps(const QString& procRoot) {
    QStringList running;
    const QStringList pids = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QStringList names = processNames(procRoot + QLatin1Char('/') + pid);
        for (const Identity& id : kIdentities) {
            const QString name = QLatin1String(id.displayName);
            if (!running.contains(name) && names.contains(QLatin1String(id.executable)))
                running << name;
        }
        if (running.size() == static_cast<qsizetype>(std::size(kIdentities)))
            break;
    }
    // Report in the tracked apps' own order, whatever order the processes came in.
    QStringList ordered;
    for (const Identity& id : kIdentities)
        if (running.contains(QLatin1String(id.displayName)))
            ordered << QLatin1String(id.displayName);
    return ordered;
}

} // namespace mimora::helper
