#pragma once

#include <QString>

namespace mimora {

// The vault folder "Create vault" makes: the default folder, or the folder of the same
// name inside it when one is already there (an older layout nested it once).
QString defaultVaultFolderFor(const QString& defaultFolder);

// The vault folder a folder chosen in the chooser stands for, first rule that applies:
// a folder named like its parent stands for the parent; a folder holding ".obsidian" for
// itself; else its first visible subfolder holding ".obsidian"; else itself.
QString vaultFolderForChoice(const QString& chosen);

// The last part of a vault path: the name Obsidian knows the vault by.
QString vaultName(const QString& vaultPath);

} // namespace mimora
