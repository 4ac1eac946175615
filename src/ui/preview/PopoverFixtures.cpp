/*
 * Builds the named preview fixtures of the popover. Each fixture holds a factory that creates a
 * fresh PopoverScene: real state, installer and popover models wired to inert services under a
 * temporary home directory. The factory then runs a setup function that sets state on those
 * models. Setups build on each other: capturing is the base that stalled, memory, localAi and the
 * vault-card setups start from, and single fixtures then change one or two flags on top. afterLoad
 * is a single slot that adjusts the loaded QML tree, so whichever helper sets it last decides what
 * happens after loading.
 */
#include "PopoverFixtures.h"

#include "PreviewSeams.h"
#include "localai/LocalAiTexts.h"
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
    // A missing secondsSinceRead leaves lastSuccessfulAxAt at its default, meaning never read.
    // Example: with now at 12:00:00 and 20 seconds, the last read is 11:59:40.
    AppCaptureStatus s;
    s.appName = name;
    s.isRunning = running;
    if (secondsSinceRead)
        s.lastSuccessfulAxAt = now.addSecs(-*secondsSinceRead);
    s.consecutiveAxFailures = failures;
    return s;
}

void publishApps(MimoraManager& m, const QList<AppCaptureStatus>& apps) {
    // Both maps are filled from the same list, so the running flags and the details always
    // describe the same apps.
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
    // The members are initialised in declaration order, and that order matters. home must exist
    // before the profile is built from its path, and the profile must exist before settings reads
    // profile.settingsFile.
    PopoverScene()
        : profile(linuxProfile(home.path(), static_cast<unsigned>(getuid()), {},
                               home.path() + QStringLiteral("/bin"))),
          settings(profile.settingsFile) {
        // The models are built in the body, after every service member exists. Because they are
        // declared last they are destroyed first, before the services they refer to, and the
        // temporary home is removed last.
        state = std::make_unique<MimoraManager>(
            Services{clock, dispatcher, profile, settings, bundle, workspace, power, dialogs, clipboard});
        installer = std::make_unique<BootstrapManager>(
            BootstrapServices{dispatcher, profile, bundle, workspace, {}});
        installer->setPhase(BootstrapPhase::installed());
        firstRun = std::make_unique<FirstRunModel>(*installer, workspace, CaptureStateHandle{});
        model = std::make_unique<PopoverModel>(
            *state, *installer, *firstRun, workspace, dialogs, [] {}, [] {});
        qmlUrl = QStringLiteral("qrc:/Mimora/UI/ContentView.qml");
        // QML reaches the model through the root property named popover.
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
    HeldClipboard clipboard;
    std::unique_ptr<MimoraManager> state;
    std::unique_ptr<BootstrapManager> installer;
    std::unique_ptr<FirstRunModel> firstRun;
    std::unique_ptr<PopoverModel> model;
};

using Setup = std::function<void(PopoverScene&)>;

PreviewFixture popover(const QString& name, const QString& description, Setup setup) {
    // setup is copied into the factory, and each call builds a new scene, so fixtures never share
    // state between loads.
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
    // The fixed clock gives a stable now, so ages such as 20 or 45 seconds render the same on
    // every run.
    const QDateTime now = s.clock.now();
    m.setHasCompletedOnboarding(true);
    m.setIsCapturing(true);
    m.setIsCaptureConnecting(false);
    // The total of 1284 and the recent count of 96 are only shown as figures; nothing here derives
    // one from the other.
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
    // The base state comes first; the app list published below replaces the one capturing
    // published.
    capturing(s);
    MimoraManager& m = *s.state;
    const QDateTime now = s.clock.now();
    // The first app is running with a last good read 200 seconds ago and 4 failures in a row. The
    // second is running and last read 300 seconds ago. The other three are not running.
    publishApps(m, {app(QStringLiteral("Claude"), true, 200, 4, now),
                    app(QStringLiteral("ChatGPT"), true, 300, 0, now),
                    app(QStringLiteral("Codex"), false, std::nullopt, 0, now),
                    app(QStringLiteral("Gemini"), false, std::nullopt, 0, now),
                    app(QStringLiteral("Perplexity"), false, std::nullopt, 0, now)});
    m.setCaptureStalled(true);
}

void makeCodexFolder(PopoverScene& s) {
    // mkpath also creates the missing parent directory, under the temporary home, so the import
    // screen finds a history folder there.
    QDir(s.home.path()).mkpath(QStringLiteral(".codex/sessions"));
}

// The import screen's rows need more than one screenful; this shows the last of them.
void scrollImportsToEnd(PopoverScene& s) {
    // Example: a contentHeight of 900 and a height of 600 give a contentY of 300. Content shorter
    // than the view clamps to 0. If no item has that name, nothing is scrolled.
    s.afterLoad = [](QQuickItem* root) {
        if (auto* list = root->findChild<QQuickItem*>(QStringLiteral("importScroll"))) {
            const qreal end = list->property("contentHeight").toReal() - list->height();
            list->setProperty("contentY", std::max<qreal>(0, end));
        }
    };
}

void importStatuses(PopoverScene& s) {
    // The keys are lower-case source ids, one row per state: done, importing, queued and error.
    s.state->setImportStatuses(
        {{QStringLiteral("chatgpt"),
          ImportStatus::done(QStringLiteral("12 conversations imported"))},
         {QStringLiteral("claude"), ImportStatus::importing()},
         {QStringLiteral("gemini"), ImportStatus::queued()},
         {QStringLiteral("codex"),
          ImportStatus::error(QStringLiteral(
              "Error: no sessions or archived_sessions folder found in ZIP. A Codex history is the "
              "~/.codex folder of the computer it ran on: choose that folder, or a ZIP of it."))}});
}

// The session id is derived from the pin id, so "p1" gives "s-p1". A fixed creation time keeps the
// rendering the same from run to run.
PinEntry pinOf(const QString& id, const QString& source, const QString& title, const QString& scope) {
    PinEntry p;
    p.pin_id = id;
    p.session_id = QStringLiteral("s-") + id;
    p.source = source;
    p.title = title;
    p.scope = scope;
    p.created_at = QStringLiteral("2026-12-01T10:00:00Z");
    return p;
}

BriefEntry briefOf(const QString& app, const QString& topic, const QString& time) {
    // Each call makes a new random UUID, so entry ids differ between runs. The session id comes
    // from the topic text.
    return {QUuid::createUuid(), app, topic, time, QString(), QString(), QStringLiteral("s-") + topic};
}

// Three pins and a brief of four topics over a running capture.
void memory(PopoverScene& s) {
    capturing(s);
    MimoraManager& m = *s.state;
    m.setPins({pinOf(QStringLiteral("p1"), QStringLiteral("claude"), QStringLiteral("Release checklist for 2.4"),
                     QStringLiteral("section")),
               pinOf(QStringLiteral("p2"), QStringLiteral("codex"),
                     QStringLiteral("Parser rewrite: streaming the export instead of loading it whole"),
                     QStringLiteral("session")),
               pinOf(QStringLiteral("p3"), QStringLiteral("chatgpt"), QStringLiteral("Trip budget"), QString())});
    m.setBriefEntries({briefOf(QStringLiteral("Claude"), QStringLiteral("Release plan for the tray app"),
                               QStringLiteral("2 h ago")),
                       briefOf(QStringLiteral("Codex"), QStringLiteral("Flaky socket test under the sanitizer"),
                               QStringLiteral("5 h ago")),
                       briefOf(QStringLiteral("ChatGPT"), QStringLiteral("Weekend trip to the coast"),
                               QStringLiteral("yesterday")),
                       briefOf(QStringLiteral("Gemini"), QStringLiteral("Reading list"), QStringLiteral("3 d ago"))});
}

// Opens the action menu of the row with that object name once the view is shown.
// The popover's card column scrolled to its end, where the Obsidian card sits, with the
// card's advanced section open or closed.
void showObsidianCard(PopoverScene& s, bool advanced = false) {
    // advancedExpanded is set on the object held in the card item's card property, not on the item
    // itself.
    s.afterLoad = [advanced](QQuickItem* root) {
        if (auto* card = root->findChild<QQuickItem*>(QStringLiteral("obsidianCard")))
            card->property("card").value<QObject*>()->setProperty("advancedExpanded", advanced);
        // Lay the opened section out now, so the column's height is known below.
        std::function<void(QQuickItem*)> polish = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems())
                polish(child);
            item->ensurePolished();
        };
        for (int pass = 0; pass < 3; ++pass)
            polish(root);
        // This is the same clamp to the end as the import list, applied to the card column.
        if (auto* cards = root->findChild<QQuickItem*>(QStringLiteral("cards"))) {
            const qreal end = cards->property("contentHeight").toReal() - cards->height();
            cards->setProperty("contentY", std::max<qreal>(0, end));
        }
    };
}

