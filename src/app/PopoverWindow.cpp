#include "PopoverWindow.h"

#include "PopoverPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>

namespace mimora {

namespace {

constexpr qint64 kClickThroughMs = 300;

} // namespace

PopoverWindow::PopoverWindow(const QUrl& root, const QVariantMap& initialProperties) {
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setTitle(QStringLiteral("Mimora"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    resize(width, height);
    setMinimumSize(QSize(width, height));
    setMaximumSize(QSize(width, height));
    engine()->addImportPath(QStringLiteral("qrc:/"));
    setInitialProperties(initialProperties);
    setSource(root);
    connect(this, &QWindow::activeChanged, this, &PopoverWindow::onActiveChanged);
    // The software renderer paints only what changed since its last frame; a popover that
    // comes back after a dialog must not show half of an old frame (clipped header and
    // footer text). Letting the scene go while hidden makes every showing paint it whole,
    // and a hidden popover holds no scene at all.
    setPersistentSceneGraph(false);
    setPersistentGraphics(false);
    connect(this, &QWindow::visibleChanged, this, [this](bool shown) {
        if (!shown)
            releaseResources();
    });
}

PopoverWindow::~PopoverWindow() {
    // QWindow's own destructor hides the window once this part of it is gone: nobody may
    // hear of that, this window's handler least of all.
    QObject::disconnect(this, &QWindow::visibleChanged, nullptr, nullptr);
}

void PopoverWindow::showAt(const QRect& anchor) {
    const QPoint cursor = QCursor::pos();
    QScreen* screen = anchor.isValid() && !anchor.isEmpty() ? QGuiApplication::screenAt(anchor.center())
                                                             : QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, width, height);
    setPosition(popoverPosition(anchor, cursor, available, QSize(width, height)));
    show();
    raise();
    requestActivate();
}

bool PopoverWindow::justClosed() const { return closedAt_.isValid() && closedAt_.elapsed() < kClickThroughMs; }

QStringList PopoverWindow::loadErrors() const {
    QStringList out;
    for (const QQmlError& e : errors())
        out << e.toString();
    return out;
}

void PopoverWindow::onActiveChanged() {
    if (isActive() || !isVisible())
        return;
    closedAt_.start();
    hide();
}

} // namespace mimora
