/*
 * Reads, writes and removes the agents' configuration files and turns setup's gathered lines into
 * a result. readConfig follows a link to the real file and keeps its bytes, its permission bits
 * and whether the file and its folder exist. writeConfig writes to that resolved path with those
 * bits.
 */
#include "commands/SetupFiles.h"

#include "common/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace mimora::helper {

std::optional<ConfigFile> readConfig(const QString& configured, const QString& name, QString* error) {
    ConfigFile file;
    file.path = configured;
    const QFileInfo info(configured);
    // A link is resolved to its target. A link whose target is gone gives an empty canonical path
    // and is an error.
    if (info.isSymLink()) {
        file.path = info.canonicalFilePath();
        if (file.path.isEmpty()) {
            *error = name + QStringLiteral(" is a dangling link");
            return std::nullopt;
        }
    }
    // This is recorded so that setup can note it made the folder, and removal can take the folder
    // out again.
    file.folderExists = QFileInfo(QFileInfo(file.path).absolutePath()).isDir();
    if (QFileInfo::exists(file.path)) {
        QFile f(file.path);
        // A directory or an unreadable file under that name is an error rather than something to
        // overwrite. A missing file is not an error: exists stays false, text stays empty and the
        // permissions stay 0600.
        if (!QFileInfo(file.path).isFile() || !f.open(QIODevice::ReadOnly)) {
            *error = name + QStringLiteral(" cannot be read");
            return std::nullopt;
        }
        file.exists = true;
        file.text = f.readAll();
        struct stat st {};
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file type; if stat fails, the default is kept.
        if (::stat(QFile::encodeName(file.path).constData(), &st) == 0)
            file.permissions = st.st_mode & 07777;
    }
    return file;
}

bool writeConfig(const ConfigFile& file, const QByteArray& text) {
    // mkpath also succeeds when the folder already exists.
    return QDir().mkpath(QFileInfo(file.path).absolutePath()) &&
           replaceFileDurably(file.path, text, file.permissions);
}

bool removeConfig(const ConfigFile& file) {
    return QFile::remove(file.path);
}

QByteArray errorLine(const QString& why) {
    return "error: " + why.toUtf8() + '\n';
}

CommandResult resultOfLines(const QByteArray& lines, bool failed) {
    CommandResult r{failed ? kExitFailed : kExitOk, {}, {}};
    // Empty lines are dropped and each kept line gets its line feed back.
    for (const QByteArray& line : lines.split('\n'))
        if (!line.isEmpty())
            (line.startsWith("error:") ? r.err : r.out) += line + '\n';
    return r;
}

} // namespace mimora::helper
