#pragma once

#include "ImportRowModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mimora {

class Dialogs;
class MimoraManager;

// The import screen: one row per source with its live import status, the file chooser
// behind each row's button, and the way out.
class ImportScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the popover model")

    // ImportRowModel objects, top to bottom.
    Q_PROPERTY(QList<QObject*> rows READ rowObjects CONSTANT)
    // The line under the heading: which histories come in, and what is captured anyway.
    Q_PROPERTY(QString intro READ intro CONSTANT)

public:
    ImportScreenModel(MimoraManager& manager, Dialogs& dialogs, QObject* parent = nullptr);

    const QList<ImportRowModel*>& rows() const { return rows_; }
    QList<QObject*> rowObjects() const { return {rows_.begin(), rows_.end()}; }
    QString intro() const;

    // Imports the source from its auto-import folder.
    Q_INVOKABLE void autoImport(const QString& source);
    // Asks for an export file or folder of the source and queues its import; a cancelled
    // chooser changes nothing.
    Q_INVOKABLE void chooseImportFile(const QString& source);
    // "Skip for now" and "Continue": leaves the screen for good.
    Q_INVOKABLE void completeOnboarding();

private:
    const ImportRowModel* rowOf(const QString& source) const;
    void runImportFileChooser(const QString& source);

    MimoraManager& manager_;
    Dialogs& dialogs_;
    QList<ImportRowModel*> rows_;
};

} // namespace mimora
