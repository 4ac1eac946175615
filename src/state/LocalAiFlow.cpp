// Local AI setup on MimoraManager: the two setups run on a user-initiated worker and
// post every change of state to the main thread.

#include "MimoraManager.h"
#include "localai/LocalAiSetup.h"
#include "localai/LocalAiTexts.h"
#include "platform/Clock.h"
#include "platform/Dispatcher.h"

#include <QPointer>

namespace mimora {

namespace {

// The environment of a setup body: its texts and the search-ready flag go to the main
// thread, where the manager, if still there, takes them.
LocalAiEnv setupEnv(const Services& services, const LocalAiLimits& limits, QPointer<MimoraManager> self) {
    Dispatcher* dispatcher = &services.dispatcher;
    return LocalAiEnv{services.profile, services.clock, limits,
                      [self, dispatcher](const QString& text) {
                          dispatcher->main([self, text] {
                              if (self)
                                  self->setOllamaInstallProgress(text);
                          });
                      },
                      [self, dispatcher] {
                          dispatcher->main([self] {
                              if (self)
                                  self->setSemanticSearchEnabled(true);
                          });
                      }};
}

} // namespace

void MimoraManager::setUpLocalAI() {
    // The observable flag is published a moment later; a second press in the same turn
    // of the event loop must not start a second setup.
    if (isInstallingOllama_ || localAiSetupInFlight_)
        return;
    localAiSetupInFlight_ = true;
    QPointer<MimoraManager> self(this);
    Dispatcher* dispatcher = &services_.dispatcher;
    dispatcher->main([self] {
        if (!self)
            return;
        self->setOllamaInstallProgress(QString()); // an older failure is not this setup's step
        self->setIsInstallingOllama(true);
    });
    const Services services = services_;
    dispatcher->global(Qos::userInitiated, [self, services, limits = localAiLimits, dispatcher] {
        if (!self)
            return;
        const SetupOutcome outcome = runFullSetup(setupEnv(services, limits, self));
        if (outcome.failure) {
            // The failure stays beside the spinner for a while, then the card offers "Enable" again.
            dispatcher->main([self, text = *outcome.failure] {
                if (self)
                    self->setOllamaInstallProgress(text);
            });
            // The text itself stays, under "Enable", until the next attempt: a user who
            // looked away still learns why.
            dispatcher->mainAfter(localAiFailureDisplayTime, [self] {
                if (!self)
                    return;
                self->localAiSetupInFlight_ = false;
                self->setIsInstallingOllama(false);
            });
            return;
        }
        dispatcher->main([self, chat = outcome.chatReady] {
            if (!self)
                return;
            self->localAiSetupInFlight_ = false;
            self->setIsInstallingOllama(false);
            self->setOllamaInstallProgress(QString());
            self->setSemanticSearchEnabled(true);
            self->setChatModelReady(chat);
        });
    });
}

void MimoraManager::setUpChatModel() {
    if (isInstallingOllama_ || localAiSetupInFlight_ || isInstallingChatModel_ || chatModelSetupInFlight_)
        return;
    if (!semanticSearchEnabled_) {
        setUpLocalAI();
        return;
    }
    chatModelSetupInFlight_ = true;
    QPointer<MimoraManager> self(this);
    Dispatcher* dispatcher = &services_.dispatcher;
    dispatcher->main([self] {
        if (!self)
            return;
        self->setOllamaInstallProgress(QString());
        self->setIsInstallingChatModel(true);
    });
    const Services services = services_;
    dispatcher->global(Qos::userInitiated, [self, services, limits = localAiLimits, dispatcher] {
        if (!self)
            return;
        const SetupOutcome outcome = runChatModelSetup(setupEnv(services, limits, self));
        dispatcher->main([self, outcome] {
            if (!self)
                return;
            self->chatModelSetupInFlight_ = false;
            self->setIsInstallingChatModel(false);
            self->setOllamaInstallProgress(outcome.failure.value_or(QString()));
            if (outcome.failure) {
                // The card leaves its installing row at once; the toast is where the
                // user still learns why.
                self->showToast(*outcome.failure);
            }
            if (outcome.chatReady || outcome.failure == localai_text::chatModelFailed)
                self->setChatModelReady(outcome.chatReady);
        });
    });
}

void MimoraManager::applyModelState(bool embeddingInstalled, bool chatInstalled) {
    if (!isInstallingOllama_)
        setSemanticSearchEnabled(embeddingInstalled);
    if (!isInstallingOllama_ && !isInstallingChatModel_)
        setChatModelReady(chatInstalled);
}

} // namespace mimora
