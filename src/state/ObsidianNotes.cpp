// Note actions on MimoraManager: a session's or a pin's note found in the vault and
// opened in Obsidian, and sessions hidden from or shown in the vault.

#include "MimoraManager.h"
#include "obsidian/NoteLookup.h"
#include "obsidian/ObsidianLinks.h"
#include "obsidian/VaultFolder.h"
#include "platform/Workspace.h"

#include <QPointer>

namespace mimora {

namespace {

// Shown when no vault path is set, and when the export or the title improvement is rewriting
// notes; the note actions below refuse in either case.
const QString kNoVault = QStringLiteral("Set an Obsidian vault first");
const QString kUpdating = QStringLiteral("Obsidian sync is updating. Try again in a moment.");

} // namespace

// A session with no entry in the overrides published by the last settings load counts as shown.
bool MimoraManager::isHiddenFromObsidian(const QString& sessionId) const {
    const auto it = sessionOverrides_.find(sessionId);
    return it != sessionOverrides_.end() && it->hiddenFromObsidian;
}

namespace {

// The guards every note action shares; the vault's path when the action may go on.
std::optional<QString> vaultForNoteAction(MimoraManager& m) {
    // An unset path and an empty one are refused alike.
    const QString vault = m.obsidianVaultPath().value_or(QString());
    if (vault.isEmpty()) {
        m.showToast(kNoVault);
        return std::nullopt;
    }
    // A note being rewritten may be missing or stale.
    if (m.obsidianExporting() || m.obsidianImprovingTitles()) {
        m.showToast(kUpdating);
        return std::nullopt;
    }
    return vault;
}

// Runs the guards on the calling thread, searches the vault on a background worker, then toasts or
// opens the note back on the main thread.
void openNote(MimoraManager& m, NoteKind kind, const QString& id, const QString& notFound) {
    const std::optional<QString> vault = vaultForNoteAction(m);
    if (!vault)
        return;
    // Both hops check the weak pointer, so a manager destroyed meanwhile ends the action without a
    // toast or an open.
    QPointer<MimoraManager> self(&m);
    Dispatcher* dispatcher = &m.services().dispatcher;
    Workspace* workspace = &m.services().workspace;
    dispatcher->global(Qos::userInitiated, [self, dispatcher, workspace, vault = *vault, kind, id, notFound] {
        if (!self)
            return;
        // No value means no note for this id was found, and the caller's notFound text is then
        // shown.
        const std::optional<QString> note = findNote(vault, kind, id);
        dispatcher->main([self, workspace, vault, note, notFound] {
            if (!self)
                return;
            if (!note) {
                self->showToast(notFound);
                return;
            }
            workspace->openUrl(noteOpenUrl(vaultName(vault), *note));
        });
    });
}

} // namespace

void MimoraManager::openSessionNoteInObsidian(const QString& sessionId) {
    openNote(*this, NoteKind::session, sessionId, QStringLiteral("Note not found in Obsidian. Run sync first."));
}

void MimoraManager::openPinNoteInObsidian(const PinEntry& pin) {
    openNote(*this, NoteKind::pin, pin.pin_id, QStringLiteral("Pin note not found in Obsidian. Run sync first."));
}

// The direction is chosen from the overrides published at the time of the call; the background
// worker then asks the back-end to flip it and reloads the settings so the new override is
// published.
void MimoraManager::toggleHiddenFromObsidian(const QString& sessionId) {
    const bool wasHidden = isHiddenFromObsidian(sessionId);
    services_.dispatcher.global(Qos::userInitiated, [context = refreshContext(), sessionId, wasHidden] {
        if (!context.manager)
            return;
        context.runner.runBackend({QStringLiteral("set-override"), sessionId,
                                   wasHidden ? QStringLiteral("--show") : QStringLiteral("--hide")});
        mimora::loadObsidianSettings(context);
        context.services.dispatcher.main([manager = context.manager, wasHidden] {
            if (manager)
                manager->showToast(wasHidden ? QStringLiteral("Unhidden — will appear in Obsidian")
                                             : QStringLiteral("Hidden from Obsidian"));
        });
    });
}

} // namespace mimora
