/*
 * Turns the back-end's printed answers into ObsidianSettings. Any text that does not match exactly
 * falls back to that setting's default.
 */
#include "SyncSettings.h"

#include <limits>

namespace mimora {

namespace {

// A decimal integer with an optional sign and nothing else; anything else, or a value
// that does not fit, gives 0.
int countFrom(const QString& text) {
    const QString t = text.trimmed();
    QStringView digits(t);
    // One leading '+' is accepted: "+12" gives 12, while "++12" and "+" give 0.
    if (digits.startsWith(QLatin1Char('+')))
        digits = digits.mid(1);
    if (digits.isEmpty() || digits.startsWith(QLatin1Char('+')))
        return 0;
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok, 10);
    // A failed parse or a value beyond int range gives 0, for example "3000000000". Negative
    // numbers that fit are kept, so "-5" stays -5.
    if (!ok || value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(value);
}

} // namespace

QString exportModeValue(const QString& text) {
    return text == QLatin1String("pinned_only") ? QStringLiteral("pinned_only") : QStringLiteral("all");
}

QString transcriptModeValue(const QString& text) {
    return text == QLatin1String("full") ? QStringLiteral("full") : QStringLiteral("readable");
}

ObsidianSettings obsidianSettingsFrom(const QString& exportMode, const QString& transcriptMode,
                                      const QString& upgradeCount, const QString& overrides) {
    ObsidianSettings s;
    // Answers are trimmed first, so "full\n" counts as full. The comparison is otherwise exact, so
    // "Full" gives "readable".
    s.exportMode = exportModeValue(exportMode.trimmed());
    s.transcriptMode = transcriptModeValue(transcriptMode.trimmed());
    s.titleUpgradeCount = countFrom(upgradeCount);
    s.overrides = decodeSessionOverrides(overrides.toUtf8());
    return s;
}

} // namespace mimora
