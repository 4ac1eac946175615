#pragma once

#include <QString>

namespace mimora {
struct Profile;
}

namespace mimora::helper {

QString databasePathOf(const Profile& profile);
QString backupsFolderOf(const Profile& profile);
// Held by the running daemon; a second daemon finds it taken and leaves.
QString daemonLockPathOf(const Profile& profile);
// Left by a restore that did not finish: capture then takes nothing already on disk.
QString captureRewoundPathOf(const Profile& profile);
// Left by the application while capture is paused: a stop that was a pause takes nothing
// of what chat pages showed meanwhile.
QString capturePausedPathOf(const Profile& profile);

// What `setup` made in the agents' files, so that `setup remove` takes out just that.
QString agentSetupRecordPathOf(const Profile& profile);

// The data folder an installed helper belongs to, from where its executable lies
// (<data folder>/mimora-helper/mimora-helper, the data folder named Mimora); empty for a
// helper run from anywhere else. Agents start the helper with environments of their own,
// which need not hold the XDG folders the user's desktop session has.
QString installedDataFolder(const QString& executablePath);

// Makes `path` (and its parents) and restricts it to its owner (0700). False when it
// cannot be made, or exists and belongs to someone else.
bool ensurePrivateFolder(const QString& path, QString* error);

} // namespace mimora::helper
