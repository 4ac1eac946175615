/*
 * Writes and registers the per-user service that keeps Ollama's server running, and tells which
 * installer put an executable in place. ollamaServiceUnit builds the unit text, quoting the path
 * through execWord. installOllamaService compares that text with the file on disk and, through the
 * profile's launchctl tool, either kickstarts the registered service or boots it out, rewrites the
 * file and bootstraps it again. ollamaOrigin tells callers whether a service should be installed
 * at all.
 */
#include "OllamaService.h"

#include "TimedRun.h"
#include "platform/Profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace mimora {

namespace {

// The added slash makes this a test of whole folders: with folder "/opt/x", "/opt/x/bin/ollama" is
// under it, but "/opt/xy/ollama" and "/opt/x" itself are not. An empty folder is never a parent.
bool isUnder(const QString& path, const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    return !clean.isEmpty() && QDir::cleanPath(path).startsWith(clean + QLatin1Char('/'));
}

// One ExecStart= word: quoted, with the characters systemd would read as its own escaped.
QString execWord(QString s) {
    // Backslashes are doubled first, so the backslashes added for quotes are not doubled again.
    // For example, /a b/o%"l becomes "/a b/o%%\"l".
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    s.replace(QLatin1Char('%'), QStringLiteral("%%"));
    s.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// The launchctl target is the user's GUI domain plus the label, for example
// "gui/1000/ai.mimora.ollama".
QString serviceTarget(const Profile& profile) {
    return QStringLiteral("gui/%1/").arg(profile.uid) + kOllamaServiceLabel;
}

QString fileText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// QSaveFile writes to a temporary file and only replaces the unit on commit, so a failed write
// leaves the old unit as it was. The permissions give mode 0644.
bool writeUnit(const QString& path, const QString& text) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                     QFileDevice::ReadOther);
    return f.commit();
}

} // namespace

// The prefix test comes before Homebrew's. Homebrew is matched by folder, so any executable in the
// same folder as one of the profile's brew paths counts as Homebrew's.
OllamaOrigin ollamaOrigin(const QString& executable, const QString& installPrefix,
                          const QStringList& brewExecutables) {
    if (isUnder(executable, installPrefix))
        return OllamaOrigin::mimora;
    const QString folder = QFileInfo(executable).absolutePath();
    for (const QString& brew : brewExecutables)
        if (QFileInfo(brew).absolutePath() == folder)
            return OllamaOrigin::homebrew;
    return OllamaOrigin::elsewhere;
}

// Any control character, such as a newline that would begin a new unit line, gives none, and so
// does a relative path.
std::optional<QString> ollamaServiceUnit(const QString& executable) {
    for (const QChar c : executable)
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    if (!QFileInfo(executable).isAbsolute())
        return std::nullopt;
    return QStringLiteral("[Unit]\nDescription=Ollama model server for Mimora's Local AI\n"
                          "StartLimitIntervalSec=0\n\n"
                          "[Service]\nType=simple\nExecStart=%1 serve\n"
                          "Restart=always\nRestartSec=5\n\n"
                          "[Install]\nWantedBy=default.target\n")
        .arg(execWord(executable));
}

bool installOllamaService(const Profile& profile, const LocalAiLimits& limits, const QString& executable) {
    const QString& file = profile.ollamaServiceFile;
    const std::optional<QString> unit = ollamaServiceUnit(executable);
    if (file.isEmpty() || !unit)
        return false;
    const auto launchctl = [&](const QStringList& arguments) {
        return runTimed(profile.launchctl, arguments, limits.quick).exitCode == 0;
    };
    // A successful `print` means the service is registered. When the file already holds exactly
    // this unit text, a kickstart is all that is needed.
    const bool loaded = launchctl({QStringLiteral("print"), serviceTarget(profile)});
    if (loaded && fileText(file) == *unit)
        return launchctl({QStringLiteral("kickstart"), serviceTarget(profile)});
    // A changed unit (Ollama moved) is registered again under its new text.
    if (loaded)
        launchctl({QStringLiteral("bootout"), serviceTarget(profile)});
    if (!writeUnit(file, *unit))
        return false;
    // bootstrap takes the domain without the label, followed by the unit file's path.
    if (launchctl({QStringLiteral("bootstrap"), QStringLiteral("gui/%1").arg(profile.uid), file}))
        return true;
    // Nothing would start it: no unit is left to suggest otherwise.
    QFile::remove(file);
    return false;
}

} // namespace mimora
