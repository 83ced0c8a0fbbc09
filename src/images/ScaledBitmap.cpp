/*
 * Reads the georeference fields of plain and extended scaled bitmaps and rewrites extended ones as
 * ordinary bitmaps. ParseScaledBitmapHeader does all the parsing over a byte buffer, with
 * BinaryReader checking each offset. ReadScaledBitmapHeader feeds it a mapped or fully read file,
 * and OrdinaryBitmap parses again before rebuilding the header.
 */
#include "images/ScaledBitmap.h"

#include "base/BinaryReader.h"
#include "base/Errors.h"

#include <QFile>

namespace trevanix {

namespace {

constexpr int64_t kColourTableEnd = 1078;  // 14-byte file header, 40-byte info header, 256 colours
// 1078 plus a 4-byte float and two 4-byte integers is 1090.
constexpr int64_t kExtendedValuesEnd = 1090;

bool IsExtendedOffset(uint32_t offset) { return offset == 1111 || offset == 1200 || offset == 2200; }

}  // namespace

std::optional<ScaledBitmapHeader> ParseScaledBitmapHeader(const char* data, int64_t size, const QString& name) {
  // Too short or no signature means not a bitmap: nullopt, not an error.
  if (size < 2 || data[0] != 'B' || data[1] != 'M') return std::nullopt;
  BinaryReader r(data, size, name);
  ScaledBitmapHeader h;
  r.setContext(QStringLiteral("bitmap header"));
  r.seek(10);
  h.dataOffset = r.u32le();
  r.seek(18);
  h.width = r.i32le();
  h.height = r.i32le();
  // Only the pixel-data offset decides between the two layouts.
  h.extended = IsExtendedOffset(h.dataOffset);
  if (h.extended) {
    r.setContext(QStringLiteral("scaled bitmap values"));
    r.requireRange(kColourTableEnd, kExtendedValuesEnd - kColourTableEnd);
    // A zero-length range at dataOffset checks only that the offset is not past the end.
    r.requireRange(h.dataOffset, 0);
    r.seek(kColourTableEnd);
    h.pixelSize = r.f32le();
    h.easting = r.i32le();
    h.northing = r.i32le();
  } else {
    // Plain layout: pixel size in the reserved bytes at 6, easting and northing in the resolution
    // fields at 38 and 42.
    r.seek(6);
    h.pixelSize = r.f32le();
    r.seek(38);
    h.easting = r.i32le();
    h.northing = r.i32le();
  }
  return h;
}

std::optional<ScaledBitmapHeader> ReadScaledBitmapHeader(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw EMapError(QStringLiteral("Unable to open the file named ") + path);
  // Mapped, not read: the fields lie in the first 1090 bytes, the size of the whole file bounds
  // the pixel data.
  const qint64 size = f.size();
  // An empty file is not mapped; if mapping fails, the whole file is read instead.
  const char* data = size > 0 ? reinterpret_cast<const char*>(f.map(0, size)) : nullptr;
  if (data) return ParseScaledBitmapHeader(data, size, path);
  const QByteArray all = f.readAll();
  return ParseScaledBitmapHeader(all.constData(), all.size(), path);
}

QByteArray OrdinaryBitmap(const QByteArray& file, const QString& name) {
  const std::optional<ScaledBitmapHeader> h = ParseScaledBitmapHeader(file.constData(), file.size(), name);
  if (!h || !h->extended) return file;
  BinaryReader r(file, name);
  r.setContext(QStringLiteral("scaled bitmap"));
  r.requireRange(0, kColourTableEnd);
  r.requireRange(h->dataOffset, 0);
  const int64_t pixels = file.size() - h->dataOffset;
  QByteArray out;
  out.reserve(qsizetype(kColourTableEnd + pixels));
  // A 3000-byte file with data at 2200 becomes 1078 + 800 = 1878 bytes.
  out += file.left(kColourTableEnd);
  out += file.mid(h->dataOffset);
  const uint32_t total = uint32_t(out.size()), offset = uint32_t(kColourTableEnd);
  // File size (offset 2) and data offset (offset 10) are rewritten as little-endian 32-bit values.
  for (int i = 0; i < 4; ++i) {
    out[2 + i] = char((total >> (8 * i)) & 0xFF);
    out[10 + i] = char((offset >> (8 * i)) & 0xFF);
  }
  return out;
}

}  // namespace trevanix
