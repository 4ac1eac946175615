/*
 * Checks the theme layer: hex colour parsing, the 21 colour roles of both palettes in order, the
 * app source colours, and the status badge styles. It also checks that `ThemeController` follows
 * the system palette and a desktop colour scheme source live, and how text sizes are measured. The
 * icon table is checked against the icon font and against the symbol names the QML and first-run
 * rows use. `argb` and `name` write colours as #AARRGGBB, so comparisons include opacity. Tests
 * that change the application palette restore the original at their end.
 */
#include "ui/Theme.h"

#include "ui/ColorScheme.h"
#include "ui/FirstRunPresentation.h"
#include "ui/IconMap.h"
#include "ui/StatusBadgeStyle.h"
#include "ui/ThemeController.h"

#include <QDirIterator>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRawFont>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace mimora;

namespace {

// "#AARRGGBB" as QColor::name(HexArgb) writes it, alpha rounded to 8 bits.
QString argb(const char* rgb, double opacity = 1.0) {
    QColor c(QStringLiteral("#") + QLatin1String(rgb));
    c.setAlphaF(static_cast<float>(opacity));
    // Both sides go through `QColor::name(HexArgb)`, so rounding of the alpha matches on each
    // side.
    return c.name(QColor::HexArgb);
}

QString name(const QColor& c) {
    return c.name(QColor::HexArgb);
}

} // namespace

TEST(Theme, ColorFromHex) {
    // In the expected results, "FF6DC9CC" keeps only 6dc9cc and "12" is filled to #000012. Text
    // with no hex digit, such as "zz" or "#", gives black.
    const std::pair<const char*, const char*> cases[] = {
        {"6DC9CC", "#6dc9cc"},    {"#6DC9CC", "#6dc9cc"},
        {"6dc9cc", "#6dc9cc"},    {" #6D-C9 CC ", "#6dc9cc"},
        {"0x10A37F", "#10a37f"},  {"FF6DC9CC", "#6dc9cc"},
        {"12", "#000012"},        {"", "#000000"},
        {"zz", "#000000"},        {"#", "#000000"},
        {"20808Dxyz", "#20808d"}, {"D97757 at 0.5", "#97757a"}, // the "a" of "at" is still a digit
    };
    for (const auto& [text, expected] : cases) {
        const QColor c = colorFromHex(QString::fromLatin1(text));
        EXPECT_EQ(c.name(), expected) << text;
        // The alpha is 255 for every case, including the eight-digit one.
        EXPECT_EQ(c.alpha(), 255) << text;
    }
}

TEST(Theme, BothPalettesRoleByRole) {
    const char* cream = "F7F4ED";
    const char* ink = "0F1214";
    const char* mint = "6DC9CC";
    // role, dark, light
    const std::tuple<const char*, QString, QString> roles[] = {
        {"fg", argb(cream, 0.96), argb(ink)},
        {"body", argb(cream, 0.78), argb(ink, 0.78)},
        {"muted", argb(cream, 0.5), argb("6A6E72")},
        {"dim", argb(cream, 0.32), argb(ink, 0.36)},
        {"bg", argb("16181C"), argb("FFFFFF")},
        {"surface", argb("1F2127"), argb("FAFAFB")},
        {"surface2", argb("272A30"), argb(ink, 0.04)},
        {"border", argb(cream, 0.07), argb("E5E7EA")},
        {"border2", argb(cream, 0.12), argb(ink, 0.18)},
        {"trackOff", argb(cream, 0.14), argb(ink, 0.16)},
        {"mint", argb(mint), argb(mint)},
        {"mintBg", argb(mint, 0.1), argb(mint, 0.1)},
        {"mintBr", argb(mint, 0.26), argb(mint, 0.4)},
        {"amber", argb(cream, 0.92), argb(ink)},
        {"amberBg", argb("272A30"), argb(ink, 0.05)},
        {"amberBr", argb(cream, 0.2), argb(ink, 0.28)},
        {"alertBg", argb("272A30"), argb(ink, 0.04)},
        {"alertBr", argb(cream, 0.16), argb(ink, 0.18)},
        {"alertDiv", argb(cream, 0.08), argb(ink, 0.08)},
        {"pbTrack", argb(cream, 0.07), argb(ink, 0.08)},
        {"onMint", argb("0E2425"), argb("0E2425")},
    };
    // Both arrays are indexed by position. A role added to `MMTheme::roles()` must be added here
    // at the same place, and the count must change.
    ASSERT_EQ(MMTheme::roles().size(), 21);
    for (int i = 0; i < 21; ++i) {
        const auto& [role, dark, light] = roles[i];
        // Each role pairs a name with a pointer to a member, and `.*member` reads that field from
        // each palette.
        const auto& [roleName, member] = MMTheme::roles()[i];
        EXPECT_EQ(roleName, role) << "roles out of order at " << i;
        // Opacity is part of the comparison: dark "body" is cream at 0.78, not plain cream.
        EXPECT_EQ(name(MMTheme::dark().*member), dark) << role;
        EXPECT_EQ(name(MMTheme::light().*member), light) << role;
    }
}

