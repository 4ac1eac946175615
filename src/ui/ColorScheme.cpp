/*
 * Classifies a palette as dark when its window colour's lightness is below half.
 */
#include "ColorScheme.h"

#include <QPalette>

namespace mimora {

bool paletteIsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace mimora
