#pragma once
// The tag directory of the first image of a TIFF file: classic TIFF and BigTIFF, either byte
// order. Every offset and count read from the file is checked against its size; a damaged
// file raises EMapError naming the file and the offset.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace trevanix {

struct TiffEntry {
  uint16_t tag = 0;
  uint16_t type = 0;       // TIFF field type (3 SHORT, 4 LONG, 12 DOUBLE ...)
  uint64_t count = 0;      // number of values
  uint64_t field = 0;      // the value-or-offset field as stored
  int64_t dataOffset = 0;  // where the values lie in the file (the field itself when they fit in it)
};

class TiffDirectory {
public:
  // At most this many entries in a directory: more is no picture this program can use.
  static constexpr uint64_t kMaxEntries = 65535;

  // Reads the header and the first directory of the bytes, which outlive the directory.
  TiffDirectory(const char* data, int64_t size, QString name);

  bool bigEndian() const { return bigEndian_; }
  bool bigTiff() const { return bigTiff_; }
  const std::vector<TiffEntry>& entries() const { return entries_; }
  const TiffEntry* find(uint16_t tag) const;

  // The values of an entry of a numeric type as doubles (rationals divided out). Raises when
  // the type is not numeric or the entry holds more than maxCount values.
  std::vector<double> numbers(const TiffEntry& entry, uint64_t maxCount) const;
  // The bytes of an ASCII or BYTE entry (at most maxCount).
  QByteArray bytes(const TiffEntry& entry, uint64_t maxCount) const;

  // Bytes per value of a field type; 0 for types this reader does not know.
  static int typeSize(uint16_t type);

private:
  [[noreturn]] void fail(int64_t offset, const QString& what) const;

  const char* data_;
  int64_t size_;
  QString name_;
  bool bigEndian_ = false;
  bool bigTiff_ = false;
  std::vector<TiffEntry> entries_;
};

}  // namespace trevanix
