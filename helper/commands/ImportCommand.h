#pragma once

#include "commands/CommandLine.h"

namespace mimora::helper {

// `import chatgpt|claude|gemini|codex PATH`: reads an export into the memory, then takes
// an automatic backup when anything was added.
CommandResult importCommand(const QStringList& args, const Profile& profile);

} // namespace mimora::helper
