// Connecting Claude Code on MimoraManager: the back-end writes Mimora's tool server into
// Claude Code's configuration (and Claude Desktop's, where that exists), as for Codex.

#include "MimoraManager.h"

#include <QPointer>

namespace mimora {

void MimoraManager::connectClaudeCode(std::function<void(bool)> completion) {
    if (isConnectingClaudeCode_ || claudeCodeConnectInFlight_)
        return;
    claudeCodeConnectInFlight_ = true;
    QPointer<MimoraManager> self(this);
    Dispatcher* dispatcher = &services_.dispatcher;
    dispatcher->main([self] {
        if (self)
            self->setIsConnectingClaudeCode(true);
    });
    const BackendRunner runner = runner_;
    dispatcher->global(Qos::userInitiated, [self, runner, dispatcher, completion = std::move(completion)] {
        if (!self)
            return;
        // Success is Claude Code's own line: Claude Desktop's may say "ok" while Claude
        // Code's file was refused.
        const bool ok = runner.runBackend({QStringLiteral("setup"), QStringLiteral("claude-code")})
                            .contains(QStringLiteral("ok: Claude Code"));
        dispatcher->main([self, ok, completion] {
            if (!self)
                return;
            self->claudeCodeConnectInFlight_ = false;
            self->setIsConnectingClaudeCode(false);
            if (ok)
                self->setClaudeCodeNeedsSetup(false);
            if (completion)
                completion(ok);
        });
    });
}

} // namespace mimora
