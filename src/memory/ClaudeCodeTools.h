#pragma once

#include "platform/Dialogs.h"

#include <QString>
#include <QStringList>

namespace mimora {

// Claude Code asks before each call of an MCP tool and, running a script (`claude -p`),
// refuses it. Connect asks the user whether Mimora may add permission rules for its read
// tools to Claude Code's settings; the back-end's setup adds them on request.

// The question; button 0 allows.
AlertRequest claudeCodeReadToolsRequest();

// The back-end arguments of Connect for the answer given.
QStringList claudeCodeSetupArguments(bool allowReadTools);

// Whether setup's output says the read tools run without asking (added now or before).
bool claudeCodeReadToolsAllowed(const QString& setupOutput);

// The alert when the rules could not be added, with setup's reasons.
AlertRequest claudeCodeReadToolsFailedAlert(const QString& setupOutput);

} // namespace mimora
