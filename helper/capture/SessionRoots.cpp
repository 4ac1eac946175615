#include "capture/SessionRoots.h"

namespace mimora::helper::capture {

std::vector<SessionRoot> sessionRootsIn(const QString& home) {
    return {
        {home + QStringLiteral("/.codex/sessions"), SessionFormat::Codex, 3, 0},
        {home + QStringLiteral("/.codex/archived_sessions"), SessionFormat::Codex, 0, 0},
        {home + QStringLiteral("/.claude/projects"), SessionFormat::ClaudeCode, 1, 1},
    };
}

bool isSessionFile(const SessionRoot& root, const QString& name, int depth) {
    return depth >= root.fileDepth && name.endsWith(QLatin1String(".jsonl")) &&
           !name.startsWith(QLatin1Char('.'));
}

const char* sourceOf(SessionFormat format) {
    return format == SessionFormat::Codex ? "codex" : "claude-code";
}

} // namespace mimora::helper::capture
