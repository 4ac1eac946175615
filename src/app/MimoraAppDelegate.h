#pragma once

#include "PopoverDialogs.h"
#include "StatusIcon.h"
#include "state/Services.h"

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace mimora {

class BootstrapManager;
class FirstRunModel;
class MimoraManager;
class PopoverModel;
class PopoverWindow;
class Relocation;
class SearchSession;
class SearchWindow;
class StatusItem;
class Uninstall;

// Owns the two state objects for the life of the process, puts the coloured dot into
// the tray and opens the popover from it.
class MimoraAppDelegate : public QObject {
    Q_OBJECT
public:
    using StatusItemFactory = std::function<std::unique_ptr<StatusItem>()>;

    MimoraAppDelegate(const Services& services, StatusItemFactory makeStatusItem, QObject* parent = nullptr);
    ~MimoraAppDelegate() override;

    // The launch sequence: relocation check, the dot, the popover, the colour
    // subscription and the one automatic opening.
    void applicationDidFinishLaunching();

    void togglePopover();
    void showPopover();
    // The search window, with `query` searched at once when it is not empty.
    void showSearch(const QString& query = {});
    // What to do once every window is closed and stays closed a moment: give memory back.
    void setIdleRelease(std::function<void()> release) { idleRelease_ = std::move(release); }
    static constexpr double idleReleaseDelay = 2.0;
    void updateStatusIcon();
    void updateStatusMenu();
    void menuChosen(const QString& id);
    void autoShowPopoverIfNeeded();

    MimoraManager& manager() { return *manager_; }
    BootstrapManager& bootstrap() { return *bootstrap_; }
    PopoverWindow* popover() { return popover_.get(); }
    SearchWindow* searchWindow() { return search_.get(); }
    PopoverModel& popoverModel() { return *popoverModel_; }
    FirstRunModel& firstRun() { return *firstRun_; }
    StatusIconColor currentIconColor() const { return currentIconColor_; }
    bool didAutoShowThisLaunch() const { return didAutoShowThisLaunch_; }

    static constexpr double autoShowDelay = 0.6;

private:
    void quit();
    void windowsMayHaveClosed();
    std::unique_ptr<SearchSession> makeSearchSession();

    PopoverDialogs dialogs_;
    Services services_; // with dialogs_ in place of the system's own
    StatusItemFactory makeStatusItem_;
    std::unique_ptr<MimoraManager> manager_;
    std::unique_ptr<BootstrapManager> bootstrap_;
    std::unique_ptr<FirstRunModel> firstRun_;
    std::unique_ptr<PopoverModel> popoverModel_;
    std::unique_ptr<Relocation> relocation_;
    std::unique_ptr<Uninstall> uninstall_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<PopoverWindow> popover_;
    std::unique_ptr<SearchWindow> search_;
    std::function<void()> idleRelease_;
    quint64 windowChanges_ = 0;
    bool didAutoShowThisLaunch_ = false;
    StatusIconColor currentIconColor_ = StatusIconColor::stalled;
};

} // namespace mimora
