/*
 * Reads, updates and rewrites Obsidian's vault registry files. registerVault drives the flow:
 * registriesToWrite picks the files and readRegistry classifies each one. registeredVaultId then
 * looks for an id already held for the folder, withVaultRegistered builds the new JSON, and each
 * file is replaced atomically. Every folder comparison goes through standardisedFolder, so "/a/b/"
 * and "/a/./b" name the same vault.
 */
#include "VaultRegistry.h"

#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

namespace mimora {

namespace {

const QString kVaults = QStringLiteral("vaults");
const QString kRegistryName = QStringLiteral("obsidian.json");

} // namespace

QString standardisedFolder(const QString& path) {
    // A relative path is resolved against the process's current directory.
    QString clean = QDir::cleanPath(QDir(path).absolutePath());
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

QString newVaultId(const QUuid& uuid) {
    // Id128 gives 32 hex digits with no braces or dashes; the first 16 are kept, in upper case.
    return uuid.toString(QUuid::Id128).toUpper().left(16);
}

std::optional<QString> registeredVaultId(const QJsonObject& root, const QString& folder) {
    const QJsonValue vaults = root.value(kVaults);
    if (!vaults.isObject())
        return std::nullopt;
    const QString target = standardisedFolder(folder);
    const QJsonObject map = vaults.toObject();
    // Entries are visited in the object's key order, so "first" means the first key in that order.
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QJsonValue path = it.value().toObject().value(QStringLiteral("path"));
        // Entries that are not objects, or whose path is not a string, never match.
        if (it.value().isObject() && path.isString() && standardisedFolder(path.toString()) == target)
            return it.key();
    }
    return std::nullopt;
}

QJsonObject withVaultRegistered(QJsonObject root, const QString& id, const QString& folder, qint64 tsMillis) {
    QJsonObject vaults = root.value(kVaults).toObject();
    for (auto it = vaults.begin(); it != vaults.end(); ++it) {
        if (!it.value().isObject())
            continue;
        QJsonObject entry = it.value().toObject();
        // Every other object entry is marked closed here. The entry for `id` is then replaced
        // whole below, so any other fields it held are dropped.
        entry.insert(QStringLiteral("open"), it.key() == id);
        it.value() = entry;
    }
    vaults.insert(id, QJsonObject{{QStringLiteral("path"), standardisedFolder(folder)},
                                  {QStringLiteral("ts"), tsMillis},
                                  {QStringLiteral("open"), true}});
    root.insert(kVaults, vaults);
    return root;
}

RegistryFile readRegistry(const QString& file) {
    QFile f(file);
    if (!f.exists())
        return {};
    // A file that exists but cannot be opened counts as unusable, so registerVault never
    // overwrites it.
    if (!f.open(QIODevice::ReadOnly))
        return {RegistryFile::State::unusable, {}};
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {RegistryFile::State::unusable, {}};
    // A file holding only whitespace is treated like a missing one, and a new registry starts from
    // nothing.
    if (bytes.trimmed().isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {RegistryFile::State::unusable, {}};
    return {RegistryFile::State::readable, doc.object()};
}

QStringList registriesToWrite(const QStringList& registryFolders) {
    QStringList out;
    for (const QString& folder : registryFolders) {
        if (QFileInfo(folder).isDir())
            out << folder + QLatin1Char('/') + kRegistryName;
    }
    // When no listed folder exists, the first one is still returned and registerVault creates it.
    // An empty list gives no files, which yields no id and no failure.
    if (out.isEmpty() && !registryFolders.isEmpty())
        out << registryFolders.first() + QLatin1Char('/') + kRegistryName;
    return out;
}

Registration registerVault(const QStringList& registryFolders, const QString& vaultPath, qint64 tsMillis,
                           const QString& freshId) {
    Registration result;
    const QStringList files = registriesToWrite(registryFolders);
    std::vector<std::pair<QString, RegistryFile>> registries;
    std::optional<QString> id;
    for (const QString& file : files) {
        RegistryFile registry = readRegistry(file);
        if (registry.state == RegistryFile::State::unusable) {
            // Obsidian's file in a shape we do not know: writing it would lose what it holds.
            result.failed = true;
            continue;
        }
        // The id comes from the first readable registry that knows the folder. Later registries
        // get that id even if they list the folder under another key.
        if (!id)
            id = registeredVaultId(registry.root, vaultPath);
        registries.emplace_back(file, std::move(registry));
    }
    // freshId is used only when no readable registry already holds the folder.
    const QString chosen = id.value_or(freshId);
    for (auto& [file, registry] : registries) {
        const QJsonObject root = withVaultRegistered(registry.root, chosen, vaultPath, tsMillis);
        const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
        // The parent folder is created before writing. A failure on one file does not stop the
        // others.
        if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !replaceFileAtomically(file, bytes)) {
            result.failed = true;
            continue;
        }
        // Set after any successful write, so a result can carry both an id and failed.
        result.id = chosen;
    }
    return result;
}

} // namespace mimora
