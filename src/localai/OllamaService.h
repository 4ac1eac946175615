#pragma once

#include "LocalAiLimits.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace mimora {

struct Profile;

// The user service that starts Ollama's server at login, beside the capture service.
inline const QString kOllamaServiceLabel = QStringLiteral("ai.mimora.ollama");

// Who put the `ollama` executable there. Nothing else starts the server of one that Mimora
// unpacked under its prefix, nor (on Linux) one that Homebrew installed; an Ollama from
// anywhere else is the system's or the user's to start.
enum class OllamaOrigin { mimora, homebrew, elsewhere };
OllamaOrigin ollamaOrigin(const QString& executable, const QString& installPrefix,
                          const QStringList& brewExecutables);

// The systemd user unit that runs `executable serve`; none when the path cannot be
// written into a unit (a control character). It retries without a start limit: a server
// started by hand holds the port until it ends, and then this one takes over.
std::optional<QString> ollamaServiceUnit(const QString& executable);

// Writes the unit to the profile's place (unless it already says the same) and registers
// it with the service manager through launchctl, which starts it now and at every login;
// a registered unit that is not running is started. False where the profile has no place
// for the unit, or when it could not be written or started.
bool installOllamaService(const Profile& profile, const LocalAiLimits& limits, const QString& executable);

} // namespace mimora
