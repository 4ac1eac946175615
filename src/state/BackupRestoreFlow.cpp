// Backup restore on MimoraManager: the whole modal flow, with the back-end commands off
// the main thread.

#include "MimoraManager.h"
#include "memory/BackupRestore.h"
#include "platform/Dialogs.h"

#include <QPointer>

namespace mimora {

// Runs as a chain of hops: list backups in the background, then decode, filter and ask the user on
// the main thread, then restore in the background, then report on the main thread. Each hop checks
// the QPointer, so a destroyed manager ends the chain quietly.
void MimoraManager::startBackupRestore() {
    QPointer<MimoraManager> self(this);
    const BackendRunner runner = runner_;
    Dispatcher* dispatcher = &services_.dispatcher;
    dispatcher->global(Qos::userInitiated, [self, runner, dispatcher] {
        if (!self)
            return;
        const QString output = runner.runBackend({QStringLiteral("ui"), QStringLiteral("backups")});
        const auto entries = decodeBackupList(output.toUtf8());
        dispatcher->main([self, runner, dispatcher, output, entries] {
            if (!self)
                return;
            Dialogs& dialogs = self->services_.dialogs;
            // None means the listing could not be decoded; the raw output goes into the alert
            // through undecodableAnswerText.
            if (!entries) {
                dialogs.alert(couldNotReadBackupsAlert(undecodableAnswerText(output)));
                return;
            }
            const std::vector<MMBackupEntry> restorable = restorableBackups(*entries);
            if (restorable.empty()) {
                dialogs.alert(noRestorableBackupsAlert());
                return;
            }
            const ChoiceAnswer chosen = dialogs.choose(chooseBackupRequest(restorable));
            // Any button other than the first, or an index outside the list, is treated as a
            // cancel.
            if (chosen.button != 0 || chosen.item < 0 || chosen.item >= static_cast<int>(restorable.size()))
                return;
            const MMBackupEntry entry = restorable[static_cast<size_t>(chosen.item)];
            // Only the confirmation's first button goes ahead with the restore.
            if (dialogs.alert(confirmRestoreRequest(entry)) != 0)
                return;
            // Only the filename travels to the background restore, not the whole entry.
            dispatcher->global(Qos::userInitiated, [self, runner, dispatcher, filename = entry.filename] {
                if (!self)
                    return;
                const QString answer =
                    runner.runBackend({QStringLiteral("restore-backup"), filename, QStringLiteral("--json")});
                const auto result = decodeRestoreResult(answer.toUtf8());
                dispatcher->main([self, answer, result] {
                    if (!self)
                        return;
                    if (!result) {
                        self->services_.dialogs.alert(restoreResultAlert(undecodableAnswerText(answer)));
                        return;
                    }
                    // The counts behind the alert start updating before it blocks.
                    self->refresh();
                    self->services_.dialogs.alert(restoreResultAlert(*result));
                });
            });
        });
    });
}

} // namespace mimora
