/*
 * Builds and takes apart Garmin serial frames and the waypoint, product and protocol records they
 * carry. EncodeGarminFrame stuffs and checksums one packet. GarminPacketCutter runs a
 * byte-at-a-time state machine whose state, unfinished body, start offset and stream position
 * survive between Feed calls, and every frame it ends goes through Finish. Waypoint records are
 * read and written through one table of field offsets per layout, with coordinates stored as
 * semicircles.
 */
#include "gps/GarminLink.h"

#include "base/Cp1252.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trevanix {

namespace {

// Least significant byte first; the caller must have sized `b` so that bytes at and at+1 (at+3 for
// PutLE32) exist.
void PutLE16(QByteArray& b, int at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}

void PutLE32(QByteArray& b, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The float's own bit pattern is copied into an integer and written little-endian like any 32-bit
// value.
void PutFloat(QByteArray& b, int at, float v) {
  uint32_t bits = 0;
  static_assert(sizeof bits == sizeof v);
  std::memcpy(&bits, &v, sizeof bits);
  PutLE32(b, at, bits);
}

// Builds the value from the highest byte down, so bytes 01 02 03 04 read as 0x04030201.
uint32_t LE32(QByteArrayView b, int at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(b[at + i]);
  return v;
}

uint16_t LE16(QByteArrayView b, int at) { return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)); }

// Offsets of latitude, longitude and the first string of each layout.
struct Layout {
  int latitude, longitude, strings;
};

// Generic has no string offset because its identifier is the fixed 6 bytes at 0; the return after
// the switch covers values outside the enum.
Layout LayoutOf(TGarminRecordType type) {
  switch (type) {
    case TGarminRecordType::Generic: return {6, 10, 0};
    case TGarminRecordType::D108: return {24, 28, 48};
    case TGarminRecordType::D109: return {24, 28, 52};
    case TGarminRecordType::D110: return {24, 28, 62};
  }
  return {6, 10, 0};
}

// Any one of these in the unit's list makes GarminReadType pick the generic layout.
const char* const kGenericTypes[] = {"D100", "D101", "D102", "D103", "D107", "D151", "D152", "D154", "D155"};

bool ListsGeneric(const QStringList& protocols) {
  for (const char* t : kGenericTypes)
    if (protocols.contains(QLatin1String(t))) return true;
  return false;
}

QByteArray UpperName(const QString& name, int length) { return EncodeCp1252(name.toUpper().left(length)); }

}  // namespace

// Example: id 10 with data 07 00 sums 10+2+7+0 = 19, so the checksum is 256-19 = 237 (0xED). Id,
// size, data and checksum then add to 0 modulo 256.
QByteArray EncodeGarminFrame(uint8_t id, QByteArrayView data) {
  if (data.size() > kGarminMaxData) throw EGarminError(QStringLiteral("Size of data packet exceeded..."));
  static const char kEmpty[] = {0x20};
  if (data.isEmpty()) data = QByteArrayView(kEmpty, 1);
  QByteArray frame;
  // Worst case: every stuffed byte doubled, plus DLE, id and DLE ETX.
  frame.reserve(2 * data.size() + 8);
  frame += char(kGarminDLE);
  frame += char(id);
  uint8_t sum = id;
  auto stuffed = [&](uint8_t b) {
    frame += char(b);
    if (b == kGarminDLE) frame += char(kGarminDLE);
  };
  stuffed(uint8_t(data.size()));
  sum = uint8_t(sum + data.size());
  for (char c : data) {
    stuffed(uint8_t(c));
    sum = uint8_t(sum + uint8_t(c));
  }
  stuffed(uint8_t(-sum));
  frame += char(kGarminDLE);
  frame += char(kGarminETX);
  return frame;
}

// `last` is the stream position of the frame's final byte, so RawSize counts both ends. Data
// leaves out the id, the size and the trailing checksum byte.
void GarminPacketCutter::Finish(std::vector<TGarminFrame>& out, bool complete, int64_t last) {
  TGarminFrame f;
  f.Offset = start_;
  f.RawSize = int(last - start_ + 1);
  f.Id = body_.isEmpty() ? 0 : uint8_t(body_[0]);
  f.Size = body_.size() >= 2 ? uint8_t(body_[1]) : -1;
  // A frame cut off for growing too long keeps only what a frame can hold.
  if (body_.size() >= 3) f.Data = body_.mid(2, std::min<qsizetype>(body_.size() - 3, kGarminMaxData));
  // Only a frame ended by DLE ETX whose body is exactly size+3 bytes is summed. Every other frame
  // keeps ChecksumOk false.
  if (complete && body_.size() >= 3 && body_.size() == f.Size + 3) {
    uint8_t sum = 0;
    for (char c : body_) sum = uint8_t(sum + uint8_t(c));
    f.ChecksumOk = sum == 0;
  }
  out.push_back(std::move(f));
  // Clearing here lets the lone-DLE case start the next frame's body at once.
  body_.clear();
}

