#pragma once

#include <QString>

namespace mimora {

// How the capture-state badge looks for a kind: its label, the theme roles of its text
// and dot, background and outline, and whether a halo pulses behind the dot.
struct StatusBadgeStyle {
    QString label;
    QString textRole;
    QString backgroundRole;
    QString outlineRole;
    bool pulses = false;

    bool operator==(const StatusBadgeStyle&) const = default;
};

// "connecting", "capturing", "paused", "sleeping", "off"; any other text reads STALLED.
StatusBadgeStyle statusBadgeStyle(const QString& kind);

} // namespace mimora
