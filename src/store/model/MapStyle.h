#pragma once
// The style record of map objects and layers: how an object is drawn. Its 44-byte form
// (binary settings values, exchange with older data) is written and read field by field,
// little-endian, so the in-memory layout never leaks into stored bytes.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace trevanix {

// Font style bits.
enum TMapFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TMapStyle {
  uint32_t LineColor = 0;  // 0x00BBGGRR
  uint16_t LineWidth = 0;  // pixels
  uint8_t LineStyle = 0;   // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none
  uint32_t FillColor = 0;
  uint8_t FillStyle = 0;  // 12 = transparent background
  char FillChar = 0;      // ' ' not filled, '!' solid, other: hatch character
  int32_t FontID = 0;
  uint8_t FontStyle = 0;  // TMapFontStyle bits
  int32_t FontHeight = 0;
  uint8_t FontUnits = 0;  // TFontUnits
  uint32_t FontColor = 0;
  int32_t FontEscapement = 0;   // tenths of a degree; Point objects: low byte = marker shape
  int32_t FontOrientation = 0;  // Point disc marker: radius in tenths of a millimetre

  bool operator==(const TMapStyle&) const = default;
};

constexpr int MapStyleSize = 44;
using TMapStyleBytes = std::array<uint8_t, MapStyleSize>;

// Byte offsets of the stored record.
namespace MapStyleOffset {
constexpr int LineColor = 0, LineWidth = 4, LineStyle = 6, FillColor = 8, FillStyle = 12, FillChar = 13, FontID = 16,
              FontStyle = 20, FontHeight = 24, FontUnits = 28, FontColor = 32, FontEscapement = 36,
              FontOrientation = 40;
}

// The stored form; padding bytes are 0.
TMapStyleBytes MapStyleToBytes(const TMapStyle& style);
// Reads the stored form (padding ignored).
TMapStyle MapStyleFromBytes(const TMapStyleBytes& bytes);
// Reads a stored value of any length: exactly 44 bytes gives the record, anything else nullopt.
bool MapStyleFromByteArray(const QByteArray& bytes, TMapStyle& style);

// The default style without its font: black 1-pixel solid line, fill 0x86E07C with style 1
// and no fill character, and the process-wide default font height and units. The map
// manager's DefaultStyle() adds the font identifier of "Arial".
TMapStyle BaseDefaultStyle();

// Process-wide defaults, set when the store is initialised (12 and Points).
int32_t DefaultFontHeight();
uint8_t DefaultFontUnits();
void SetDefaultFontHeight(int32_t height);
void SetDefaultFontUnits(uint8_t units);

// "Font: NAME, HEIGHT UNITS high".
QString FontDescription(const QString& fontName, const TMapStyle& style);

// Styles kept under a value name in the user's settings. Saving shows "Unable to save
// style - MESSAGE" on failure; loading starts from the given base (the default style) and
// takes the stored 44 bytes when the value exists.
void SaveStyle(const TMapStyle& style, const QString& valueName);
TMapStyle LoadStyle(const QString& valueName, const TMapStyle& base);

}  // namespace trevanix
