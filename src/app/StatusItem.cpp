/*
 * Implements the status item three ways. The tray version shows the dot as a system tray icon. The
 * window version is an always-on-top tool-button window carrying the dot and the name. The
 * combined version owns one of each, forwards both items' signals and sets both. Each item holds a
 * StatusMenu that rebuilds a QMenu from entries and turns a chosen action into its owner's
 * menuChosen(id). makeStatusItem picks the tray alone when a tray exists at startup, otherwise the
 * combination.
 */
#include "StatusItem.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QToolButton>

namespace mimora {

StatusMenu::StatusMenu(StatusItem& owner) : owner_(owner), menu_(std::make_unique<QMenu>()) {}

StatusMenu::~StatusMenu() = default;

void StatusMenu::set(const QList<StatusMenuEntry>& entries) {
    // Equal lines skip the rebuild, so repeated calls with the same entries keep the existing
    // actions.
    if (entries == entries_)
        return;
    entries_ = entries;
    // clear deletes the menu's own actions, and their connections with them, so an old id is never
    // emitted again.
    menu_->clear();
    for (const StatusMenuEntry& entry : entries) {
        if (entry.id.isEmpty()) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(entry.label);
        // The id is copied into the lambda because the entry list can be replaced later.
        const QString id = entry.id;
        // owner_ is the context, so the connection ends once the owner is destroyed.
        QObject::connect(action, &QAction::triggered, &owner_, [this, id] { Q_EMIT owner_.menuChosen(id); });
    }
}

TrayStatusItem::TrayStatusItem(QObject* parent) : StatusItem(parent), tray_(std::make_unique<QSystemTrayIcon>()) {
    tray_->setToolTip(QStringLiteral("Mimora"));
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a primary click or a double click counts; the context reason is left to the tray's
        // own menu.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT clicked();
    });
    // Grey until the first setDot.
    tray_->setIcon(statusDotIcon(StatusIconColor::stalled));
    // menu_ is declared before tray_, so it is built first and destroyed after the icon that shows
    // it.
    tray_->setContextMenu(menu_.menu());
    tray_->show();
}

TrayStatusItem::~TrayStatusItem() = default;

void TrayStatusItem::setDot(StatusIconColor color) { tray_->setIcon(statusDotIcon(color)); }

QRect TrayStatusItem::geometry() const { return tray_->geometry(); }

void TrayStatusItem::setMenu(const QList<StatusMenuEntry>& entries) { menu_.set(entries); }

WindowStatusItem::WindowStatusItem(QObject* parent) : StatusItem(parent), button_(std::make_unique<QToolButton>()) {
    // A small always-on-top window stands in for the tray: the dot and the name.
    button_->setWindowTitle(QStringLiteral("Mimora"));
    button_->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button_->setText(QStringLiteral("Mimora"));
    button_->setIconSize(QSize(12, 12));
    // Drawn at ratio 2 so that the 12-point icon stays sharp on high-density screens.
    button_->setIcon(QIcon(QPixmap::fromImage(statusDotImage(StatusIconColor::stalled, 2.0))));
    button_->setAutoRaise(true);
    connect(button_.get(), &QToolButton::clicked, this, &StatusItem::clicked);
    button_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Pops the shared menu at the click point, mapped to global coordinates.
    connect(button_.get(), &QToolButton::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_.menu()->popup(button_->mapToGlobal(at)); });
    button_->adjustSize();
    button_->show();
}

WindowStatusItem::~WindowStatusItem() = default;

void WindowStatusItem::setDot(StatusIconColor color) {
    button_->setIcon(QIcon(QPixmap::fromImage(statusDotImage(color, 2.0))));
}

QRect WindowStatusItem::geometry() const { return button_->frameGeometry(); }

void WindowStatusItem::setMenu(const QList<StatusMenuEntry>& entries) { menu_.set(entries); }

TrayAndWindowStatusItem::TrayAndWindowStatusItem(QObject* parent) : StatusItem(parent) {
    connect(&tray_, &StatusItem::clicked, this, &StatusItem::clicked);
    connect(&window_, &StatusItem::clicked, this, &StatusItem::clicked);
    connect(&tray_, &StatusItem::menuChosen, this, &StatusItem::menuChosen);
    connect(&window_, &StatusItem::menuChosen, this, &StatusItem::menuChosen);
}

void TrayAndWindowStatusItem::setMenu(const QList<StatusMenuEntry>& entries) {
    tray_.setMenu(entries);
    window_.setMenu(entries);
}

void TrayAndWindowStatusItem::setDot(StatusIconColor color) {
    tray_.setDot(color);
    window_.setDot(color);
}

QRect TrayAndWindowStatusItem::geometry() const {
    const QRect inTray = tray_.geometry();
    // With no tray yet, the tray's rect is empty, so the window's frame is reported instead.
    return inTray.isValid() && !inTray.isEmpty() ? inTray : window_.geometry();
}

std::unique_ptr<StatusItem> makeStatusItem(QObject* parent) {
    // Checked once, at creation; a tray that appears later does not change which item was made.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        return std::make_unique<TrayStatusItem>(parent);
    return std::make_unique<TrayAndWindowStatusItem>(parent);
}

} // namespace mimora
