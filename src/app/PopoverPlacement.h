#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace mimora {

// Where the popover's top-left corner goes: centred under the tray icon (above it when
// the tray sits at the bottom of the screen), or at the pointer when the tray gives no
// geometry; always kept inside the screen's available area.
QPoint popoverPosition(const QRect& trayGeometry, const QPoint& cursor, const QRect& available, const QSize& popover);

// Whether the one automatic opening at launch is due: setup or onboarding unfinished,
// or the import screen showing.
bool shouldAutoShowPopover(bool setupInstalled, bool hasCompletedOnboarding, bool showingImportScreen);

} // namespace mimora
