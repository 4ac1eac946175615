#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mimora {

class MimoraManager;

// Whether tapping the app's chip opens its recovery panel now.
bool chipOpensRecovery(const MimoraManager& manager, const QString& name);

// One app's chip in the header. The chip stays the same object while the popover lives,
// so a refresh redraws its label and dot without rebuilding it, and a recovery panel
// open under it stays open.
class SourceChipModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the header's model")

    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    // "brand" (the app's own colour) or the theme role "muted", "amber" or "dim".
    Q_PROPERTY(QString dot READ dot NOTIFY changed)
    Q_PROPERTY(bool opensRecovery READ opensRecovery NOTIFY changed)

public:
    SourceChipModel(QString name, const MimoraManager& manager, QObject* parent = nullptr);

    const QString& name() const { return name_; }
    QString label() const;
    QString dot() const;
    bool opensRecovery() const;

Q_SIGNALS:
    void changed();

private:
    QString name_;
    const MimoraManager& manager_;
};

} // namespace mimora
