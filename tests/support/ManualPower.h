#pragma once

#include "platform/Power.h"

namespace mimora::test {

// Sleep and wake when the test says so.
class ManualPower final : public Power {
public:
    void sleep() { Q_EMIT willSleep(); }
    void wake() { Q_EMIT didWake(); }
};

} // namespace mimora::test
