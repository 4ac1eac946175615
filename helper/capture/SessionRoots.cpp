/*
 * Lists the three session roots with their folder depths and decides which files under them count
 * as session files.
 */
#include "capture/SessionRoots.h"

namespace mimora::helper::capture {

// Codex files count down to three folders below sessions, archived ones only in the archive folder
// itself; Claude Code files only inside a project folder, one level down.
std::vector<SessionRoot> sessionRootsIn(const QString& codexFolder, const QString& claudeCodeFolder) {
    return {
        {codexFolder + QStringLiteral("/sessions"), SessionFormat::Codex, 3, 0},
        {codexFolder + QStringLiteral("/archived_sessions"), SessionFormat::Codex, 0, 0},
        {claudeCodeFolder + QStringLiteral("/projects"), SessionFormat::ClaudeCode, 1, 1},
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
