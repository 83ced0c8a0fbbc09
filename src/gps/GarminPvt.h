#pragma once
// Live positions from a Garmin unit on USB. The unit sends a position record (D800) about
// once a second after it is told to start; TGarminPvtLine turns each record into the GGA
// and RMC sentences a receiver on a serial line would send, so the receiver, the raw log
// and live tracking take a USB unit as they take any other line.

#include "gps/GarminUsb.h"
#include "gps/GarminUsbLink.h"
#include "gps/SerialLine.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace trevanix {

// Commands and the packet id of the position records.
inline constexpr uint16_t kGarminStartPvt = 49;
inline constexpr uint16_t kGarminStopPvt = 50;
inline constexpr uint16_t kGarminPvtPacket = 51;
inline constexpr int kGarminPvtSize = 64;

// D800 fix kinds.
enum TGarminPvtFix : int16_t { gpfUnusable = 0, gpfInvalid = 1, gpf2D = 2, gpf3D = 3, gpf2DDiff = 4, gpf3DDiff = 5 };

struct TGarminPvt {
  float Altitude = 0;  // metres above the WGS 84 ellipsoid
  float Epe = 0, Eph = 0, Epv = 0;
  int16_t Fix = gpfUnusable;
  double TimeOfWeek = 0;  // seconds since the start of the week
  double Latitude = 0;    // degrees, north positive
  double Longitude = 0;   // degrees, east positive
  float VelocityEast = 0, VelocityNorth = 0, VelocityUp = 0;  // metres a second
  float MslHeight = 0;   // height of the ellipsoid above mean sea level, metres
  int16_t LeapSeconds = 0;
  int32_t WeekDays = 0;  // days from 31 December 1989 to the start of the week

  bool HasPosition() const { return Fix >= gpf2D && Fix <= gpf3DDiff; }
  // The record's time in UTC.
  QDateTime Time() const;
};

// Reads a D800 record (64 bytes, little-endian, the position in radians). Nothing when the
// data is shorter than a record, its position is not a number (or lies beyond the poles
// when it claims a fix) or its time is not within a week.
std::optional<TGarminPvt> DecodeGarminPvt(QByteArrayView data);
// The 64 bytes of a record, for fakes and tests.
QByteArray EncodeGarminPvt(const TGarminPvt& pvt);
// "$GPGGA...*hh\r\n$GPRMC...*hh\r\n" for a record: without a fix both sentences say so and
// carry no position.
QByteArray GarminPvtSentences(const TGarminPvt& pvt);

// The positions of one Garmin unit on USB as a line of sentences. Open takes the unit's
// identifier as the device; the conversation (session, start, records) runs on a worker
// thread, so neither Open nor Read waits on the unit. A unit that does not answer the
// session start, or a link that fails, makes Read report the line as gone.
class TGarminPvtLine : public TSerialLine {
public:
  explicit TGarminPvtLine(TGarminUsbDevices& devices);
  ~TGarminPvtLine() override;
  bool Open(const TSerialSettings& settings) override;
  void Close() override;
  bool IsOpen() const override { return worker_.joinable(); }
  qint64 Read(char* buffer, qint64 maxSize) override;
  // Sentences cannot be sent to the unit this way.
  qint64 Write(QByteArrayView bytes) override;
  QString ErrorText() const override;

  // Waits for the session answer this long, three times, before giving up.
  static constexpr int kAnswerWaitMs = 2000;
  // Longest single wait on the unit, which is also how long Close may take.
  static constexpr int kReadWaitMs = 200;

private:
  void Run();
  void Handle(const std::vector<TGarminUsbPacket>& packets, bool& sessionStarted);
  void Fail(const QString& why);

  TGarminUsbDevices& devices_;
  std::unique_ptr<TGarminUsbIo> io_;
  std::thread worker_;
  std::atomic<bool> stop_ = false;
  mutable std::mutex lock_;
  QByteArray waiting_;  // sentences not read yet, under lock_
  bool failed_ = false;  // under lock_
  QString why_;          // under lock_
};

}  // namespace trevanix
