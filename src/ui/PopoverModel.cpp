/*
 * Builds the popover's view models and decides which screen shows. The constructor creates each
 * card model as a Qt child of this object, so they are deleted with it, while the first-run model
 * stays the caller's. Changes to the bootstrap phase, the onboarding flag and the import flag all
 * lead to updateScreen. It recomputes the screen name and announces it only when it differs from
 * the cached one. Helper-notice and toast signals are passed on as they come, and the close
 * callback is set after construction and may be missing.
 */
#include "PopoverModel.h"

#include "AlertCardModel.h"
#include "FirstRunModel.h"
#include "FooterModel.h"
#include "ImportScreenModel.h"
#include "PauseCardModel.h"
#include "PopoverScreen.h"
#include "StatusHeaderModel.h"
#include "setup/BootstrapManager.h"
#include "state/MimoraManager.h"

namespace mimora {

PopoverModel::PopoverModel(MimoraManager& manager, BootstrapManager& bootstrap,
                           FirstRunModel& firstRun, Workspace& workspace, Dialogs& dialogs,
                           std::function<void()> quit, std::function<void()> uninstall,
                           QObject* parent)
    : QObject(parent), manager_(manager), bootstrap_(bootstrap), firstRun_(firstRun),
      importScreen_(new ImportScreenModel(manager, dialogs, this)),
      header_(new StatusHeaderModel(manager, workspace, this)),
      alerts_(new AlertCardModel(manager, workspace, this)),
      pinnedCard_(new PinnedCardModel(manager, PinListLimits{5, 38, 8}, this)),
      briefCard_(new BriefCardModel(manager, this)),
      pauseCard_(new PauseCardModel(manager, this)),
      localAiCard_(new LocalAiCardModel(manager, this)),
      obsidianCard_(new ObsidianCardModel(manager, workspace, this)),
      footer_(new FooterModel(manager, workspace, std::move(quit), std::move(uninstall), this)) {
    connect(&bootstrap_, &BootstrapManager::phaseChanged, this, &PopoverModel::updateScreen);
    connect(&manager_, &MimoraManager::hasCompletedOnboardingChanged, this,
            &PopoverModel::updateScreen);
    connect(&manager_, &MimoraManager::showingImportScreenChanged, this,
            &PopoverModel::updateScreen);
    connect(&bootstrap_, &BootstrapManager::helperUpdateNoticeChanged, this,
            &PopoverModel::helperNoticeChanged);
    connect(&manager_, &MimoraManager::toastMessageChanged, this,
            &PopoverModel::toastMessageChanged);
    // Seeds the cache, so the first updateScreen compares against the real starting screen, not an
    // empty string, and announces no false change.
    screen_ = screen();
}

PopoverModel::~PopoverModel() = default;

QString PopoverModel::screen() const {
    return popoverScreenName(popoverScreen(bootstrap_.phase(), manager_.hasCompletedOnboarding(),
                                           manager_.showingImportScreen()));
}

void PopoverModel::updateScreen() {
    // A screen is rebuilt whenever it comes back, so only a real change is announced.
    const QString now = screen();
    if (now == screen_)
        return;
    screen_ = now;
    // Leaving the main view closes any recovery panel; it does not come back open.
    if (now != QLatin1String("main"))
        header_->closeRecovery();
    Q_EMIT screenChanged();
}

void PopoverModel::setScrollY(qreal y) {
    // qFuzzyCompare cannot compare against zero, so both sides are shifted by 1; 0 and 1e-13
    // become 1 and 1.0000000000001, count as equal, and no signal fires.
    if (qFuzzyCompare(y + 1, scrollY_ + 1))
        return;
    scrollY_ = y;
    Q_EMIT scrollYChanged();
}

void PopoverModel::close() {
    // close_ stays empty until setClose is called; until then Esc does nothing.
    if (close_)
        close_();
}

bool PopoverModel::showsHelperNotice() const {
    return bootstrap_.helperUpdateNotice().has_value();
}

QString PopoverModel::helperNotice() const {
    // An absent notice reads as an empty string, matching showsHelperNotice being false.
    return bootstrap_.helperUpdateNotice().value_or(QString());
}

QString PopoverModel::toastMessage() const {
    return manager_.toastMessage();
}

void PopoverModel::dismissHelperNotice() {
    // After this the optional holds nothing, so showsHelperNotice reads false.
    bootstrap_.setHelperUpdateNotice(std::nullopt);
}

} // namespace mimora
