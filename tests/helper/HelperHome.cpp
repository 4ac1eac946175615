/*
 * Gives tests a temporary home and a fixture history for the helper's store. openStore() first
 * creates the private data folder, throwing std::runtime_error with the reported message if that
 * fails, then opens the Store at the profile's database path. SampleHistory::make builds four
 * sessions, two pins and two overrides, with times offset from the caller's now. writeTo puts them
 * into a store.
 */
#include "HelperHome.h"

#include "common/Paths.h"

#include <stdexcept>

namespace mimora::test {

helper::Store HelperHome::openStore() const {
    QString error;
    if (!helper::ensurePrivateFolder(profile.dataFolder, &error))
        throw std::runtime_error(error.toStdString());
    return helper::Store(helper::databasePathOf(profile));
}

// Activity ends 35 days ago for c1, 2 days ago for c2, an hour ago for g1 and 29 days ago for x1.
SampleHistory SampleHistory::make(qint64 now) {
    SampleHistory h;
    // Two of these count as recent (activity within 30 days), one is just inside the
    // window and one well outside it; two still carry placeholder titles.
    h.sessions = {
        {QStringLiteral("c1"), QStringLiteral("claude"), QStringLiteral("Rust lifetimes"),
         now - 40 * kDay, now - 35 * kDay, 0},
        {QStringLiteral("c2"), QStringLiteral("claude"), QString(), now - 10 * kDay, now - 2 * kDay,
         0},
        {QStringLiteral("g1"), QStringLiteral("chatgpt"), QStringLiteral("New chat"),
         now - 5 * kDay, now - 3600, 0},
        {QStringLiteral("x1"), QStringLiteral("codex"), QStringLiteral("Refactor the parser"),
         now - 29 * kDay - 600, now - 29 * kDay, 0},
    };
    // The full pin sets every field, including a section anchor from cap-10 to cap-14 counted as 5
    // captures. The bare pin has no summary, tags or anchor.
    helper::PinRecord full;
    full.pinId = QStringLiteral("p1");
    full.sessionId = QStringLiteral("c1");
    full.source = QStringLiteral("claude");
    full.title = QStringLiteral("Borrow \"checker\" rules");
    full.summary = QStringLiteral("Why the borrow checker rejects two mutable borrows.");
    full.tags = {QStringLiteral("rust"), QStringLiteral("lifetimes")};
    full.createdAt = QStringLiteral("2026-11-02T09:15:00Z");
    full.scope = QStringLiteral("section");
    full.anchorStartCaptureId = QStringLiteral("cap-10");
    full.anchorEndCaptureId = QStringLiteral("cap-14");
    full.anchorStartTs = QStringLiteral("2026-11-02T09:00:00Z");
    full.anchorEndTs = QStringLiteral("2026-11-02T09:14:00Z");
    full.anchorCaptureCount = 5;
    helper::PinRecord bare;
    bare.pinId = QStringLiteral("p2");
    bare.sessionId = QStringLiteral("g1");
    bare.source = QStringLiteral("chatgpt");
    bare.title = QStringLiteral("Tax forms");
    bare.summary = QString();
    bare.createdAt = QStringLiteral("2026-11-05T18:00:00Z");
    h.pins = {bare, full}; // newest first, as listed
    // The c1 override carries a title and a false flag. The x1 override leaves its title and the
    // first timestamp empty and sets the flag to true.
    h.overrides = {
        {QStringLiteral("c1"), QStringLiteral("Borrowing, explained"), false,
         QStringLiteral("2026-11-03T10:00:00Z"), QStringLiteral("2026-11-03T10:00:00Z")},
        {QStringLiteral("x1"), std::nullopt, true, std::nullopt,
         QStringLiteral("2026-11-04T08:00:00Z")},
    };
    return h;
}

void SampleHistory::writeTo(helper::Store& store) const {
    // Sessions go in first, then the pins and overrides that refer to their ids c1, g1 and x1.
    for (const auto& s : sessions)
        store.putSession(s);
    for (const auto& p : pins)
        store.putPin(p);
    for (const auto& o : overrides)
        store.putOverride(o);
}

} // namespace mimora::test
