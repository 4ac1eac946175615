/*
 * Adapts the installer's state for the first-run screen: every shown value is derived on read from
 * the BootstrapManager's phase, log, upgrade flag and texts through the presentation rules, and
 * four bootstrap signals collapse into one changed signal. Button handlers forward to the
 * installer, except openSystemSettings, which keeps its own hint state, and finishSetup, which
 * hands the installer a handle on the central state object. The status dot is set from outside and
 * only stored.
 */
#include "FirstRunModel.h"

#include "FirstRunPresentation.h"
#include "state/AccessibilitySettings.h"
#include "state/MimoraManager.h"

#include <QVariantMap>

namespace mimora {

// Holds the manager through a QPointer, so the callbacks do nothing, rather than touch a destroyed
// object, if finishing setup runs after the manager is gone.
CaptureStateHandle captureStateHandle(MimoraManager& manager) {
    const QPointer<MimoraManager> m(&manager);
    return {QPointer<QObject>(m.data()),
            [m] {
                if (m)
                    m->setIsCapturing(true);
            },
            [m] {
                if (m)
                    m->refresh();
            }};
}

FirstRunModel::FirstRunModel(BootstrapManager& bootstrap, Workspace& workspace,
                             CaptureStateHandle manager, QObject* parent)
    : QObject(parent), bootstrap_(bootstrap), workspace_(workspace), manager_(std::move(manager)) {
    for (auto signal :
         {&BootstrapManager::phaseChanged, &BootstrapManager::logLinesChanged,
          &BootstrapManager::isUpgradeChanged, &BootstrapManager::recallAppsOpenDuringSetupChanged})
        connect(&bootstrap_, signal, this, &FirstRunModel::changed);
}

namespace {
FirstRunContent contentOf(const BootstrapManager& b) {
    return firstRunContent(b.phase());
}
} // namespace

QString FirstRunModel::content() const {
    return firstRunContentName(contentOf(bootstrap_));
}

QString FirstRunModel::heading() const {
    return firstRunHeading(contentOf(bootstrap_), bootstrap_.isUpgrade());
}

// Only the idle content has an explanation; every other content gives an empty string.
QString FirstRunModel::explanation() const {
    return contentOf(bootstrap_) == FirstRunContent::idle ? idleExplanation(bootstrap_.isUpgrade(), bootstrap_.texts())
                                                          : QString();
}

bool FirstRunModel::showFeatureRows() const {
    return idleShowsFeatures(bootstrap_.isUpgrade());
}

bool FirstRunModel::showSetupButton() const {
    return idleShowsSetupButton(bootstrap_.isUpgrade());
}

QString FirstRunModel::step() const {
    return bootstrap_.phase().step();
}

QString FirstRunModel::errorMessage() const {
    return bootstrap_.phase().message();
}

QStringList FirstRunModel::logEntries() const {
    // Installing and error contents show different numbers of newest entries; every other content
    // shows none.
    switch (contentOf(bootstrap_)) {
    case FirstRunContent::installing:
        return newestLogEntries(bootstrap_.logLines(), kInstallingLogEntries);
    case FirstRunContent::error:
        return newestLogEntries(bootstrap_.logLines(), kErrorLogEntries);
    default:
        return {};
    }
}

bool FirstRunModel::showRecallApps() const {
    return !bootstrap_.recallAppsOpenDuringSetup().isEmpty();
}

// The three recall-app strings are empty whenever no such app was open, so the view can bind to
// them without checking showRecallApps first.
QString FirstRunModel::recallAppsTitle() const {
    return showRecallApps() ? recallAppsCardTitle(bootstrap_.recallAppsOpenDuringSetup())
                            : QString();
}

QString FirstRunModel::recallAppsText() const {
    return showRecallApps() ? recallAppsCardText(bootstrap_.recallAppsOpenDuringSetup())
                            : QString();
}

QString FirstRunModel::recallAppsHint() const {
    return showRecallApps() ? recallAppsInstallingHint(bootstrap_.recallAppsOpenDuringSetup())
                            : QString();
}

QVariantList FirstRunModel::featureRows() const {
    QVariantList rows;
    for (const FeatureRow& row : firstRunFeatureRows(bootstrap_.texts()))
        rows << QVariantMap{{QStringLiteral("icon"), row.icon},
                            {QStringLiteral("label"), row.label}};
    return rows;
}

QStringList FirstRunModel::accessibilitySteps() const {
    return bootstrap_.texts().accessibilitySteps;
}

QString FirstRunModel::accessibilityIntro() const {
    return bootstrap_.texts().accessibilityIntro;
}

QString FirstRunModel::accessibilityButton() const {
    return bootstrap_.texts().accessibilityButton;
}

void FirstRunModel::setUp() {
    bootstrap_.startInstall();
}

void FirstRunModel::openSystemSettings() {
    // An empty hint means the settings opened; a failure shows the profile's text on where to find
    // them.
    const QString hint = openAccessibilitySettings(workspace_) ? QString() : bootstrap_.texts().accessibilitySettingsMissing;
    // Emits only on an actual change, so repeated presses with the same outcome send no signal.
    if (hint == settingsHint_)
        return;
    settingsHint_ = hint;
    Q_EMIT settingsHintChanged();
}

void FirstRunModel::finishSetup() {
    bootstrap_.finishSetup(manager_);
}

void FirstRunModel::openLogs() {
    bootstrap_.openInstallLogs();
}

void FirstRunModel::retry() {
    bootstrap_.resetForRetry();
}

// Same guard as the hint: an equal colour emits nothing.
void FirstRunModel::setStatusDot(const QColor& color) {
    if (color == statusDot_)
        return;
    statusDot_ = color;
    Q_EMIT statusDotChanged();
}

} // namespace mimora
