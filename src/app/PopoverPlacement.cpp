/*
 * Pure geometry for placing the popover next to the tray item, plus the rule for the one automatic
 * opening at launch.
 */
#include "PopoverPlacement.h"

#include <algorithm>

namespace mimora {

namespace {

constexpr int kGap = 4;

} // namespace

QPoint popoverPosition(const QRect& trayGeometry, const QPoint& cursor, const QRect& available, const QSize& popover) {
    const QRect anchor = trayGeometry.isValid() && !trayGeometry.isEmpty() ? trayGeometry : QRect(cursor, QSize(1, 1));
    const int centreX = anchor.x() + anchor.width() / 2;
    // For example, with an available area from y 0 to 1080 and an anchor at y 0 that is 24 high,
    // the anchor's centre 12 is below 540, so the popover opens below it. anchor.bottom() is 23,
    // which gives y = 23 + 1 + 4 = 28.
    const bool below = anchor.y() + anchor.height() / 2 < available.y() + available.height() / 2;
    int x = centreX - popover.width() / 2;
    int y = below ? anchor.bottom() + 1 + kGap : anchor.top() - kGap - popover.height();
    // The std::max keeps the upper bound at least as large as the lower bound, as std::clamp
    // requires. A popover wider or taller than the area is pinned to the left or top edge.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - popover.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - popover.height()));
    return {x, y};
}

bool shouldAutoShowPopover(bool setupInstalled, bool hasCompletedOnboarding, bool showingImportScreen) {
    return !setupInstalled || !hasCompletedOnboarding || showingImportScreen;
}

} // namespace mimora
