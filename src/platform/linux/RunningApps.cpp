#include "RunningApps.h"

#include "AppIdentities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace mimora {

namespace {

// /proc files are small; a cap keeps a strange one from costing much.
constexpr qint64 kMaxProcFile = 64 * 1024;

QByteArray readSmall(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(kMaxProcFile);
}

// systemd escapes unit name characters as \xNN; a dash inside an id arrives as \x2d.
QString unescapeUnitName(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 3 < text.size() &&
            text[i + 1] == QLatin1Char('x')) {
            bool ok = false;
            const int code = text.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QString scopeAppIdOfUnit(QString unit) {
    if (!unit.startsWith(QStringLiteral("app-")))
        return {};
    unit.remove(0, 4);
    if (unit.endsWith(QStringLiteral(".scope"))) {
        unit.chop(6);
        const qsizetype random = unit.lastIndexOf(QLatin1Char('-'));
        if (random <= 0)
            return {};
        unit.truncate(random);
    } else if (unit.endsWith(QStringLiteral(".service"))) {
        unit.chop(8);
        const qsizetype at = unit.indexOf(QLatin1Char('@'));
        if (at >= 0)
            unit.truncate(at);
    } else {
        return {};
    }
    // What is left is `[<launcher>-]<id>`; the id is escaped and holds no dash itself.
    QStringList parts = unit.split(QLatin1Char('-'));
    if (parts.size() > 1)
        parts.removeFirst();
    return unescapeUnitName(parts.join(QLatin1Char('-')));
}

QString flatpakIdFromInfo(const QByteArray& info) {
    bool inApplication = false;
    for (const QByteArray& raw : info.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inApplication = line == "[Application]";
            continue;
        }
        if (inApplication && line.startsWith("name="))
            return QString::fromUtf8(line.mid(5)).trimmed();
    }
    return {};
}

int parentPid(const QByteArray& stat) {
    // "pid (comm) state ppid ...": comm may hold blanks and parentheses of its own.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toInt() : 0;
}

bool isRuntime(const QString& name) {
    static const QStringList runtimes = {QStringLiteral("sh"),      QStringLiteral("bash"),
                                         QStringLiteral("dash"),    QStringLiteral("node"),
                                         QStringLiteral("nodejs"),  QStringLiteral("python"),
                                         QStringLiteral("python3"), QStringLiteral("electron")};
    return runtimes.contains(name);
}

// The name of what a runtime runs: "/usr/bin/claude-desktop" -> "claude-desktop",
// ".../bin/codex.js" -> "codex", "/usr/lib/claude-desktop/app.asar" -> "claude-desktop".
QString scriptName(const QString& path) {
    const QFileInfo info(path);
    const QString file = info.fileName();
    if (file.endsWith(QStringLiteral(".asar")) || file == QStringLiteral("app")) {
        QStringList folders = info.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!folders.isEmpty() && folders.last() == QStringLiteral("resources"))
            folders.removeLast();
        return folders.isEmpty() ? QString() : folders.last();
    }
    static const QRegularExpression scriptSuffix(QStringLiteral("\\.(js|mjs|cjs|py|sh)$"));
    QString name = file;
    name.remove(scriptSuffix);
    return name;
}

bool matchesName(const ProcessFacts& facts, const QStringList& names, const QStringList& wanted) {
    for (const QString& name : wanted) {
        if (names.contains(name))
            return true;
        // The kernel keeps only the first 15 bytes of a process name.
        if (!facts.comm.isEmpty() && name.toUtf8().left(15) == facts.comm.toUtf8())
            return true;
    }
    return false;
}

} // namespace

QString launcherScopeAppId(const QString& cgroupText) {
    // cgroup v1 lists one line per hierarchy, v2 a single "0::" line; any of them may
    // carry the systemd path. The innermost app unit is the one the launcher made.
    for (const QString& line : cgroupText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString path = line.section(QLatin1Char(':'), 2);
        const QStringList units = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (auto it = units.rbegin(); it != units.rend(); ++it) {
            const QString id = scopeAppIdOfUnit(*it);
            if (!id.isEmpty())
                return id;
        }
    }
    return {};
}

