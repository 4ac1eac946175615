/*
 * Works out which folder is the Obsidian vault from a default folder or one the user chose. It
 * relies only on existence checks and one listing of the chosen folder.
 */
#include "VaultFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace mimora {

namespace {

bool holdsObsidianFolder(const QString& folder) {
    return QFileInfo::exists(folder + QStringLiteral("/.obsidian"));
}

} // namespace

QString defaultVaultFolderFor(const QString& defaultFolder) {
    // For "/home/u/Vault" the nested folder checked is "/home/u/Vault/Vault".
    const QString nested = defaultFolder + QLatin1Char('/') + QFileInfo(defaultFolder).fileName();
    return QFileInfo::exists(nested) ? nested : defaultFolder;
}

QString vaultFolderForChoice(const QString& chosen) {
    QString folder = chosen;
    // Trailing slashes are removed so that fileName() is not empty; the size test keeps "/"
    // intact.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QFileInfo info(folder);
    const QString name = info.fileName();
    const QString parent = info.path();
    // For example, "/d/Notes/Notes" stands for "/d/Notes".
    if (!name.isEmpty() && name == QFileInfo(parent).fileName())
        return parent;
    if (holdsObsidianFolder(folder))
        return folder;
    // The system's listing order, as the user's file manager would not promise any other.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot);
    // Hidden entries are not listed because QDir::Hidden is not requested. Files are listed too,
    // but only a folder can hold ".obsidian".
    while (it.hasNext()) {
        const QString entry = it.next();
        if (holdsObsidianFolder(entry))
            return entry;
    }
    return folder;
}

QString vaultName(const QString& vaultPath) {
    QString path = vaultPath;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // For example, "/v/Notes/" gives "Notes".
    return QFileInfo(path).fileName();
}

} // namespace mimora
