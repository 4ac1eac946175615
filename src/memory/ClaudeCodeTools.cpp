/*
 * Builds the texts and arguments for the Connect question about Claude Code's read tools: the
 * question alert, the back-end setup arguments for the answer, and the reading of setup's output
 * as either success or a warning alert that lists its error lines. The output checks match fixed
 * English text, so they depend on the back-end's exact wording.
 */
#include "memory/ClaudeCodeTools.h"

namespace mimora {

AlertRequest claudeCodeReadToolsRequest() {
    AlertRequest r;
    r.title = QStringLiteral("Let Claude Code read Mimora's memory without asking?");
    r.text = QStringLiteral(
        "Claude Code asks before it uses a tool, and refuses when it runs a script (claude -p).\n\n"
        "Mimora can add rules to Claude Code's settings.json that let it search and read your "
        "memory without asking: mcp__mimora__search, mcp__mimora__recent_sessions, "
        "mcp__mimora__read_session and mcp__mimora__read_pin. Pinning still asks.\n\n"
        "Uninstalling Mimora takes these rules out again.");
    // The order matters: index 0 is the answer that allows, as callers rely on.
    r.buttons = {QStringLiteral("Allow Reading"), QStringLiteral("Ask Each Time")};
    return r;
}

QStringList claudeCodeSetupArguments(bool allowReadTools) {
    QStringList args{QStringLiteral("setup"), QStringLiteral("claude-code")};
    if (allowReadTools)
        args << QStringLiteral("--allow-read-tools");
    return args;
}

bool claudeCodeReadToolsAllowed(const QString& setupOutput) {
    // Both phrasings count, for rules added on this run or present from an earlier one; the match
    // is exact and case-sensitive, so any other wording reads as not allowed.
    return setupOutput.contains(QLatin1String("ok: Claude Code runs Mimora's read tools")) ||
           setupOutput.contains(QLatin1String("ok: Claude Code already runs Mimora's read tools"));
}

AlertRequest claudeCodeReadToolsFailedAlert(const QString& setupOutput) {
    QStringList reasons;
    for (const QString& line : setupOutput.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("error: ")))
            reasons << line.mid(7).trimmed();
    AlertRequest r;
    r.title = QStringLiteral("Claude Code is connected, but will still ask");
    r.text = QStringLiteral("Mimora could not add the rules for its read tools to Claude Code's settings.");
    // Output without error lines leaves only the general sentence.
    if (!reasons.isEmpty())
        r.text += QStringLiteral("\n\n") + reasons.join(QLatin1Char('\n'));
    r.style = AlertStyle::warning;
    return r;
}

} // namespace mimora
