#pragma once

#include "commands/CommandLine.h"

namespace mimora::helper {

// `export obsidian VAULT`: writes the memory into an Obsidian vault.
CommandResult exportCommand(const QStringList& args, const Profile& profile);

// `improve-titles VAULT`: regenerates placeholder titles with the local chat model.
CommandResult improveTitlesCommand(const QStringList& args, const Profile& profile);

} // namespace mimora::helper
