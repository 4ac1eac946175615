#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

namespace mimora {

// The tray dot's three colours; fixed, whatever the popover's theme.
enum class StatusIconColor { capturing, connecting, stalled };

struct StatusIconInputs {
    bool isPaused = false;
    bool isSystemSleeping = false;
    bool isCaptureConnecting = false;
    bool captureStalled = false;
    bool isCapturing = false;
};

StatusIconColor iconColor(const StatusIconInputs& in);
QColor dotColor(StatusIconColor color);

// A 12 by 12 point dot: the oval inscribed in the square, filled with the colour.
QImage statusDotImage(StatusIconColor color, qreal devicePixelRatio = 1.0);

// The tray's icon: trays scale an icon to fill their slot, so the dot is set in a
// larger transparent square, in the proportion of a 12-point dot in a 22-point bar.
QIcon statusDotIcon(StatusIconColor color);

} // namespace mimora
