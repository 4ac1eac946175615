#pragma once

#include "Theme.h"
#include "platform/ColorSchemeSource.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace mimora {

#define MM_THEME_ROLE(role)                                                                        \
    Q_PROPERTY(QColor role READ role NOTIFY paletteChanged)                                        \
public:                                                                                            \
    QColor role() const {                                                                          \
        return palette().role;                                                                     \
    }                                                                                              \
                                                                                                   \
private:

// The palette every view draws with, chosen from the system's colour scheme and switched
// live when the scheme changes; plus the one place that turns the interface's point
// sizes into fonts and its symbol names into icon glyphs. One per QML engine.
class ThemeController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark NOTIFY paletteChanged)
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)
    // Whether endless animations (spinner, pulsing halo) run; still pictures turn it off.
    Q_PROPERTY(bool motion READ motion NOTIFY motionChanged)
    MM_THEME_ROLE(fg)
    MM_THEME_ROLE(body)
    MM_THEME_ROLE(muted)
    MM_THEME_ROLE(dim)
    MM_THEME_ROLE(bg)
    MM_THEME_ROLE(surface)
    MM_THEME_ROLE(surface2)
    MM_THEME_ROLE(border)
    MM_THEME_ROLE(border2)
    MM_THEME_ROLE(trackOff)
    MM_THEME_ROLE(mint)
    MM_THEME_ROLE(mintBg)
    MM_THEME_ROLE(mintBr)
    MM_THEME_ROLE(amber)
    MM_THEME_ROLE(amberBg)
    MM_THEME_ROLE(amberBr)
    MM_THEME_ROLE(alertBg)
    MM_THEME_ROLE(alertBr)
    MM_THEME_ROLE(alertDiv)
    MM_THEME_ROLE(pbTrack)
    MM_THEME_ROLE(onMint)

public:
    enum class Scheme { system, light, dark };

    explicit ThemeController(QObject* parent = nullptr);

    bool dark() const { return dark_; }
    const MMTheme& palette() const { return dark_ ? MMTheme::dark() : MMTheme::light(); }
    QString iconFamily() const { return iconFamily_; }

    // Pins the palette (previews, tests); `system` follows the desktop again.
    void setScheme(Scheme scheme);
    // Where the desktop's preference comes from (tests); none leaves it to the palette.
    void setColorSchemeSource(std::unique_ptr<ColorSchemeSource> source);
    bool motion() const { return motion_; }
    void setMotion(bool on);

    // A font of `size` points (one point is one logical pixel). `weight` is a QFont
    // weight (400 regular, 500 medium, 600 semibold, 700 bold). Qt lays fonts out at
    // whole pixel sizes, so views set text through MMText, which keeps fractions.
    Q_INVOKABLE QFont font(qreal size, int weight = 400, qreal letterSpacing = 0) const;
    Q_INVOKABLE QFont monoFont(qreal size) const;
    // The smallest factor (1, 2 or 4) that makes `size` a whole number of pixels: MMText
    // lays a fractional size out that many times larger and draws it scaled down.
    Q_INVOKABLE static qreal textScale(qreal size);
    Q_INVOKABLE QFont iconFont(qreal size) const;
    // The glyph of a symbol name in the icon font; empty for an unknown name.
    Q_INVOKABLE QString glyph(const QString& symbol) const;
    // The badge's label, role names and pulse for a capture-state kind.
    Q_INVOKABLE QVariantMap badgeStyle(const QString& kind) const;
    // An AI app's own colour, by its display name; the muted colour for others.
    Q_INVOKABLE QColor sourceColor(const QString& appName) const;

    // The point size that draws `size` logical pixels on this screen.
    static qreal pointSizeFor(qreal size);

Q_SIGNALS:
    void paletteChanged();
    void motionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    Scheme scheme_ = Scheme::system;
    std::unique_ptr<ColorSchemeSource> source_;
    bool dark_ = true;
    bool motion_ = true;
    QString iconFamily_;
};

#undef MM_THEME_ROLE

} // namespace mimora
