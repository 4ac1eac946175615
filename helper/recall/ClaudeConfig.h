#pragma once

#include <QByteArray>
#include <QString>

namespace mimora::helper {

// The outcome of putting Mimora's recall server into, or taking it out of, a Claude
// configuration text (Claude Code's ~/.claude.json, Claude Desktop's
// claude_desktop_config.json): both keep their servers in a top-level "mcpServers" object.
struct ClaudeConfigEdit {
    enum class Result { Changed, Unchanged, Failed };
    Result result = Result::Failed;
    QByteArray text; // the new text (Changed)
    QString error;   // why not (Failed); never contains the letters "ok" in a row
};

// Adds or corrects "mcpServers" -> "mimora" (a stdio server: the helper with the argument
// "mcp"), keeping every other byte of the file: the other keys, their order and layout.
// An empty text becomes a new configuration; text that is not a JSON object fails.
ClaudeConfigEdit addClaudeServer(const QByteArray& text, const QString& helperPath);

// Takes "mcpServers" -> "mimora" out and leaves everything else as it was.
ClaudeConfigEdit removeClaudeServer(const QByteArray& text);

// Whether the text registers a Mimora server that Claude starts: a JSON object whose
// "mcpServers" -> "mimora" runs a command.
bool hasClaudeServer(const QByteArray& text);

} // namespace mimora::helper
