// Vault setup on MimoraManager: which folder is the vault, registering it with every
// installed Obsidian, and opening it there.

#include "MimoraManager.h"
#include "SettingsKeys.h"
#include "obsidian/ObsidianLinks.h"
#include "obsidian/VaultFolder.h"
#include "obsidian/VaultRegistry.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Profile.h"
#include "platform/Settings.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QPointer>
#include <QUuid>

namespace mimora {

bool MimoraManager::isObsidianInstalled() const {
    return mimora::isObsidianInstalled(services_.profile.obsidianAppPaths, services_.workspace);
}

void MimoraManager::setObsidianVaultPath(const QString& path) {
    services_.settings.setValue(keys::obsidianVaultPath, path);
    QPointer<MimoraManager> self(this);
    services_.dispatcher.main([self, path] {
        if (self)
            self->publishObsidianVaultPath(path);
    });
    // Refused while another job runs: auto-sync or "Sync now" exports later.
    services_.dispatcher.global(Qos::userInitiated, [context = refreshContext(), path] {
        if (context.manager)
            mimora::startObsidianExport(context, path);
    });
}

void MimoraManager::createDefaultVault() {
    const QString folder = defaultVaultFolderFor(services_.profile.defaultVaultFolder);
    if (!QDir().mkpath(folder)) {
        showToast(QStringLiteral("Couldn't create Mimora-Wiki folder"));
        return;
    }
    setObsidianVaultPath(folder);
    // The published path follows later on the main queue; the new folder is passed on.
    openVaultInObsidian(folder);
}

void MimoraManager::chooseExistingVault() {
    FileRequest request;
    request.message = QStringLiteral(
        "Pick the folder that should directly contain index.md, Claude/, ChatGPT/, and the other Mimora "
        "folders. If you don't have an Obsidian vault yet, cancel and use the recommended Create vault "
        "button instead.");
    request.prompt = QStringLiteral("Connect");
    request.foldersOnly = true;
    request.startFolder = QFileInfo(services_.profile.defaultVaultFolder).path();
    const std::optional<QString> chosen = services_.dialogs.chooseFile(request);
    if (!chosen || chosen->isEmpty())
        return;
    setObsidianVaultPath(vaultFolderForChoice(*chosen));
}

OptionalString MimoraManager::registerObsidianVault(const QString& path) {
    const qint64 ts = services_.clock.now().toMSecsSinceEpoch();
    const Registration registration = registerVault(services_.profile.obsidianRegistryFolders, path, ts,
                                                    newVaultId(QUuid::createUuid()));
    if (registration.failed)
        showToast(QStringLiteral("Couldn't register Obsidian vault"));
    return registration.id;
}

void MimoraManager::openVaultInObsidian(const OptionalString& path) {
    if (!path || path->isEmpty()) {
        showToast(QStringLiteral("Set an Obsidian vault first"));
        return;
    }
    const std::optional<QString> app = obsidianApplication(services_.profile.obsidianAppPaths, services_.workspace);
    if (!app) {
        showToast(services_.profile.texts.obsidianMissing);
        return;
    }
    const QString name = vaultName(*path);
    const QString ref = registerObsidianVault(*path).value_or(name);
    if (services_.workspace.openUrl(vaultOpenUrl(ref))) {
        showToast(QStringLiteral("Opening ") + name + QStringLiteral(" in Obsidian"));
        return;
    }
    // No handler for obsidian:// addresses: Obsidian itself is started and handed the
    // folder, so that it opens this vault and not the one it had open last.
    const QString failure = services_.workspace.openUrlWithApplication(vaultPathOpenUrl(*path), *app);
    if (failure.isEmpty())
        showToast(QStringLiteral("Opening ") + name + QStringLiteral(" folder in Obsidian"));
    else
        showToast(QStringLiteral("Couldn't open vault: ") + failure);
}

} // namespace mimora
