#pragma once

#include <QString>
#include <optional>

namespace mimora {

// The pause lengths a caller on the bus may ask for: the same three the pause card offers.
enum class BusPause { thirtyMinutes, oneHour, indefinite };

// "30m", "1h" or "indefinitely"; anything else is refused.
std::optional<BusPause> parseBusPause(const QString& text);

// The sources an import over the bus may name: those the import screen offers.
bool isBusImportSource(const QString& source);

// What is wrong with a path handed in for import, or empty when it can be imported: it
// must be absolute (so it can never be read as an option of the back-end's command line)
// and name an existing file or folder.
QString busImportPathProblem(const QString& path);

// What the application's capture is doing, in one word, first match wins: "paused",
// "sleeping", "connecting", "stalled", "capturing", "off". The same order decides the
// dot's colour, so the bus and the tray never disagree.
QString busCaptureState(bool paused, bool sleeping, bool connecting, bool stalled, bool capturing);

} // namespace mimora
