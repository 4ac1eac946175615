#pragma once

#include "LocalAiLimits.h"

#include <QString>
#include <optional>

namespace mimora {

class Clock;
struct Profile;

// The `ollama` executable: the first of the profile's places that holds one, else what
// `which` names (an absolute path to an executable file).
std::optional<QString> findOllamaExecutable(const Profile& profile, const LocalAiLimits& limits);
// Ollama as an application to open, where the system has one.
std::optional<QString> findOllamaApp(const Profile& profile);
std::optional<QString> findBrew(const Profile& profile);

// The readiness probe: the local server answers its model list.
bool isOllamaServing(const Profile& profile, const LocalAiLimits& limits);
// Up to 15 probes, a second's pause after each one without an answer.
void waitForOllama(const Profile& profile, const LocalAiLimits& limits, Clock& clock);
constexpr int kReadinessProbes = 15;
constexpr double kReadinessPause = 1.0;

// Starts the server the system's way: for an Ollama that Mimora or Homebrew installed, the
// user service that also starts it at every login; else the application, else the
// executable's own server in the background, else (where `allowBrew`) Homebrew's
// service; else nothing.
void startOllama(const Profile& profile, const LocalAiLimits& limits, const QString& executable, bool allowBrew);

// Whether `ollama list`'s output names the model (a case-sensitive part of the text).
bool modelListContains(const QString& listOutput, const QString& model);
// False without an executable; else what `ollama list` says.
bool isModelInstalled(const Profile& profile, const LocalAiLimits& limits, const QString& model);

// What `ollama list` prints: the empty text without an executable. When it cannot reach the
// server, the server is started as the setup starts it (one that Mimora or Homebrew
// installed always, any other only when `startAnyOllama`) and the list asked again after
// the readiness wait; none when it still cannot be had.
std::optional<QString> listModelsStartingServer(const Profile& profile, const LocalAiLimits& limits, Clock& clock,
                                                bool startAnyOllama);

} // namespace mimora
