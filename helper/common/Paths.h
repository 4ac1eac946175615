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

// Makes `path` (and its parents) and restricts it to its owner (0700). False when it
// cannot be made, or exists and belongs to someone else.
bool ensurePrivateFolder(const QString& path, QString* error);

} // namespace mimora::helper
