/*
 * Drives the helper's install from the first look at the disk to finished setup. The constructor
 * decides between needsInstall, installed, or an upgrade that starts by itself shortly after;
 * startInstall hands the installer script to a background queue, and its output lines and exit
 * status come back as main-thread blocks to handleInstallerLine and handleInstallerExit, which
 * move the phase on. Every observable field changes through assign, so it changes on the owner's
 * thread and notifies only on a real change. finishSetup runs after the Accessibility step and
 * checks the installed files again before declaring setup done.
 */
#include "BootstrapManager.h"

#include "InstallChecks.h"
#include "InstallerProcess.h"
#include "RecallApps.h"
#include "SetupTexts.h"
#include "platform/Bundle.h"
#include "platform/Dispatcher.h"
#include "platform/Profile.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QTextBoundaryFinder>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

namespace mimora {

namespace {

// Installer output is recognised by these prefixes; the phase and error lines carry their text
// after the prefix, while an ok line's rest is only searched with contains.
const QString kPhasePrefix = QStringLiteral("[phase] ");
const QString kOkPrefix = QStringLiteral("[ok]");
const QString kErrorPrefix = QStringLiteral("[error] ");

// Seconds between deciding an upgrade is due and starting it, so the first-run screen
// can show the upgrade heading before the installer's steps replace it.
constexpr double kUpgradeStartDelay = 0.2;
constexpr double kRefreshAfterSetupDelay = 3.0;
// Longest failure message taken from the installer's error output, counted in characters as
// leftChars counts them.
constexpr int kErrorMessageLimit = 200;

// The first `limit` characters as a reader counts them (an emoji with its modifiers, a
// letter with its accents: one each), never cutting one apart.
QString leftChars(const QString& text, int limit) {
    // Each boundary found ends one character, so when count reaches limit the position is the end
    // of the limit-th character: "ab" with limit 1 stops at 1 and gives "a". Shorter text, or a
    // limit of zero or less, never matches and falls through to the whole text.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (characters.toNextBoundary() >= 0) {
        if (++count == limit)
            return text.left(characters.position());
    }
    return text;
}

// Observable fields change on the owner's thread only, and notify only on a real change.
template <typename T>
void assign(BootstrapManager* owner, T& member, const T& value,
            void (BootstrapManager::*changed)()) {
    // Q_ASSERT is compiled out of release builds, so there a call from another thread is not
    // stopped.
    Q_ASSERT(QThread::currentThread() == owner->thread());
    // For a BootstrapPhase this compares both the case and its text, so a new installing step with
    // different text still notifies.
    if (member == value)
        return;
    member = value;
    Q_EMIT(owner->*changed)();
}

} // namespace

const ProfileTexts& BootstrapManager::texts() const { return services_.profile.texts; }

// Initializers run in declaration order: home and plistName read the parameter before it is moved
// into services_, and loc_ is built from services_ after that; reordering the members in the
// header would break this.
BootstrapManager::BootstrapManager(BootstrapServices services, QObject* parent)
    : QObject(parent), home(services.profile.home),
      plistName(QFileInfo(services.profile.captureAgentFile).fileName()),
      services_(std::move(services)),
      loc_(InstallLocations::from(services_.profile, services_.bundle)) {
    determineInstallState();
}

void BootstrapManager::setPhase(const BootstrapPhase& value) {
    assign(this, phase_, value, &BootstrapManager::phaseChanged);
}
void BootstrapManager::setLogLines(const QStringList& value) {
    assign(this, logLines_, value, &BootstrapManager::logLinesChanged);
}
void BootstrapManager::setIsUpgrade(bool value) {
    assign(this, isUpgrade_, value, &BootstrapManager::isUpgradeChanged);
}
void BootstrapManager::setHelperUpdateNotice(const OptionalNotice& value) {
    assign(this, helperUpdateNotice_, value, &BootstrapManager::helperUpdateNoticeChanged);
}
void BootstrapManager::setRecallAppsOpenDuringSetup(const QStringList& value) {
    assign(this, recallAppsOpenDuringSetup_, value,
           &BootstrapManager::recallAppsOpenDuringSetupChanged);
}

