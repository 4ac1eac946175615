#pragma once

#include "commands/CommandLine.h"

namespace mimora::helper {

// `embed`: embedding vectors for the messages that have none, through the local model
// server, and the nearest-neighbour index over them.
CommandResult embedCommand(const QStringList& args, const Profile& profile);

} // namespace mimora::helper
