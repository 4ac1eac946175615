#pragma once

class QPalette;

namespace mimora {

// Whether a palette is a dark one: its window colour is darker than middle grey. Qt 6.4
// reports no colour scheme of its own, but the platform theme's palette follows it.
bool paletteIsDark(const QPalette& palette);

} // namespace mimora
