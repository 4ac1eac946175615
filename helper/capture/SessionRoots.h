#pragma once

#include <QString>
#include <vector>

namespace mimora::helper::capture {

// How a session file is written, and so which reader reads it.
enum class SessionFormat { Codex, ClaudeCode };

// A folder whose session files are captured as they are written. Folders below it are
// followed `folderDepth` levels down; files count from `fileDepth` levels down (0: the
// root itself).
struct SessionRoot {
    QString path;
    SessionFormat format;
    int folderDepth = 0;
    int fileDepth = 0;
};

// The agents' session folders: Codex's dated folders (sessions/YYYY/MM/DD) and its archive
// under its folder, and Claude Code's one folder per project under its own. Both agents
// move their folder with a variable (CODEX_HOME, CLAUDE_CONFIG_DIR), which the profile
// has followed.
std::vector<SessionRoot> sessionRootsIn(const QString& codexFolder, const QString& claudeCodeFolder);

// Whether a file named `name`, `depth` levels below `root`, is a session file.
bool isSessionFile(const SessionRoot& root, const QString& name, int depth);

// The source id sessions of this format are stored under.
const char* sourceOf(SessionFormat format);

} // namespace mimora::helper::capture
