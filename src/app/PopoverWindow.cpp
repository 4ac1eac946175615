/*
 * Manages the popover window, which is created only when first shown and dropped once hidden and
 * not held. Losing focus hides the window and records the time, so justClosed can tell the tray
 * click that caused it to be ignored. Being hidden releases the window, but deleting it waits
 * until the next turn of the event loop, because the release happens inside the window's own
 * signal.
 */
#include "PopoverWindow.h"

#include "PopoverPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

namespace mimora {

namespace {

// Milliseconds after a self-close during which justClosed reports true.
constexpr qint64 kClickThroughMs = 300;

} // namespace

PopoverWindow::PopoverWindow(const QUrl& root, const QVariantMap& initialProperties)
    : root_(root), initialProperties_(initialProperties) {}

PopoverWindow::~PopoverWindow() {
    // The window's own destructor hides it: nobody may hear of that, this object least of all.
    if (view_)
        QObject::disconnect(view_.get(), nullptr, this, nullptr);
}

void PopoverWindow::showAt(const QRect& anchor) {
    // Only the first show after a release builds a window, so loadErrors_ holds the errors from
    // that build alone.
    if (!view_) {
        view_ = std::make_unique<QQuickView>();
        view_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        view_->setTitle(QStringLiteral("Mimora"));
        view_->setResizeMode(QQuickView::SizeRootObjectToView);
        view_->resize(width, height);
        view_->setMinimumSize(QSize(width, height));
        view_->setMaximumSize(QSize(width, height));
        view_->engine()->addImportPath(QStringLiteral("qrc:/"));
        view_->setInitialProperties(initialProperties_);
        view_->setSource(root_);
        loadErrors_.clear();
        for (const QQmlError& e : view_->errors())
            loadErrors_ << e.toString();
        connect(view_.get(), &QWindow::activeChanged, this, &PopoverWindow::onActiveChanged);
        connect(view_.get(), &QWindow::visibleChanged, this, [this](bool shown) {
            Q_EMIT visibleChanged(shown);
            if (!shown)
                releaseIfHidden();
        });
    }
    const QPoint cursor = QCursor::pos();
    // The screen is chosen by the anchor's centre, or by the pointer when there is no anchor. It
    // falls back to the primary screen, then to a popover-sized area at the origin when no screen
    // exists.
    QScreen* screen = anchor.isValid() && !anchor.isEmpty() ? QGuiApplication::screenAt(anchor.center())
                                                             : QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, width, height);
    view_->setPosition(popoverPosition(anchor, cursor, available, QSize(width, height)));
    view_->show();
    view_->raise();
    // The window is given focus so that clicking elsewhere later triggers onActiveChanged.
    view_->requestActivate();
}

void PopoverWindow::hide() {
    if (view_)
        view_->hide();
}

void PopoverWindow::setHeld(bool held) {
    held_ = held;
    // Lifting the hold on a popover that is already hidden releases its window right away.
    if (!held_ && view_ && !view_->isVisible())
        releaseIfHidden();
}

bool PopoverWindow::isVisible() const { return view_ && view_->isVisible(); }

bool PopoverWindow::justClosed() const { return closedAt_.isValid() && closedAt_.elapsed() < kClickThroughMs; }

void PopoverWindow::onActiveChanged() {
    // Reacts only to a visible window losing focus. Hiding it emits visibleChanged(false), which
    // leads to releaseIfHidden.
    if (!view_ || view_->isActive() || !view_->isVisible())
        return;
    closedAt_.start();
    view_->hide();
}

void PopoverWindow::releaseIfHidden() {
    if (!held_ && view_ && !view_->isVisible())
        release();
}

void PopoverWindow::release() {
    // Called from the window's own signal: it goes (with its engine and scene) once the
    // signal has returned. A popover shown again builds a new one, painted whole.
    QObject::disconnect(view_.get(), nullptr, this, nullptr);
    retired_ = std::move(view_);
    QMetaObject::invokeMethod(this, [this] { retired_.reset(); }, Qt::QueuedConnection);
}

} // namespace mimora