TEST(Theme, AppSourcesInOrder) {
    QStringList shown;
    for (const AppSource& s : appSources())
        shown << s.name + "=" + s.color.name();
    // The comparison is on the whole list, so the order of the sources counts.
    EXPECT_EQ(shown, QStringList({"Claude=#d97757", "ChatGPT=#10a37f", "Codex=#6e8fe2",
                                  "Gemini=#c58fe5", "Perplexity=#20808d"}));
}

TEST(Theme, StatusBadgeKinds) {
    // The bool is true only for connecting and capturing. "Capturing" and "" get the stalled
    // style, which shows that the kind is matched case by case and that unknown kinds fall back to
    // stalled.
    const std::pair<const char*, StatusBadgeStyle> cases[] = {
        {"connecting", {"CONNECTING", "mint", "mintBg", "mintBr", true}},
        {"capturing", {"CAPTURING", "mint", "mintBg", "mintBr", true}},
        {"paused", {"PAUSED", "amber", "amberBg", "amberBr", false}},
        {"sleeping", {"SLEEPING", "dim", "surface", "border", false}},
        {"off", {"OFF", "dim", "surface", "border", false}},
        {"stalled", {"STALLED", "amber", "amberBg", "amberBr", false}},
        {"Capturing", {"STALLED", "amber", "amberBg", "amberBr", false}},
        {"", {"STALLED", "amber", "amberBg", "amberBr", false}},
    };
    for (const auto& [kind, style] : cases)
        EXPECT_TRUE(statusBadgeStyle(kind) == style) << kind;
}

TEST(Theme, FollowsTheSystemSchemeLive) {
    // The original palette is kept so it can be set back at the end, for the tests that follow.
    const QPalette original = QGuiApplication::palette();
    QPalette dark = original, light = original;
    dark.setColor(QPalette::Window, QColor("#202124"));
    dark.setColor(QPalette::WindowText, QColor("#e8eaed"));
    light.setColor(QPalette::Window, QColor("#f6f5f4"));
    // The two palettes differ only in Window and WindowText, which is enough for `paletteIsDark`
    // to tell them apart.
    light.setColor(QPalette::WindowText, QColor("#1f1f1f"));
    EXPECT_TRUE(paletteIsDark(dark));
    EXPECT_FALSE(paletteIsDark(light));

    // The light palette is set before the controller is built, so it starts light.
    QGuiApplication::setPalette(light);
    ThemeController theme;
    QSignalSpy changed(&theme, &ThemeController::paletteChanged);
    EXPECT_FALSE(theme.dark());
    EXPECT_EQ(theme.bg(), MMTheme::light().bg);

    QGuiApplication::setPalette(dark);
    EXPECT_TRUE(theme.dark());
    EXPECT_EQ(theme.bg(), MMTheme::dark().bg);
    // A single switch from light to dark emits `paletteChanged` exactly once.
    EXPECT_EQ(changed.count(), 1);

    // A pinned scheme ignores the desktop until it follows the system again.
    theme.setScheme(ThemeController::Scheme::light);
    QGuiApplication::setPalette(light);
    // While pinned to light, both palette changes are ignored.
    QGuiApplication::setPalette(dark);
    EXPECT_FALSE(theme.dark());
    theme.setScheme(ThemeController::Scheme::system);
    // Returning to `system` takes the current dark palette at once, with no further palette
    // change.
    EXPECT_TRUE(theme.dark());
    QGuiApplication::setPalette(original);
}

