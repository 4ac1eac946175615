/*
 * Maps the symbol names that views use to single glyphs of an icon font, and makes that font
 * available. The table is one static hash built on first use; iconGlyph and iconSymbolNames only
 * read it. loadIconFont registers the font file once and returns the family name that the glyph
 * strings must be drawn in, so a view pairs a glyph from iconGlyph with that family.
 */
#include "IconMap.h"

#include <QFontDatabase>
#include <QHash>

namespace mimora {

namespace {

// Symbol name -> Material Icons code point.
const QHash<QString, char16_t>& table() {
    // A function-local static, built once on first call with thread-safe initialization. Each
    // value is one UTF-16 code unit, so every glyph is a one-character string. A name listed twice
    // would keep only one entry.
    static const QHash<QString, char16_t> map = {
        // First-run screens.
        {QStringLiteral("lock.fill"), 0xe897},                         // lock
        {QStringLiteral("antenna.radiowaves.left.and.right"), 0xebba}, // cell_tower
        {QStringLiteral("magnifyingglass"), 0xe8b6},                   // search
        {QStringLiteral("brain"), 0xea4a},                             // psychology
        {QStringLiteral("arrow.down.circle.fill"), 0xf000},            // download_for_offline
        {QStringLiteral("arrow.clockwise.circle.fill"), 0xe9d8},       // replay_circle_filled
        {QStringLiteral("checkmark"), 0xe5ca},                         // check
        {QStringLiteral("gear"), 0xe8b8},                              // settings
        {QStringLiteral("checkmark.circle.fill"), 0xe86c},             // check_circle
        {QStringLiteral("exclamationmark.triangle.fill"), 0xe002},     // warning
        {QStringLiteral("doc.text"), 0xe873},                          // description
        {QStringLiteral("arrow.clockwise"), 0xe5d5},                   // refresh
        // Popover frame and alerts.
        {QStringLiteral("xmark"), 0xe5cd},                                   // close
        {QStringLiteral("arrow.triangle.2.circlepath.circle.fill"), 0xe2e7}, // change_circle
        {QStringLiteral("exclamationmark.triangle"), 0xe8b2},                // report_problem
        // Import screen.
        {QStringLiteral("bubble.left.fill"), 0xe0ca},       // chat_bubble
        {QStringLiteral("sparkles"), 0xe65f},               // auto_awesome
        {QStringLiteral("star.fill"), 0xe838},              // star
        {QStringLiteral("bolt.fill"), 0xea0b},              // bolt
        {QStringLiteral("terminal"), 0xeb8e},               // terminal
        {QStringLiteral("chevron.right"), 0xe5cc},          // chevron_right
        {QStringLiteral("clock"), 0xe8b5},                  // schedule
        {QStringLiteral("exclamationmark.circle"), 0xe001}, // error_outline
        // Memory cards.
        {QStringLiteral("arrow.uturn.backward"), 0xe166},  // undo
        {QStringLiteral("arrow.up.right.square"), 0xe89e}, // open_in_new
        {QStringLiteral("eye"), 0xe8f4},                   // visibility
        {QStringLiteral("eye.slash"), 0xe8f5},             // visibility_off
        {QStringLiteral("pin.fill"), 0xf10d},              // push_pin
        {QStringLiteral("pin.slash"), 0xe0c7},             // location_off
        // Pause, local AI and Obsidian cards.
        {QStringLiteral("hand.raised"), 0xe925},             // pan_tool
        {QStringLiteral("pause.fill"), 0xe034},              // pause
        {QStringLiteral("sparkle.magnifyingglass"), 0xf02f}, // manage_search
        {QStringLiteral("folder"), 0xe2c7},                  // folder
        {QStringLiteral("slider.horizontal.3"), 0xe429},     // tune
        {QStringLiteral("chevron.down"), 0xe5cf},            // expand_more
        {QStringLiteral("chevron.up"), 0xe5ce},              // expand_less
        {QStringLiteral("chevron.up.chevron.down"), 0xe5d7}, // unfold_more
        {QStringLiteral("rectangle.stack"), 0xe53b},         // layers
        {QStringLiteral("text.alignleft"), 0xe236},          // format_align_left
    };
    return map;
}

// A fixed absolute path; the font is not looked for anywhere else.
const char* const kIconFontFile =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
const char* const kIconFamily = "Material Icons";

} // namespace

QString iconGlyph(const QString& symbolName) {
    const auto it = table().find(symbolName);
    // An unknown name gives an empty QString rather than some placeholder glyph.
    return it == table().end() ? QString() : QString(QChar(*it));
}

QStringList iconSymbolNames() {
    // QHash keys come in no defined order, so sorting gives callers a stable alphabetical list.
    QStringList names = table().keys();
    names.sort();
    return names;
}

QString loadIconFont() {
    // The lambda runs once, and its result is kept for every later call, including the fallback
    // name after a failed load.
    static const QString family = [] {
        // addApplicationFont returns a negative id when the file is missing or unreadable, and no
        // families are then asked for.
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kIconFontFile));
        const QStringList families =
            id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        // When the file declares several families, the first is used; with none, the family is
        // asked for by its fixed name.
        return families.isEmpty() ? QString::fromLatin1(kIconFamily) : families.first();
    }();
    return family;
}

} // namespace mimora
