#pragma once

#include <QList>
#include <QString>

namespace mimora {

// The published flags the alert card is drawn from.
struct AlertInputs {
    bool captureAccessibilityDenied = false;
    bool captureStalled = false;
    bool isRestartingCapture = false;
    bool codexNeedsSetup = false;
    bool isConnectingCodex = false;
    bool claudeCodeNeedsSetup = false;
    bool isConnectingClaudeCode = false;
    bool geminiNeedsSetup = false;
    bool isConnectingGemini = false;
    bool perplexityNeedsAccessibility = false;
};

// What a row's button does.
enum class AlertAction { none, restartCapture, connectCodex, connectClaudeCode, connectGemini, openAccessibilitySettings };

// One row of the alert card. The Accessibility row has buttons of its own and uses only
// `kind` and `isLoading`; the others show the title and detail joined, then a spinner
// while loading or else the action's button when there is a label.
struct AlertRow {
    enum class Kind { accessibility, plain };
    Kind kind = Kind::plain;
    QString id; // "accessibility", "stalled", "codex", "claude-code", "gemini", "perplexity"
    QString title;
    QString detail;
    QString actionLabel; // empty: no button
    bool isLoading = false;
    AlertAction action = AlertAction::none;

    bool operator==(const AlertRow&) const = default;
};

// The rows, in order; an empty list means no alert card. A known Accessibility denial
// explains a stall, so it takes the stall's place.
QList<AlertRow> alertRows(const AlertInputs& in);

// "Title — detail".
QString alertRowText(const AlertRow& row);

} // namespace mimora
