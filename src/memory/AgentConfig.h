#pragma once

#include <QString>
#include <QStringList>

namespace mimora {

// Whether an agent's JSON configuration (Claude Code's ~/.claude.json, Gemini CLI's
// settings.json) starts Mimora's tool server: it reads as JSON and its "mcpServers" ->
// "mimora" runs a command over stdio. The same rule as the back-end's `setup`.
bool agentConfigStartsMimora(const QString& configFile);

// Whether an agent is installed: one of `candidates` is an executable file, or `program`
// is found on PATH.
bool isAgentInstalled(const QStringList& candidates, const QString& program);

} // namespace mimora
