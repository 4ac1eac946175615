#pragma once

#include "BusControl.h"

#include <QObject>
#include <functional>

namespace mimora {

class MimoraBusInterface;
class MimoraManager;

// Puts the manager behind the bus interface for the life of this object: reads its
// observable state, calls its operations, and tells the interface whenever a value it
// shows may have moved.
class ManagerBusControl final : public QObject, public BusControl {
    Q_OBJECT
public:
    // What the manager does not own itself. An absent `syncObsidianNow` makes the method
    // answer that this build cannot sync.
    struct Actions {
        std::function<void()> showPopover;
        std::function<void()> syncObsidianNow;
        std::function<void(const QString& query)> showSearch;
    };

    ManagerBusControl(MimoraManager& manager, MimoraBusInterface& interface, Actions actions);
    ~ManagerBusControl() override;

    BusState state() const override;
    void pause(BusPause duration) override;
    void resume() override;
    QString syncObsidianNow() override;
    void import(const QString& source, const QString& path) override;
    void showPopover() override;
    void showSearch(const QString& query) override;

private:
    MimoraManager& manager_;
    MimoraBusInterface& interface_;
    Actions actions_;
};

} // namespace mimora
