#pragma once

#include "commands/CommandLine.h"

#include <vector>

namespace mimora::helper {

// `brief [--proactive] [--json]`: the Memory Brief, also written to the brief cache.
CommandResult briefCommand(const QStringList& args, const Profile& profile);

// `restore-backup NAME [--json]`: puts an automatic backup back.
CommandResult restoreBackupCommand(const QStringList& args, const Profile& profile);

// `setup codex | claude-code [--allow-read-tools] | gemini | remove`: connects an agent to
// the recall server in its configuration, or takes every such connection out again.
CommandResult setupCommand(const QStringList& args, const Profile& profile);

// What `setup` takes, in the order the help lists it.
struct SetupTarget {
    const char* name;
    const char* options; // empty when it takes none
    const char* summary;
};
std::vector<SetupTarget> setupTargets();

// `mcp`: the recall server on standard input and output, until the input ends.
CommandResult mcpCommand(const QStringList& args, const Profile& profile);

} // namespace mimora::helper
