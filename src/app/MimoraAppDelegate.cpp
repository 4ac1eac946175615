/*
 * Builds and connects the objects that live as long as the process. The constructor creates the
 * state manager and the setup manager first, then the models and helpers that take references to
 * them, and sends their change signals on to the search session if one exists.
 * applicationDidFinishLaunching adds the tray item and builds the popover window. It gives the
 * dialog wrapper hooks into the popover and ties the tray dot's colour to the manager's state,
 * with each update sent through the main queue. Every opening of the popover goes through
 * showPopover, which waits while a dialog is up. Each show or hide of a window restarts a short
 * wait; if all windows are still hidden when it ends, the idle-release callback runs.
 */
#include "MimoraAppDelegate.h"

#include "PopoverPlacement.h"
#include "PopoverWindow.h"
#include "Relocation.h"
#include "SearchWindow.h"
#include "StatusItem.h"
#include "Uninstall.h"
#include "capture/ServiceControl.h"
#include "platform/Dispatcher.h"
#include "platform/Profile.h"
#include "setup/BootstrapManager.h"
#include "state/MimoraManager.h"
#include "ui/FirstRunModel.h"
#include "ui/IconMap.h"
#include "ui/PopoverModel.h"
#include "backend/HelperSocketClient.h"
#include "search/SearchSession.h"
#include "ui/FooterModel.h"
#include "memory/RecallPrompt.h"

#include <algorithm>

#include <QCoreApplication>
#include <QPointer>

