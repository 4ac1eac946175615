#include "CodexConfig.h"

#include "backend/ProcessRunner.h"

#include <QFile>

namespace mimora {

bool isCodexConfigured(const QString& codexConfigFile) {
    QFile file(codexConfigFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<QString> text = decodeUtf8(file.readAll());
    return text && text->contains(QStringLiteral("[mcp_servers.mimora]"));
}

} // namespace mimora
