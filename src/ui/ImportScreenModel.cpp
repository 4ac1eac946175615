#include "ImportScreenModel.h"

#include "ImportRows.h"
#include "platform/Dialogs.h"
#include "state/MimoraManager.h"

#include <QFileInfo>
#include <QVariantMap>

namespace mimora {

ImportScreenModel::ImportScreenModel(MimoraManager& manager, Dialogs& dialogs, QObject* parent)
    : QObject(parent), manager_(manager), dialogs_(dialogs) {
    connect(&manager_, &MimoraManager::importStatusesChanged, this, &ImportScreenModel::changed);
}

QVariantList ImportScreenModel::rows() const {
    QVariantList list;
    for (const ImportSourceRow& row : importSourceRows(manager_.homedir)) {
        QVariantMap map{{QStringLiteral("comingSoon"), row.comingSoon},
                        {QStringLiteral("source"), row.source},
                        {QStringLiteral("label"), row.label},
                        {QStringLiteral("instructions"), row.instructions},
                        {QStringLiteral("iconName"), row.iconName},
                        {QStringLiteral("iconColor"), row.iconColor},
                        {QStringLiteral("manualLabel"), row.manualImportLabel}};
        if (!row.comingSoon) {
            const ImportStatus status = manager_.importStatus(row.source);
            const bool autoPathExists =
                row.autoImportPath && QFileInfo::exists(*row.autoImportPath);
            map.insert(QStringLiteral("trailing"),
                       importTrailingName(importTrailing(status, autoPathExists)));
            map.insert(QStringLiteral("message"), status.message);
        }
        list << map;
    }
    return list;
}

void ImportScreenModel::autoImport(const QString& source) {
    for (const ImportSourceRow& row : importSourceRows(manager_.homedir)) {
        if (row.source == source && row.autoImportPath) {
            manager_.enqueueImport(source, *row.autoImportPath);
            return;
        }
    }
}

void ImportScreenModel::chooseImportFile(const QString& source) {
    QString label = source;
    for (const ImportSourceRow& row : importSourceRows(manager_.homedir)) {
        if (row.source == source)
            label = row.label;
    }
    const std::optional<QString> path = dialogs_.chooseFile(importFileRequest(source, label));
    if (path && !path->isEmpty())
        manager_.enqueueImport(source, *path);
}

void ImportScreenModel::completeOnboarding() {
    manager_.completeOnboarding();
}

} // namespace mimora
