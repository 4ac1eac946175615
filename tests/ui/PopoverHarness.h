#pragma once

#include "setup/BootstrapManager.h"
#include "state/MimoraManager.h"
#include "support/ManagerEnv.h"
#include "ui/FirstRunModel.h"
#include "ui/PopoverModel.h"
#include "ui/preview/PreviewSession.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <memory>

namespace mimora::test {

// ContentView over a manager on a temporary home with a manual clock, a deterministic
// dispatcher, scripted dialogs and a recording desktop, so a test can click the popover
// and see what reached the state objects and the seams. The helper counts as installed.
class PopoverHarness final : public preview::PreviewScene {
public:
    using Setup = std::function<void(PopoverHarness&)>;

    explicit PopoverHarness(const Setup& setup) {
        state = std::make_unique<MimoraManager>(env.services());
        installer = std::make_unique<BootstrapManager>(
            BootstrapServices{env.dispatcher, env.profile, env.bundle, env.workspace, {}});
        installer->setPhase(BootstrapPhase::installed());
        firstRun = std::make_unique<FirstRunModel>(*installer, env.workspace, CaptureStateHandle{});
        model = std::make_unique<PopoverModel>(
            *state, *installer, *firstRun, env.workspace, env.dialogs, [this] { ++quits; },
            [this] { ++uninstalls; });
        state->setHasCompletedOnboarding(true);
        if (setup)
            setup(*this);
        qmlUrl = QStringLiteral("qrc:/Mimora/UI/ContentView.qml");
        properties.insert(QStringLiteral("popover"), QVariant::fromValue(model.get()));
    }
    BootstrapManager* bootstrap() override { return installer.get(); }
    MimoraManager* manager() override { return state.get(); }
    PopoverModel* popover() override { return model.get(); }

    ManagerEnv env;
    std::unique_ptr<MimoraManager> state;
    std::unique_ptr<BootstrapManager> installer;
    std::unique_ptr<FirstRunModel> firstRun;
    std::unique_ptr<PopoverModel> model;
    int quits = 0;
    int uninstalls = 0;
};

inline preview::PreviewFixture harnessFixture(PopoverHarness::Setup setup) {
    return {QStringLiteral("harness"), QString(), [setup] {
                return std::unique_ptr<preview::PreviewScene>(
                    std::make_unique<PopoverHarness>(setup));
            }};
}

// The first visible item under `item` (popups and menus included when given the window's
// content) that `match` accepts.
inline QQuickItem* findVisible(QQuickItem* item, const std::function<bool(QQuickItem*)>& match) {
    if (!item || !item->isVisible())
        return nullptr;
    if (match(item))
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findVisible(child, match))
            return found;
    }
    return nullptr;
}

// The first item under `item` with that object name, shown or not. Views made by
// repeaters and loaders are not QObject children of the items they sit in, so this walks
// the visual tree.
inline QQuickItem* itemNamed(QQuickItem* item, const QString& objectName) {
    if (!item)
        return nullptr;
    if (item->objectName() == objectName)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = itemNamed(child, objectName))
            return found;
    }
    return nullptr;
}

inline QQuickItem* itemNamed(preview::PreviewSession& s, const QString& objectName) {
    return itemNamed(s.window()->contentItem(), objectName);
}

// A shown item by its object name.
inline QQuickItem* byName(preview::PreviewSession& s, const QString& objectName) {
    return findVisible(s.window()->contentItem(),
                       [&](QQuickItem* i) { return i->objectName() == objectName; });
}

// A button, found by what it reads.
inline QQuickItem* byLabel(preview::PreviewSession& s, const QString& label) {
    return findVisible(s.window()->contentItem(), [&](QQuickItem* i) {
        return i->property("label").toString() == label && i->inherits("QQuickAbstractButton");
    });
}

// Scrolls every list the item sits in so that the item is in sight.
inline void scrollIntoView(QQuickItem* item) {
    for (QQuickItem* p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        QQuickItem* content = p->property("contentItem").value<QQuickItem*>();
        const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const qreal top = p->property("contentY").toReal();
        if (r.top() < top)
            p->setProperty("contentY", r.top());
        else if (r.bottom() > top + p->height())
            p->setProperty("contentY", r.bottom() - p->height());
    }
}

// A real mouse click in the middle of the item, scrolled into sight first; false when
// there is nothing to click.
inline bool clickItem(preview::PreviewSession& s, QQuickItem* item) {
    if (!item)
        return false;
    // A layout still settling (a slow run polishes late) moves the item once more after the
    // scroll: scroll again until the item's middle lies inside the window.
    const QRectF inside(0, 0, s.window()->width(), s.window()->height());
    QPointF centre;
    for (int attempt = 0; attempt < 50; ++attempt) {
        scrollIntoView(item);
        QCoreApplication::processEvents();
        centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        if (inside.contains(centre))
            break;
        QTest::qWait(20);
    }
    QTest::mouseClick(s.window(), Qt::LeftButton, {}, centre.toPoint());
    QCoreApplication::processEvents();
    return true;
}

} // namespace mimora::test
