/*
 * Converts the style record to and from its 44-byte little-endian stored form, supplies the
 * default style, and keeps styles in the user's settings. The Put and Get helpers write or read
 * each field byte by byte at its fixed offset, so the bytes depend neither on the struct layout
 * nor on the host byte order. The default font height and units are process-wide variables that
 * BaseDefaultStyle reads each time it builds a style. SaveStyle and LoadStyle go through
 * MapStyleToBytes and MapStyleFromByteArray, so a stored value is taken back only when it is
 * exactly 44 bytes long.
 */
#include "store/model/MapStyle.h"

#include "base/UserPrompts.h"
#include "store/model/MapTypes.h"

#include <QSettings>

namespace trevanix {

namespace {

int32_t gDefaultFontHeight = 12;
uint8_t gDefaultFontUnits = fuPoints;

void Put8(TMapStyleBytes& b, int at, uint8_t v) { b[at] = v; }
void Put16(TMapStyleBytes& b, int at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(TMapStyleBytes& b, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint16_t Get16(const TMapStyleBytes& b, int at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
// Bytes are combined from the highest address down, so 78 56 34 12 at the offset read as
// 0x12345678, the inverse of Put32.
uint32_t Get32(const TMapStyleBytes& b, int at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

}  // namespace

TMapStyleBytes MapStyleToBytes(const TMapStyle& s) {
  namespace O = MapStyleOffset;
  // Value-initialised, so the padding bytes (7, 14-15, 21-23 and 29-31) stay 0.
  TMapStyleBytes b{};
  Put32(b, O::LineColor, s.LineColor);
  Put16(b, O::LineWidth, s.LineWidth);
  Put8(b, O::LineStyle, s.LineStyle);
  Put32(b, O::FillColor, s.FillColor);
  Put8(b, O::FillStyle, s.FillStyle);
  Put8(b, O::FillChar, uint8_t(s.FillChar));
  Put32(b, O::FontID, uint32_t(s.FontID));
  Put8(b, O::FontStyle, s.FontStyle);
  Put32(b, O::FontHeight, uint32_t(s.FontHeight));
  Put8(b, O::FontUnits, s.FontUnits);
  Put32(b, O::FontColor, s.FontColor);
  Put32(b, O::FontEscapement, uint32_t(s.FontEscapement));
  Put32(b, O::FontOrientation, uint32_t(s.FontOrientation));
  return b;
}

TMapStyle MapStyleFromBytes(const TMapStyleBytes& b) {
  namespace O = MapStyleOffset;
  TMapStyle s;
  s.LineColor = Get32(b, O::LineColor);
  s.LineWidth = Get16(b, O::LineWidth);
  s.LineStyle = b[O::LineStyle];
  s.FillColor = Get32(b, O::FillColor);
  s.FillStyle = b[O::FillStyle];
  s.FillChar = char(b[O::FillChar]);
  s.FontID = int32_t(Get32(b, O::FontID));
  s.FontStyle = b[O::FontStyle];
  s.FontHeight = int32_t(Get32(b, O::FontHeight));
  s.FontUnits = b[O::FontUnits];
  s.FontColor = Get32(b, O::FontColor);
  s.FontEscapement = int32_t(Get32(b, O::FontEscapement));
  s.FontOrientation = int32_t(Get32(b, O::FontOrientation));
  return s;
}

bool MapStyleFromByteArray(const QByteArray& bytes, TMapStyle& style) {
  // On any other length the style argument is left untouched.
  if (bytes.size() != MapStyleSize) return false;
  TMapStyleBytes b;
  for (int i = 0; i < MapStyleSize; ++i) b[i] = uint8_t(bytes[i]);
  style = MapStyleFromBytes(b);
  return true;
}

TMapStyle BaseDefaultStyle() {
  TMapStyle s;
  s.LineColor = 0;
  s.LineWidth = 1;
  s.LineStyle = 0;
  s.FillColor = 0x86E07C;
  s.FillStyle = 1;
  s.FillChar = ' ';
  // These take the defaults current at the call, so a later SetDefaultFontHeight affects only
  // styles built after it.
  s.FontHeight = gDefaultFontHeight;
  s.FontUnits = gDefaultFontUnits;
  return s;
}

int32_t DefaultFontHeight() { return gDefaultFontHeight; }
uint8_t DefaultFontUnits() { return gDefaultFontUnits; }
void SetDefaultFontHeight(int32_t height) { gDefaultFontHeight = height; }
void SetDefaultFontUnits(uint8_t units) { gDefaultFontUnits = units; }

QString FontDescription(const QString& fontName, const TMapStyle& style) {
  return QStringLiteral("Font: ") + fontName + QStringLiteral(", ") + QString::number(style.FontHeight) +
         QStringLiteral(" ") + FontUnitsName(style.FontUnits) + QStringLiteral(" high");
}

void SaveStyle(const TMapStyle& style, const QString& valueName) {
  QSettings settings(QStringLiteral("Tallorin"), QStringLiteral("Mapping"));
  const TMapStyleBytes b = MapStyleToBytes(style);
  settings.setValue(valueName, QByteArray(reinterpret_cast<const char*>(b.data()), MapStyleSize));
  // sync forces the write now, so status() reflects a failed write before the message is chosen.
  settings.sync();
  if (settings.status() != QSettings::NoError)
    Prompts().information(QStringLiteral("Unable to save style - ") +
                          QStringLiteral("the settings file could not be written"));
}

TMapStyle LoadStyle(const QString& valueName, const TMapStyle& base) {
  TMapStyle style = base;
  QSettings settings(QStringLiteral("Tallorin"), QStringLiteral("Mapping"));
  const QVariant v = settings.value(valueName);
  if (v.isValid()) {
    TMapStyle stored;
    // A missing value, or one of the wrong length, leaves the base style as the result.
    if (MapStyleFromByteArray(v.toByteArray(), stored)) style = stored;
  }
  return style;
}

}  // namespace trevanix
