#include "PopoverFixtures.h"

#include "PreviewSeams.h"
#include "platform/Power.h"
#include "platform/Profile.h"
#include "platform/linux/FileSettings.h"
#include "setup/BootstrapManager.h"
#include "setup/SetupTexts.h"
#include "state/MimoraManager.h"
#include "state/Services.h"
#include "ui/FirstRunModel.h"
#include "ui/PopoverModel.h"

#include <QDir>
#include <QQuickItem>
#include <QTemporaryDir>
#include <unistd.h>

namespace mimora::preview {

// An app's status as the helper reports it: running or not, its last good read that many
// seconds ago (none: never), and its failed reads in a row.
AppCaptureStatus app(const QString& name, bool running, std::optional<int> secondsSinceRead,
                     int failures, const QDateTime& now) {
    AppCaptureStatus s;
    s.appName = name;
    s.isRunning = running;
    if (secondsSinceRead)
        s.lastSuccessfulAxAt = now.addSecs(-*secondsSinceRead);
    s.consecutiveAxFailures = failures;
    return s;
}

void publishApps(MimoraManager& m, const QList<AppCaptureStatus>& apps) {
    RunningMap running;
    StatusDetailsMap details;
    for (const AppCaptureStatus& s : apps) {
        running.insert(s.appName, s.isRunning);
        details.insert(s.appName, s);
    }
    m.setAppStatuses(running);
    m.setAppStatusDetails(details);
}

namespace {

// ContentView over real state objects whose seams run nothing and open nothing; the
// helper counts as installed.
class PopoverScene final : public PreviewScene {
public:
    PopoverScene()
        : profile(linuxProfile(home.path(), static_cast<unsigned>(getuid()), {},
                               home.path() + QStringLiteral("/bin"))),
          settings(profile.settingsFile) {
        state = std::make_unique<MimoraManager>(
            Services{clock, dispatcher, profile, settings, bundle, workspace, power, dialogs});
        installer = std::make_unique<BootstrapManager>(
            BootstrapServices{dispatcher, profile, bundle, workspace, {}});
        installer->setPhase(BootstrapPhase::installed());
        firstRun = std::make_unique<FirstRunModel>(*installer, workspace, CaptureStateHandle{});
        model = std::make_unique<PopoverModel>(
            *state, *installer, *firstRun, workspace, dialogs, [] {}, [] {});
        qmlUrl = QStringLiteral("qrc:/Mimora/UI/ContentView.qml");
        properties.insert(QStringLiteral("popover"), QVariant::fromValue(model.get()));
    }
    BootstrapManager* bootstrap() override { return installer.get(); }
    MimoraManager* manager() override { return state.get(); }
    PopoverModel* popover() override { return model.get(); }

