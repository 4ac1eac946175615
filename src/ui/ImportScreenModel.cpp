/*
 * Owns one ImportRowModel per row from importSourceRows. The row models are parented to this
 * object, so they live as long as the screen. rowOf finds a row by source id. Auto-import queues
 * at once, while the file chooser waits for the dispatcher's next turn and then queues whatever
 * path was picked.
 */
#include "ImportScreenModel.h"

#include "NextTurn.h"
#include "platform/Dialogs.h"
#include "platform/Profile.h"
#include "state/MimoraManager.h"

namespace mimora {

ImportScreenModel::ImportScreenModel(MimoraManager& manager, Dialogs& dialogs, QObject* parent)
    : QObject(parent), manager_(manager), dialogs_(dialogs) {
    // Each row is moved into its model, so rows_ keeps the top-to-bottom order of
    // importSourceRows.
    for (ImportSourceRow& row : importSourceRows(manager_.homedir, manager_.services().profile.texts))
        rows_ << new ImportRowModel(std::move(row), manager_, this);
}

const ImportRowModel* ImportScreenModel::rowOf(const QString& source) const {
    for (const ImportRowModel* row : rows_) {
        if (!row->comingSoon() && row->source() == source)
            return row;
    }
    return nullptr;
}

void ImportScreenModel::autoImport(const QString& source) {
    const ImportRowModel* row = rowOf(source);
    // An unknown source, or a row without an auto-import folder, is ignored. The folder's
    // existence is not checked again here.
    if (row && row->row().autoImportPath)
        manager_.enqueueImport(source, *row->row().autoImportPath);
}

void ImportScreenModel::chooseImportFile(const QString& source) {
    onNextTurn(manager_.services().dispatcher, this, [this, source] { runImportFileChooser(source); });
}

void ImportScreenModel::runImportFileChooser(const QString& source) {
    const ImportRowModel* row = rowOf(source);
    // For an unknown source, the id itself stands in as the label in the chooser's message.
    const QString label = row ? row->label() : source;
    FileRequest request = importFileRequest(source, label);
    request.startFolder = importStartFolder(manager_.homedir);
    const std::optional<QString> path = dialogs_.chooseFile(request);
    // Both a cancelled chooser (no value) and an empty path leave the queue untouched.
    if (path && !path->isEmpty())
        manager_.enqueueImport(source, *path);
}

QString ImportScreenModel::intro() const {
    return manager_.services().profile.texts.importIntro;
}

void ImportScreenModel::completeOnboarding() {
    manager_.completeOnboarding();
}

} // namespace mimora
