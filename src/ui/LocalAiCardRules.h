#pragma once

#include <QString>

namespace mimora {

// What the Local AI card shows, decided from the state alone: the first state whose
// condition holds.
enum class LocalAiCardState { installing, ready, searchOnly, notSetUp };
LocalAiCardState localAiCardState(bool isInstallingOllama, bool isInstallingChatModel, bool semanticSearchEnabled,
                                  bool chatModelReady);

// The installing row's text: the setup's current step, or a placeholder before the first.
QString localAiInstallingText(const QString& progress);

// Once a setup has ended, what it left in the progress text is its failure: shown under
// the card's offer until the next attempt clears it. Empty while a setup runs.
QString localAiFailureText(bool installing, const QString& progress);

// "installing", "ready", "searchOnly" or "notSetUp", as the view switches on it.
QString localAiCardStateName(LocalAiCardState state);

} // namespace mimora
