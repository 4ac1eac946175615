#include "commands/MemoryCommands.h"
#include "common/AtomicFile.h"
#include "platform/Profile.h"
#include "recall/ClaudeConfig.h"
#include "recall/CodexConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace mimora::helper {

namespace {

// The application takes "ok" anywhere in the output as success, so no failure text may
// contain those two letters; nor does it name paths, which could.
QByteArray errorLine(const QString& why) {
    return "error: " + why.toUtf8() + '\n';
}

CommandResult notConnected(const QString& why) {
    return {kExitFailed, {}, errorLine(why)};
}

// A configuration file as it is: its path (a link is followed to where the file really
// lives, as dotfile managers keep them), its bytes and its permissions.
struct ConfigFile {
    QString path;
    bool exists = false;
    QByteArray text;
    unsigned permissions = 0600;
};

std::optional<ConfigFile> readConfig(const QString& configured, const QString& name, QString* error) {
    ConfigFile file;
    file.path = configured;
    const QFileInfo info(configured);
    if (info.isSymLink()) {
        file.path = info.canonicalFilePath();
        if (file.path.isEmpty()) {
            *error = name + QStringLiteral(" is a dangling link");
            return std::nullopt;
        }
    }
    if (QFileInfo::exists(file.path)) {
        QFile f(file.path);
        if (!QFileInfo(file.path).isFile() || !f.open(QIODevice::ReadOnly)) {
            *error = name + QStringLiteral(" cannot be read");
            return std::nullopt;
        }
        file.exists = true;
        file.text = f.readAll();
        struct stat st {};
        if (::stat(QFile::encodeName(file.path).constData(), &st) == 0)
            file.permissions = st.st_mode & 07777;
    }
    return file;
}

bool writeConfig(const ConfigFile& file, const QByteArray& text) {
    return QDir().mkpath(QFileInfo(file.path).absolutePath()) &&
           replaceFileDurably(file.path, text, file.permissions);
}

bool helperInstalled(const Profile& profile) {
    return QFileInfo(profile.helperExecutable).isExecutable();
}

const QString kNotInstalled = QStringLiteral("the Mimora helper is not installed yet, so there is "
                                             "no recall server to start");

CommandResult setupCodex(const Profile& profile) {
    if (!helperInstalled(profile))
        return notConnected(kNotInstalled);
    QString error;
    const auto file = readConfig(profile.codexConfig, QStringLiteral("the Codex configuration"), &error);
    if (!file)
        return notConnected(error);
    const CodexConfigEdit edit = editCodexConfig(file->text, profile.helperExecutable);
    switch (edit.result) {
    case CodexConfigEdit::Result::Failed:
        return notConnected(edit.error);
    case CodexConfigEdit::Result::Unchanged:
        return {kExitOk, "ok: Codex was already connected to Mimora's memory\n", {}};
    case CodexConfigEdit::Result::Added:
    case CodexConfigEdit::Result::Updated:
        break;
    }
    if (!writeConfig(*file, edit.text))
        return notConnected(QStringLiteral("the Codex configuration cannot be written"));
    return {kExitOk, "ok: Codex is connected to Mimora's memory\n", {}};
}

// One Claude configuration: made (Claude Code's, when missing) or edited in place.
QByteArray setupClaudeFile(const QString& path, const QString& name, const Profile& profile,
                           bool* failed) {
    QString error;
    const auto file = readConfig(path, name, &error);
    if (!file) {
        *failed = true;
        return errorLine(error);
    }
    const ClaudeConfigEdit edit = addClaudeServer(file->text, profile.helperExecutable);
    if (edit.result == ClaudeConfigEdit::Result::Failed) {
        *failed = true;
        return errorLine(name + QStringLiteral(": ") + edit.error);
    }
    if (edit.result == ClaudeConfigEdit::Result::Unchanged)
        return "ok: " + name.toUtf8() + " was already connected to Mimora's memory\n";
    if (!writeConfig(*file, edit.text)) {
        *failed = true;
        return errorLine(name + QStringLiteral(" cannot be written"));
    }
    return "ok: " + name.toUtf8() + " is connected to Mimora's memory\n";
}

CommandResult setupClaudeCode(const Profile& profile) {
    if (!helperInstalled(profile))
        return notConnected(kNotInstalled);
    bool failed = false;
    QByteArray out = setupClaudeFile(profile.claudeCodeConfig, QStringLiteral("Claude Code"), profile, &failed);
    // Claude Desktop only where it has made its configuration: a file of ours would not
    // make it run.
    if (QFileInfo::exists(profile.claudeDesktopConfig))
        out += setupClaudeFile(profile.claudeDesktopConfig, QStringLiteral("Claude Desktop"), profile, &failed);
    CommandResult r{failed ? kExitFailed : kExitOk, {}, {}};
    // Failures go to the error stream, as with every command.
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty())
            (line.startsWith("error:") ? r.err : r.out) += line + '\n';
    return r;
}

