#pragma once

#include "platform/Clock.h"

namespace mimora::test {

// A clock that moves only when the test says so.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC))
        : now_(std::move(start)) {}

    QDateTime now() const override { return now_; }
    void set(const QDateTime& t) { now_ = t; }
    void advance(double seconds) { now_ = now_.addMSecs(static_cast<qint64>(seconds * 1000.0)); }
    // A pause in background work passes at once and moves time on.
    void sleep(double seconds) override {
        advance(seconds);
        slept += seconds;
    }
    double slept = 0;

private:
    QDateTime now_;
};

} // namespace mimora::test
