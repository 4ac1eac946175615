/*
 * Maps capture state to one of three fixed dot colours and draws that dot. It produces either a
 * single image for a given pixel ratio or a multi-size icon for trays. Both go through one helper
 * that paints an antialiased circle centred in a transparent square.
 */
#include "StatusIcon.h"

#include <QPainter>
#include <cmath>

namespace mimora {

// The order sets precedence: paused or sleeping beats everything, then connecting, then a stall,
// then capturing. With no flag set the dot is grey.
StatusIconColor iconColor(const StatusIconInputs& in) {
    if (in.isPaused || in.isSystemSleeping)
        return StatusIconColor::stalled;
    if (in.isCaptureConnecting)
        return StatusIconColor::connecting;
    if (in.captureStalled)
        return StatusIconColor::stalled;
    if (in.isCapturing)
        return StatusIconColor::capturing;
    return StatusIconColor::stalled;
}

QColor dotColor(StatusIconColor color) {
    switch (color) {
    case StatusIconColor::capturing:
        return QColor(95, 200, 205);
    case StatusIconColor::connecting:
        return QColor(230, 180, 80);
    case StatusIconColor::stalled:
        return QColor(140, 140, 140);
    }
    // Reached only for a value outside the enum.
    return QColor(140, 140, 140);
}

namespace {

QImage dotInSquare(StatusIconColor color, int squarePixels, qreal dotPixels) {
    QImage image(squarePixels, squarePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor(color));
    // Centres the dot: a square of 22 with a dot of 12 gives an inset of 5.
    const qreal inset = (squarePixels - dotPixels) / 2.0;
    painter.drawEllipse(QRectF(inset, inset, dotPixels, dotPixels));
    return image;
}

} // namespace

QImage statusDotImage(StatusIconColor color, qreal devicePixelRatio) {
    // 12 points times the ratio, rounded: ratio 1.5 gives 18 pixels, and the dot fills the whole
    // square.
    const int pixels = static_cast<int>(std::lround(12.0 * devicePixelRatio));
    QImage image = dotInSquare(color, pixels, pixels);
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon statusDotIcon(StatusIconColor color) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 44, 48, 64})
        icon.addPixmap(QPixmap::fromImage(dotInSquare(color, size, size * 12.0 / 22.0)));
    return icon;
}

} // namespace mimora
