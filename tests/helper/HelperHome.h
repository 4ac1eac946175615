#pragma once

#include "platform/Profile.h"
#include "store/Records.h"
#include "store/Store.h"
#include "support/TempHome.h"

#include <vector>

namespace mimora::test {

// A temporary HOME with the helper's Linux profile on it, and direct access to the
// memory database the helper will open there.
struct HelperHome {
    TempHome home;
    Profile profile = home.linuxProfile();

    helper::Store openStore() const;
};

// A small history written straight into a store, relative to `now`.
struct SampleHistory {
    std::vector<helper::SessionRecord> sessions;
    std::vector<helper::PinRecord> pins;
    std::vector<helper::OverrideRecord> overrides;

    static SampleHistory make(qint64 now);
    void writeTo(helper::Store& store) const;
};

constexpr qint64 kDay = 24 * 60 * 60;

} // namespace mimora::test
