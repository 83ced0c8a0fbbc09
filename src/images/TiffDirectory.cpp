/*
 * Parses the TIFF header and the first image directory into TiffEntry records when constructed,
 * over a buffer it borrows but does not own. For each entry it records where the values lie,
 * inline in the field or at an offset. numbers and bytes later read those values through a fresh
 * BinaryReader, in the byte order chosen from the header. Each error goes through fail, which
 * raises through BinaryReader with the file name and offset.
 */
#include "images/TiffDirectory.h"

#include "base/BinaryReader.h"
#include "base/Errors.h"

#include <cstring>
#include <limits>

namespace trevanix {

namespace {

// A file offset held in 64 bits, as a signed offset the reader can seek to; past the end of any
// file when it is too large for one.
int64_t Offset(uint64_t v) { return v > uint64_t(std::numeric_limits<int64_t>::max()) ? -1 : int64_t(v); }

}  // namespace

int TiffDirectory::typeSize(uint16_t type) {
  // clang-format off
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // BYTE ASCII SBYTE UNDEFINED
    case 3: case 8: return 2;                   // SHORT SSHORT
    case 4: case 9: case 11: case 13: return 4; // LONG SLONG FLOAT IFD
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;  // RATIONAL SRATIONAL DOUBLE LONG8 SLONG8 IFD8
    default: return 0;
  }
  // clang-format on
}

void TiffDirectory::fail(int64_t offset, const QString& what) const {
  BinaryReader(data_, size_, name_).failAt(offset, what);
}

TiffDirectory::TiffDirectory(const char* data, int64_t size, QString name)
    : data_(data), size_(size), name_(std::move(name)) {
  BinaryReader r(data_, size_, name_);
  r.setContext(QStringLiteral("TIFF header"));
  const std::string_view order = r.bytes(2);
  if (order == "II")
    bigEndian_ = false;
  else if (order == "MM")
    bigEndian_ = true;
  else
    fail(0, QStringLiteral("not a TIFF file (no byte order mark)"));
  auto u16 = [&] { return bigEndian_ ? r.u16be() : r.u16le(); };
  auto u32 = [&] { return bigEndian_ ? r.u32be() : r.u32le(); };
  auto u64 = [&] { return bigEndian_ ? r.u64be() : r.u64le(); };
  const uint16_t version = u16();
  uint64_t first = 0;
  if (version == 42) {
    first = u32();
  } else if (version == 43) {
    bigTiff_ = true;
    const uint16_t offsetSize = u16(), reserved = u16();
    if (offsetSize != 8 || reserved != 0) fail(4, QStringLiteral("BigTIFF header with offset size %1").arg(offsetSize));
    first = u64();
  } else {
    fail(2, QStringLiteral("not a TIFF file (version %1)").arg(version));
  }

  const int64_t start = Offset(first);
  r.setContext(QStringLiteral("first image directory"));
  // The entry count must be present: 2 bytes in classic TIFF, 8 in BigTIFF.
  r.requireRange(start, bigTiff_ ? 8 : 2);
  r.seek(start);
  const uint64_t count = bigTiff_ ? u64() : u16();
  const int entrySize = bigTiff_ ? 20 : 12;
  // Capping the count first bounds count * entrySize: 65535 * 20 = 1,310,700 bytes.
  if (count > kMaxEntries) fail(start, QStringLiteral("directory of %1 entries").arg(count));
  // The whole table must lie inside the file before any entry is read or memory is reserved.
  r.requireRemaining(int64_t(count) * entrySize);
  entries_.reserve(size_t(count));
  const int fieldSize = bigTiff_ ? 8 : 4;
  for (uint64_t i = 0; i < count; ++i) {
    r.setContext(QStringLiteral("directory entry"), int64_t(i));
    TiffEntry e;
    e.tag = u16();
    e.type = u16();
    e.count = bigTiff_ ? u64() : u32();
    // The field's position is kept because inline values are read from there.
    const int64_t fieldAt = r.pos();
    e.field = bigTiff_ ? u64() : u32();
    const int size = typeSize(e.type);
    // Values that fit into the field are kept in it, left-justified; others lie at its offset.
    if (size > 0 && e.count <= uint64_t(fieldSize / size))
      e.dataOffset = fieldAt;
    else
      e.dataOffset = Offset(e.field);
    entries_.push_back(e);
  }
}

