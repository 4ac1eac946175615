#pragma once

#include <QString>
#include <QStringList>

namespace mimora {

// Every symbol name the interface uses, mapped to a glyph of the Material Icons font.
// The views name icons by symbol; only this table knows the font.

// The glyph for a symbol name; empty for a name the table does not know.
QString iconGlyph(const QString& symbolName);

// Every symbol name the table knows.
QStringList iconSymbolNames();

// Makes the icon font available to the application and returns its family name. Loads
// the font file once; where the file is missing the family is still asked for by name,
// which the system font configuration may resolve.
QString loadIconFont();

} // namespace mimora
