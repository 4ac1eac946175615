#include "ImportRowModel.h"

#include "state/MimoraManager.h"

#include <QFileInfo>

namespace mimora {

ImportRowModel::ImportRowModel(ImportSourceRow row, const MimoraManager& manager, QObject* parent)
    : QObject(parent), row_(std::move(row)), manager_(manager) {
    connect(&manager_, &MimoraManager::importStatusesChanged, this, &ImportRowModel::changed);
    // The auto-import folder may appear at any time (Codex installed meanwhile): it is
    // looked for again at every refresh, which opening the popover starts too.
    connect(&manager_, &MimoraManager::refreshPublished, this, &ImportRowModel::changed);
}

QString ImportRowModel::trailing() const {
    if (row_.comingSoon)
        return {};
    const bool autoPathExists = row_.autoImportPath && QFileInfo::exists(*row_.autoImportPath);
    return importTrailingName(importTrailing(manager_.importStatus(row_.source), autoPathExists));
}

QString ImportRowModel::message() const {
    return row_.comingSoon ? QString() : manager_.importStatus(row_.source).message;
}

QString ImportRowModel::result() const {
    return row_.comingSoon ? QString() : importResultKind(manager_.importStatus(row_.source));
}

} // namespace mimora