// Capturing, with a vault connected and synced five minutes ago.
void obsidianConnected(PopoverScene& s) {
    capturing(s);
    MimoraManager& m = *s.state;
    m.setObsidianInstalled(true);
    m.publishObsidianVaultPath(QStringLiteral("/home/sam/Documents/Mimora-Wiki"));
    // 5 × 60 = 300 seconds before the fixed now.
    m.setObsidianLastExported(s.clock.now().addSecs(-5 * 60));
    // This sets afterLoad with the advanced section closed; callers that need it open call
    // showObsidianCard again, and that later call replaces this one.
    showObsidianCard(s);
}

void openMenuOf(PopoverScene& s, const QString& rowName) {
    // findChild follows QObject parents, while this walk follows visual childItems. It is
    // depth-first and stops at the first item whose objectName matches; when nothing matches, no
    // menu opens.
    s.afterLoad = [rowName](QQuickItem* root) {
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
            if (item->objectName() == rowName)
                return item;
            for (QQuickItem* child : item->childItems()) {
                if (QQuickItem* found = find(child))
                    return found;
            }
            return nullptr;
        };
        if (QQuickItem* row = find(root))
            row->setProperty("showingActions", true);
    };
}

// Capture running and the card column scrolled to its end, where the Local AI card sits.
void localAi(PopoverScene& s) {
    capturing(s);
    // Unlike showObsidianCard, this scrolls without polishing first, because no section is being
    // opened.
    s.afterLoad = [](QQuickItem* root) {
        if (auto* cards = root->findChild<QQuickItem*>(QStringLiteral("cards"))) {
            const qreal end = cards->property("contentHeight").toReal() - cards->height();
            cards->setProperty("contentY", std::max<qreal>(0, end));
        }
    };
}

} // namespace

