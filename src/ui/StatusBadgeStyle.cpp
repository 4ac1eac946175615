/*
 * Maps a capture-state kind string to its badge's label, theme role names and pulse flag, by exact
 * comparison. The two live kinds share the mint roles and pulse. Paused and the fallback share
 * amber, while sleeping and off share the neutral surface roles.
 */
#include "StatusBadgeStyle.h"

namespace mimora {

StatusBadgeStyle statusBadgeStyle(const QString& kind) {
    const QString mint = QStringLiteral("mint"), mintBg = QStringLiteral("mintBg"),
                  mintBr = QStringLiteral("mintBr");
    const QString amber = QStringLiteral("amber"), amberBg = QStringLiteral("amberBg"),
                  amberBr = QStringLiteral("amberBr");
    const QString dim = QStringLiteral("dim"), surface = QStringLiteral("surface"),
                  border = QStringLiteral("border");
    if (kind == QLatin1String("connecting"))
        return {QStringLiteral("CONNECTING"), mint, mintBg, mintBr, true};
    if (kind == QLatin1String("capturing"))
        return {QStringLiteral("CAPTURING"), mint, mintBg, mintBr, true};
    if (kind == QLatin1String("paused"))
        return {QStringLiteral("PAUSED"), amber, amberBg, amberBr, false};
    if (kind == QLatin1String("sleeping"))
        return {QStringLiteral("SLEEPING"), dim, surface, border, false};
    if (kind == QLatin1String("off"))
        return {QStringLiteral("OFF"), dim, surface, border, false};
    // Any kind not matched above, such as an empty string or "Paused" with a capital letter, falls
    // through to STALLED.
    return {QStringLiteral("STALLED"), amber, amberBg, amberBr, false};
}

} // namespace mimora
