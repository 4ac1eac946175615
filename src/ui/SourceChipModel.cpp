/*
 * Exposes one app's chip to the header: its label, its dot colour and whether a tap opens
 * recovery. Each read gathers the manager's capture flags, app statuses, recovering apps and
 * profile texts into ChipInputs. It pairs them with the clock's current time and hands them to the
 * chip rules. Nothing is cached here, so every listed manager signal, the periodic refresh among
 * them, simply emits changed, and the next read recomputes.
 */
#include "SourceChipModel.h"

#include "SourceChipRules.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "state/MimoraManager.h"

namespace mimora {

namespace {

// Gathers every input the chip rules consult into one struct, so the rules need nothing from the
// manager itself.
ChipInputs chipInputsOf(const MimoraManager& m) {
    ChipInputs in;
    in.isPaused = m.isPaused();
    in.isSystemSleeping = m.isSystemSleeping();
    in.isCapturing = m.isCapturing();
    in.isCaptureConnecting = m.isCaptureConnecting();
    in.codexNeedsSetup = m.codexNeedsSetup();
    in.appStatuses = m.appStatuses();
    in.appStatusDetails = m.appStatusDetails();
    in.captureRecoveringApps = m.captureRecoveringApps();
    const ProfileTexts& texts = m.services().profile.texts;
    in.browserSites = texts.browserChatSites;
    in.noPageLabel = texts.chipNoPage;
    in.unreadableLabel = texts.chipUnreadable;
    return in;
}

QDateTime nowOf(const MimoraManager& m) {
    return m.services().clock.now();
}

} // namespace

// This overload lets callers without a chip object, such as the header's tap handling, get the
// same answer as the chip's opensRecovery property.
bool chipOpensRecovery(const MimoraManager& manager, const QString& name) {
    return chipOpensRecovery(chipInputsOf(manager), name, nowOf(manager));
}

SourceChipModel::SourceChipModel(QString name, const MimoraManager& manager, QObject* parent)
    : QObject(parent), name_(std::move(name)), manager_(manager) {
    for (auto signal :
         {&MimoraManager::isPausedChanged, &MimoraManager::isSystemSleepingChanged,
          &MimoraManager::isCaptureConnectingChanged, &MimoraManager::isCapturingChanged,
          &MimoraManager::appStatusesChanged, &MimoraManager::appStatusDetailsChanged,
          &MimoraManager::codexNeedsSetupChanged, &MimoraManager::captureRecoveringAppsChanged,
          // A chip's state depends on the clock too: an app's last activity grows old.
          &MimoraManager::refreshPublished})
        connect(&manager_, signal, this, &SourceChipModel::changed);
}

QString SourceChipModel::label() const {
    return chipLabel(chipInputsOf(manager_), name_, nowOf(manager_));
}

QString SourceChipModel::dot() const {
    return chipDotName(chipDot(chipInputsOf(manager_), name_, nowOf(manager_)));
}

bool SourceChipModel::opensRecovery() const {
    return chipOpensRecovery(manager_, name_);
}

} // namespace mimora