bool isElectronHelper(const QStringList& argv) {
    // Chromium may rewrite its command line into one blank-separated argument.
    static const QRegularExpression typeFlag(QStringLiteral("(^|\\s)--type="));
    for (const QString& arg : argv) {
        if (typeFlag.match(arg).hasMatch())
            return true;
    }
    return false;
}

QStringList processNames(const ProcessFacts& facts) {
    QStringList names;
    const QString exeName = QFileInfo(facts.exe).fileName();
    if (!exeName.isEmpty())
        names << exeName;
    if (!facts.argv.isEmpty()) {
        const QString argv0 = QFileInfo(facts.argv.first()).fileName();
        if (!argv0.isEmpty())
            names << argv0;
        if (isRuntime(argv0) || isRuntime(exeName) || isRuntime(facts.comm)) {
            for (qsizetype i = 1; i < facts.argv.size(); ++i) {
                // A shell's -c runs a command text, not a script with a name.
                if (facts.argv[i] == QStringLiteral("-c"))
                    break;
                if (facts.argv[i].startsWith(QLatin1Char('-')))
                    continue;
                const QString script = scriptName(facts.argv[i]);
                if (!script.isEmpty())
                    names << script;
                break;
            }
        }
    }
    names.removeDuplicates();
    return names;
}

std::optional<ProcessFacts> readProcessFacts(const QString& procRoot, int pid, unsigned owner) {
    const QString dir = procRoot + QLatin1Char('/') + QString::number(pid);
    const QFileInfo dirInfo(dir);
    if (!dirInfo.isDir() || dirInfo.ownerId() != owner)
        return std::nullopt;

    ProcessFacts facts;
    facts.pid = pid;
    facts.ppid = parentPid(readSmall(dir + QStringLiteral("/stat")));
    facts.exe = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
    // An executable replaced by an upgrade while running still names the same program.
    if (facts.exe.endsWith(QStringLiteral(" (deleted)")))
        facts.exe.chop(10);
    facts.comm = QString::fromUtf8(readSmall(dir + QStringLiteral("/comm"))).trimmed();

    QByteArray cmdline = readSmall(dir + QStringLiteral("/cmdline"));
    if (cmdline.endsWith('\0'))
        cmdline.chop(1);
    if (!cmdline.isEmpty()) {
        for (const QByteArray& arg : cmdline.split('\0'))
            facts.argv << QString::fromUtf8(arg);
    }
    facts.scopeAppId =
        launcherScopeAppId(QString::fromUtf8(readSmall(dir + QStringLiteral("/cgroup"))));
    facts.flatpakId = flatpakIdFromInfo(readSmall(dir + QStringLiteral("/root/.flatpak-info")));
    return facts;
}

QStringList runningBundleIds(const QString& procRoot, unsigned owner) {
    QHash<int, ProcessFacts> processes;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid || pid <= 0)
            continue;
        if (std::optional<ProcessFacts> facts = readProcessFacts(procRoot, pid, owner))
            processes.insert(pid, std::move(*facts));
    }

    QStringList running;
    for (const AppIdentity& identity : appIdentities()) {
        const QStringList wantedNames = identity.allProcessNames();
        const QStringList scopeIds = identity.desktopIds + identity.flatpakIds;
        for (const ProcessFacts& facts : std::as_const(processes)) {
            if (isElectronHelper(facts.argv))
                continue;
            bool matched =
                !facts.flatpakId.isEmpty() && identity.flatpakIds.contains(facts.flatpakId);
            if (!matched && !facts.scopeAppId.isEmpty() && scopeIds.contains(facts.scopeAppId)) {
                // Only what the launcher started counts: children the app spawned (a
                // browser it opened, say) share its scope and may outlive it.
                const auto parent = processes.constFind(facts.ppid);
                matched = parent == processes.cend() || parent->scopeAppId != facts.scopeAppId;
            }
            if (!matched && !wantedNames.isEmpty())
                matched = matchesName(facts, processNames(facts), wantedNames);
            if (matched) {
                running << identity.bundleId;
                break;
            }
        }
    }
    return running;
}

} // namespace mimora
