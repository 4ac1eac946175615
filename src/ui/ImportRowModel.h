#pragma once

#include "ImportRows.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mimora {

class MimoraManager;

// One row of the import screen. The row stays the same object for the screen's life, so
// its view is never rebuilt under the user's pointer; only its trailing area follows the
// source's import status.
class ImportRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the import screen's model")

    Q_PROPERTY(bool comingSoon READ comingSoon CONSTANT)
    Q_PROPERTY(QString source READ source CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString instructions READ instructions CONSTANT)
    Q_PROPERTY(QString iconName READ iconName CONSTANT)
    Q_PROPERTY(QColor iconColor READ iconColor CONSTANT)
    Q_PROPERTY(QString manualLabel READ manualLabel CONSTANT)
    // "autoAndManual", "manual", "queued", "importing", "done" or "error".
    Q_PROPERTY(QString trailing READ trailing NOTIFY changed)
    // The result of a finished import; empty before.
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString result READ result NOTIFY changed)

public:
    ImportRowModel(ImportSourceRow row, const MimoraManager& manager, QObject* parent = nullptr);

    const ImportSourceRow& row() const { return row_; }
    bool comingSoon() const { return row_.comingSoon; }
    QString source() const { return row_.source; }
    QString label() const { return row_.label; }
    QString instructions() const { return row_.instructions; }
    QString iconName() const { return row_.iconName; }
    QColor iconColor() const { return row_.iconColor; }
    QString manualLabel() const { return row_.manualImportLabel; }
    // Looks again whether the auto-import folder exists, every time it is read.
    QString trailing() const;
    QString message() const;
    QString result() const;

Q_SIGNALS:
    void changed();

private:
    ImportSourceRow row_;
    const MimoraManager& manager_;
};

} // namespace mimora
