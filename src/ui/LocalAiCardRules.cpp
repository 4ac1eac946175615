/*
 * Pure functions that turn the manager's setup flags and progress text into the Local AI card's
 * state, its two texts and the state's name for the view. None of them keeps state, so a caller
 * can recompute all of them on every change.
 */
#include "LocalAiCardRules.h"

namespace mimora {

LocalAiCardState localAiCardState(bool isInstallingOllama, bool isInstallingChatModel, bool semanticSearchEnabled,
                                  bool chatModelReady) {
    // Either install running wins over everything, so a reinstall while search is already on still
    // shows the installing row.
    if (isInstallingOllama || isInstallingChatModel)
        return LocalAiCardState::installing;
    if (semanticSearchEnabled && chatModelReady)
        return LocalAiCardState::ready;
    if (semanticSearchEnabled)
        return LocalAiCardState::searchOnly;
    return LocalAiCardState::notSetUp;
}

QString localAiInstallingText(const QString& progress) {
    return progress.isEmpty() ? QStringLiteral("Setting up…") : progress;
}

QString localAiFailureText(bool installing, const QString& progress) {
    return installing ? QString() : progress;
}

QString localAiCardStateName(LocalAiCardState state) {
    // notSetUp breaks out to the shared return at the end, which also answers any value outside
    // the four enumerators.
    switch (state) {
    case LocalAiCardState::installing:
        return QStringLiteral("installing");
    case LocalAiCardState::ready:
        return QStringLiteral("ready");
    case LocalAiCardState::searchOnly:
        return QStringLiteral("searchOnly");
    case LocalAiCardState::notSetUp:
        break;
    }
    return QStringLiteral("notSetUp");
}

} // namespace mimora