QList<PreviewFixture> popoverFixtures() {
    // Fixtures appear in the order they are appended here.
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
                        // 24 × 60 − 1 = 1439 seconds, one second under 24 minutes from the fixed
                        // now.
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
                        // The chip is tapped after stalled has published its failing app, so the
                        // panel opens for an app that has failures.
                        s.model->header()->tapChip(QStringLiteral("Claude"));
                    });
    list << popover(QStringLiteral("main-capture-off"), QStringLiteral("Capture switched off by the user"),
                    [](PopoverScene& s) {
                        capturing(s);
                        s.state->setIsCapturing(false);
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
                        // The notice is set on the installer, not on the state manager.
                        s.installer->setHelperUpdateNotice(setup_text::upgradeNoticePlain);
                    });
    list << popover(QStringLiteral("main-help-menu"), QStringLiteral("The footer's Help menu open"),
                    [](PopoverScene& s) {
                        capturing(s);
                        // The menu is looked up as a plain QObject and opened by invoking its open
                        // method by name; if no object has that name, nothing opens.
                        s.afterLoad = [](QQuickItem* root) {
                            if (QObject* menu =
                                    root->findChild<QObject*>(QStringLiteral("helpMenu")))
                                QMetaObject::invokeMethod(menu, "open");
                        };
                    });
    list << popover(QStringLiteral("main-memory"),
                    QStringLiteral("Three pins (section, full, no scope) and a Memory Brief of four topics"), memory);
    list << popover(QStringLiteral("main-memory-paused"),
                    QStringLiteral("The same while paused: the Brief card dims, the Pinned card does not"),
                    [](PopoverScene& s) {
                        memory(s);
                        s.state->setIsCapturing(false);
                        s.state->setIsPaused(true);
                    });
    list << popover(QStringLiteral("main-pins-scrolling"),
                    QStringLiteral("Eleven pins: the list scrolls within eight rows"), [](PopoverScene& s) {
                        capturing(s);
                        PinList pins;
                        for (int i = 1; i <= 11; ++i)
                            pins.push_back(pinOf(QString::number(i), i % 2 ? QStringLiteral("claude") : QStringLiteral("gemini"),
                                                 QStringLiteral("Pinned section number %1").arg(i),
                                                 i % 3 ? QStringLiteral("section") : QStringLiteral("session")));
                        s.state->setPins(pins);
                    });
    list << popover(QStringLiteral("main-pin-menu"), QStringLiteral("A pinned row's menu open"),
                    [](PopoverScene& s) {
                        memory(s);
                        // The object name is "pinnedRow-" followed by the id of the first pin that
                        // memory set.
                        openMenuOf(s, QStringLiteral("pinnedRow-p1"));
                    });
    list << popover(QStringLiteral("main-brief-menu"), QStringLiteral("A brief row's menu open"),
                    [](PopoverScene& s) {
                        memory(s);
                        // The pins are cleared before the menu is opened.
                        s.state->setPins({});
                        // The object name is "threadRow-" followed by the topic of the first brief
                        // entry that memory set.
                        openMenuOf(s, QStringLiteral("threadRow-Release plan for the tray app"));
                    });
    list << popover(QStringLiteral("main-brief-generating"),
                    QStringLiteral("The first brief being fetched, nothing to show yet"), [](PopoverScene& s) {
                        capturing(s);
                        // Capture runs with no brief entries yet, while the generating flag is on.
                        s.state->setIsGeneratingBrief(true);
                    });
    list << popover(QStringLiteral("main-local-ai-not-set-up"),
                    QStringLiteral("Local AI card offering to enable Ollama"), localAi);
    list << popover(QStringLiteral("main-local-ai-installing"),
                    QStringLiteral("Local AI setup downloading the search model"), [](PopoverScene& s) {
                        localAi(s);
                        // The progress text is one of the shared local-AI strings, shown while the
                        // installing flag is on.
                        s.state->setIsInstallingOllama(true);
                        s.state->setOllamaInstallProgress(localai_text::downloadingSearchModel);
                    });
    list << popover(QStringLiteral("main-local-ai-failed"),
                    QStringLiteral("Local AI setup showing why Ollama's download was refused"),
                    [](PopoverScene& s) {
                        localAi(s);
                        s.state->setIsInstallingOllama(true);
                        s.state->setOllamaInstallProgress(localai_text::checksumMismatch);
                    });
    // Here the installing flag stays off while the failure text is kept, so the card offers to
    // enable again and still shows the reason.
    list << popover(QStringLiteral("main-local-ai-failed-later"),
                    QStringLiteral("Local AI after a failed setup: \"Enable\" again, the reason still readable"),
                    [](PopoverScene& s) {
                        localAi(s);
                        s.state->setOllamaInstallProgress(localai_text::checksumMismatch);
                    });
    list << popover(QStringLiteral("main-local-ai-search-only"),
                    QStringLiteral("Local AI: search ready, the chat model still to set up"),
                    [](PopoverScene& s) {
                        localAi(s);
                        // Only search is ready; the chat-model flag stays off.
                        s.state->setSemanticSearchEnabled(true);
                    });
    list << popover(QStringLiteral("main-local-ai-ready"), QStringLiteral("Local AI: both models ready"),
                    [](PopoverScene& s) {
                        localAi(s);
                        s.state->setSemanticSearchEnabled(true);
                        s.state->setChatModelReady(true);
                    });
    // Capture runs, the app is not installed and no vault is set; the card is only scrolled into
    // view.
    list << popover(QStringLiteral("obsidian-get"), QStringLiteral("Obsidian card: Obsidian not installed, no vault"),
                    [](PopoverScene& s) {
                        capturing(s);
                        showObsidianCard(s);
                    });
    list << popover(QStringLiteral("obsidian-set-up"), QStringLiteral("Obsidian card: Obsidian installed, no vault yet"),
                    [](PopoverScene& s) {
                        // The app counts as installed, with no vault yet.
                        capturing(s);
                        s.state->setObsidianInstalled(true);
                        showObsidianCard(s);
                    });
    list << popover(QStringLiteral("obsidian-connected"),
                    QStringLiteral("Obsidian card: vault connected, synced 5 minutes ago"), obsidianConnected);
    list << popover(QStringLiteral("obsidian-connected-no-app"),
                    QStringLiteral("Obsidian card: vault set while Obsidian is missing, auto-sync off"),
                    [](PopoverScene& s) {
                        // These setters override what obsidianConnected set: the app is missing,
                        // auto-sync is off and there is no last export time. The afterLoad it set
                        // still scrolls to the card.
                        obsidianConnected(s);
                        s.state->setObsidianInstalled(false);
                        s.state->setObsidianAutoSyncEnabled(false);
                        s.state->setObsidianLastExported(std::nullopt);
                    });
    list << popover(QStringLiteral("obsidian-exporting"), QStringLiteral("Obsidian card: an export running"),
                    [](PopoverScene& s) {
                        obsidianConnected(s);
                        s.state->setObsidianExporting(true);
                    });
    list << popover(QStringLiteral("obsidian-advanced"),
                    QStringLiteral("Obsidian card: advanced open, pinned only, full text, one title to improve"),
                    [](PopoverScene& s) {
                        obsidianConnected(s);
                        MimoraManager& m = *s.state;
                        // The export and transcript modes are passed as plain strings.
                        m.publishObsidianExportMode(QStringLiteral("pinned_only"));
                        m.publishObsidianTranscriptMode(QStringLiteral("full"));
                        // The chat model is marked ready, and the title count is set to 1, before
                        // the card opens.
                        m.setChatModelReady(true);
                        m.setObsidianTitleUpgradeCount(1);
                        // This call replaces the closed-section afterLoad that obsidianConnected
                        // set, so the advanced section is shown open.
                        showObsidianCard(s, true);
                    });
    list << popover(QStringLiteral("obsidian-improving"),
                    QStringLiteral("Obsidian card: titles being improved, advanced open"),
                    [](PopoverScene& s) {
                        obsidianConnected(s);
                        MimoraManager& m = *s.state;
                        m.setChatModelReady(true);
                        // Three titles are counted, and the improving flag is set on top of that
                        // count.
                        m.setObsidianTitleUpgradeCount(3);
                        m.setObsidianImprovingTitles(true);
                        showObsidianCard(s, true);
                    });
    list << popover(QStringLiteral("import-idle"),
                    QStringLiteral("Import screen before any import; Codex folder present"),
                    [](PopoverScene& s) { makeCodexFolder(s); });
    list << popover(QStringLiteral("import-idle-end"),
                    QStringLiteral("Import screen scrolled to Perplexity and Codex, Codex folder "
                                   "present"),
                    [](PopoverScene& s) {
                        makeCodexFolder(s);
                        // The folder is created before the view loads; scrolling happens
                        // afterwards, in afterLoad.
                        scrollImportsToEnd(s);
                    });
    list << popover(QStringLiteral("import-statuses"),
                    QStringLiteral("Import screen with done, importing and queued rows"),
                    importStatuses);
    list << popover(QStringLiteral("import-statuses-end"),
                    QStringLiteral("Import screen scrolled to a Codex import that failed"),
                    [](PopoverScene& s) {
                        // The statuses are set before loading, and the scroll happens once the
                        // view exists.
                        importStatuses(s);
                        scrollImportsToEnd(s);
                    });
    return list;
}

} // namespace mimora::preview
