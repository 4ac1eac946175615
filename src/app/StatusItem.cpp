#include "StatusItem.h"

#include <QSystemTrayIcon>
#include <QToolButton>

namespace mimora {

TrayStatusItem::TrayStatusItem(QObject* parent) : StatusItem(parent), tray_(std::make_unique<QSystemTrayIcon>()) {
    tray_->setToolTip(QStringLiteral("Mimora"));
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT clicked();
    });
    tray_->setIcon(statusDotIcon(StatusIconColor::stalled));
    tray_->show();
}

TrayStatusItem::~TrayStatusItem() = default;

void TrayStatusItem::setDot(StatusIconColor color) { tray_->setIcon(statusDotIcon(color)); }

QRect TrayStatusItem::geometry() const { return tray_->geometry(); }

WindowStatusItem::WindowStatusItem(QObject* parent) : StatusItem(parent), button_(std::make_unique<QToolButton>()) {
    // A small always-on-top window stands in for the tray: the dot and the name.
    button_->setWindowTitle(QStringLiteral("Mimora"));
    button_->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button_->setText(QStringLiteral("Mimora"));
    button_->setIconSize(QSize(12, 12));
    button_->setIcon(QIcon(QPixmap::fromImage(statusDotImage(StatusIconColor::stalled, 2.0))));
    button_->setAutoRaise(true);
    connect(button_.get(), &QToolButton::clicked, this, &StatusItem::clicked);
    button_->adjustSize();
    button_->show();
}

WindowStatusItem::~WindowStatusItem() = default;

void WindowStatusItem::setDot(StatusIconColor color) {
    button_->setIcon(QIcon(QPixmap::fromImage(statusDotImage(color, 2.0))));
}

QRect WindowStatusItem::geometry() const { return button_->frameGeometry(); }

TrayAndWindowStatusItem::TrayAndWindowStatusItem(QObject* parent) : StatusItem(parent) {
    connect(&tray_, &StatusItem::clicked, this, &StatusItem::clicked);
    connect(&window_, &StatusItem::clicked, this, &StatusItem::clicked);
}

void TrayAndWindowStatusItem::setDot(StatusIconColor color) {
    tray_.setDot(color);
    window_.setDot(color);
}

QRect TrayAndWindowStatusItem::geometry() const {
    const QRect inTray = tray_.geometry();
    return inTray.isValid() && !inTray.isEmpty() ? inTray : window_.geometry();
}

std::unique_ptr<StatusItem> makeStatusItem(QObject* parent) {
    if (QSystemTrayIcon::isSystemTrayAvailable())
        return std::make_unique<TrayStatusItem>(parent);
    return std::make_unique<TrayAndWindowStatusItem>(parent);
}

} // namespace mimora
