#pragma once

#include "KickstartState.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mimora {

class MimoraManager;
class Workspace;

// The panel a stalled app's chip opens: what it says about the app, and a restart of the
// helper whose outcome it reports. Lives as long as the panel is open.
class RecoveryPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by tapping a stalled chip")

    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY stateChanged)
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool showsRestartedRow READ showsRestartedRow NOTIFY stateChanged)
    Q_PROPERTY(QString resultText READ resultText NOTIFY stateChanged)
    Q_PROPERTY(bool resultIsFailure READ resultIsFailure NOTIFY stateChanged)

public:
    RecoveryPanelModel(QString appName, MimoraManager& manager, Workspace& workspace,
                       QObject* parent = nullptr);

    const QString& appName() const { return appName_; }
    QString title() const;
    QString text() const;
    const KickstartState& state() const { return state_; }
    QString buttonLabel() const;
    bool buttonEnabled() const;
    bool showsRestartedRow() const;
    QString resultText() const;
    bool resultIsFailure() const;

    // Restarts the helper and reports how it went; ignored while the button is off.
    Q_INVOKABLE void restart();
    Q_INVOKABLE void openAccessibilitySettings();

Q_SIGNALS:
    void stateChanged();

private:
    void setState(KickstartState state);

    QString appName_;
    MimoraManager& manager_;
    Workspace& workspace_;
    KickstartState state_;
};

} // namespace mimora