bool BootstrapManager::isHelperRuntimeInstalled() const {
    return mimora::isHelperRuntimeInstalled(loc_);
}

bool BootstrapManager::isInstallStale() const {
    return mimora::isInstallStale(loc_);
}

bool BootstrapManager::isInstalledAndCurrent() const {
    return isHelperRuntimeInstalled() && QFileInfo::exists(loc_.packageMarker) &&
           QFileInfo::exists(loc_.agentFile) && !isInstallStale();
}

void BootstrapManager::determineInstallState() {
    refreshRecallAppsOpenDuringSetup();
    // Missing any one of runtime, package marker or agent file means a fresh install, not an
    // upgrade.
    const bool present = isHelperRuntimeInstalled() && QFileInfo::exists(loc_.packageMarker) &&
                         QFileInfo::exists(loc_.agentFile);
    if (!present) {
        setIsUpgrade(false);
        setPhase(BootstrapPhase::needsInstall());
        return;
    }
    if (!isInstallStale()) {
        setIsUpgrade(false);
        setPhase(BootstrapPhase::installed());
        return;
    }
    // A stale install is an upgrade: any earlier notice is cleared, and the phase is needsInstall
    // so that startInstall's guard lets the delayed start through.
    setIsUpgrade(true);
    setHelperUpdateNotice(std::nullopt);
    setPhase(BootstrapPhase::needsInstall());
    // The block does nothing if the manager is gone or the phase moved off needsInstall meanwhile,
    // for example because the user already started the install.
    services_.dispatcher.mainAfter(kUpgradeStartDelay, [self = QPointer(this)] {
        if (self && self->phase().is(BootstrapPhase::Kind::needsInstall))
            self->startInstall();
    });
}

void BootstrapManager::refreshRecallAppsOpenDuringSetup() {
    // One look at the running applications serves every recall app.
    const QStringList runningIds = services_.workspace.runningBundleIds();
    QStringList open;
    for (const auto& [name, bundleId] : recallAppBundleIds()) {
        if (runningIds.contains(bundleId))
            open << name;
    }
    setRecallAppsOpenDuringSetup(open);
}

QString BootstrapManager::joinedRecallAppNames() const {
    return mimora::joinedRecallAppNames(recallAppsOpenDuringSetup_);
}

void BootstrapManager::startInstall() {
    // A second call while installing returns here, so two installers never run from this object.
    if (!phase_.is(BootstrapPhase::Kind::needsInstall))
        return;
    // Taken again because recall apps may have opened or quit since the constructor looked.
    refreshRecallAppsOpenDuringSetup();
    setPhase(BootstrapPhase::installing(setup_text::preparing));
    // A retried run starts with an empty log instead of appending to the last run's lines.
    setLogLines({});

    const QString resources = services_.bundle.resourceFolder();
    // The failure is set before any background work when the bundle has no resources or the script
    // is not a regular file.
    if (resources.isEmpty() || loc_.installerScript.isEmpty() ||
        !QFileInfo(loc_.installerScript).isFile()) {
        setPhase(BootstrapPhase::failed(texts().installerMissing));
        return;
    }
    Dispatcher& dispatcher = services_.dispatcher;
    // Only copied values reach the worker; the manager is reached through a QPointer checked in
    // main-thread blocks, and the dispatcher by reference, which the services outlive.
    dispatcher.global(Qos::userInitiated,
                      [&dispatcher, self = QPointer(this), bash = services_.profile.bash,
                       script = loc_.installerScript,
                       backend = resources + QStringLiteral("/backend")] {
                          runInstallerScript(dispatcher, self, bash, script, backend);
                      });
}

