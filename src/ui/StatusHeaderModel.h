#pragma once

#include "RecoveryPanelModel.h"
#include "SourceChipModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace mimora {

class MimoraManager;
class Workspace;

// The main view's header: the capture badge, the on/off switch, the counts line and the
// app chips, with the one recovery panel a stalled chip may have open.
class StatusHeaderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the popover model")

    Q_PROPERTY(QString statusKind READ statusKind NOTIFY changed)
    Q_PROPERTY(bool switchShown READ switchShown NOTIFY changed)
    Q_PROPERTY(bool switchOn READ switchOn NOTIFY changed)
    Q_PROPERTY(QString sessionsText READ sessionsText NOTIFY changed)
    Q_PROPERTY(QString recentText READ recentText NOTIFY changed)
    // [{label, chips: [SourceChipModel]}], in their fixed order.
    Q_PROPERTY(QVariantList groups READ groups CONSTANT)
    // The app whose recovery panel is open; empty when none is.
    Q_PROPERTY(QString recoveryApp READ recoveryApp NOTIFY recoveryChanged)
    Q_PROPERTY(mimora::RecoveryPanelModel* recovery READ recovery NOTIFY recoveryChanged)

public:
    StatusHeaderModel(MimoraManager& manager, Workspace& workspace, QObject* parent = nullptr);
    ~StatusHeaderModel() override;

    QString statusKind() const;
    bool switchShown() const;
    bool switchOn() const;
    QString sessionsText() const;
    QString recentText() const;
    QVariantList groups() const { return groups_; }
    QString recoveryApp() const;
    RecoveryPanelModel* recovery() const { return recovery_; }

    // The switch: restarts a stalled capture, stops a running one, starts a stopped one.
    Q_INVOKABLE void toggleCaptureFromSwitch();
    // Opens the chip's recovery panel when the app needs a refresh; otherwise nothing.
    Q_INVOKABLE void tapChip(const QString& appName);
    Q_INVOKABLE void closeRecovery();

Q_SIGNALS:
    void changed();
    void recoveryChanged();

private:
    MimoraManager& manager_;
    Workspace& workspace_;
    QVariantList groups_;
    QPointer<RecoveryPanelModel> recovery_;
};

} // namespace mimora
