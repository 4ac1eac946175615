#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace mimora {

// Obsidian's vault registry, obsidian.json: {"vaults": {id: {"path", "ts", "open"}}, ...}.
// Only "vaults" is ours to change; every other member stays as Obsidian wrote it.

// An absolute folder path without "." or ".." parts and without a trailing "/".
QString standardisedFolder(const QString& path);

// 16 upper-case hexadecimal digits taken from a fresh random UUID.
QString newVaultId(const QUuid& uuid);

// The id of the first entry whose path names the same folder as `folder`.
std::optional<QString> registeredVaultId(const QJsonObject& root, const QString& folder);

// The registry with `id` naming `folder` as the one open vault: every other entry that is
// an object gets "open": false, entries that are not objects stay as they are, and the
// entry for `id` is exactly {path, ts, open: true}.
QJsonObject withVaultRegistered(QJsonObject root, const QString& id, const QString& folder, qint64 tsMillis);

// What a registry file holds.
struct RegistryFile {
    enum class State {
        absent,   // no file, or an empty one: a new registry starts from nothing
        readable, // a JSON object, in `root`
        unusable, // unreadable, not JSON, or JSON that is not an object: never overwritten
    };
    State state = State::absent;
    QJsonObject root;
};
RegistryFile readRegistry(const QString& file);

// Where Obsidian keeps its registry: every folder of `registryFolders` that exists belongs
// to an installed Obsidian (native, Flatpak, Snap); when none exists the first is used.
QStringList registriesToWrite(const QStringList& registryFolders);

struct Registration {
    std::optional<QString> id; // the vault's id, when at least one registry holds it now
    bool failed = false;       // some registry could not be read or written
};

// Registers `vaultPath` in every registry of `registryFolders` under one id: the id one
// of them already has for that folder, else `freshId`. A registry that cannot be parsed
// is left as it is and counts as a failure.
Registration registerVault(const QStringList& registryFolders, const QString& vaultPath, qint64 tsMillis,
                           const QString& freshId);

} // namespace mimora