namespace mimora {

// dialogs_ is declared before services_, so it is built first and services_ can hold the wrapper
// in place of the system dialogs. Every object built below gets that copy, so each dialog they
// open hides the popover while it is up.
MimoraAppDelegate::MimoraAppDelegate(const Services& services, StatusItemFactory makeStatusItem, QObject* parent)
    : QObject(parent), dialogs_(services.dialogs, services.dispatcher),
      services_{services.clock,  services.dispatcher, services.profile, services.settings, services.bundle,
                services.workspace, services.power,   dialogs_,         services.clipboard},
      makeStatusItem_(std::move(makeStatusItem)) {
    // The order matters: firstRun_ and popoverModel_ take references to manager_ and bootstrap_,
    // so those two must exist first.
    manager_ = std::make_unique<MimoraManager>(services_);
    const Profile* profile = &services_.profile;
    // The setup manager's last callback captures the profile's address rather than `this`; the
    // profile lives in services_ for as long as this delegate does.
    bootstrap_ = std::make_unique<BootstrapManager>(BootstrapServices{
        services_.dispatcher, services_.profile, services_.bundle, services_.workspace,
        [profile] { kickstartCaptureAgent(*profile); }});
    firstRun_ = std::make_unique<FirstRunModel>(*bootstrap_, services_.workspace, captureStateHandle(*manager_));
    relocation_ = std::make_unique<Relocation>(services_.profile, services_.bundle, services_.dialogs,
                                               services_.workspace, services_.dispatcher,
                                               QCoreApplication::applicationFilePath(), [this] { quit(); });
    uninstall_ = std::make_unique<Uninstall>(services_.profile, services_.bundle, services_.dialogs,
                                             services_.workspace, services_.dispatcher, [this] { quit(); });
    popoverModel_ = std::make_unique<PopoverModel>(*manager_, *bootstrap_, *firstRun_, services_.workspace,
                                                   services_.dialogs, [this] { quit(); },
                                                   [this] { uninstall_->confirmUninstall(); });
    // These lambdas capture `this`. The models they are given to are owned here, so `this` is
    // valid whenever they call.
    popoverModel_->footer()->setOpenSearch([this] { showSearch(); });
    popoverModel_->setClose([this] {
        // popover_ is built only in applicationDidFinishLaunching, so a close that comes earlier
        // finds it null and does nothing.
        if (popover_)
            popover_->hide();
    });
    // The search window asks for its session only when it needs one, through makeSearchSession.
    search_ = std::make_unique<SearchWindow>([this] { return makeSearchSession(); });
    connect(search_.get(), &SearchWindow::quitRequested, this, &MimoraAppDelegate::quit);
    connect(manager_.get(), &MimoraManager::isPausedChanged, this, [this] {
        // A session exists only while the search window has one; with no session, the change is
        // dropped.
        if (SearchSession* session = search_->session())
            session->pausedMayHaveChanged();
    });
    // Setup finishing, or capture coming up, is the moment a window that found no daemon
    // asks again.
    const auto serviceMayHaveChanged = [this] {
        if (SearchSession* session = search_->session())
            session->serviceMayHaveChanged();
    };
    connect(bootstrap_.get(), &BootstrapManager::phaseChanged, this, serviceMayHaveChanged);
    connect(manager_.get(), &MimoraManager::isCapturingChanged, this, serviceMayHaveChanged);
    connect(manager_.get(), &MimoraManager::isCaptureConnectingChanged, this, serviceMayHaveChanged);
}

// Gives the session plain callbacks instead of the manager itself. The lambdas hold raw pointers
// to the manager and setup manager, which stay valid only while this delegate lives.
std::unique_ptr<SearchSession> MimoraAppDelegate::makeSearchSession() {
    MimoraManager* m = manager_.get();
    const BootstrapManager* bootstrap = bootstrap_.get();
    const Profile& profile = services_.profile;
    return std::make_unique<SearchSession>(SearchServices{
        services_.dispatcher,
        services_.clock,
        HelperSocketClient(profile.helperSocket, profile.helperSocketMaxBytes),
        [m] { return m->isPaused(); },
        [bootstrap] { return bootstrap->phase().is(BootstrapPhase::Kind::installed); },
        [m](const QString& app, const QString& title, const QString& sessionId) {
            // Each copy builds a new brief entry with a fresh id from the app, title and session,
            // then returns the toast text to show.
            BriefEntry entry;
            entry.id = QUuid::createUuid();
            entry.app = app;
            entry.topic = title;
            entry.session_id = sessionId;
            m->copyBriefRecallPrompt(entry);
            return QString::fromUtf16(recall::copiedToast);
        },
        [m] { return m->obsidianVaultPath().has_value(); },
        [m](const QString& sessionId) { return m->isHiddenFromObsidian(sessionId); },
        [m](const QString& sessionId) { m->openSessionNoteInObsidian(sessionId); },
        [m](const QString& sessionId) { m->toggleHiddenFromObsidian(sessionId); },
        [m](const QString& sessionId) {
            // A session counts as pinned only when a pin has its id and the scope "session"; pins
            // with the same id but another scope do not count.
            const PinList& pins = m->pins();
            return std::any_of(pins.begin(), pins.end(), [&](const PinEntry& p) {
                return p.session_id == sessionId && p.scope == QStringLiteral("session");
            });
        },
        [m] { m->loadPins(); }});
}

MimoraAppDelegate::~MimoraAppDelegate() = default;

void MimoraAppDelegate::applicationDidFinishLaunching() {
    // Runs first. It only queues its prompt on the main queue, so the rest of the launch goes on
    // before any dialog appears.
    relocation_->checkRelocation();

    statusItem_ = makeStatusItem_();
    // The dot starts as stalled, which matches currentIconColor_'s default, until the first queued
    // update sets the real colour.
    statusItem_->setDot(StatusIconColor::stalled);
    connect(statusItem_.get(), &StatusItem::clicked, this, &MimoraAppDelegate::togglePopover);
    connect(statusItem_.get(), &StatusItem::menuChosen, this, &MimoraAppDelegate::menuChosen);
    // The menu is built once now and rebuilt on each pause or setup-phase change, because its
    // entries depend on both.
    updateStatusMenu();
    connect(manager_.get(), &MimoraManager::isPausedChanged, this, &MimoraAppDelegate::updateStatusMenu);
    connect(bootstrap_.get(), &BootstrapManager::phaseChanged, this, &MimoraAppDelegate::updateStatusMenu);
    // The installer says "daemon running" only once it saw a heartbeat: look at once, so
    // the dot leaves "connecting" now rather than at the next tick.
    connect(bootstrap_.get(), &BootstrapManager::phaseChanged, this, [this] {
        const BootstrapPhase& phase = bootstrap_->phase();
        if (phase.is(BootstrapPhase::Kind::awaitingAccessibility) || phase.is(BootstrapPhase::Kind::installed))
            manager_->refresh();
    });

    loadIconFont();
    // Nothing is loaded yet: the scene is built on the first showAt, after the icon font above is
    // loaded.
    popover_ = std::make_unique<PopoverWindow>(QUrl(QStringLiteral("qrc:/Mimora/UI/ContentView.qml")),
                                               QVariantMap{{QStringLiteral("popover"),
                                                            QVariant::fromValue(popoverModel_.get())}});
    // Each show or hide tells the manager and restarts the idle-release wait.
    connect(popover_.get(), &PopoverWindow::visibleChanged, this, [this](bool shown) {
        manager_->setPopoverShown(shown);
        windowsMayHaveClosed();
    });
    connect(search_.get(), &SearchWindow::visibleChanged, this, &MimoraAppDelegate::windowsMayHaveClosed);
    // The reopen hook goes through showPopover, so a popover that comes back after a dialog is
    // also refreshed and placed at the tray item. The hide and hold hooks use popover_ unchecked;
    // they are set only here, after it exists.
    dialogs_.setPopover({[this] { return popover_ && popover_->isVisible(); },
                         [this] { popover_->hide(); },
                         [this] { showPopover(); },
                         [this](bool held) { popover_->setHeld(held); }});

    // The dot follows the state; the hop through the main queue lets the change that
    // caused it finish first.
    QPointer<MimoraAppDelegate> self(this);
    // Captures self as a guard and `this` to reach services_. The inner lambda checks self because
    // the delegate may be gone by the time the queue runs it.
    const auto queueUpdate = [self, this] {
        services_.dispatcher.main([self] {
            if (self)
                self->updateStatusIcon();
        });
    };
    MimoraManager* m = manager_.get();
    // Each of these five signals queues one update; updateStatusIcon returns early when the colour
    // did not change.
    for (auto signal : {&MimoraManager::isPausedChanged, &MimoraManager::isSystemSleepingChanged,
                        &MimoraManager::isCaptureConnectingChanged, &MimoraManager::captureStalledChanged,
                        &MimoraManager::isCapturingChanged})
        connect(m, signal, this, queueUpdate);
    // One update now, so the dot shows the state at launch and not only after the first change.
    queueUpdate();

    // The automatic opening waits autoShowDelay so launch can finish; self guards against a
    // delegate destroyed in the meantime.
    services_.dispatcher.mainAfter(autoShowDelay, [self] {
        if (self)
            self->autoShowPopoverIfNeeded();
    });
}

void MimoraAppDelegate::togglePopover() {
    if (!popover_)
        return;
    // A click while the popover is visible closes it.
    if (popover_->isVisible()) {
        popover_->hide();
        return;
    }
    // This click is what just took the focus away and closed it.
    if (popover_->justClosed())
        return;
    // Reached only when the popover is hidden and did not close itself within the last moment.
    showPopover();
}

void MimoraAppDelegate::showPopover() {
    // With no tray item or popover yet, nothing happens. While a dialog is up, deferOpening
    // records the wish and the wrapper reopens the popover once the last dialog is answered.
    if (!statusItem_ || !popover_ || dialogs_.deferOpening())
        return;
    // The state is refreshed before showing, so the scene opens with current values.
    manager_->refresh();
    popover_->showAt(statusItem_->geometry());
}

void MimoraAppDelegate::showSearch(const QString& query) {
    // The popover is hidden first so it does not stay over the search window.
    if (popover_ && popover_->isVisible())
        popover_->hide();
    search_->show(query);
}

void MimoraAppDelegate::updateStatusIcon() {
    if (!statusItem_)
        return;
    const MimoraManager& m = *manager_;
    // The colour is derived from the five state flags, the same ones whose signals queue this
    // update.
    const StatusIconColor color = iconColor({m.isPaused(), m.isSystemSleeping(), m.isCaptureConnecting(),
                                             m.captureStalled(), m.isCapturing()});
    // The update is skipped only when the colour is unchanged and the first-run model's dot
    // already matches. A first-run dot that differs is set again even when the colour has not
    // changed.
    if (color == currentIconColor_ && firstRun_->statusDot() == dotColor(color))
        return;
    currentIconColor_ = color;
    statusItem_->setDot(color);
    firstRun_->setStatusDot(dotColor(color));
}

void MimoraAppDelegate::updateStatusMenu() {
    // The menu's entries depend on whether setup is installed and whether capture is paused.
    if (statusItem_)
        statusItem_->setMenu(statusMenuEntries(bootstrap_->phase().is(BootstrapPhase::Kind::installed),
                                               manager_->isPaused()));
}

void MimoraAppDelegate::menuChosen(const QString& id) {
    // An id not listed here is ignored.
    if (id == QLatin1String("open"))
        showPopover();
    else if (id == QLatin1String("search"))
        showSearch();
    else if (id == QLatin1String("pause30"))
        manager_->pause(MimoraManager::PauseDuration::thirtyMinutes);
    else if (id == QLatin1String("pause60"))
        manager_->pause(MimoraManager::PauseDuration::oneHour);
    else if (id == QLatin1String("pauseIndefinitely"))
        manager_->pause(MimoraManager::PauseDuration::indefinite);
    else if (id == QLatin1String("resume"))
        manager_->resume();
    else if (id == QLatin1String("quit"))
        quit();
}

void MimoraAppDelegate::autoShowPopoverIfNeeded() {
    // Only one automatic opening per launch.
    if (didAutoShowThisLaunch_)
        return;
    // Started for the search window (`mimora --search`): it says itself what is missing.
    if (search_->isVisible())
        return;
    // For example, with setup installed, onboarding done and no import screen, the function
    // returns false and nothing opens.
    if (!shouldAutoShowPopover(bootstrap_->phase().is(BootstrapPhase::Kind::installed),
                               manager_->hasCompletedOnboarding(), manager_->showingImportScreen()))
        return;
    // The flag is set before showPopover, so an opening deferred behind a dialog still counts as
    // this launch's one opening.
    didAutoShowThisLaunch_ = true;
    showPopover();
}

void MimoraAppDelegate::windowsMayHaveClosed() {
    // Wait until the scenes are gone and nobody reopened a window in the meantime.
    const quint64 change = ++windowChanges_;
    QPointer<MimoraAppDelegate> self(this);
    services_.dispatcher.mainAfter(idleReleaseDelay, [self, change] {
        // When no release callback was set, the timer ends without doing anything.
        if (!self || change != self->windowChanges_ || !self->idleRelease_)
            return;
        // A window reopened during the wait cancels the release.
        if ((self->popover_ && self->popover_->isVisible()) || self->search_->isVisible())
            return;
        self->idleRelease_();
    });
}

void MimoraAppDelegate::quit() { QCoreApplication::quit(); }

} // namespace mimora
