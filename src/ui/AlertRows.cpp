#include "AlertRows.h"

namespace mimora {

QList<AlertRow> alertRows(const AlertInputs& in) {
    QList<AlertRow> rows;
    if (in.captureAccessibilityDenied) {
        AlertRow row;
        row.kind = AlertRow::Kind::accessibility;
        row.id = QStringLiteral("accessibility");
        row.isLoading = in.isRestartingCapture;
        row.action = AlertAction::restartCapture;
        rows << row;
    } else if (in.captureStalled) {
        rows << AlertRow{AlertRow::Kind::plain,
                         QStringLiteral("stalled"),
                         QStringLiteral("Capture stalled"),
                         QStringLiteral("last activity >1 min ago"),
                         in.isRestartingCapture ? QString() : QStringLiteral("Restart"),
                         in.isRestartingCapture,
                         AlertAction::restartCapture};
    }
    if (in.codexNeedsSetup) {
        rows << AlertRow{AlertRow::Kind::plain,
                         QStringLiteral("codex"),
                         QStringLiteral("Codex"),
                         QStringLiteral("not connected to Mimora"),
                         in.isConnectingCodex ? QString() : QStringLiteral("Connect"),
                         in.isConnectingCodex,
                         AlertAction::connectCodex};
    }
    if (in.claudeCodeNeedsSetup) {
        rows << AlertRow{AlertRow::Kind::plain,
                         QStringLiteral("claude-code"),
                         QStringLiteral("Claude Code"),
                         QStringLiteral("not connected to Mimora"),
                         in.isConnectingClaudeCode ? QString() : QStringLiteral("Connect"),
                         in.isConnectingClaudeCode,
                         AlertAction::connectClaudeCode};
    }
    if (in.geminiNeedsSetup) {
        rows << AlertRow{AlertRow::Kind::plain,
                         QStringLiteral("gemini"),
                         QStringLiteral("Gemini CLI"),
                         QStringLiteral("not connected to Mimora"),
                         in.isConnectingGemini ? QString() : QStringLiteral("Connect"),
                         in.isConnectingGemini,
                         AlertAction::connectGemini};
    }
    if (in.perplexityNeedsAccessibility) {
        rows << AlertRow{AlertRow::Kind::plain,
                         QStringLiteral("perplexity"),
                         QStringLiteral("Perplexity"),
                         QStringLiteral("needs Accessibility access to capture"),
                         QStringLiteral("Open Settings"),
                         false,
                         AlertAction::openAccessibilitySettings};
    }
    return rows;
}

QString alertRowText(const AlertRow& row) {
    return row.title + QStringLiteral(" — ") + row.detail;
}

} // namespace mimora
