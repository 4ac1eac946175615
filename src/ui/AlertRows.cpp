/*
 * Builds the alert card's rows from a flag snapshot, in a fixed order: the capture problem first,
 * then one row per agent needing setup, then Perplexity. Each row carries its own loading state
 * and action, so the card model only has to dispatch.
 */
#include "AlertRows.h"

namespace mimora {

QList<AlertRow> alertRows(const AlertInputs& in) {
    QList<AlertRow> rows;
    // Only kind, id, loading and action are set; title, detail and label stay empty because this
    // row draws its own texts and buttons.
    if (in.captureAccessibilityDenied) {
        AlertRow row;
        row.kind = AlertRow::Kind::accessibility;
        row.id = QStringLiteral("accessibility");
        row.isLoading = in.isRestartingCapture;
        row.action = AlertAction::restartCapture;
        rows << row;
    } else if (in.captureStalled) {
        // While a restart runs the label is empty, so the row shows a spinner and no Restart
        // button that could be pressed twice.
        rows << AlertRow{AlertRow::Kind::plain,
                         QStringLiteral("stalled"),
                         QStringLiteral("Capture stalled"),
                         QStringLiteral("last activity >1 min ago"),
                         in.isRestartingCapture ? QString() : QStringLiteral("Restart"),
                         in.isRestartingCapture,
                         AlertAction::restartCapture};
    }
    // The agents Mimora's recall server can be connected to, each with the same row.
    const struct {
        bool needsSetup;
        bool connecting;
        const char* id;
        const char* name;
        AlertAction action;
    } agents[] = {
        {in.codexNeedsSetup, in.isConnectingCodex, "codex", "Codex", AlertAction::connectCodex},
        {in.claudeCodeNeedsSetup, in.isConnectingClaudeCode, "claude-code", "Claude Code", AlertAction::connectClaudeCode},
        {in.geminiNeedsSetup, in.isConnectingGemini, "gemini", "Gemini CLI", AlertAction::connectGemini},
    };
    // For example, with codexNeedsSetup and isConnectingCodex both true, the Codex row gets an
    // empty label and isLoading true, showing the spinner in place of Connect.
    for (const auto& agent : agents) {
        if (!agent.needsSetup)
            continue;
        rows << AlertRow{AlertRow::Kind::plain,
                         QString::fromLatin1(agent.id),
                         QString::fromLatin1(agent.name),
                         QStringLiteral("not connected to Mimora"),
                         agent.connecting ? QString() : QStringLiteral("Connect"),
                         agent.connecting,
                         agent.action};
    }
    // This row never loads; its button only opens settings, so nothing here waits on a result.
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
