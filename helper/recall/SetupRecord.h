#pragma once

#include <QString>
#include <QStringList>
#include <map>

namespace mimora::helper {

// What setup made in one agent's file besides Mimora's own entry: removal takes out
// exactly that, and what the user had (an empty servers object, a blank line, a rule of
// the same name written before ours) stays.
struct SetupMarks {
    bool madeFile = false;        // the file did not exist
    bool madeFolder = false;      // nor the folder it lies in (Gemini CLI's ~/.gemini)
    bool madeServers = false;     // the JSON "mcpServers" object
    bool addedBlankLine = false;  // the blank line before Codex's [mcp_servers.mimora]
    bool madePermissions = false; // Claude Code's "permissions" object
    bool madeAllow = false;       // and its "allow" list
    QStringList allowed;          // the allow rules setup put in

    bool empty() const {
        return !madeFile && !madeFolder && !madeServers && !addedBlankLine && !madePermissions && !madeAllow &&
               allowed.isEmpty();
    }
};

// The marks of every file setup changed, by the file's real path, kept as JSON in the
// data folder beside the memory.
struct SetupRecord {
    std::map<QString, SetupMarks> files;

    // A missing or unreadable record is an empty one: removal then takes out Mimora's
    // entries alone.
    static SetupRecord load(const QString& path);
    // Written atomically; an empty record removes the file.
    bool save(const QString& path) const;
};

} // namespace mimora::helper