// Takes Mimora's registration out of one file; a missing file has none.
QByteArray removeFrom(const QString& path, const QString& name,
                      const std::function<std::pair<bool, QByteArray>(const QByteArray&, QString*)>& edit,
                      bool* failed) {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return {};
    QString error;
    const auto file = readConfig(path, name, &error);
    if (!file) {
        *failed = true;
        return errorLine(error);
    }
    const auto [changed, text] = edit(file->text, &error);
    if (!error.isEmpty()) {
        *failed = true;
        return errorLine(name + QStringLiteral(": ") + error);
    }
    if (!changed)
        return {};
    if (!writeConfig(*file, text)) {
        *failed = true;
        return errorLine(name + QStringLiteral(" cannot be written"));
    }
    return "removed Mimora's recall server from " + name.toUtf8() + '\n';
}

CommandResult removeRegistrations(const Profile& profile) {
    bool failed = false;
    const auto codex = [](const QByteArray& text, QString* error) {
        const CodexConfigEdit e = removeCodexServer(text);
        if (e.result == CodexConfigEdit::Result::Failed)
            *error = e.error;
        return std::pair{e.result != CodexConfigEdit::Result::Unchanged, e.text};
    };
    const auto claude = [](const QByteArray& text, QString* error) {
        const ClaudeConfigEdit e = removeClaudeServer(text);
        if (e.result == ClaudeConfigEdit::Result::Failed)
            *error = e.error;
        return std::pair{e.result == ClaudeConfigEdit::Result::Changed, e.text};
    };
    QByteArray out = removeFrom(profile.codexConfig, QStringLiteral("the Codex configuration"), codex, &failed);
    out += removeFrom(profile.claudeCodeConfig, QStringLiteral("Claude Code"), claude, &failed);
    out += removeFrom(profile.claudeDesktopConfig, QStringLiteral("Claude Desktop"), claude, &failed);
    CommandResult r{failed ? kExitFailed : kExitOk, {}, {}};
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty())
            (line.startsWith("error:") ? r.err : r.out) += line + '\n';
    if (r.out.isEmpty() && !failed)
        r.out = "no registration of Mimora's recall server was found\n";
    return r;
}

struct Target {
    SetupTarget said;
    CommandResult (*run)(const Profile&);
};

// One table for what `setup` does and what the help says it does.
const Target kTargets[] = {
    {{"codex", "connect Codex to the recall server"}, &setupCodex},
    {{"claude-code", "connect Claude Code (and Claude Desktop)"}, &setupClaudeCode},
    {{"remove", "remove the recall server from all of them"}, &removeRegistrations},
};

} // namespace

std::vector<SetupTarget> setupTargets() {
    std::vector<SetupTarget> out;
    for (const Target& t : kTargets)
        out.push_back(t.said);
    return out;
}

CommandResult setupCommand(const QStringList& args, const Profile& profile) {
    for (const Target& t : kTargets)
        if (args.size() == 2 && args[1] == QLatin1String(t.said.name))
            return t.run(profile);
    QByteArray usage = "error: usage:";
    for (const Target& t : kTargets)
        usage += QByteArray(&t == kTargets ? " setup " : " | setup ") + t.said.name;
    return {kExitUsage, {}, usage + '\n'};
}

} // namespace mimora::helper
