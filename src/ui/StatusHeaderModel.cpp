/*
 * Drives the main view's header. The badge, the switch and the counts are recomputed from the
 * manager on each read and refreshed through one changed signal tied to seven manager signals.
 * Chip models are created once, one for each app in the fixed groups, and handed to the view in a
 * constant list. At most one recovery panel exists at a time: tapChip replaces it and
 * closeRecovery removes it, and each hands the old panel to deleteLater.
 */
#include "StatusHeaderModel.h"

#include "CaptureHeaderRules.h"
#include "RecoveryPanelModel.h"
#include "SourceChipRules.h"
#include "state/MimoraManager.h"

#include <QVariantMap>

namespace mimora {

namespace {

// The flags are read from the manager again on every call; none is kept here.
CaptureFlags flagsOf(const MimoraManager& m) {
    return {.isPaused = m.isPaused(),
            .isSystemSleeping = m.isSystemSleeping(),
            .isCaptureConnecting = m.isCaptureConnecting(),
            .isCapturing = m.isCapturing(),
            .captureStalled = m.captureStalled()};
}

} // namespace

StatusHeaderModel::StatusHeaderModel(MimoraManager& manager, Workspace& workspace, QObject* parent)
    : QObject(parent), manager_(manager), workspace_(workspace) {
    for (auto signal :
         {&MimoraManager::isPausedChanged, &MimoraManager::isSystemSleepingChanged,
          &MimoraManager::isCaptureConnectingChanged, &MimoraManager::isCapturingChanged,
          &MimoraManager::captureStalledChanged, &MimoraManager::sessionCountChanged,
          &MimoraManager::recentSessionCountChanged})
        connect(&manager_, signal, this, &StatusHeaderModel::changed);
    for (const SourceGroup& group : sourceGroups()) {
        QList<QObject*> chips;
        for (const QString& name : group.apps)
            chips << new SourceChipModel(name, manager_, this);
        // Chips travel as a QVariant holding QList<QObject*>, so the view can bind to each chip's
        // own properties.
        groups_ << QVariantMap{{QStringLiteral("label"), group.label},
                               {QStringLiteral("chips"), QVariant::fromValue(chips)}};
    }
}

StatusHeaderModel::~StatusHeaderModel() = default;

QString StatusHeaderModel::statusKind() const {
    return captureStatusKind(flagsOf(manager_));
}

bool StatusHeaderModel::switchShown() const {
    return captureSwitchShown(flagsOf(manager_));
}

bool StatusHeaderModel::switchOn() const {
    return captureSwitchIsOn(flagsOf(manager_));
}

QString StatusHeaderModel::sessionsText() const {
    return sessionsCountText(manager_.isCaptureConnecting(), manager_.sessionCount(),
                             manager_.services().profile.texts.sessionsCounted);
}

QString StatusHeaderModel::recentText() const {
    return recentSessionsText(manager_.recentSessionCount());
}

QString StatusHeaderModel::recoveryApp() const {
    return recovery_ ? recovery_->appName() : QString();
}

void StatusHeaderModel::toggleCaptureFromSwitch() {
    switch (captureSwitchAction(flagsOf(manager_))) {
    case CaptureSwitchAction::restart:
        manager_.restartCapture();
        break;
    case CaptureSwitchAction::stop:
        manager_.stopCapture();
        break;
    case CaptureSwitchAction::start:
        manager_.startCapture();
        break;
    }
}

void StatusHeaderModel::tapChip(const QString& appName) {
    if (!chipOpensRecovery(manager_, appName))
        return;
    // Tapping the chip of the open panel leaves the panel as it is.
    if (recovery_ && recovery_->appName() == appName)
        return;
    // Every opening starts over, with a restart not yet tried.
    if (recovery_)
        recovery_->deleteLater();
    recovery_ = new RecoveryPanelModel(appName, manager_, workspace_, this);
    Q_EMIT recoveryChanged();
}

void StatusHeaderModel::closeRecovery() {
    // A second close finds nothing open and emits no signal.
    if (!recovery_)
        return;
    // The panel's view may still be bound to it while it closes.
    recovery_->deleteLater();
    // Cleared at once because deleteLater defers the deletion, and until then the QPointer would
    // still point at the closing panel.
    recovery_ = nullptr;
    Q_EMIT recoveryChanged();
}

} // namespace mimora
