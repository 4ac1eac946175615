#pragma once

#include <QString>

namespace mimora {

// Whether Codex's configuration already names Mimora's tool server.
bool isCodexConfigured(const QString& codexConfigFile);

} // namespace mimora
