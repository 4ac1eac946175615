#include "daemon/RunningApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dirent.h>
#include <set>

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

// The identity a process directory matches, -1 for none.
int identityOf(const QString& dir) {
    const QStringList names = processNames(dir);
    for (std::size_t i = 0; i < std::size(kIdentities); ++i)
        if (names.contains(QLatin1String(kIdentities[i].executable)))
            return static_cast<int>(i);
    return -1;
}

QStringList ordered(const std::set<int>& found) {
    QStringList names;
    for (const int i : found)
        names << QLatin1String(kIdentities[i].displayName);
    return names;
}

} // namespace

RunningAppsScanner::RunningAppsScanner(QString procRoot, int youngScans)
    : procRoot_(std::move(procRoot)), youngScans_(youngScans) {}

QStringList RunningAppsScanner::scan() {
    std::set<int> found;
    std::map<long, Seen> now;
    const QByteArray root = QFile::encodeName(procRoot_);
    if (DIR* dir = ::opendir(root.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0')
                continue;
            Seen s;
            if (const auto known = seen_.find(pid); known != seen_.end())
                s = known->second;
            if (s.scans < youngScans_)
                s.app = identityOf(procRoot_ + QLatin1Char('/') + QString::number(pid));
            ++s.scans;
            if (s.app >= 0)
                found.insert(s.app);
            now.emplace(pid, s);
        }
        ::closedir(dir);
    }
    seen_ = std::move(now);
    return ordered(found);
}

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
