/*
 * Reads a dBase table whole into memory and checks its header, field descriptors and record area
 * against the file's size in the constructor, so later field reads only take slices of that
 * buffer. Text is decoded as UTF-8 when a companion "cpg" file names that code page, and as
 * Windows-1252 otherwise. The writer collects fixed-width records of character fields in memory,
 * and bytes() puts the header in front of them.
 */
#include "formats/DbfTable.h"

#include "base/BinaryReader.h"
#include "base/Cp1252.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "formats/Format.h"

#include <QFile>

namespace trevanix {

namespace {

// Reads at most 64 bytes of the companion file; a missing or unreadable one means Windows-1252.
bool CodePageIsUtf8(const QString& tablePath) {
  const QString cpg = FindCompanion(tablePath, QStringLiteral("cpg"));
  if (cpg.isEmpty()) return false;
  QFile f(cpg);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QString text = QString::fromLatin1(f.read(64)).trimmed().toUpper();
  return text == QLatin1String("UTF-8") || text == QLatin1String("UTF8") || text == QLatin1String("65001");
}

}  // namespace

DbfTable::DbfTable(const QString& path) : path_(path), data_(ReadWholeFile(path)) {
  BinaryReader in(data_, path_);
  in.setContext(QStringLiteral("dBase header"));
  in.requireRemaining(32);
  // Skips the version byte and the date: the record count is at byte 4, the header length at 8 and
  // the record length at 10.
  in.seek(4);
  const uint32_t count = in.u32le();
  headerLength_ = in.u16le();
  recordLength_ = in.u16le();
  // 33 is the 32-byte header plus the byte that ends the descriptors.
  if (headerLength_ < 33) in.failAt(8, QStringLiteral("header length %1 is too small").arg(headerLength_));
  in.requireRange(0, headerLength_);
  if (recordLength_ < 1) in.failAt(10, QStringLiteral("record length %1 is too small").arg(recordLength_));

  int offset = 1;
  // For example, a header length of 97 gives (97 - 32) / 32 = 2 descriptors, and the last byte is
  // the terminator.
  const int descriptors = (headerLength_ - 32) / 32;
  for (int i = 0; i < descriptors; ++i) {
    const int at = 32 + 32 * i;
    in.seek(at);
    // A 0x0D byte ends the list before the count taken from the header length.
    if (uint8_t(data_[at]) == 0x0D) break;
    in.setContext(QStringLiteral("field descriptor %1").arg(i + 1));
    const std::string_view raw = in.bytes(11);
    DbfField f;
    f.name = QString::fromLatin1(raw.substr(0, raw.find('\0'))).trimmed();
    f.type = char(in.u8());
    in.skip(4);
    const uint8_t len = in.u8();
    const uint8_t dec = in.u8();
    // Character fields longer than 255 keep the high byte of their length in the decimals byte.
    f.length = f.type == 'C' ? len + 256 * dec : len;
    f.decimals = f.type == 'C' ? 0 : dec;
    f.offset = offset;
    offset += f.length;
    // Every field must end within the record, so the slices that fieldBytes takes stay inside it.
    if (offset > recordLength_)
      in.failAt(at, Format("field \"%s\" ends at byte %d, past the record length %d", {f.name, offset, recordLength_}));
    fields_.push_back(f);
  }
  in.setContext(QStringLiteral("records"));
  // The product is taken in 64 bits so that a large count times the record length cannot overflow.
  const int64_t need = int64_t(count) * recordLength_;
  if (need > int64_t(data_.size()) - headerLength_)
    in.failAt(headerLength_, QStringLiteral("%1 records of %2 bytes do not fit in the file")
                                 .arg(count)
                                 .arg(recordLength_));
  recordCount_ = int(count);
  utf8_ = CodePageIsUtf8(path_);
}

int DbfTable::fieldIndex(const QString& name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

QStringList DbfTable::characterFields() const {
  QStringList out;
  for (const DbfField& f : fields_)
    if (f.type == 'C') out << f.name;
  return out;
}

QStringList DbfTable::labelFields() const {
  QStringList out;
  for (const DbfField& f : fields_)
    if (f.type == 'C' || f.type == 'N' || f.type == 'F') out << f.name;
  return out;
}

QString DbfTable::firstValue(int field) const {
  constexpr int kMostRecords = 10000;  // a sample, not a search of the whole table
  // Deleted records are passed over, and a value that trims to nothing counts as blank.
  for (int r = 0; r < recordCount_ && r < kMostRecords; ++r) {
    if (deleted(r)) continue;
    const QString text = fieldText(r, field);
    if (!text.isEmpty()) return text;
  }
  return {};
}

// Field -1 is the record's first byte, the deletion flag, where '*' marks a deleted record.
bool DbfTable::deleted(int record) const { return fieldBytes(record, -1).front() == '*'; }

std::string_view DbfTable::fieldBytes(int record, int field) const {
  if (record < 0 || record >= recordCount_)
    throw EMapError(Format("%s: record %d is outside the table (%d records)", {path_, record + 1, recordCount_}));
  // The offset is computed in 64 bits, and the constructor's size check keeps every record inside
  // data_.
  const char* rec = data_.constData() + headerLength_ + int64_t(record) * recordLength_;
  if (field < 0) return std::string_view(rec, 1);
  if (field >= int(fields_.size())) throw EMapError(QStringLiteral("%1: no field #%2").arg(path_).arg(field + 1));
  const DbfField& f = fields_[size_t(field)];
  return std::string_view(rec + f.offset, size_t(f.length));
}

QString DbfTable::decode(std::string_view bytes) const {
  // A NUL byte ends the text early; the bytes after it are ignored.
  const size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  return utf8_ ? QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))
               : DecodeCp1252(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

QString DbfTable::fieldText(int record, int field) const { return decode(fieldBytes(record, field)).trimmed(); }

// ---- writing ----------------------------------------------------------------------------------

DbfWriter::DbfWriter(std::vector<Field> fields) : fields_(std::move(fields)) {
  for (const Field& f : fields_) {
    if (f.length < 1 || f.length > 254) throw EMapError(QStringLiteral("Bad dBase field length %1").arg(f.length));
    recordLength_ += f.length;
  }
}

void DbfWriter::addRecord(const QStringList& values) {
  // The record starts as all blanks, so byte 0 marks it as not deleted and missing values stay
  // blank.
  QByteArray rec(recordLength_, ' ');
  int at = 1;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (qsizetype(i) < values.size()) {
      // The cut is made after encoding; Windows-1252 uses one byte per character.
      const QByteArray text = EncodeCp1252(values[qsizetype(i)]).left(fields_[i].length);
      std::memcpy(rec.data() + at, text.constData(), size_t(text.size()));
    }
    at += fields_[i].length;
  }
  records_ += rec;
  ++count_;
}

QByteArray DbfWriter::bytes(int year, int month, int day) const {
  // The header is 32 bytes, plus 32 bytes per field, plus the terminator; two fields give 97.
  const int headerLength = 32 + 32 * int(fields_.size()) + 1;
  QByteArray out(headerLength, '\0');
  auto put16 = [&](int at, int v) {
    out[at] = char(v & 0xFF);
    out[at + 1] = char((v >> 8) & 0xFF);
  };
  out[0] = 3;
  // The year is counted from 1900 and clamped into one byte.
  out[1] = char(std::clamp(year - 1900, 0, 255));
  out[2] = char(month);
  out[3] = char(day);
  // The record count is written as four little-endian bytes.
  for (int i = 0; i < 4; ++i) out[4 + i] = char((uint32_t(count_) >> (8 * i)) & 0xFF);
  put16(8, headerLength);
  put16(10, recordLength_);
  out[29] = char(0x57);  // language driver: Windows ANSI (code page 1252)
  for (size_t i = 0; i < fields_.size(); ++i) {
    const int at = 32 + 32 * int(i);
    const QByteArray name = fields_[i].name.toLatin1().left(10);
    std::memcpy(out.data() + at, name.constData(), size_t(name.size()));
    // Every field is written as character type with decimals 0, since lengths of at most 254 need
    // no high byte.
    out[at + 11] = 'C';
    out[at + 16] = char(fields_[i].length);
  }
  out[headerLength - 1] = 0x0D;
  out += records_;
  // 0x1A is the end-of-file marker that follows the records.
  out += char(0x1A);
  return out;
}

}  // namespace trevanix
