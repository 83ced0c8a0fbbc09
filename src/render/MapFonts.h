#pragma once
// The fonts the map drawing needs: our two generated map fonts ("Tallorin Symbols",
// "Tallorin Hatch Patterns") and the Liberation fonts standing in for Arial and
// Times New Roman.
//
// Both map fonts have one em = one square cell: advance width = ascent + descent = the
// pixel size. A symbol's ink is centred in its cell; a hatch glyph is periodic with its
// cell, so glyphs placed side by side and row under row at the pixel size join without
// seams.

#include <QFont>
#include <QLatin1StringView>
#include <QString>

namespace trevanix {

inline constexpr QLatin1StringView kSymbolFontFamily{"Tallorin Symbols"};
inline constexpr QLatin1StringView kHatchFontFamily{"Tallorin Hatch Patterns"};
inline constexpr QLatin1StringView kSymbolFontFile{"TallorinSymbols.ttf"};
inline constexpr QLatin1StringView kHatchFontFile{"TallorinHatch.ttf"};

// The symbol picker's characters, row by row of its 13 x 5 grid.
inline constexpr QLatin1StringView kSymbolChars{"!\")*159:AIJEQ#$+,26;<BPKFR%&-.37=>CGLNS'(/048?@DHMOTopqrstuabcdek"};
inline constexpr int kSymbolColumns = 13;
// The hatch patterns offered for fills; "!" is the solid fill.
inline constexpr QLatin1StringView kHatchChars{"!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHJKLMNOPQRSTUVWXYZ"};

// The folder holding the two map font files: next to an installed program
// (<program folder>/../share/trevanix/fonts) when both files are there, else the folder
// the build generates them into.
QString MapFontDir();

// Registers both map fonts from fontDir with the application's font database and checks
// that each family, and each stand-in family of DrawingFontFamily, really resolves (Qt
// would otherwise substitute another font silently). Throws EMapError naming the family
// when a file is missing, unreadable, holds another family, or a family does not resolve.
// Needs a QGuiApplication. Loading the same folder again is harmless.
void LoadMapFonts(const QString& fontDir);

// The family to draw with for a font name found in map data: "Arial" -> "Liberation Sans",
// "Times New Roman" -> "Liberation Serif" (any letter case); every other name unchanged.
QString DrawingFontFamily(const QString& name);

// A font of a map font family (or any family) at an exact pixel size, set up for drawing
// single glyphs: no fallback to other fonts for missing characters, no kerning, no
// hinting (hinting may shift a glyph's edges off its cell edges).
QFont MapGlyphFont(const QString& family, int pixelSize);

}  // namespace trevanix
