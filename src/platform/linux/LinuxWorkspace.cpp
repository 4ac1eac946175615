/*
 * Implements the platform Workspace for a Linux desktop, using only the paths in loc_, which are
 * fixed when the object is built. It uses xdg-mime and xdg-open to check and open addresses. Apps
 * are found by searching desktop-entry folders and then PATH. Files are revealed through the
 * session bus's FileManager1 service, commands run in a ranked list of terminals, and /proc is
 * read to tell which processes still run. urlForApplication returns either a .desktop path or an
 * executable path, and applicationCommand turns either one back into a command line for
 * openApplication and openUrlWithApplication.
 */
#include "LinuxWorkspace.h"

#include "AppIdentities.h"
#include "RunningApps.h"
#include "TerminalChoice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>
#include <unistd.h>

namespace mimora {

namespace {

// Returns the trimmed standard output of a short helper program. The result is empty when the
// program is missing or not executable, or when it runs longer than 5 seconds. The exit status is
// never checked, so an empty result covers both failure and silence.
QString runForText(const QString& program, const QStringList& args) {
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return {};
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(5000)) {
        p.kill();
        // After the kill, waits again so the child is reaped before the QProcess goes out of
        // scope.
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Whether the process runs: it exists and has not ended (a zombie waits for a parent
// that may never reap it).
bool processRuns(const QString& procRoot, qint64 pid) {
    // An empty procRoot falls back to /proc. A missing file, meaning no such pid, counts as not
    // running.
    QFile stat((procRoot.isEmpty() ? QStringLiteral("/proc") : procRoot) + QLatin1Char('/') +
               QString::number(pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // /proc/<pid>/stat reads "pid (comm) state …", and comm may itself contain spaces or ')'. That
    // is why the last ')' is used. For "1234 (my app) S 1 …", the character two places after it is
    // the state 'S'. Z (zombie) and X (dead) count as ended.
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

} // namespace

DesktopLocations DesktopLocations::fromEnvironment(const QString& home, const QString& xdgOpen) {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    DesktopLocations loc;
    loc.xdgOpen = xdgOpen;
    // xdg-mime is expected in the same folder as the given xdg-open.
    loc.xdgMime = QFileInfo(xdgOpen).absolutePath() + QStringLiteral("/xdg-mime");

    QString dataHome = env.value(QStringLiteral("XDG_DATA_HOME"));
    // A relative or empty XDG_DATA_HOME is ignored, as the XDG rules require. For example, "share"
    // becomes home + "/.local/share".
    if (!dataHome.startsWith(QLatin1Char('/')))
        dataHome = home + QStringLiteral("/.local/share");
    loc.applicationDirs << dataHome + QStringLiteral("/applications");
    QString dataDirs = env.value(QStringLiteral("XDG_DATA_DIRS"));
    // The XDG default when the variable is unset or empty. Empty pieces such as those from "a::b"
    // are skipped below.
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        loc.applicationDirs << dir + QStringLiteral("/applications");
    // The Flatpak and snap export folders come last, so they have the lowest priority.
    loc.applicationDirs << QStringLiteral("/var/lib/flatpak/exports/share/applications")
                        << home + QStringLiteral("/.local/share/flatpak/exports/share/applications")
                        << QStringLiteral("/var/lib/snapd/desktop/applications");
    loc.pathDirs = env.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    loc.preferredTerminal = env.value(QStringLiteral("TERMINAL"));
    loc.currentDesktop = env.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    // Always /proc when built from the environment. An empty procRoot, which makes every process
    // unknown, can only come from a caller building DesktopLocations by hand.
    loc.procRoot = QStringLiteral("/proc");
    // The real user id of this process; only processes owned by it are reported by
    // runningBundleIds.
    loc.processOwner = static_cast<unsigned>(getuid());
    return loc;
}

LinuxWorkspace::LinuxWorkspace(DesktopLocations locations) : loc_(std::move(locations)) {}

bool LinuxWorkspace::hasHandler(const QString& scheme) const {
    // Web and file addresses always have one; for other schemes the desktop must name it.
    static const QStringList universal = {QStringLiteral("http"), QStringLiteral("https"),
                                          QStringLiteral("file"), QStringLiteral("mailto")};
    // The universal schemes skip the xdg-mime query altogether.
    if (universal.contains(scheme))
        return true;
    // Asks for the default handler of, say, "x-scheme-handler/myapp". Any non-empty answer counts
    // as a handler. A missing xdg-mime, a timeout or an empty reply all mean none.
    return !runForText(loc_.xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                                      QStringLiteral("x-scheme-handler/") + scheme})
                .isEmpty();
}

bool LinuxWorkspace::openUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty() || !hasHandler(parsed.scheme().toLower()))
        return false;
    if (!QFileInfo(loc_.xdgOpen).isExecutable())
        return false;
    // The result only says whether xdg-open started, not whether anything then opened the address.
    return QProcess::startDetached(loc_.xdgOpen, {url});
}

std::optional<QString> LinuxWorkspace::urlForApplication(const QString& bundleId) {
    const AppIdentity* identity = findAppIdentity(bundleId);
    if (!identity)
        return std::nullopt;
    // The loop runs by id first and folder second: every folder is checked for the first id before
    // the second id is tried. Desktop ids are tried before Flatpak ids, and the first file that
    // exists wins.
    for (const QString& desktopId : identity->desktopIds + identity->flatpakIds) {
        for (const QString& dir : loc_.applicationDirs) {
            const QString file = dir + QLatin1Char('/') + desktopId + QStringLiteral(".desktop");
            if (QFileInfo::exists(file))
                return file;
        }
    }
    // Falls back to an executable found on PATH, returned as an absolute path, when no desktop
    // entry matched.
    for (const AppExecutable& exe : identity->executables) {
        for (const QString& dir : loc_.pathDirs) {
            const QFileInfo candidate(dir + QLatin1Char('/') + exe.name);
            if (candidate.isFile() && candidate.isExecutable())
                return candidate.absoluteFilePath();
        }
    }
    return std::nullopt;
}

namespace {

// How an application found by urlForApplication starts: its desktop entry's command, or
// the executable with the arguments its identity asks for. An executable takes `url` as
// its last argument.
QStringList applicationCommand(const QString& applicationPath, const QString& url) {
    QStringList command;
    // A .desktop path is started through its Exec line. Any other path must be executable;
    // otherwise the empty list means "cannot start".
    if (applicationPath.endsWith(QStringLiteral(".desktop"))) {
        command = desktopEntryCommand(applicationPath, url);
    } else if (QFileInfo(applicationPath).isExecutable()) {
        command << applicationPath;
        const QString name = QFileInfo(applicationPath).fileName();
        // break only ends the search within one identity. An executable name listed by several
        // identities therefore collects each one's launchArgs, in identity order.
        for (const AppIdentity& identity : appIdentities()) {
            for (const AppExecutable& exe : identity.executables) {
                if (exe.name == name) {
                    command << exe.launchArgs;
                    break;
                }
            }
        }
        // The URL goes after the launch arguments, as the last argument.
        if (!url.isEmpty())
            command << url;
    }
    return command;
}

} // namespace

bool LinuxWorkspace::openApplication(const QString& applicationPath) {
    // With no URL, the %u and %U codes in a desktop entry are dropped rather than filled.
    QStringList command = applicationCommand(applicationPath, {});
    if (command.isEmpty())
        return false;
    // The first element is the program; the rest become its arguments.
    const QString program = command.takeFirst();
    return QProcess::startDetached(program, command);
}

QString LinuxWorkspace::openUrlWithApplication(const QString& url, const QString& applicationPath) {
    QStringList command = applicationCommand(applicationPath, url);
    // An empty return means success. Otherwise the text says why the launch failed.
    if (command.isEmpty())
        return QStringLiteral("%1 names no program to start").arg(applicationPath);
    // A QProcess object is used here, rather than the static startDetached, so that errorString is
    // available on failure.
    QProcess process;
    process.setProgram(command.takeFirst());
    process.setArguments(command);
    if (!process.startDetached())
        return process.errorString();
    return {};
}

QStringList LinuxWorkspace::runningBundleIds() {
    // An empty procRoot means no processes are known, so no apps are reported.
    if (loc_.procRoot.isEmpty())
        return {};
    return mimora::runningBundleIds(loc_.procRoot, loc_.processOwner);
}

void LinuxWorkspace::revealInFileManager(const QString& path) {
    // The desktop's file manager selects the item when it speaks FileManager1; otherwise
    // the folder holding it is opened.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id. Here that is one URI and an empty id.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Blocks for up to 3 seconds. No bus, an error reply or a timeout all fall through to opening
    // the folder.
    if (bus.isConnected() && bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage)
        return;
    // Opens the parent folder as a file URL. The file scheme is always treated as handled, so this
    // needs no xdg-mime lookup.
    openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toString());
}

std::optional<TerminalStart> LinuxWorkspace::openInTerminal(int attempt, const QString& command,
                                                            const QStringList& arguments) {
    // The list is rebuilt on every call, and attempt indexes into it. A caller tries 0, 1, 2 …
    // until it gets nullopt.
    const std::vector<TerminalCommand> terminals =
        terminalCommands(loc_.preferredTerminal, loc_.currentDesktop, loc_.pathDirs);
    if (attempt < 0 || attempt >= static_cast<int>(terminals.size()))
        return std::nullopt;
    const TerminalCommand& terminal = terminals[static_cast<std::size_t>(attempt)];
    TerminalStart start;
    // Only the file name is kept, for messages such as terminalsTried.
    start.terminal = QFileInfo(terminal.program).fileName();
    qint64 pid = 0;
    // The argument order is the terminal's own options, then the command, then its arguments.
    start.started = QProcess::startDetached(terminal.program,
                                            terminal.optionsBeforeCommand + QStringList{command} + arguments,
                                            QString(), &pid);
    // pid and procRoot are captured by value, so the check does not depend on this object later. A
    // failed start leaves pid at 0, and the check then returns false.
    start.running = [pid, proc = loc_.procRoot] { return pid > 0 && processRuns(proc, pid); };
    return start;
}

// Only the first Exec key inside the [Desktop Entry] group is used; other groups such as desktop
// actions are skipped. Lines are trimmed before they are compared.
QStringList desktopEntryCommand(const QString& desktopFile, const QString& url) {
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || !line.startsWith(QStringLiteral("Exec=")))
            continue;
        // splitCommand follows the quoting of the Exec value, so a quoted argument with spaces
        // stays as one part.
        QStringList parts = QProcess::splitCommand(line.mid(5));
        QStringList command;
        for (QString part : parts) {
            // When url is empty, %u and %U fall through to the next check and are dropped like any
            // other code.
            if (!url.isEmpty() && (part == QStringLiteral("%u") || part == QStringLiteral("%U"))) {
                command << url;
                continue;
            }
            // Field codes stand for files or URLs we do not pass; a lone code is dropped.
            if (part.size() == 2 && part.startsWith(QLatin1Char('%')) && part != QStringLiteral("%%"))
                continue;
            // "%%" is the escaped percent sign; "100%%" becomes "100%".
            part.replace(QStringLiteral("%%"), QStringLiteral("%"));
            command << part;
        }
        return command;
    }
    // A file with no Exec key in the main group returns an empty list, which applicationCommand
    // passes on as "cannot start".
    return {};
}

} // namespace mimora
