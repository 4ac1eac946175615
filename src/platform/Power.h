#pragma once

#include <QObject>

namespace mimora {

// The system's sleep and wake, as two signals on the main thread. A receiver that goes
// away is disconnected by Qt, so observers need no tokens of their own.
class Power : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The system is about to sleep; receivers should be quick.
    void willSleep();
    // The system has woken up.
    void didWake();
};

} // namespace mimora