void BootstrapManager::runInstallerScript(Dispatcher& dispatcher, QPointer<BootstrapManager> target,
                                          const QString& bash, const QString& script,
                                          const QString& backend) {
    // A package unpacked by a tool that drops permission bits must still run.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::ExeOther);

    const InstallerOutcome outcome =
        runInstallerProcess(bash, {script, backend}, [&](const QString& line) {
            dispatcher.main([target, line] {
                if (target)
                    target->handleInstallerLine(line);
            });
        });
    // A launch failure ends the run with a failed phase; no exit block is posted after it.
    if (outcome.launchError) {
        dispatcher.main([target, message = setup_text::launchFailurePrefix + *outcome.launchError] {
            if (target)
                target->setPhase(BootstrapPhase::failed(message));
        });
        return;
    }
    dispatcher.main([target, status = outcome.exitStatus, error = outcome.errorOutput] {
        if (target)
            target->handleInstallerExit(status, error);
    });
}

void BootstrapManager::handleInstallerLine(const QString& line) {
    // Every line is logged whatever its prefix; a line with no known prefix is only logged.
    setLogLines(logLines_ + QStringList{line});
    if (line.startsWith(kPhasePrefix)) {
        setPhase(BootstrapPhase::installing(line.mid(kPhasePrefix.size())));
    } else if (line.startsWith(kOkPrefix)) {
        BootstrapPhase next = BootstrapPhase::awaitingAccessibility();
        if (isUpgrade_ && line.contains(QStringLiteral("daemon running"))) {
            setHelperUpdateNotice(recallAppsOpenDuringSetup_.isEmpty()
                                      ? setup_text::upgradeNoticePlain
                                      : setup_text::upgradeNoticeReopen(joinedRecallAppNames()));
            setIsUpgrade(false);
            next = BootstrapPhase::installed();
        }
        setPhase(next);
    } else if (line.startsWith(kErrorPrefix)) {
        setPhase(BootstrapPhase::failed(line.mid(kErrorPrefix.size())));
    }
}

void BootstrapManager::handleInstallerExit(int status, const QString& errorText) {
    // A zero exit leaves the phase as the lines set it, and a non-zero exit changes it only while
    // still installing, so a failure already reported by an error line keeps its own message.
    if (status == 0 || !phase_.is(BootstrapPhase::Kind::installing))
        return;
    const QString trimmed = errorText.trimmed();
    // Empty error output gives a message with the exit code; otherwise at most the first 200
    // characters of the trimmed output.
    setPhase(BootstrapPhase::failed(trimmed.isEmpty() ? setup_text::exitedWithCode(status)
                                                      : leftChars(trimmed, kErrorMessageLimit)));
}

void BootstrapManager::finishSetup(const CaptureStateHandle& manager) {
    // Rechecked here, staleness included, because the files can change between install and the
    // Accessibility step.
    if (!isInstalledAndCurrent()) {
        setPhase(BootstrapPhase::failed(setup_text::filesMissing));
        return;
    }
    setPhase(BootstrapPhase::installed());
    setIsUpgrade(false);
    // The central state is marked capturing only while its owner exists and handed a function for
    // it.
    if (manager.owner && manager.markCapturing)
        manager.markCapturing();
    if (services_.kickstartCaptureAgent)
        services_.kickstartCaptureAgent();
    // The refresh is deferred 3 seconds and skipped if the central state object is gone by then.
    services_.dispatcher.mainAfter(kRefreshAfterSetupDelay,
                                   [owner = manager.owner, refresh = manager.refresh] {
                                       if (owner && refresh)
                                           refresh();
                                   });
}

void BootstrapManager::resetForRetry() {
    // Back to needsInstall so startInstall's guard passes on the next try; isUpgrade is left as it
    // was.
    setPhase(BootstrapPhase::needsInstall());
    setLogLines({});
    setHelperUpdateNotice(std::nullopt);
}

void BootstrapManager::openInstallLogs() {
    // Created first so the folder opens even when the installer never wrote a log.
    QDir().mkpath(loc_.logsFolder);
    services_.workspace.openUrl(QUrl::fromLocalFile(loc_.logsFolder).toString());
}

} // namespace mimora
