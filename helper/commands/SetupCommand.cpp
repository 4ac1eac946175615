#include "commands/MemoryCommands.h"
#include "common/AtomicFile.h"
#include "platform/Profile.h"
#include "recall/CodexConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace mimora::helper {

namespace {

// The application takes "ok" anywhere in the output as success, so no failure text may
// contain those two letters; nor does it name paths, which could.
CommandResult notConnected(const QString& why) {
    return {kExitFailed, {}, "error: " + why.toUtf8() + '\n'};
}

CommandResult setupCodex(const Profile& profile) {
    if (!QFileInfo(profile.helperExecutable).isExecutable())
        return notConnected(QStringLiteral("the Mimora helper is not installed yet, so Codex has "
                                           "no recall server to start"));
    // A configuration kept as a link (dotfiles) is edited where it really lives.
    QString path = profile.codexConfig;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        path = info.canonicalFilePath();
        if (path.isEmpty())
            return notConnected(QStringLiteral("the Codex configuration is a dangling link"));
    }
    QByteArray text;
    unsigned permissions = 0600;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            return notConnected(QStringLiteral("the Codex configuration cannot be read"));
        text = file.readAll();
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            permissions = st.st_mode & 07777;
    }
    const CodexConfigEdit edit = editCodexConfig(text, profile.helperExecutable);
    switch (edit.result) {
    case CodexConfigEdit::Result::Failed:
        return notConnected(edit.error);
    case CodexConfigEdit::Result::Unchanged:
        return {kExitOk, "ok: Codex was already connected to Mimora's memory\n", {}};
    case CodexConfigEdit::Result::Added:
    case CodexConfigEdit::Result::Updated:
        break;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
        !replaceFileDurably(path, edit.text, permissions))
        return notConnected(QStringLiteral("the Codex configuration cannot be written"));
    return {kExitOk, "ok: Codex is connected to Mimora's memory\n", {}};
}

} // namespace

CommandResult setupCommand(const QStringList& args, const Profile& profile) {
    if (args.size() == 2 && args[1] == QLatin1String("codex"))
        return setupCodex(profile);
    return {kExitUsage, {}, "error: usage: setup codex\n"};
}

} // namespace mimora::helper
