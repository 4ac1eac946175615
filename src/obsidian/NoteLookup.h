#pragma once

#include <QString>
#include <optional>

namespace mimora {

enum class NoteKind { session, pin };

// Finds the export's note for a session or a pin in the vault: walks the folder, hidden
// files and folders left out and symbolic links not followed, reads the first bytes of
// every ".md" file and stops at the first note that names the id. Returns its path inside
// the vault without ".md" ("Claude/Note"), as Obsidian's note addresses want it.
std::optional<QString> findNote(const QString& vaultFolder, NoteKind kind, const QString& id);

} // namespace mimora