// position_ is bumped after each byte, so inside the switch it is the offset of the byte being
// handled.
void GarminPacketCutter::Feed(QByteArrayView bytes, std::vector<TGarminFrame>& out) {
  for (char c : bytes) {
    const uint8_t b = uint8_t(c);
    switch (state_) {
      case State::Hunt:
        // Any byte outside a frame, DLE excepted, only counts as skipped.
        if (b == kGarminDLE) {
          start_ = position_;
          body_.clear();
          state_ = State::Id;
        } else {
          ++skipped_;
        }
        break;
      case State::Id:
        // The id is taken as it stands, even a DLE, because the id is never stuffed.
        body_ += char(b);
        state_ = State::Body;
        break;
      case State::Body:
        if (b == kGarminDLE) {
          state_ = State::BodyDle;
        } else {
          body_ += char(b);
          // An overlong frame is reported with this byte as its last. Hunting resumes, so its
          // remaining bytes are skipped up to the next DLE.
          if (body_.size() > kMaxBody) {
            Finish(out, false, position_);
            state_ = State::Hunt;
          }
        }
        break;
      case State::BodyDle:
        // A doubled DLE stands for one data byte.
        if (b == kGarminDLE) {
          body_ += char(b);
          state_ = State::Body;
          if (body_.size() > kMaxBody) {
            Finish(out, false, position_);
            state_ = State::Hunt;
          }
        } else if (b == kGarminETX) {
          Finish(out, true, position_);
          state_ = State::Hunt;
        } else {
          // A lone DLE: the unfinished frame lost its end and a new one starts here.
          Finish(out, false, position_ - 2);
          // The lone DLE sat one byte back. The old frame ended just before it, and the current
          // byte becomes the new frame's id. Example: at positions 40 to 42, bytes 41 10 0A end
          // the old frame at 40 and start a frame at 41 with id 0x0A.
          start_ = position_ - 1;
          body_ += char(b);
          state_ = State::Body;
        }
        break;
    }
    ++position_;
  }
}

QString GarminRecordTypeName(TGarminRecordType type) {
  switch (type) {
    case TGarminRecordType::Generic: return QStringLiteral("D103");
    case TGarminRecordType::D108: return QStringLiteral("D108");
    case TGarminRecordType::D109: return QStringLiteral("D109");
    case TGarminRecordType::D110: return QStringLiteral("D110");
  }
  return {};
}

// 2^31 semicircles make 180 degrees, so 0x40000000 reads as 90.0.
double SemicirclesToDegrees(int32_t value) { return double(value) * 180.0 / 2147483648.0; }

// A non-finite input gives 0. fmod keeps the sign, and the two shifts bring the value into [-180,
// 180). Example: 540 becomes 180, then -180, then -2^31.
int32_t DegreesToSemicircles(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  degrees = std::fmod(degrees, 360.0);
  if (degrees >= 180) degrees -= 360;
  if (degrees < -180) degrees += 360;
  double v = std::trunc(degrees * 2147483648.0 / 180.0);
  // Rounding can lift a value just under 180 to 2^31. The wrap keeps the result within int32
  // before the casts.
  if (v >= 2147483648.0) v -= 4294967296.0;
  if (v < -2147483648.0) v = -2147483648.0;
  return int32_t(int64_t(v));
}

// Generic types win, then D108, D109 and D110 in that order, the reverse of GarminSendType.
// Example: a list with D100 and D110 reads Generic and sends D110.
std::optional<TGarminRecordType> GarminReadType(const QStringList& protocols) {
  if (ListsGeneric(protocols)) return TGarminRecordType::Generic;
  if (protocols.contains(QLatin1String("D108"))) return TGarminRecordType::D108;
  if (protocols.contains(QLatin1String("D109"))) return TGarminRecordType::D109;
  if (protocols.contains(QLatin1String("D110"))) return TGarminRecordType::D110;
  return std::nullopt;
}

TGarminRecordType GarminSendType(const QStringList& protocols) {
  if (protocols.contains(QLatin1String("D110"))) return TGarminRecordType::D110;
  if (protocols.contains(QLatin1String("D109"))) return TGarminRecordType::D109;
  if (protocols.contains(QLatin1String("D108"))) return TGarminRecordType::D108;
  return TGarminRecordType::Generic;
}

