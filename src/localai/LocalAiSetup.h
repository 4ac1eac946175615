#pragma once

#include "LocalAiLimits.h"

#include <QString>
#include <functional>
#include <optional>

namespace mimora {

class Clock;
struct Profile;

// What a setup body needs: the paths and tools, a clock for its pauses, the limits, and
// two ways to tell the application something at once (both post to the main thread).
struct LocalAiEnv {
    const Profile& profile;
    Clock& clock;
    LocalAiLimits limits;
    std::function<void(const QString&)> show; // the current step's text
    std::function<void()> searchReady;        // the embedding model is in place
};

struct SetupOutcome {
    std::optional<QString> failure; // the text to show; none when the setup got through
    bool chatReady = false;
};

// Finds or installs Ollama, starts its server, pulls both models and has the back-end
// embed the conversations. Blocks for as long as that takes; run it off the main thread.
// A chat model that does not arrive leaves the setup successful with `chatReady` false.
SetupOutcome runFullSetup(const LocalAiEnv& env);

// Pulls only the chat model into an Ollama that is already there.
SetupOutcome runChatModelSetup(const LocalAiEnv& env);

} // namespace mimora
