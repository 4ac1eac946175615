/*
 * Backs one app's recovery panel. Title and text are built from the profile's texts and the app's
 * last recorded error, read when asked. The button, the restarted row and the result line all
 * derive from a single kickstart state. restart sets that state to running and later to the
 * reported result, and setState signals only on a real change.
 */
#include "RecoveryPanelModel.h"

#include "platform/Profile.h"
#include "platform/Workspace.h"
#include "state/AccessibilitySettings.h"
#include "state/MimoraManager.h"

#include <QPointer>

namespace mimora {

RecoveryPanelModel::RecoveryPanelModel(QString appName, MimoraManager& manager,
                                       Workspace& workspace, QObject* parent)
    : QObject(parent), appName_(std::move(appName)), manager_(manager), workspace_(workspace) {}

QString RecoveryPanelModel::title() const {
    return recoveryPanelTitle(appName_, manager_.services().profile.texts);
}

QString RecoveryPanelModel::text() const {
    const auto details = manager_.appStatusDetails();
    const auto it = details.find(appName_);
    // An app missing from the status details is given no error, so its text is built as for an app
    // with none recorded.
    return recoveryPanelText(appName_, manager_.services().profile.texts,
                             it != details.end() ? it->lastError : std::nullopt);
}

QString RecoveryPanelModel::buttonLabel() const {
    return restartButtonLabel(state_);
}

bool RecoveryPanelModel::buttonEnabled() const {
    return restartButtonEnabled(state_);
}

bool RecoveryPanelModel::showsRestartedRow() const {
    return mimora::showsRestartedRow(state_);
}

QString RecoveryPanelModel::resultText() const {
    return kickstartResultText(state_, appName_);
}

bool RecoveryPanelModel::resultIsFailure() const {
    return state_.kind() == KickstartState::Kind::failed;
}

void RecoveryPanelModel::restart() {
    // Guarding on buttonEnabled keeps a second tap from starting another restart whenever the
    // current state turns the button off.
    if (!buttonEnabled())
        return;
    setState(KickstartState::running());
    // The panel may be closed before the answer comes; then nobody is told.
    QPointer<RecoveryPanelModel> self(this);
    // The check inside the callback relies on QPointer turning null once the panel object is
    // destroyed.
    manager_.restartCaptureReportingResult([self](bool ok, const QString& message) {
        if (self)
            self->setState(kickstartResult(ok, message));
    });
}

void RecoveryPanelModel::openAccessibilitySettings() {
    // The settings address first; where it has no handler, the settings application.
    mimora::openAccessibilitySettings(workspace_);
}

void RecoveryPanelModel::setState(KickstartState state) {
    if (state == state_)
        return;
    state_ = std::move(state);
    Q_EMIT stateChanged();
}

} // namespace mimora
