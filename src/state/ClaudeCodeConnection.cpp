// Connecting Claude Code on MimoraManager: the back-end writes Mimora's tool server into
// Claude Code's configuration (and Claude Desktop's, where that exists), as for Codex, and,
// when the user agrees, rules that let Claude Code run the read tools without asking.

#include "MimoraManager.h"
#include "memory/ClaudeCodeTools.h"
#include "platform/Dialogs.h"

#include <QPointer>

namespace mimora {

void MimoraManager::connectClaudeCode(std::function<void(bool)> completion) {
    if (isConnectingClaudeCode_ || claudeCodeConnectInFlight_)
        return;
    claudeCodeConnectInFlight_ = true;
    QPointer<MimoraManager> self(this);
    Dispatcher* dispatcher = &services_.dispatcher;
    const BackendRunner runner = runner_;
    dispatcher->main([self, runner, dispatcher, completion = std::move(completion)] {
        if (!self)
            return;
        // Asked before anything runs: the answer decides what setup may change. Any other
        // ending of the alert than its first button leaves the permissions alone.
        const bool allowReadTools = self->services_.dialogs.alert(claudeCodeReadToolsRequest()) == 0;
        self->setIsConnectingClaudeCode(true);
        dispatcher->global(Qos::userInitiated, [self, runner, dispatcher, allowReadTools, completion] {
            if (!self)
                return;
            const QString output = runner.runBackend(claudeCodeSetupArguments(allowReadTools));
            // Success is Claude Code's own line: Claude Desktop's may say "ok" while Claude
            // Code's file was refused.
            const bool ok = output.contains(QStringLiteral("ok: Claude Code"));
            const bool toolsRefused = ok && allowReadTools && !claudeCodeReadToolsAllowed(output);
            dispatcher->main([self, ok, toolsRefused, output, completion] {
                if (!self)
                    return;
                self->claudeCodeConnectInFlight_ = false;
                self->setIsConnectingClaudeCode(false);
                if (ok)
                    self->setClaudeCodeNeedsSetup(false);
                if (toolsRefused)
                    self->services_.dialogs.alert(claudeCodeReadToolsFailedAlert(output));
                if (completion)
                    completion(ok);
            });
        });
    });
}

} // namespace mimora
