#pragma once
// Writers of guidance-system files for the tests (no samples of these files are public):
// binary flight records laid out field by field, and the file names that carry a flight's start.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace trevanix::test {

struct FlightFix {
  int32_t time = 0;  // hundredths of a second
  double lat = 0, lon = 0;
  uint16_t speed = 0;  // cm/s
  int16_t altitude = 0;
  int32_t easting = 0, northing = 0;
  bool drop = false;
};

inline void PutLe(QByteArray& b, int offset, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) b[offset + i] = char((value >> (8 * i)) & 0xFF);
}

// The 48-byte payload of a position record. Unused bytes hold 0xFB 0x03 pairs, so a reader that
// hunts for sync bytes inside records would find false ones.
inline QByteArray FlightPayload(const FlightFix& f) {
  QByteArray p(48, '\0');
  for (int i : {12, 14, 16, 23, 33, 38, 40, 42, 44}) p[i] = char(0xFB), p[i + 1] = char(0x03);
  PutLe(p, 0, uint32_t(f.time), 4);
  PutLe(p, 4, uint32_t(int32_t(std::llround(f.lat * 1e6))), 4);
  PutLe(p, 8, uint32_t(int32_t(std::llround(f.lon * 1e6))), 4);
  PutLe(p, 19, f.speed, 2);
  PutLe(p, 21, uint16_t(f.altitude), 2);
  PutLe(p, 25, uint32_t(f.easting), 4);
  PutLe(p, 29, uint32_t(f.northing), 4);
  p[36] = char(f.drop ? 1 : 0);
  return p;
}

// A record: one or two sync bytes, the type, the payload.
inline QByteArray FlightRecordBytes(uint8_t type, const QByteArray& payload, bool twoSync = true) {
  QByteArray r;
  r.append(char(0xFB));
  if (twoSync) r.append(char(0xFB));
  r.append(char(type));
  r.append(payload);
  return r;
}

inline QByteArray PositionRecord(const FlightFix& f, bool twoSync = true) {
  return FlightRecordBytes(3, FlightPayload(f), twoSync);
}

// A record of another type whose payload looks like position records inside.
inline QByteArray OtherRecord(uint8_t type = 7) {
  FlightFix decoy;
  decoy.lat = -27.0, decoy.lon = 153.0, decoy.speed = 5000;
  QByteArray payload(48, char(0xFB));
  payload.replace(1, 1, QByteArray(1, char(0x03)));
  payload.replace(2, 45, FlightPayload(decoy).left(45));
  return FlightRecordBytes(type, payload);
}

// "n" + year digit + MMDDhh + "-" + part letter + minute + ".t01": the name of a flight file.
inline QString FlightFileName(int yearDigit, int month, int day, int hour, int minute, QChar part = QLatin1Char('A')) {
  return QString::asprintf("n%d%02d%02d%02d-%c%02d.t01", yearDigit, month, day, hour, part.toLatin1(), minute);
}

}  // namespace trevanix::test
