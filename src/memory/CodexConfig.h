#pragma once

#include <QString>

namespace mimora {

// Whether Codex's configuration starts Mimora's tool server: the file loads, and its
// mcp_servers.mimora entry (however its header is spelled) runs a command and is enabled.
bool isCodexConfigured(const QString& codexConfigFile);

} // namespace mimora
