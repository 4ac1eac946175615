/*
 * Exposes the local AI card to QML. State and texts are computed on every read from the manager's
 * flags, through the LocalAiCardRules functions. The five manager signals all forward to the
 * single changed signal, so a change to any input re-reads every property. The two buttons only
 * forward to the manager.
 */
#include "LocalAiCardModel.h"

#include "LocalAiCardRules.h"
#include "platform/Profile.h"
#include "state/MimoraManager.h"

namespace mimora {

LocalAiCardModel::LocalAiCardModel(MimoraManager& manager, QObject* parent) : QObject(parent), manager_(manager) {
    // The member-function pointers must all share one type for the braced list to deduce, so only
    // signals with the same signature can be added here.
    for (auto signal : {&MimoraManager::isInstallingOllamaChanged, &MimoraManager::isInstallingChatModelChanged,
                        &MimoraManager::semanticSearchEnabledChanged, &MimoraManager::chatModelReadyChanged,
                        &MimoraManager::ollamaInstallProgressChanged})
        connect(&manager_, signal, this, &LocalAiCardModel::changed);
}

QString LocalAiCardModel::state() const {
    return localAiCardStateName(localAiCardState(manager_.isInstallingOllama(), manager_.isInstallingChatModel(),
                                                 manager_.semanticSearchEnabled(), manager_.chatModelReady()));
}

QString LocalAiCardModel::installingText() const {
    return localAiInstallingText(manager_.ollamaInstallProgress());
}

QString LocalAiCardModel::failureText() const {
    // Passes whether either install is still running, along with the progress, and leaves the
    // choice of text to localAiFailureText.
    return localAiFailureText(manager_.isInstallingOllama() || manager_.isInstallingChatModel(),
                              manager_.ollamaInstallProgress());
}

QString LocalAiCardModel::description() const {
    return manager_.services().profile.texts.localAiDescription;
}

void LocalAiCardModel::enable() {
    manager_.setUpLocalAI();
}

void LocalAiCardModel::setUpChatModel() {
    manager_.setUpChatModel();
}

} // namespace mimora
