#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace mimora::helper {

// Agents that keep their MCP servers in a top-level "mcpServers" object of a JSON file:
// Claude Code (~/.claude.json), Claude Desktop (claude_desktop_config.json) and Gemini CLI
// (~/.gemini/settings.json). These edits put Mimora's recall server in, or take it out,
// and keep every other byte of the file: the other keys, their order and layout.
struct McpJsonEdit {
    enum class Result { Changed, Unchanged, Failed };
    Result result = Result::Failed;
    QByteArray text;          // the new text (Changed)
    QString error;            // why not (Failed); never contains the letters "ok" in a row
    bool madeServers = false; // the edit made the "mcpServers" object itself
};

// The entry Claude starts the helper's recall server with (a stdio server, "mcp").
QJsonObject claudeServerEntry(const QString& helperPath);
// Gemini CLI's: it tells a transport by its keys, a command meaning stdio.
QJsonObject geminiServerEntry(const QString& helperPath);

// Adds or corrects "mcpServers" -> "mimora". An empty text becomes a new configuration;
// text that is not a JSON object fails, saying where it stops being JSON.
McpJsonEdit addMcpServer(const QByteArray& text, const QJsonObject& entry);

// Takes "mcpServers" -> "mimora" out. With `dropEmptyServers` (setup made the servers
// object), an object left empty goes as well; the user's own empty one stays.
McpJsonEdit removeMcpServer(const QByteArray& text, bool dropEmptyServers = false);

// Whether the text registers a Mimora server that the agent starts: a JSON object whose
// "mcpServers" -> "mimora" runs a command.
bool hasMcpServer(const QByteArray& text);

} // namespace mimora::helper
