#pragma once

#include "StatusIcon.h"
#include "StatusMenu.h"

#include <QObject>
#include <QRect>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QToolButton;

namespace mimora {

// The always-visible handle of the application: the tray's dot, or, where the desktop
// has no tray, a small window of Mimora's own that carries the same dot.
class StatusItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setDot(StatusIconColor color) = 0;
    // Where the item is on screen; empty when the desktop does not say.
    virtual QRect geometry() const = 0;
    // The context menu's lines; a choice comes back as menuChosen(id).
    virtual void setMenu(const QList<StatusMenuEntry>& entries) = 0;

Q_SIGNALS:
    void clicked();
    void menuChosen(const QString& id);
};

// The menu of a status item, rebuilt when its lines change.
class StatusMenu {
public:
    explicit StatusMenu(StatusItem& owner);
    ~StatusMenu();
    StatusMenu(const StatusMenu&) = delete;
    StatusMenu& operator=(const StatusMenu&) = delete;
    void set(const QList<StatusMenuEntry>& entries);
    QMenu* menu() const { return menu_.get(); }

private:
    StatusItem& owner_;
    std::unique_ptr<QMenu> menu_;
    QList<StatusMenuEntry> entries_;
};

class TrayStatusItem final : public StatusItem {
public:
    explicit TrayStatusItem(QObject* parent = nullptr);
    ~TrayStatusItem() override;
    void setDot(StatusIconColor color) override;
    QRect geometry() const override;
    void setMenu(const QList<StatusMenuEntry>& entries) override;

private:
    StatusMenu menu_{*this}; // outlives the icon that shows it
    std::unique_ptr<QSystemTrayIcon> tray_;
};

class WindowStatusItem final : public StatusItem {
public:
    explicit WindowStatusItem(QObject* parent = nullptr);
    ~WindowStatusItem() override;
    void setDot(StatusIconColor color) override;
    QRect geometry() const override;
    void setMenu(const QList<StatusMenuEntry>& entries) override;

private:
    StatusMenu menu_{*this};
    std::unique_ptr<QToolButton> button_;
};

// Both at once: the tray icon (which settles in once a tray appears) and the small
// window, for desktops that had no tray when Mimora started.
class TrayAndWindowStatusItem final : public StatusItem {
public:
    explicit TrayAndWindowStatusItem(QObject* parent = nullptr);
    void setDot(StatusIconColor color) override;
    QRect geometry() const override;
    void setMenu(const QList<StatusMenuEntry>& entries) override;

private:
    TrayStatusItem tray_;
    WindowStatusItem window_;
};

// The tray when the desktop has one; otherwise the tray icon and the small window.
std::unique_ptr<StatusItem> makeStatusItem(QObject* parent = nullptr);

} // namespace mimora