const TiffEntry* TiffDirectory::find(uint16_t tag) const {
  for (const TiffEntry& e : entries_)
    if (e.tag == tag) return &e;
  return nullptr;
}

std::vector<double> TiffDirectory::numbers(const TiffEntry& e, uint64_t maxCount) const {
  const int size = typeSize(e.type);
  // ASCII (2) and UNDEFINED (7) have size 1 but are not numbers.
  if (size == 0 || e.type == 2 || e.type == 7)
    fail(e.dataOffset, QStringLiteral("tag %1 has field type %2, not a number").arg(e.tag).arg(e.type));
  if (e.count > maxCount)
    fail(e.dataOffset,
         QStringLiteral("tag %1 holds %2 values, more than the %3 it can have").arg(e.tag).arg(e.count).arg(maxCount));
  BinaryReader r(data_, size_, name_);
  r.setContext(QStringLiteral("tag"), e.tag);
  r.requireRange(e.dataOffset, int64_t(e.count) * size);
  r.seek(e.dataOffset);
  auto u16 = [&] { return bigEndian_ ? r.u16be() : r.u16le(); };
  auto u32 = [&] { return bigEndian_ ? r.u32be() : r.u32le(); };
  auto u64 = [&] { return bigEndian_ ? r.u64be() : r.u64le(); };
  std::vector<double> out;
  out.reserve(size_t(e.count));
  for (uint64_t i = 0; i < e.count; ++i) {
    double v = 0;
    switch (e.type) {
      case 1: v = uint8_t(r.u8()); break;
      case 6: v = int8_t(r.u8()); break;
      case 3: v = u16(); break;
      case 8: v = int16_t(u16()); break;
      case 4:
      case 13: v = u32(); break;
      case 9: v = int32_t(u32()); break;
      case 16:
      // 64-bit integers above 2^53 lose precision as doubles.
      case 18: v = double(u64()); break;
      case 17: v = double(int64_t(u64())); break;
      case 5: {
        const double num = u32(), den = u32();
        // A zero denominator gives an infinity or NaN by IEEE division, not an error.
        v = num / den;
        break;
      }
      case 10: {
        const double num = int32_t(u32()), den = int32_t(u32());
        v = num / den;
        break;
      }
      case 11: {
        const uint32_t bits = u32();
        float f;
        // memcpy reinterprets the 32 bits as a float in the file's byte order already resolved by
        // u32.
        std::memcpy(&f, &bits, sizeof f);
        v = f;
        break;
      }
      case 12: v = bigEndian_ ? r.f64be() : r.f64le(); break;
      // Every type that passes the checks above has its own case.
      default: break;
    }
    out.push_back(v);
  }
  return out;
}

QByteArray TiffDirectory::bytes(const TiffEntry& e, uint64_t maxCount) const {
  // Any 1-byte type is accepted: BYTE, ASCII, SBYTE and UNDEFINED. Bytes are returned as stored,
  // including any terminating NUL.
  if (typeSize(e.type) != 1)
    fail(e.dataOffset, QStringLiteral("tag %1 has field type %2, not text").arg(e.tag).arg(e.type));
  if (e.count > maxCount)
    fail(e.dataOffset,
         QStringLiteral("tag %1 holds %2 bytes, more than the %3 it can have").arg(e.tag).arg(e.count).arg(maxCount));
  BinaryReader r(data_, size_, name_);
  r.setContext(QStringLiteral("tag"), e.tag);
  r.requireRange(e.dataOffset, int64_t(e.count));
  r.seek(e.dataOffset);
  const std::string_view b = r.bytes(int64_t(e.count));
  return QByteArray(b.data(), qsizetype(b.size()));
}

}  // namespace trevanix
