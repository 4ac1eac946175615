/*
 * Chooses a dark or light palette for the views, in this order: a pinned scheme, then the desktop
 * preference from the colour-scheme source, then how dark the application palette looks, and dark
 * when none of these gives an answer. paletteChanged fires only when that choice flips.
 * Construction installs an application-wide event filter, attaches the system source when a GUI
 * application exists, and makes the first choice; later changes of source, scheme or application
 * palette all come back through update. The class also turns logical pixel sizes into point-sized
 * fonts and turns symbol names, badge kinds and app names into glyphs, role maps and colours.
 */
#include "ThemeController.h"

#include "ColorScheme.h"
#include "IconMap.h"
#include "StatusBadgeStyle.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <cmath>

namespace mimora {

// The icon family is resolved once, here, and never changes afterwards.
ThemeController::ThemeController(QObject* parent) : QObject(parent), iconFamily_(loadIconFont()) {
    // Qt 6.4 neither reads the desktop's colour scheme nor signals its change: the desktop
    // portal says it; where no portal answers, a scheme change may still reach the
    // application as a new palette, so watch for that too.
    if (qApp)
        qApp->installEventFilter(this);
    // The system source is attached only under a QGuiApplication; without one, source_ stays null
    // and update keeps the dark default.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        setColorSchemeSource(systemColorSchemeSource());
    // dark_ starts true, so this first pass emits paletteChanged only when the result is light.
    update();
}

// Assigning the pointer destroys any previous source, which also drops its signal connection; a
// null source leaves the choice to the application palette.
void ThemeController::setColorSchemeSource(std::unique_ptr<ColorSchemeSource> source) {
    source_ = std::move(source);
    if (source_)
        connect(source_.get(), &ColorSchemeSource::preferenceChanged, this, &ThemeController::update);
    update();
}

// No early return here: update emits nothing when the pinned scheme gives the same darkness as
// before.
void ThemeController::setScheme(Scheme scheme) {
    scheme_ = scheme;
    update();
}

void ThemeController::setMotion(bool on) {
    if (motion_ == on)
        return;
    motion_ = on;
    Q_EMIT motionChanged();
}

// Example: with the scheme on system, a source reporting none, and an application palette that
// reads as dark, the result is dark. With the scheme pinned to dark, dark stays at its initial
// true.
void ThemeController::update() {
    // Without an application there is no system scheme to follow: dark is the default.
    bool dark = true;
    if (scheme_ == Scheme::light)
        dark = false;
    else if (scheme_ == Scheme::system) {
        const auto preference = source_ ? source_->preference() : ColorSchemeSource::Preference::none;
        if (preference != ColorSchemeSource::Preference::none)
            dark = preference == ColorSchemeSource::Preference::dark;
        else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            dark = paletteIsDark(QGuiApplication::palette());
    }
    // Views repaint on paletteChanged, so the signal is kept for real flips only.
    if (dark == dark_)
        return;
    dark_ = dark;
    Q_EMIT paletteChanged();
}

bool ThemeController::eventFilter(QObject* watched, QEvent* event) {
    // Only the application's own palette-change event matters; the event is always passed on and
    // never swallowed.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

qreal ThemeController::pointSizeFor(qreal size) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen, 96 dpi is assumed. Example: 13 px at 96 dpi gives 13 × 72 / 96 = 9.75
    // points.
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return size * 72.0 / dpi;
}

qreal ThemeController::textScale(qreal size) {
    for (const qreal factor : {1.0, 2.0, 4.0}) {
        const qreal scaled = size * factor;
        if (std::abs(scaled - std::round(scaled)) < 1e-6)
            return factor;
    }
    return 4.0;
}

QFont ThemeController::font(qreal size, int weight, qreal letterSpacing) const {
    // Starting from the application font keeps the desktop's family; a spacing of zero leaves the
    // font's own spacing untouched.
    QFont f = QGuiApplication::font();
    f.setPointSizeF(pointSizeFor(size));
    f.setWeight(static_cast<QFont::Weight>(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

QFont ThemeController::monoFont(qreal size) const {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(pointSizeFor(size));
    return f;
}

QFont ThemeController::iconFont(qreal size) const {
    QFont f(iconFamily_);
    f.setPointSizeF(pointSizeFor(size));
    return f;
}

QColor ThemeController::sourceColor(const QString& appName) const {
    // The name must match exactly, including case. Unknown names get the current palette's muted
    // colour, so their colour follows the scheme.
    for (const AppSource& source : appSources()) {
        if (source.name == appName)
            return source.color;
    }
    return palette().muted;
}

QString ThemeController::glyph(const QString& symbol) const {
    return iconGlyph(symbol);
}

QVariantMap ThemeController::badgeStyle(const QString& kind) const {
    const StatusBadgeStyle s = statusBadgeStyle(kind);
    // These keys are the names the QML side reads.
    return {{QStringLiteral("label"), s.label},
            {QStringLiteral("text"), s.textRole},
            {QStringLiteral("background"), s.backgroundRole},
            {QStringLiteral("outline"), s.outlineRole},
            {QStringLiteral("pulses"), s.pulses}};
}

} // namespace mimora