namespace {

// The desktop's preference as a test sets it.
class FixedScheme final : public ColorSchemeSource {
public:
    // `value` starts at none, which leaves the decision to the application palette.
    Preference value = Preference::none;
    Preference preference() const override { return value; }
    void set(Preference p) {
        value = p;
        // The signal makes the controller read `preference()` again after each `set`.
        Q_EMIT preferenceChanged();
    }
};

} // namespace

TEST(Theme, DesktopPreferenceWinsOverThePaletteAndIsFollowedLive) {
    const QPalette original = QGuiApplication::palette();
    QPalette light = original;
    light.setColor(QPalette::Window, QColor("#f6f5f4"));
    QGuiApplication::setPalette(light); // Qt 6.4 keeps a light palette under a dark desktop

    ThemeController theme;
    auto source = std::make_unique<FixedScheme>();
    // A raw pointer is kept before the `unique_ptr` is handed over, so the test can still change
    // the preference.
    FixedScheme* desktop = source.get();
    theme.setColorSchemeSource(std::move(source));
    EXPECT_FALSE(theme.dark()); // no preference: the palette decides

    // A dark desktop preference overrides the light palette that is still set.
    desktop->set(ColorSchemeSource::Preference::dark);
    EXPECT_TRUE(theme.dark());
    EXPECT_EQ(theme.bg(), MMTheme::dark().bg);
    desktop->set(ColorSchemeSource::Preference::light);
    EXPECT_FALSE(theme.dark());
    QGuiApplication::setPalette(original);
}

TEST(Theme, OnePointIsOneLogicalPixel) {
    ThemeController theme;
    QFont px = QGuiApplication::font();
    px.setPixelSize(40);
    // A size of 40 must measure like a 40-pixel font, within half a pixel.
    EXPECT_NEAR(QFontMetricsF(theme.font(40)).height(), QFontMetricsF(px).height(), 0.5);
    EXPECT_EQ(ThemeController::textScale(12), 1.0);
    EXPECT_EQ(ThemeController::textScale(12.5), 2.0);
    // In each case the factor is the smallest of 1, 2 and 4 that makes size × factor whole: 12.5 ×
    // 2 = 25 and 9.25 × 4 = 37.
    EXPECT_EQ(ThemeController::textScale(9.25), 4.0);
}

