/*
 * Checks, from files alone, whether an agent is installed and whether its JSON configuration
 * starts Mimora's tool server.
 */
#include "memory/AgentConfig.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace mimora {

bool agentConfigStartsMimora(const QString& configFile) {
    QFile file(configFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A missing key, malformed JSON or a value of the wrong type each collapse to an empty object,
    // so the test below fails without any error.
    const QJsonObject server = QJsonDocument::fromJson(file.readAll())
                                   .object()
                                   .value(QStringLiteral("mcpServers"))
                                   .toObject()
                                   .value(QStringLiteral("mimora"))
                                   .toObject();
    // An entry without "type" counts as stdio, so {"command": "x"} passes, while "type": "http" or
    // an empty command does not.
    return server.value(QStringLiteral("type")).toString(QStringLiteral("stdio")) == QLatin1String("stdio") &&
           !server.value(QStringLiteral("command")).toString().isEmpty();
}

// The candidates are checked first; PATH is searched only when none of them is an executable file.
bool isAgentInstalled(const QStringList& candidates, const QString& program) {
    for (const QString& path : candidates)
        if (QFileInfo(path).isFile() && QFileInfo(path).isExecutable())
            return true;
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace mimora
