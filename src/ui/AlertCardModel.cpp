/*
 * Exposes the alert card to QML by recomputing its rows from the manager's published flags on
 * every read, so it stores no row list of its own. Each flag's change signal is forwarded as the
 * single changed signal, which prompts the view to read shown and rows again. A button press
 * arrives as a row id, which act looks up in a freshly built row list and maps to a manager call
 * or to opening the accessibility settings. The remaining invokables serve the Accessibility row's
 * own buttons.
 */
#include "AlertCardModel.h"

#include "AlertRows.h"
#include "platform/Profile.h"
#include "platform/Workspace.h"
#include "state/AccessibilitySettings.h"
#include "state/MimoraManager.h"

#include <QVariantMap>

namespace mimora {

namespace {

// Snapshots the flags the row rules need; the field list mirrors AlertInputs, and a flag left out
// here would stay false, so its row would never appear.
AlertInputs inputsOf(const MimoraManager& m) {
    return {.captureAccessibilityDenied = m.captureAccessibilityDenied(),
            .captureStalled = m.captureStalled(),
            .isRestartingCapture = m.isRestartingCapture(),
            .codexNeedsSetup = m.codexNeedsSetup(),
            .isConnectingCodex = m.isConnectingCodex(),
            .claudeCodeNeedsSetup = m.claudeCodeNeedsSetup(),
            .isConnectingClaudeCode = m.isConnectingClaudeCode(),
            .geminiNeedsSetup = m.geminiNeedsSetup(),
            .isConnectingGemini = m.isConnectingGemini(),
            .perplexityNeedsAccessibility = m.perplexityNeedsAccessibility()};
}

} // namespace

AlertCardModel::AlertCardModel(MimoraManager& manager, Workspace& workspace, QObject* parent)
    : QObject(parent), manager_(manager), workspace_(workspace) {
    // These signals must cover every flag read in inputsOf, or the card would miss a change until
    // some other flag fired.
    for (auto signal :
         {&MimoraManager::captureAccessibilityDeniedChanged, &MimoraManager::captureStalledChanged,
          &MimoraManager::isRestartingCaptureChanged, &MimoraManager::codexNeedsSetupChanged,
          &MimoraManager::isConnectingCodexChanged, &MimoraManager::claudeCodeNeedsSetupChanged,
          &MimoraManager::isConnectingClaudeCodeChanged, &MimoraManager::geminiNeedsSetupChanged,
          &MimoraManager::isConnectingGeminiChanged,
          &MimoraManager::perplexityNeedsAccessibilityChanged})
        connect(&manager_, signal, this, &AlertCardModel::changed);
}

bool AlertCardModel::shown() const {
    return !alertRows(inputsOf(manager_)).isEmpty();
}

QVariantList AlertCardModel::rows() const {
    QVariantList list;
    // Each row becomes a map whose keys match the rows property's declared shape. The
    // accessibility row has an empty title and detail, so its text is just the separator; that row
    // draws its own texts instead.
    for (const AlertRow& row : alertRows(inputsOf(manager_)))
        list << QVariantMap{{QStringLiteral("kind"), row.kind == AlertRow::Kind::accessibility
                                                         ? QStringLiteral("accessibility")
                                                         : QStringLiteral("plain")},
                            {QStringLiteral("id"), row.id},
                            {QStringLiteral("text"), alertRowText(row)},
                            {QStringLiteral("actionLabel"), row.actionLabel},
                            {QStringLiteral("isLoading"), row.isLoading}};
    return list;
}

void AlertCardModel::act(const QString& rowId) {
    // Rows are rebuilt here rather than cached, so an id whose row has vanished since the view
    // drew it matches nothing and the press is ignored.
    for (const AlertRow& row : alertRows(inputsOf(manager_))) {
        if (row.id != rowId)
            continue;
        switch (row.action) {
        case AlertAction::restartCapture:
            manager_.restartCapture();
            break;
        case AlertAction::openAccessibilitySettings:
            // The settings address first; where it has no handler (any desktop but
            // macOS), the system's settings application.
            mimora::openAccessibilitySettings(workspace_);
            break;
        case AlertAction::connectCodex:
            // The row follows the result through the manager's flags.
            manager_.connectCodex([](bool) {});
            break;
        case AlertAction::connectClaudeCode:
            manager_.connectClaudeCode([](bool) {});
            break;
        case AlertAction::connectGemini:
            manager_.connectGemini([](bool) {});
            break;
        case AlertAction::none:
            break;
        }
        // Ids differ between rows, so the first match ends the search.
        return;
    }
}

void AlertCardModel::openSettings() {
    openAccessibilitySettings(workspace_);
}

void AlertCardModel::revealHelper() {
    manager_.revealHelperApp();
}

void AlertCardModel::restart() {
    manager_.restartCapture();
}

QString AlertCardModel::accessibilityTitle() const { return manager_.services().profile.texts.accessibilityAlertTitle; }
QString AlertCardModel::accessibilityText() const { return manager_.services().profile.texts.accessibilityAlertText; }
QString AlertCardModel::accessibilityHint() const { return manager_.services().profile.texts.accessibilityAlertHint; }

} // namespace mimora
