#include "CodexConfig.h"

#include <QFile>

namespace mimora {

bool isCodexConfigured(const QString& codexConfigFile) {
    QFile file(codexConfigFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return QString::fromUtf8(file.readAll()).contains(QStringLiteral("[mcp_servers.mimora]"));
}

} // namespace mimora
