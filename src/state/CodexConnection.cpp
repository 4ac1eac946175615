// Connecting Codex on MimoraManager: the back-end writes Mimora's tool server into
// Codex's configuration.

#include "MimoraManager.h"

#include <QPointer>

namespace mimora {

void MimoraManager::connectCodex(std::function<void(bool)> completion) {
    // The observable flag is published a moment later; two presses in one turn of the
    // event loop must still run the setup once.
    if (isConnectingCodex_ || codexConnectInFlight_)
        return;
    codexConnectInFlight_ = true;
    QPointer<MimoraManager> self(this);
    Dispatcher* dispatcher = &services_.dispatcher;
    dispatcher->main([self] {
        if (self)
            self->setIsConnectingCodex(true);
    });
    const BackendRunner runner = runner_;
    dispatcher->global(Qos::userInitiated, [self, runner, dispatcher, completion = std::move(completion)] {
        if (!self)
            return;
        const bool ok = runner.runBackend({QStringLiteral("setup"), QStringLiteral("codex")}).contains(QStringLiteral("ok"));
        dispatcher->main([self, ok, completion] {
            if (!self)
                return;
            self->codexConnectInFlight_ = false;
            self->setIsConnectingCodex(false);
            if (ok)
                self->setCodexNeedsSetup(false);
            if (completion)
                completion(ok);
        });
    });
}

} // namespace mimora