std::optional<TGarminWaypoint> DecodeGarminWaypoint(TGarminRecordType type, QByteArrayView record, int& unnamed) {
  const Layout l = LayoutOf(type);
  TGarminWaypoint w;
  if (type == TGarminRecordType::Generic) {
    // 14 bytes hold the 6-byte identifier and both coordinates at 6 and 10.
    if (record.size() < 14) return std::nullopt;
    QByteArrayView ident = record.first(6);
    const qsizetype nul = ident.indexOf('\0');
    if (nul >= 0) ident = ident.first(nul);
    w.Name = DecodeCp1252(ident).trimmed();
  } else {
    // The coordinates at 24 and 28 lie before l.strings, so this check also keeps their reads
    // inside the record. Only the identifier string is used.
    if (record.size() < l.strings) return std::nullopt;
    // Up to six NUL-ended strings, the identifier first, scanning at most 255 bytes and never
    // past the record; an empty string ends the list.
    const QByteArrayView scan = record.sliced(l.strings, std::min<qsizetype>(255, record.size() - l.strings));
    const qsizetype end = scan.indexOf('\0');
    // A record ending exactly at l.strings gives an empty scan, so it is named here too.
    if (end < 0)
      w.Name = QStringLiteral("X%1").arg(++unnamed);
    else
      w.Name = DecodeCp1252(scan.first(end)).trimmed();
  }
  // Waypoints without a name get one of their own: merged by name, they would otherwise all
  // become one waypoint.
  if (w.Name.isEmpty()) w.Name = QStringLiteral("X%1").arg(++unnamed);
  // Generated "X" names are cut as well. Example: with `unnamed` at 2, a record with an empty
  // identifier becomes "X3" and leaves `unnamed` at 3.
  w.Name = w.Name.left(kGarminMaxName);
  w.Latitude = SemicirclesToDegrees(int32_t(LE32(record, l.latitude)));
  w.Longitude = SemicirclesToDegrees(int32_t(LE32(record, l.longitude)));
  return w;
}

QByteArray EncodeGarminWaypoint(TGarminRecordType type, const TGarminWaypoint& waypoint) {
  const Layout l = LayoutOf(type);
  QByteArray r;
  switch (type) {
    case TGarminRecordType::Generic: {
      r = QByteArray(60, '\0');
      const QByteArray ident = UpperName(waypoint.Name, 6);
      // Names shorter than six bytes are padded with spaces rather than NULs.
      for (int i = 0; i < 6; ++i) r[i] = i < ident.size() ? ident[i] : ' ';
      r[58] = 0;  // symbol
      r[59] = 1;  // display
      break;
    }
    case TGarminRecordType::D108: {
      const QByteArray ident = UpperName(waypoint.Name, 50);
      // Identifier, then comment, facility, city, address and cross road, all empty.
      r = QByteArray(l.strings + ident.size() + 6, '\0');
      r[1] = char(0xFF);                                // default colour
      r[3] = 0x60;                                      // attributes
      PutLE16(r, 4, 18);                                // a dot
      for (int i = 12; i < 24; ++i) r[i] = char(0xFF);  // no subclass
      PutFloat(r, 32, 1.0e25f);                         // altitude: not known
      PutFloat(r, 36, 1.0e25f);                         // depth: not known
      std::memcpy(r.data() + l.strings, ident.constData(), size_t(ident.size()));
      break;
    }
    case TGarminRecordType::D109:
    case TGarminRecordType::D110: {
      const QByteArray ident = UpperName(waypoint.Name, 50);
      // Fixed sizes: an identifier of at most 50 bytes at 52 or 62 still leaves zero bytes after
      // it to end the strings.
      r = QByteArray(type == TGarminRecordType::D109 ? 152 : 162, '\0');
      r[0] = 0x01;  // data type
      r[3] = 0x70;  // attributes
      PutLE16(r, 4, 179);
      std::memcpy(r.data() + l.strings, ident.constData(), size_t(ident.size()));
      break;
    }
  }
  // The coordinates are written last, at the layout's offsets, for every type.
  PutLE32(r, l.latitude, uint32_t(DegreesToSemicircles(waypoint.Latitude)));
  PutLE32(r, l.longitude, uint32_t(DegreesToSemicircles(waypoint.Longitude)));
  return r;
}

// Each field is read only if the data reaches it; otherwise it keeps 0 or empty. The description
// is at most 256 bytes and ends at its first NUL, so any later strings are ignored.
TGarminProduct DecodeGarminProduct(QByteArrayView data) {
  TGarminProduct p;
  if (data.size() >= 2) p.ProductID = LE16(data, 0);
  if (data.size() >= 4) p.SoftwareVersion = int16_t(LE16(data, 2));
  if (data.size() > 4) {
    QByteArrayView text = data.sliced(4, std::min<qsizetype>(256, data.size() - 4));
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0) text = text.first(nul);
    p.Description = DecodeCp1252(text);
  }
  return p;
}

// Three bytes per entry: a tag letter and a 16-bit number. Example: 'D' 6D 00 gives "D109". A
// partial entry at the end is dropped.
QStringList DecodeGarminProtocols(QByteArrayView data) {
  QStringList list;
  for (qsizetype at = 0; at + 3 <= data.size(); at += 3)
    list << QChar::fromLatin1(data[at]) + QString::number(LE16(data, int(at) + 1));
  return list;
}

// Bytes 10 03 give "10 03 " with the trailing space. No bytes give an empty string.
QString GarminHexDump(QByteArrayView bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  QString s;
  s.reserve(bytes.size() * 3);
  for (char c : bytes) {
    s += QLatin1Char(kDigits[uint8_t(c) >> 4]);
    s += QLatin1Char(kDigits[uint8_t(c) & 15]);
    s += QLatin1Char(' ');
  }
  return s;
}

}  // namespace trevanix
