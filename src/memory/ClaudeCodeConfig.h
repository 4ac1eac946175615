#pragma once

#include <QString>
#include <QStringList>

namespace mimora {

// Whether Claude Code's user configuration (~/.claude.json) starts Mimora's tool server:
// it reads as JSON and its "mcpServers" -> "mimora" runs a command. The same rule as the
// back-end's `setup claude-code`.
bool isClaudeCodeConfigured(const QString& claudeCodeConfigFile);

// Whether Claude Code is installed: one of `candidates` is an executable file, or
// `claude` is found on PATH.
bool isClaudeCodeInstalled(const QStringList& candidates);

} // namespace mimora
