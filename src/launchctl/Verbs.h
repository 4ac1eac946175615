#pragma once

#include "Command.h"
#include "ServiceManager.h"

namespace mimora::launchctl {

// Carries out one command for user `uid`. Whether the service is loaded is settled here,
// so every manager answers an unknown service in launchd's words.
Outcome runCommand(const Command& command, unsigned uid, ServiceManager& manager);

} // namespace mimora::launchctl
