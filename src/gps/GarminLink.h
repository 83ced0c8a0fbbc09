#pragma once
// The Garmin serial link: frames on the wire, the cutter that finds them in a byte stream,
// and the waypoint records carried in them. Pure code: no ports, no timers.
//
// A frame is DLE, id, size, data, checksum, DLE ETX. Every DLE in the size, data or checksum
// is doubled on the wire; the id is not. The checksum makes the 8-bit sum of id, size, data
// and checksum zero.

#include "base/Errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace trevanix {

inline constexpr uint8_t kGarminDLE = 0x10;
inline constexpr uint8_t kGarminETX = 0x03;
// The size field is one byte: no frame carries more data than this.
inline constexpr int kGarminMaxData = 255;

enum TGarminPacketId : uint8_t {
  gpAck = 6,
  gpCommand = 10,
  gpTransferComplete = 12,
  gpNak = 21,
  gpRecords = 27,
  gpWaypoint = 35,
  gpProtocolArray = 253,
  gpProductRequest = 254,
  gpProductData = 255,
};

enum TGarminCommand : uint16_t { gcAbortTransfer = 0, gcTransferWaypoints = 7 };

// A failure of the link: a packet too large, a unit that does not answer.
class EGarminError : public Exception {
public:
  using Exception::Exception;
};

// The wire bytes of one packet. Data that is empty is sent as the one byte 0x20. Data longer
// than the size field can count raises EGarminError "Size of data packet exceeded...".
QByteArray EncodeGarminFrame(uint8_t id, QByteArrayView data);

// One frame found in a stream.
struct TGarminFrame {
  int64_t Offset = 0;  // stream position of its first DLE
  int RawSize = 0;     // bytes on the wire, from the first DLE to the ETX
  uint8_t Id = 0;
  int Size = 0;             // the size field (-1 when the frame is too short to hold one)
  QByteArray Data;          // unstuffed data
  bool ChecksumOk = false;  // the checksum adds up and the size field matches the data
};

// Cuts a byte stream into frames. Bytes before a DLE are skipped; inside a frame a doubled
// DLE is one data byte and DLE ETX ends it, wherever the frame's bytes were split between
// calls. A DLE followed by anything else starts a new frame and the unfinished one is reported
// bad. A frame that grows beyond any valid frame is reported bad and dropped.
class GarminPacketCutter {
public:
  // Unstuffed bytes of id, size, data and checksum a valid frame can hold.
  static constexpr int kMaxBody = 1 + 1 + kGarminMaxData + 1;

  // Appends the frames completed by these bytes to `out`.
  void Feed(QByteArrayView bytes, std::vector<TGarminFrame>& out);
  std::vector<TGarminFrame> Feed(QByteArrayView bytes) {
    std::vector<TGarminFrame> out;
    Feed(bytes, out);
    return out;
  }
  int64_t Position() const { return position_; }
  int64_t SkippedBytes() const { return skipped_; }

private:
  enum class State { Hunt, Id, Body, BodyDle };
  void Finish(std::vector<TGarminFrame>& out, bool complete, int64_t last);

  State state_ = State::Hunt;
  QByteArray body_;  // unstuffed id, size, data, checksum
  int64_t start_ = 0;
  int64_t position_ = 0;
  int64_t skipped_ = 0;
};

// A waypoint as the unit holds it: latitude and longitude in degrees, east and north positive.
struct TGarminWaypoint {
  QString Name;
  double Latitude = 0;
  double Longitude = 0;
};

// Record layouts of waypoint data.
enum class TGarminRecordType { Generic, D108, D109, D110 };
QString GarminRecordTypeName(TGarminRecordType type);

// Semicircles (2^31 to 180 degrees) and degrees. Degrees go to semicircles truncated toward
// zero; 180 and beyond wrap round to the same meridian from the west.
double SemicirclesToDegrees(int32_t value);
int32_t DegreesToSemicircles(double degrees);

// The record type the unit's protocol list says its waypoints use, for reading; none when it
// lists no waypoint type.
std::optional<TGarminRecordType> GarminReadType(const QStringList& protocols);
// The richest type the list allows, for sending (the generic D103 record when none is listed).
TGarminRecordType GarminSendType(const QStringList& protocols);

// Names longer than this are cut when a waypoint is read.
inline constexpr int kGarminMaxName = 55;

// Reads a waypoint record. `unnamed` counts records without a name (an empty identifier, or
// strings with no end within the record); they are named "X" and the count. Nothing when the record is too short for its
// layout; strings are never read beyond the record.
std::optional<TGarminWaypoint> DecodeGarminWaypoint(TGarminRecordType type, QByteArrayView record, int& unnamed);
// Builds a waypoint record: the name upper-cased and cut (6 characters padded with spaces for
// the generic record, 50 for the others).
QByteArray EncodeGarminWaypoint(TGarminRecordType type, const TGarminWaypoint& waypoint);

// The product data packet.
struct TGarminProduct {
  int ProductID = 0;
  int SoftwareVersion = 0;  // hundredths
  QString Description;
};
TGarminProduct DecodeGarminProduct(QByteArrayView data);
// The protocol array: "D109", "A100", ... in the unit's order.
QStringList DecodeGarminProtocols(QByteArrayView data);

// Two upper-case hexadecimal digits per byte, each followed by a space.
QString GarminHexDump(QByteArrayView bytes);

}  // namespace trevanix
