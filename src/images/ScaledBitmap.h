#pragma once
// Windows bitmaps that carry their own georeference (scaled bitmaps of older products of the
// same family): the pixel size in metres and the AMG easting and northing of the upper-left
// corner, kept either in the reserved and resolution fields of the bitmap header (plain) or
// after the colour table, before pixel data that starts at 1111, 1200 or 2200 (extended).
// The zone is not stored.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace trevanix {

struct ScaledBitmapHeader {
  uint32_t dataOffset = 0;  // the pixel-data offset field
  bool extended = false;
  float pixelSize = 0;
  int32_t easting = 0, northing = 0;
  int32_t width = 0, height = 0;  // as the bitmap header gives them (height negative: top-down)
  bool georeferenced() const { return pixelSize > 0 && easting > 0 && northing > 0; }
  // Offsets 1111 and 1200 mark scale data of precision images, which this program does not use.
  bool unsupportedScaleData() const { return dataOffset == 1111 || dataOffset == 1200; }
};

inline const QString kScaleDataWarning =
    QStringLiteral("Warning .. unsupported scale data in image file - notify Tallorin");

// The header of the bytes of a file; nullopt when they are no bitmap (no "BM" signature).
// A bitmap too short for the fields read, or whose pixel data would lie past its end, raises
// EMapError naming the file and the offset.
std::optional<ScaledBitmapHeader> ParseScaledBitmapHeader(const char* data, int64_t size, const QString& name);
// The same for a file; raises EMapError when it cannot be read.
std::optional<ScaledBitmapHeader> ReadScaledBitmapHeader(const QString& path);

// An extended scaled bitmap as an ordinary bitmap: its file header with the pixel-data offset
// 1078 (and the file size to match), its bytes 14 to 1077, then its pixel data. Any other
// bitmap comes back unchanged. Raises EMapError for a file too short for those parts.
QByteArray OrdinaryBitmap(const QByteArray& file, const QString& name);

}  // namespace trevanix
