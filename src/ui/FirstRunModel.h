#pragma once

#include "setup/BootstrapManager.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace mimora {

class MimoraManager;
class Workspace;

// What finishing setup does to the central state object: capture is on at once, and
// one refresh follows.
CaptureStateHandle captureStateHandle(MimoraManager& manager);

// The first-run screen's view of the installer: everything it shows, already decided,
// and the operations its buttons call. Follows every change of the BootstrapManager.
class FirstRunModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for its first-run screen")

    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(bool showFeatureRows READ showFeatureRows NOTIFY changed)
    Q_PROPERTY(bool showSetupButton READ showSetupButton NOTIFY changed)
    Q_PROPERTY(QString step READ step NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QStringList logEntries READ logEntries NOTIFY changed)
    Q_PROPERTY(bool showRecallApps READ showRecallApps NOTIFY changed)
    Q_PROPERTY(QString recallAppsTitle READ recallAppsTitle NOTIFY changed)
    Q_PROPERTY(QString recallAppsText READ recallAppsText NOTIFY changed)
    Q_PROPERTY(QString recallAppsHint READ recallAppsHint NOTIFY changed)
    Q_PROPERTY(QVariantList featureRows READ featureRows CONSTANT)
    Q_PROPERTY(QStringList accessibilitySteps READ accessibilitySteps CONSTANT)
    Q_PROPERTY(QString accessibilityIntro READ accessibilityIntro CONSTANT)
    Q_PROPERTY(QString accessibilityButton READ accessibilityButton CONSTANT)
    // Where to find the settings, after the button found none to open.
    Q_PROPERTY(QString settingsHint READ settingsHint NOTIFY settingsHintChanged)
    // The title bar's dot: the tray dot's colour, so both say the same at the same time.
    Q_PROPERTY(QColor statusDot READ statusDot NOTIFY statusDotChanged)

public:
    // `manager` is what "Done — I've granted access" completes setup on.
    FirstRunModel(BootstrapManager& bootstrap, Workspace& workspace, CaptureStateHandle manager,
                  QObject* parent = nullptr);

    QString content() const;
    QString heading() const;
    QString explanation() const;
    bool showFeatureRows() const;
    bool showSetupButton() const;
    QString step() const;
    QString errorMessage() const;
    // The newest log entries the current content shows, prefixes removed.
    QStringList logEntries() const;
    bool showRecallApps() const;
    QString recallAppsTitle() const;
    QString recallAppsText() const;
    QString recallAppsHint() const;
    QVariantList featureRows() const;
    QStringList accessibilitySteps() const;
    QString accessibilityIntro() const;
    QString accessibilityButton() const;
    QString settingsHint() const { return settingsHint_; }
    QColor statusDot() const { return statusDot_; }
    void setStatusDot(const QColor& color);

    Q_INVOKABLE void setUp();
    Q_INVOKABLE void openSystemSettings();
    Q_INVOKABLE void finishSetup();
    Q_INVOKABLE void openLogs();
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void changed();
    void settingsHintChanged();
    void statusDotChanged();

private:
    BootstrapManager& bootstrap_;
    Workspace& workspace_;
    CaptureStateHandle manager_;
    QString settingsHint_;
    QColor statusDot_{140, 140, 140};
};

} // namespace mimora
