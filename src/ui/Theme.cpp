/*
 * Holds the two fixed colour palettes, a parser that turns hex text into an opaque colour, and the
 * per-app brand colours. It also holds a role-name table that lets views look up a palette field
 * by string. The palettes and tables are function-local statics built on first use and returned by
 * reference. Each palette colour comes from hex digits plus an opacity. roles() pairs names with
 * member pointers, so a caller can read the same role from either palette.
 */
#include "Theme.h"

#include <algorithm>
#include <cctype>

namespace mimora {

namespace {

// The opacity is applied after parsing, so the digits give only red, green and blue; the default
// 1.0 leaves the colour fully opaque.
QColor hex(const char* digits, double opacity = 1.0) {
    QColor c = colorFromHex(QString::fromLatin1(digits));
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

const char* const kCream = "F7F4ED"; // the dark palette's ink
const char* const kInk = "0F1214";   // the light palette's ink
const char* const kMint = "6DC9CC";

} // namespace

QColor colorFromHex(QStringView text) {
    QString digits;
    // Only letters and digits are kept, so "#", spaces and separators vanish: "# 1a 2B 3c" becomes
    // "1a2B3c", which reads as red 26, green 43, blue 60.
    for (const QChar ch : text) {
        if (ch.isLetterOrNumber())
            digits.append(ch);
    }
    // Scanned as a hexadecimal number: an optional 0x, then the leading hex digits.
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    qsizetype end = 0;
    // The scan stops at the first character that is not a hex digit: "12zz34" keeps only "12".
    while (end < digits.size() && isxdigit(digits.at(end).toLatin1()))
        ++end;
    // With no leading hex digit at all, as for empty text or "zz", the result is opaque black.
    if (end == 0)
        return QColor::fromRgb(0, 0, 0);
    // Only the lowest 24 bits count, so the last six digits are all that matter.
    const uint value = digits.mid(std::max<qsizetype>(0, end - 6), std::min<qsizetype>(end, 6))
                           .toUInt(nullptr, 16);
    return QColor::fromRgb(static_cast<int>((value >> 16) & 0xFF),
                           static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF));
}

const MMTheme& MMTheme::dark() {
    // Built on the first call and the same object returned afterwards. Here the amber roles come
    // from the cream ink, not from a separate hue.
    static const MMTheme t{
        .fg = hex(kCream, 0.96),
        .body = hex(kCream, 0.78),
        .muted = hex(kCream, 0.5),
        .dim = hex(kCream, 0.32),
        .bg = hex("16181C"),
        .surface = hex("1F2127"),
        .surface2 = hex("272A30"),
        .border = hex(kCream, 0.07),
        .border2 = hex(kCream, 0.12),
        .trackOff = hex(kCream, 0.14),
        .mint = hex(kMint),
        .mintBg = hex(kMint, 0.1),
        .mintBr = hex(kMint, 0.26),
        .amber = hex(kCream, 0.92),
        .amberBg = hex("272A30"),
        .amberBr = hex(kCream, 0.2),
        .alertBg = hex("272A30"),
        .alertBr = hex(kCream, 0.16),
        .alertDiv = hex(kCream, 0.08),
        .pbTrack = hex(kCream, 0.07),
        .onMint = hex("0E2425"),
    };
    return t;
}

const MMTheme& MMTheme::light() {
    static const MMTheme t{
        .fg = hex(kInk),
        .body = hex(kInk, 0.78),
        .muted = hex("6A6E72"),
        .dim = hex(kInk, 0.36),
        .bg = hex("FFFFFF"),
        .surface = hex("FAFAFB"),
        .surface2 = hex(kInk, 0.04),
        .border = hex("E5E7EA"),
        .border2 = hex(kInk, 0.18),
        .trackOff = hex(kInk, 0.16),
        .mint = hex(kMint),
        .mintBg = hex(kMint, 0.1),
        .mintBr = hex(kMint, 0.4),
        .amber = hex(kInk),
        .amberBg = hex(kInk, 0.05),
        .amberBr = hex(kInk, 0.28),
        .alertBg = hex(kInk, 0.04),
        .alertBr = hex(kInk, 0.18),
        .alertDiv = hex(kInk, 0.08),
        .pbTrack = hex(kInk, 0.08),
        .onMint = hex("0E2425"),
    };
    return t;
}

// Member pointers let a caller read a named role from whichever palette it holds, as in
// dark().*member. The names are the role strings the badge styles use, such as "mintBg" and
// "surface".
const QList<QPair<QString, QColor MMTheme::*>>& MMTheme::roles() {
    static const QList<QPair<QString, QColor MMTheme::*>> list = {
        {QStringLiteral("fg"), &MMTheme::fg},
        {QStringLiteral("body"), &MMTheme::body},
        {QStringLiteral("muted"), &MMTheme::muted},
        {QStringLiteral("dim"), &MMTheme::dim},
        {QStringLiteral("bg"), &MMTheme::bg},
        {QStringLiteral("surface"), &MMTheme::surface},
        {QStringLiteral("surface2"), &MMTheme::surface2},
        {QStringLiteral("border"), &MMTheme::border},
        {QStringLiteral("border2"), &MMTheme::border2},
        {QStringLiteral("trackOff"), &MMTheme::trackOff},
        {QStringLiteral("mint"), &MMTheme::mint},
        {QStringLiteral("mintBg"), &MMTheme::mintBg},
        {QStringLiteral("mintBr"), &MMTheme::mintBr},
        {QStringLiteral("amber"), &MMTheme::amber},
        {QStringLiteral("amberBg"), &MMTheme::amberBg},
        {QStringLiteral("amberBr"), &MMTheme::amberBr},
        {QStringLiteral("alertBg"), &MMTheme::alertBg},
        {QStringLiteral("alertBr"), &MMTheme::alertBr},
        {QStringLiteral("alertDiv"), &MMTheme::alertDiv},
        {QStringLiteral("pbTrack"), &MMTheme::pbTrack},
        {QStringLiteral("onMint"), &MMTheme::onMint},
    };
    return list;
}

const QList<AppSource>& appSources() {
    // Brand colours are keyed by app name in a fixed order and parsed through colorFromHex once,
    // on the first call.
    static const QList<AppSource> sources = {
        {QStringLiteral("Claude"), colorFromHex(u"D97757")},
        {QStringLiteral("ChatGPT"), colorFromHex(u"10A37F")},
        {QStringLiteral("Codex"), colorFromHex(u"6E8FE2")},
        {QStringLiteral("Gemini"), colorFromHex(u"C58FE5")},
        {QStringLiteral("Perplexity"), colorFromHex(u"20808D")},
    };
    return sources;
}

} // namespace mimora
