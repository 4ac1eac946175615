// Connecting Codex and Gemini CLI on MimoraManager: the back-end writes Mimora's tool
// server into the agent's configuration. Claude Code, which asks a question first, has a
// file of its own.

#include "MimoraManager.h"

#include <QPointer>

namespace mimora {

void MimoraManager::connectAgent(const AgentSetup& setup, std::function<void(bool)> completion) {
    // The observable flag is published a moment later; two presses in one turn of the
    // event loop must still run the setup once.
    if ((this->*setup.isConnecting)() || this->*setup.inFlight)
        return;
    this->*setup.inFlight = true;
    QPointer<MimoraManager> self(this);
    Dispatcher* dispatcher = &services_.dispatcher;
    dispatcher->main([self, setup] {
        if (self)
            (self->*setup.setConnecting)(true);
    });
    const BackendRunner runner = runner_;
    dispatcher->global(Qos::userInitiated, [self, runner, dispatcher, setup, completion = std::move(completion)] {
        if (!self)
            return;
        const bool ok = runner.runBackend({QStringLiteral("setup"), setup.target}).contains(setup.success);
        dispatcher->main([self, setup, ok, completion] {
            if (!self)
                return;
            self->*setup.inFlight = false;
            (self->*setup.setConnecting)(false);
            if (ok)
                (self->*setup.setNeedsSetup)(false);
            if (completion)
                completion(ok);
        });
    });
}

void MimoraManager::connectCodex(std::function<void(bool)> completion) {
    connectAgent({QStringLiteral("codex"), QStringLiteral("ok"), &MimoraManager::codexConnectInFlight_,
                  &MimoraManager::isConnectingCodex, &MimoraManager::setIsConnectingCodex,
                  &MimoraManager::setCodexNeedsSetup},
                 std::move(completion));
}

void MimoraManager::connectGemini(std::function<void(bool)> completion) {
    // Gemini CLI's own line: setup may say "ok" of nothing else, but only this one counts.
    connectAgent({QStringLiteral("gemini"), QStringLiteral("ok: Gemini CLI"), &MimoraManager::geminiConnectInFlight_,
                  &MimoraManager::isConnectingGemini, &MimoraManager::setIsConnectingGemini,
                  &MimoraManager::setGeminiNeedsSetup},
                 std::move(completion));
}

} // namespace mimora
