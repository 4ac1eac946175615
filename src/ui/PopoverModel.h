#pragma once

#include "AlertCardModel.h"
#include "BriefCardModel.h"
#include "FirstRunModel.h"
#include "FooterModel.h"
#include "ImportScreenModel.h"
#include "LocalAiCardModel.h"
#include "ObsidianCardModel.h"
#include "PauseCardModel.h"
#include "PinnedCardModel.h"
#include "StatusHeaderModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace mimora {

class BootstrapManager;
class Dialogs;
class MimoraManager;
class Workspace;

// The popover's root view model: which screen shows, and the models of everything on
// them. The shell makes one and hands it to ContentView as its `popover`.
class PopoverModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for its popover")

    // "firstRun", "import" or "main".
    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(mimora::FirstRunModel* firstRun READ firstRun CONSTANT)
    Q_PROPERTY(mimora::ImportScreenModel* importScreen READ importScreen CONSTANT)
    Q_PROPERTY(mimora::StatusHeaderModel* header READ header CONSTANT)
    Q_PROPERTY(mimora::AlertCardModel* alerts READ alerts CONSTANT)
    Q_PROPERTY(mimora::PinnedCardModel* pinnedCard READ pinnedCard CONSTANT)
    Q_PROPERTY(mimora::BriefCardModel* briefCard READ briefCard CONSTANT)
    Q_PROPERTY(mimora::PauseCardModel* pauseCard READ pauseCard CONSTANT)
    Q_PROPERTY(mimora::LocalAiCardModel* localAiCard READ localAiCard CONSTANT)
    Q_PROPERTY(mimora::ObsidianCardModel* obsidianCard READ obsidianCard CONSTANT)
    Q_PROPERTY(mimora::FooterModel* footer READ footer CONSTANT)
    Q_PROPERTY(bool showsHelperNotice READ showsHelperNotice NOTIFY helperNoticeChanged)
    Q_PROPERTY(QString helperNotice READ helperNotice NOTIFY helperNoticeChanged)
    Q_PROPERTY(QString toastMessage READ toastMessage NOTIFY toastMessageChanged)
    // How far the main view's cards are scrolled: kept here, since the scene is built anew
    // at each opening and should show what the last closing left.
    Q_PROPERTY(qreal scrollY READ scrollY WRITE setScrollY NOTIFY scrollYChanged)

public:
    // `quit` ends the application; `uninstall` starts the uninstall hand-over. Every
    // reference must outlive the model.
    PopoverModel(MimoraManager& manager, BootstrapManager& bootstrap, FirstRunModel& firstRun,
                 Workspace& workspace, Dialogs& dialogs, std::function<void()> quit,
                 std::function<void()> uninstall, QObject* parent = nullptr);
    ~PopoverModel() override;

    QString screen() const;
    FirstRunModel* firstRun() const { return &firstRun_; }
    ImportScreenModel* importScreen() const { return importScreen_; }
    StatusHeaderModel* header() const { return header_; }
    AlertCardModel* alerts() const { return alerts_; }
    PinnedCardModel* pinnedCard() const { return pinnedCard_; }
    BriefCardModel* briefCard() const { return briefCard_; }
    PauseCardModel* pauseCard() const { return pauseCard_; }
    LocalAiCardModel* localAiCard() const { return localAiCard_; }
    ObsidianCardModel* obsidianCard() const { return obsidianCard_; }
    FooterModel* footer() const { return footer_; }
    bool showsHelperNotice() const;
    QString helperNotice() const;
    QString toastMessage() const;

    qreal scrollY() const { return scrollY_; }
    void setScrollY(qreal y);

    // The notice card's "Done": the notice stays away until the next upgrade.
    Q_INVOKABLE void dismissHelperNotice();
    // Esc: the popover closes as a click elsewhere would close it.
    Q_INVOKABLE void close();
    void setClose(std::function<void()> close) { close_ = std::move(close); }

Q_SIGNALS:
    void screenChanged();
    void helperNoticeChanged();
    void toastMessageChanged();
    void scrollYChanged();

private:
    void updateScreen();

    MimoraManager& manager_;
    BootstrapManager& bootstrap_;
    FirstRunModel& firstRun_;
    ImportScreenModel* importScreen_;
    StatusHeaderModel* header_;
    AlertCardModel* alerts_;
    PinnedCardModel* pinnedCard_;
    BriefCardModel* briefCard_;
    PauseCardModel* pauseCard_;
    LocalAiCardModel* localAiCard_;
    ObsidianCardModel* obsidianCard_;
    FooterModel* footer_;
    QString screen_;
    qreal scrollY_ = 0;
    std::function<void()> close_;
};

} // namespace mimora
