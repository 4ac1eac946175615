#pragma once

#include "BootstrapPhase.h"
#include "InstallLocations.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mimora {

struct ProfileTexts;

class Bundle;
class Dispatcher;
class Workspace;
struct Profile;

using OptionalNotice = std::optional<QString>;

// What finishing setup changes in the central state object. That object lives in a layer
// above this one, so its owner hands these in; `owner` is the object itself, held weakly
// so the deferred refresh does nothing once it is gone.
struct CaptureStateHandle {
    QPointer<QObject> owner;
    std::function<void()> markCapturing; // isCapturing = true
    std::function<void()> refresh;       // one refresh of the published state
};

// What the installer works through. All of it outlives the BootstrapManager.
struct BootstrapServices {
    Dispatcher& dispatcher;
    const Profile& profile;
    Bundle& bundle;
    Workspace& workspace; // running recall apps, and opening the logs folder
    // Starts the capture service once setup is finished. Empty: nothing is started.
    std::function<void()> kickstartCaptureAgent;
};

// Installs or upgrades the local helper by running the package's installer script,
// follows the script's output line by line, and finishes setup once the user has
// granted Accessibility. Observable fields change on the main thread only.
class BootstrapManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(mimora::BootstrapPhase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QStringList logLines READ logLines NOTIFY logLinesChanged)
    Q_PROPERTY(bool isUpgrade READ isUpgrade NOTIFY isUpgradeChanged)
    Q_PROPERTY(mimora::OptionalNotice helperUpdateNotice READ helperUpdateNotice NOTIFY
                   helperUpdateNoticeChanged)
    Q_PROPERTY(QStringList recallAppsOpenDuringSetup READ recallAppsOpenDuringSetup NOTIFY
                   recallAppsOpenDuringSetupChanged)

public:
    // Decides at once whether the installed helper is present and current; a stale one
    // is upgraded by itself 0.2 s later.
    explicit BootstrapManager(BootstrapServices services, QObject* parent = nullptr);

    // The words of the profile the installer runs under.
    const ProfileTexts& texts() const;

    const BootstrapPhase& phase() const { return phase_; }
    const QStringList& logLines() const { return logLines_; }
    bool isUpgrade() const { return isUpgrade_; }
    const OptionalNotice& helperUpdateNotice() const { return helperUpdateNotice_; }
    const QStringList& recallAppsOpenDuringSetup() const { return recallAppsOpenDuringSetup_; }

    void setPhase(const BootstrapPhase& value);
    void setLogLines(const QStringList& value);
    void setIsUpgrade(bool value);
    // The notice card's "Done" clears it.
    void setHelperUpdateNotice(const OptionalNotice& value);
    void setRecallAppsOpenDuringSetup(const QStringList& value);

    const QString home;
    const QString plistName;
    const InstallLocations& locations() const { return loc_; }

    void determineInstallState();
    // Starts the installer when the phase is needsInstall; otherwise does nothing.
    void startInstall();
    void handleInstallerLine(const QString& line);
    void handleInstallerExit(int status, const QString& errorText);
    // After the Accessibility step: completes setup when every installed file is there.
    void finishSetup(const CaptureStateHandle& manager);
    void resetForRetry();
    void openInstallLogs();
    void refreshRecallAppsOpenDuringSetup();
    QString joinedRecallAppNames() const;

    bool isInstalledAndCurrent() const;
    bool isHelperRuntimeInstalled() const;
    bool isInstallStale() const;

    // Runs the installer `bash script backend` to its end on the calling background
    // thread. Each output line, then the unfinished last line, then the exit reach
    // `target` as main-thread blocks in that order; they do nothing once it is gone.
    static void runInstallerScript(Dispatcher& dispatcher, QPointer<BootstrapManager> target,
                                   const QString& bash, const QString& script,
                                   const QString& backend);

Q_SIGNALS:
    void phaseChanged();
    void logLinesChanged();
    void isUpgradeChanged();
    void helperUpdateNoticeChanged();
    void recallAppsOpenDuringSetupChanged();

private:
    BootstrapServices services_;
    InstallLocations loc_;

    BootstrapPhase phase_ = BootstrapPhase::checking();
    QStringList logLines_;
    bool isUpgrade_ = false;
    OptionalNotice helperUpdateNotice_;
    QStringList recallAppsOpenDuringSetup_;
};

} // namespace mimora