    QTemporaryDir home;
    Profile profile;
    FixedClock clock;
    InertDispatcher dispatcher;
    FileSettings settings;
    EmptyBundle bundle;
    FixtureWorkspace workspace;
    Power power;
    DismissedDialogs dialogs;
    std::unique_ptr<MimoraManager> state;
    std::unique_ptr<BootstrapManager> installer;
    std::unique_ptr<FirstRunModel> firstRun;
    std::unique_ptr<PopoverModel> model;
};

using Setup = std::function<void(PopoverScene&)>;

PreviewFixture popover(const QString& name, const QString& description, Setup setup) {
    return {name, description, [setup] {
                auto scene = std::make_unique<PopoverScene>();
                setup(*scene);
                return std::unique_ptr<PreviewScene>(std::move(scene));
            }};
}

// Onboarding done and capture running well: Claude, ChatGPT and Codex read recently,
// Perplexity open but not read yet, Gemini not running.
void capturing(PopoverScene& s) {
    MimoraManager& m = *s.state;
    const QDateTime now = s.clock.now();
    m.setHasCompletedOnboarding(true);
    m.setIsCapturing(true);
    m.setIsCaptureConnecting(false);
    m.setSessionCount(1284);
    m.setRecentSessionCount(96);
    publishApps(m, {app(QStringLiteral("Claude"), true, 20, 0, now),
                    app(QStringLiteral("ChatGPT"), true, 45, 0, now),
                    app(QStringLiteral("Codex"), true, 10, 0, now),
                    app(QStringLiteral("Gemini"), false, std::nullopt, 0, now),
                    app(QStringLiteral("Perplexity"), true, std::nullopt, 0, now)});
}

// Claude fails to be read and ChatGPT's last good read is five minutes old.
void stalled(PopoverScene& s) {
    capturing(s);
    MimoraManager& m = *s.state;
    const QDateTime now = s.clock.now();
    publishApps(m, {app(QStringLiteral("Claude"), true, 200, 4, now),
                    app(QStringLiteral("ChatGPT"), true, 300, 0, now),
                    app(QStringLiteral("Codex"), false, std::nullopt, 0, now),
                    app(QStringLiteral("Gemini"), false, std::nullopt, 0, now),
                    app(QStringLiteral("Perplexity"), false, std::nullopt, 0, now)});
    m.setCaptureStalled(true);
}

void makeCodexFolder(PopoverScene& s) {
    QDir(s.home.path()).mkpath(QStringLiteral(".codex/sessions"));
}

// The import screen's rows need more than one screenful; this shows the last of them.
void scrollImportsToEnd(PopoverScene& s) {
    s.afterLoad = [](QQuickItem* root) {
        if (auto* list = root->findChild<QQuickItem*>(QStringLiteral("importScroll"))) {
            const qreal end = list->property("contentHeight").toReal() - list->height();
            list->setProperty("contentY", std::max<qreal>(0, end));
        }
    };
}

void importStatuses(PopoverScene& s) {
    s.state->setImportStatuses(
        {{QStringLiteral("chatgpt"),
          ImportStatus::done(QStringLiteral("12 conversations imported"))},
         {QStringLiteral("claude"), ImportStatus::importing()},
         {QStringLiteral("gemini"), ImportStatus::queued()},
         {QStringLiteral("codex"),
          ImportStatus::error(
              QStringLiteral("Error: no sessions or archived_sessions folder found in ZIP"))}});
}

} // namespace

QList<PreviewFixture> popoverFixtures() {
    QList<PreviewFixture> list;
    list << popover(QStringLiteral("main-capturing"),
                    QStringLiteral("Capture running: chips capturing, open and off"), capturing);
    list << popover(QStringLiteral("main-connecting-first-launch"),
                    QStringLiteral("First launch right after setup: connecting, no sessions yet"),
                    [](PopoverScene& s) {
                        MimoraManager& m = *s.state;
                        m.setHasCompletedOnboarding(true);
                        m.setIsCapturing(true);
                        m.setAppStatuses({{QStringLiteral("Claude"), true},
                                          {QStringLiteral("ChatGPT"), true},
                                          {QStringLiteral("Codex"), false}});
                    });
    list << popover(QStringLiteral("main-paused"),
                    QStringLiteral("Paused for 30 minutes, 24 minutes left"), [](PopoverScene& s) {
                        capturing(s);
                        MimoraManager& m = *s.state;
                        m.setIsCapturing(false);
                        m.setIsPaused(true);
                        m.setPauseExpiresAt(s.clock.now().addSecs(24 * 60 - 1));
                    });
    list << popover(QStringLiteral("main-paused-indefinitely"),
                    QStringLiteral("Paused until resumed, while Codex is not connected"),
                    [](PopoverScene& s) {
                        capturing(s);
                        MimoraManager& m = *s.state;
                        m.setIsCapturing(false);
                        m.setIsPaused(true);
                        m.setCodexNeedsSetup(true);
                    });
    list << popover(QStringLiteral("main-stalled-recovery"),
                    QStringLiteral("Capture stalled, Claude's recovery panel open"),
                    [](PopoverScene& s) {
                        stalled(s);
                        s.model->header()->tapChip(QStringLiteral("Claude"));
                    });
    list << popover(QStringLiteral("main-accessibility-denied"),
                    QStringLiteral("Stalled because the helper lacks Accessibility access"),
                    [](PopoverScene& s) {
                        stalled(s);
                        s.state->setCaptureAccessibilityDenied(true);
                    });
    list << popover(QStringLiteral("main-codex-not-connected"),
                    QStringLiteral("Capturing, Codex installed but not connected"),
                    [](PopoverScene& s) {
                        capturing(s);
                        s.state->setCodexNeedsSetup(true);
                    });
    list << popover(QStringLiteral("main-toast"), QStringLiteral("A toast over the main view"),
                    [](PopoverScene& s) {
                        capturing(s);
                        s.state->showToast(
                            QStringLiteral("Helper not installed yet. Open Mimora first."));
                    });
    list << popover(QStringLiteral("main-helper-updated"),
                    QStringLiteral("The helper was upgraded while Perplexity needs access"),
                    [](PopoverScene& s) {
                        capturing(s);
                        s.state->setPerplexityNeedsAccessibility(true);
                        s.installer->setHelperUpdateNotice(setup_text::upgradeNoticePlain);
                    });
    list << popover(QStringLiteral("main-help-menu"), QStringLiteral("The footer's Help menu open"),
                    [](PopoverScene& s) {
                        capturing(s);
                        s.afterLoad = [](QQuickItem* root) {
                            if (QObject* menu =
                                    root->findChild<QObject*>(QStringLiteral("helpMenu")))
                                QMetaObject::invokeMethod(menu, "open");
                        };
                    });
    list << popover(QStringLiteral("import-idle"),
                    QStringLiteral("Import screen before any import; Codex folder present"),
                    [](PopoverScene& s) { makeCodexFolder(s); });
    list << popover(QStringLiteral("import-idle-end"),
                    QStringLiteral("Import screen scrolled to Perplexity and Codex, Codex folder "
                                   "present"),
                    [](PopoverScene& s) {
                        makeCodexFolder(s);
                        scrollImportsToEnd(s);
                    });
    list << popover(QStringLiteral("import-statuses"),
                    QStringLiteral("Import screen with done, importing and queued rows"),
                    importStatuses);
    list << popover(QStringLiteral("import-statuses-end"),
                    QStringLiteral("Import screen scrolled to a Codex import that failed"),
                    [](PopoverScene& s) {
                        importStatuses(s);
                        scrollImportsToEnd(s);
                    });
    return list;
}

} // namespace mimora::preview
