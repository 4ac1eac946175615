#pragma once

#include <QDateTime>
#include <QThread>

namespace mimora {

// Every "now" of the application comes from here, so tests can move time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Blocks the calling background thread for a fixed pause in a sequence of work.
    virtual void sleep(double seconds) = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    void sleep(double seconds) override { QThread::msleep(static_cast<unsigned long>(seconds * 1000.0)); }
};

} // namespace mimora
