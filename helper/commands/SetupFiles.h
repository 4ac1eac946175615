#pragma once

#include "commands/CommandLine.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace mimora::helper {

// The agents' configuration files as `setup` reads and writes them.

// A configuration file as it is: its path (a link is followed to where the file really
// lives, as dotfile managers keep them), its bytes and its permissions.
struct ConfigFile {
    QString path;
    bool exists = false;
    bool folderExists = false; // the folder the file lies in
    QByteArray text;
    unsigned permissions = 0600;
};

// `name` says which file in `error`, which never holds a path.
std::optional<ConfigFile> readConfig(const QString& configured, const QString& name, QString* error);

// Replaces the file atomically and durably, with its old permissions; makes its folder.
bool writeConfig(const ConfigFile& file, const QByteArray& text);

// Removes a file setup made and that now holds nothing of the user's.
bool removeConfig(const ConfigFile& file);

// "error: why". The application takes "ok" anywhere in the output as success, so no
// failure text may contain those two letters; nor does it name paths, which could.
QByteArray errorLine(const QString& why);

// Lines gathered while setting up several files: those starting "error:" go to the
// error stream, as with every command, the others to standard output.
CommandResult resultOfLines(const QByteArray& lines, bool failed);

} // namespace mimora::helper
