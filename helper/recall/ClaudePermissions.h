#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mimora::helper {

// Claude Code asks before every call of an MCP tool, and in scripted use (`claude -p`)
// there is no one to ask: the call is refused unless a permission rule of its
// settings.json ("permissions" -> "allow") names the tool. These edits put rules for
// Mimora's read-only tools there, or take them out, keeping every other byte.

// One rule per read-only recall tool, as Claude Code names an MCP server's tools
// ("mcp__mimora__search"); the tools that change the memory (pin) get none.
QStringList readToolRules();

struct PermissionsEdit {
    enum class Result { Changed, Unchanged, Failed };
    Result result = Result::Failed;
    QByteArray text;              // the new text (Changed)
    QString error;                // why not (Failed); never contains the letters "ok" in a row
    QStringList added;            // the rules the edit put in
    bool madePermissions = false; // it made the "permissions" object
    bool madeAllow = false;       // it made the "allow" list
};

// Adds each of `rules` that the file does not allow yet; a rule the user denies, or one
// already allowed by a rule for the whole server ("mcp__mimora", "mcp__mimora__*"), is
// left out. An empty text becomes a new settings file.
PermissionsEdit allowRules(const QByteArray& text, const QStringList& rules);

// Takes one occurrence of each of `rules` out of the allow list. A list (or permissions
// object) that setup made and that is left empty goes too.
PermissionsEdit revokeRules(const QByteArray& text, const QStringList& rules, bool dropEmptyAllow,
                            bool dropEmptyPermissions);

} // namespace mimora::helper
