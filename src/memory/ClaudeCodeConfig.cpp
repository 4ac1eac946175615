/*
 * Checks from the file system alone whether Claude Code's configuration starts Mimora's tool
 * server and whether a Claude Code executable can be found; neither function runs a program.
 */
#include "memory/ClaudeCodeConfig.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace mimora {

bool isClaudeCodeConfigured(const QString& claudeCodeConfigFile) {
    QFile file(claudeCodeConfigFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file that does not parse, or lacks either key, gives an empty object at each step, so the
    // check below fails for lack of a command.
    const QJsonObject server = QJsonDocument::fromJson(file.readAll())
                                   .object()
                                   .value(QStringLiteral("mcpServers"))
                                   .toObject()
                                   .value(QStringLiteral("mimora"))
                                   .toObject();
    // A missing "type" counts as "stdio"; an entry of any other type is not counted, however
    // complete.
    return server.value(QStringLiteral("type")).toString(QStringLiteral("stdio")) == QLatin1String("stdio") &&
           !server.value(QStringLiteral("command")).toString().isEmpty();
}

bool isClaudeCodeInstalled(const QStringList& candidates) {
    for (const QString& path : candidates)
        if (QFileInfo(path).isFile() && QFileInfo(path).isExecutable())
            return true;
    return !QStandardPaths::findExecutable(QStringLiteral("claude")).isEmpty();
}

} // namespace mimora
