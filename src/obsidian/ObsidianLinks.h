#pragma once

#include <QString>
#include <optional>

namespace mimora {

// obsidian://open?vault=REF, REF a registered vault id or a vault's folder name.
QString vaultOpenUrl(const QString& vaultRef);

// obsidian://open?path=FOLDER, FOLDER the vault folder's absolute path: Obsidian opens the
// vault holding it.
QString vaultPathOpenUrl(const QString& vaultFolder);

// obsidian://open?vault=NAME&file=NOTE, NOTE the note's path inside the vault without
// ".md". Every value is percent-encoded whole, spaces and slashes included.
QString noteOpenUrl(const QString& vaultName, const QString& notePath);

// Whether Obsidian is installed: one of its known executables exists, or the desktop
// knows it by its application id (desktop entries of a package, a Flatpak or a Snap).
class Workspace;
bool isObsidianInstalled(const QStringList& appPaths, Workspace& workspace);
// Where it is, in the same order; none when it is not installed.
std::optional<QString> obsidianApplication(const QStringList& appPaths, Workspace& workspace);

inline constexpr char kObsidianBundleId[] = "md.obsidian";
inline constexpr char kObsidianDownloadUrl[] = "https://obsidian.md/download";

} // namespace mimora
