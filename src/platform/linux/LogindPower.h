#pragma once

#include "platform/Power.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

namespace mimora {

// Sleep and wake from logind's PrepareForSleep on the system bus. While awake it holds a
// delay inhibitor, so the will-sleep receivers run before the system actually sleeps.
// Without a bus (containers, CI) there are simply no events.
class LogindPower final : public Power {
    Q_OBJECT
public:
    explicit LogindPower(QDBusConnection bus = QDBusConnection::systemBus(),
                         QObject* parent = nullptr);

    // Whether sleep and wake events can arrive at all.
    bool isListening() const { return listening_; }
    // Whether a delay inhibitor is held right now.
    bool holdsDelayLock() const { return delayLock_.isValid(); }

private Q_SLOTS:
    void onPrepareForSleep(bool start);

private:
    void takeDelayLock();

    QDBusConnection bus_;
    QDBusUnixFileDescriptor delayLock_;
    bool listening_ = false;
    bool sleeping_ = false;
};

} // namespace mimora
