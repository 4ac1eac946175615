// Pins and recall prompts on MimoraManager: the pin list from the back-end, unpinning,
// and copying a ready-made recall prompt to the clipboard.

#include "MimoraManager.h"
#include "memory/PinList.h"
#include "memory/RecallPrompt.h"
#include "platform/Clipboard.h"

#include <QPointer>

namespace mimora {

namespace {

std::optional<PinList> fetchPins(const BackendRunner& runner) {
    return parsePinsOutput(runner.runBackend({QStringLiteral("ui"), QStringLiteral("pins")}));
}

void publishPins(Dispatcher* dispatcher, const QPointer<MimoraManager>& self, std::optional<PinList> pins) {
    // A failed load keeps the list on screen.
    if (!pins)
        return;
    dispatcher->main([self, pins = std::move(*pins)] {
        if (self)
            self->setPins(pins);
    });
}

} // namespace

void MimoraManager::loadPins() {
    QPointer<MimoraManager> self(this);
    Dispatcher* dispatcher = &services_.dispatcher;
    const BackendRunner runner = runner_;
    dispatcher->global(Qos::background, [self, runner, dispatcher] {
        if (self)
            publishPins(dispatcher, self, fetchPins(runner));
    });
}

void MimoraManager::unpin(const QString& pinId) {
    QPointer<MimoraManager> self(this);
    Dispatcher* dispatcher = &services_.dispatcher;
    dispatcher->main([self, pinId] {
        if (self)
            self->setPins(withoutPin(self->pins_, pinId));
    });
    const BackendRunner runner = runner_;
    dispatcher->global(Qos::userInitiated, [self, runner, dispatcher, pinId] {
        if (!self)
            return;
        runner.runBackend({QStringLiteral("unpin"), QStringLiteral("--pin-id"), pinId});
        // The reload brings the list in line with the back-end, and brings the pin back
        // when the back-end still has it.
        publishPins(dispatcher, self, fetchPins(runner));
    });
}

void MimoraManager::copyPinRecallPrompt(const PinEntry& pin) {
    services_.clipboard.setText(pinRecallPrompt(pin));
    showToast(QString::fromUtf16(recall::copiedToast));
}

void MimoraManager::copyBriefRecallPrompt(const BriefEntry& entry) {
    services_.clipboard.setText(briefRecallPrompt(entry));
    showToast(QString::fromUtf16(recall::copiedToast));
}

} // namespace mimora
