#include "CodexConfig.h"

#include "memory/CodexServerEntry.h"

#include <QFile>

namespace mimora {

bool isCodexConfigured(const QString& codexConfigFile) {
    QFile file(codexConfigFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Read as Codex reads it: an entry Codex would not start, or a file it would not
    // load, is no connection.
    return readCodexServerEntry(file.readAll()).state == CodexServerEntry::State::Connected;
}

} // namespace mimora