TEST(Theme, FractionalSizesKeepTheirSize) {
    // Qt rounds a font's pixel size, so 12.5 set directly would measure as 13; text set
    // through MMText must land between its whole neighbours.
    QQmlEngine engine;
    // The `qrc:/` import path lets `import Mimora.UI` resolve from the built-in resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Mimora.UI
        Column {
            property string sample: "Mimora refreshed its local helper to match this app version."
            MMText { size: 12; text: parent.sample }
            MMText { size: 12.5; text: parent.sample }
            MMText { size: 13; text: parent.sample }
            MMText { size: 9; text: parent.sample; weight: Font.Bold; letterSpacing: 0.8 }
            MMText { size: 9.5; text: parent.sample; weight: Font.Bold; letterSpacing: 0.8 }
            MMText { size: 10; text: parent.sample; weight: Font.Bold; letterSpacing: 0.8 }
            MMText { size: 10.5; text: parent.sample; mono: true }
            MMText { size: 11; text: parent.sample; mono: true }
        })",
                      QUrl(QStringLiteral("qrc:/fractional-test.qml")));
    std::unique_ptr<QObject> root(component.create());
    // `create()` gives null when the component has errors, and those errors are printed.
    ASSERT_TRUE(root) << component.errorString().toStdString();
    const auto children = qobject_cast<QQuickItem*>(root.get())->childItems();
    // There are three groups: items 0–2 are 12, 12.5 and 13; items 3–5 are bold 9, 9.5 and 10;
    // items 6–7 are mono 10.5 and 11.
    ASSERT_EQ(children.size(), 8);
    const auto width = [&](int i) { return children[i]->implicitWidth(); };
    const auto height = [&](int i) { return children[i]->implicitHeight(); };
    for (const int first : {0, 3}) {
        SCOPED_TRACE(first);
        EXPECT_LT(width(first), width(first + 1));
        EXPECT_LT(width(first + 1), width(first + 2));
        // The fractional width must lie within a quarter of the span from the midpoint. With
        // widths of 300 and 320, the middle text must measure between 305 and 315.
        EXPECT_NEAR(width(first + 1), (width(first) + width(first + 2)) / 2,
                    (width(first + 2) - width(first)) / 4);
        EXPECT_LT(height(first), height(first + 2));
        // Heights get a fixed 0.75-pixel tolerance around the midpoint rather than a share of the
        // span.
        EXPECT_NEAR(height(first + 1), (height(first) + height(first + 2)) / 2, 0.75);
    }
    // The mono pair has no middle size, so only its order is checked.
    EXPECT_LT(width(6), width(7));
}

TEST(IconTable, EveryGlyphIsInTheIconFont) {
    ThemeController theme; // loads the font
    const QRawFont raw = QRawFont::fromFont(QFont(theme.iconFamily()));
    ASSERT_TRUE(raw.isValid());
    // The family name check makes sure `supportsCharacter` is asked of the icon font and not of a
    // fallback font.
    ASSERT_EQ(raw.familyName(), "Material Icons");
    for (const QString& symbol : iconSymbolNames()) {
        const QString glyph = iconGlyph(symbol);
        // Each symbol must map to a single UTF-16 unit.
        ASSERT_EQ(glyph.size(), 1) << symbol.toStdString();
        EXPECT_TRUE(raw.supportsCharacter(glyph.at(0))) << symbol.toStdString();
    }
    // An unknown symbol gives an empty string, which the next test relies on to detect names
    // missing from the table.
    EXPECT_TRUE(iconGlyph("no.such.symbol").isEmpty());
}

TEST(IconTable, EverySymbolTheViewsNameIsInTheTable) {
    // Symbol names written in the QML files, and the ones the C++ hands to the views.
    const QRegularExpression named(QStringLiteral(R"re((?:symbol|icon):\s*"([a-z0-9.]+)")re"));
    QStringList seen;
    // Without the subdirectories flag, only QML files directly in `:/Mimora/UI` are read.
    QDirIterator it(QStringLiteral(":/Mimora/UI"), {QStringLiteral("*.qml")});
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(f.readAll());
        for (auto m = named.globalMatch(source); m.hasNext();)
            seen << m.next().captured(1);
    }
    // Icons named in C++, such as the first-run feature rows, never appear in the QML text, so
    // they are added here.
    for (const FeatureRow& row : firstRunFeatureRows(linuxTexts()))
        seen << row.icon;
    // More than ten names must be found. This guards against the pattern or the scan quietly
    // finding none, which would pass the loop below.
    EXPECT_GT(seen.size(), 10);
    for (const QString& symbol : seen)
        EXPECT_FALSE(iconGlyph(symbol).isEmpty()) << symbol.toStdString();
}
