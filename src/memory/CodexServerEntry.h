#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mimora {

// What a Codex configuration text says about Mimora's recall server, read the way Codex
// reads it: with a TOML parser, so a quoted header ([mcp_servers."mimora"]) is the same
// table and a header inside a comment is none.
struct CodexServerEntry {
    enum class State {
        InvalidFile, // not TOML, or an mcp_servers entry Codex cannot load
        Missing,     // no mcp_servers.mimora
        Remote,      // an entry with `url`: Codex would talk to a server address instead
        Incomplete,  // no command, or a value of the wrong type
        Disabled,    // enabled = false
        Connected,   // Codex starts `command` with `args`
    };
    State state = State::Missing;
    QString command;
    QStringList args;
    // InvalidFile: where and what (the server's name for a bad entry), for the user.
    int line = 0;
    int column = 0;
    QString problem;
};

CodexServerEntry readCodexServerEntry(const QByteArray& text);

} // namespace mimora
