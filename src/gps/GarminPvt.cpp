/*
 * Turns Garmin D800 position records into NMEA text and runs the USB conversation that fetches
 * them. DecodeGarminPvt and EncodeGarminPvt map the 64-byte little-endian record to TGarminPvt and
 * back, and GarminPvtSentences renders one record as a GGA and an RMC sentence.
 * TGarminPvtLine::Open starts a worker thread in Run, which opens a session, asks the unit to
 * start sending and appends each record's sentences to waiting_. Read drains that buffer under
 * lock_. Close stops and joins the worker before io_ is released, and Fail records why the link
 * ended.
 */
#include "gps/GarminPvt.h"

#include "gps/NmeaParser.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <numbers>

namespace trevanix {

namespace {

// memcpy avoids unaligned reads. The caller ensures offset plus the field size lies within the
// data; DecodeGarminPvt checks for 64 bytes, and the last field ends at 64.
template <typename T>
T Take(const char* data, int offset) {
  T value;
  std::memcpy(&value, data + offset, sizeof(T));
  return qFromLittleEndian(value);
}

template <typename T>
void Put(QByteArray& out, int offset, T value) {
  value = qToLittleEndian(value);
  std::memcpy(out.data() + offset, &value, sizeof(T));
}

constexpr double kRadToDeg = 180.0 / std::numbers::pi;
constexpr double kSecondsPerWeek = 7 * 86400;
// 1 m/s is 3600/1852 ≈ 1.944 knots.
constexpr double kKnotsPerMetreSecond = 3600.0 / 1852.0;
// Sentences not read within this much are dropped, oldest first.
constexpr qsizetype kMaxWaiting = 1 << 20;

// ddmm.mmmmmm (or dddmm.mmmmmm) and the hemisphere letter.
QString Coordinate(double degrees, int degreeDigits, char positive, char negative) {
  const double a = std::fabs(degrees);
  int whole = int(a);
  double minutes = (a - whole) * 60.0;
  // Example: 10.99999999999 gives minutes of about 59.9999999994, which rounds to 60e6, so the
  // output is "1100.000000".
  if (std::round(minutes * 1e6) >= 60e6) {  // 59.9999999 would print as 60.000000
    ++whole;
    minutes = 0;
  }
  return QStringLiteral("%1%2,%3")
      .arg(whole, degreeDigits, 10, QLatin1Char('0'))
      .arg(minutes, 9, 'f', 6, QLatin1Char('0'))
      .arg(QLatin1Char(degrees < 0 ? negative : positive));
}

}  // namespace

// Leap seconds are taken off GPS time, and the result is rounded to milliseconds. Example:
// WeekDays 0, TimeOfWeek 3618 and LeapSeconds 18 give 1989-12-31 01:00:00 UTC.
QDateTime TGarminPvt::Time() const {
  const QDateTime start(QDate(1989, 12, 31), QTime(0, 0), Qt::UTC);
  const qint64 ms = qint64(std::llround((TimeOfWeek - LeapSeconds) * 1000.0));
  return start.addDays(WeekDays).addMSecs(ms);
}

std::optional<TGarminPvt> DecodeGarminPvt(QByteArrayView data) {
  if (data.size() < kGarminPvtSize) return std::nullopt;
  const char* d = data.data();
  TGarminPvt p;
  p.Altitude = Take<float>(d, 0);
  p.Epe = Take<float>(d, 4);
  p.Eph = Take<float>(d, 8);
  p.Epv = Take<float>(d, 12);
  p.Fix = Take<int16_t>(d, 16);
  p.TimeOfWeek = Take<double>(d, 18);
  p.Latitude = Take<double>(d, 26) * kRadToDeg;
  p.Longitude = Take<double>(d, 34) * kRadToDeg;
  p.VelocityEast = Take<float>(d, 42);
  p.VelocityNorth = Take<float>(d, 46);
  p.VelocityUp = Take<float>(d, 50);
  p.MslHeight = Take<float>(d, 54);
  p.LeapSeconds = Take<int16_t>(d, 58);
  p.WeekDays = Take<int32_t>(d, 60);
  if (!std::isfinite(p.Latitude) || !std::isfinite(p.Longitude)) return std::nullopt;
  // Written as a negation so a NaN time also fails; up to 60 seconds past a full week is allowed.
  if (!(p.TimeOfWeek >= 0 && p.TimeOfWeek <= kSecondsPerWeek + 60)) return std::nullopt;
  // The rest only informs: a value that is not a number reads as 0.
  for (float* f : {&p.Altitude, &p.Epe, &p.Eph, &p.Epv, &p.VelocityEast, &p.VelocityNorth, &p.VelocityUp, &p.MslHeight})
    if (!std::isfinite(*f)) *f = 0;
  // The range is checked only when the fix claims a position, so a record without a fix passes
  // whatever it holds.
  if (p.HasPosition() && (std::fabs(p.Latitude) > 90 || std::fabs(p.Longitude) > 180)) return std::nullopt;
  return p;
}

// Same offsets as DecodeGarminPvt, with degrees turned back into radians; the fields fill all 64
// bytes.
QByteArray EncodeGarminPvt(const TGarminPvt& p) {
  QByteArray out(kGarminPvtSize, '\0');
  Put(out, 0, p.Altitude);
  Put(out, 4, p.Epe);
  Put(out, 8, p.Eph);
  Put(out, 12, p.Epv);
  Put(out, 16, p.Fix);
  Put(out, 18, p.TimeOfWeek);
  Put(out, 26, p.Latitude / kRadToDeg);
  Put(out, 34, p.Longitude / kRadToDeg);
  Put(out, 42, p.VelocityEast);
  Put(out, 46, p.VelocityNorth);
  Put(out, 50, p.VelocityUp);
  Put(out, 54, p.MslHeight);
  Put(out, 58, p.LeapSeconds);
  Put(out, 60, p.WeekDays);
  return out;
}

QByteArray GarminPvtSentences(const TGarminPvt& p) {
  const QDateTime t = p.Time();
  // "123456.789" is cut to "123456.78", so hundredths are kept by truncation.
  const QString time = t.toString(QStringLiteral("HHmmss.zzz")).left(9);  // hundredths
  const QString date = t.toString(QStringLiteral("ddMMyy"));
  const bool fix = p.HasPosition();
  const QString position = fix ? Coordinate(p.Latitude, 2, 'N', 'S') + QLatin1Char(',') +
                                     Coordinate(p.Longitude, 3, 'E', 'W')
                               : QStringLiteral(",,,");
  // Quality is 0 without a fix, 2 for a differential fix, otherwise 1. Example for GGA: Altitude
  // 100 and MslHeight -47 print 53.0 above sea level and 47.0 as separation.
  const int quality = !fix ? 0 : (p.Fix == gpf2DDiff || p.Fix == gpf3DDiff) ? 2 : 1;
  // Altitude above mean sea level and the geoid's separation from the ellipsoid.
  const QString gga = QStringLiteral("GPGGA,%1,%2,%3,,,%4,M,%5,M,,")
                          .arg(time, position)
                          .arg(quality)
                          .arg(fix ? QString::number(double(p.Altitude) + double(p.MslHeight), 'f', 1) : QString())
                          .arg(fix ? QString::number(-double(p.MslHeight), 'f', 1) : QString());
  const double east = p.VelocityEast, north = p.VelocityNorth;
  // Example: 3 m/s east and 4 m/s north make 5 m/s, about 9.72 knots. atan2(east, north) measures
  // clockwise from north, so due east gives 90.
  const double knots = std::hypot(east, north) * kKnotsPerMetreSecond;
  double course = std::atan2(east, north) * kRadToDeg;
  if (course < 0) course += 360;
  const QString rmc = QStringLiteral("GPRMC,%1,%2,%3,%4,%5,%6,,")
                          .arg(time, QLatin1String(fix ? "A" : "V"), position)
                          .arg(fix ? QString::number(knots, 'f', 2) : QString())
                          .arg(fix ? QString::number(course, 'f', 1) : QString())
                          .arg(date);
  // Each sentence ends in CR LF; the text is turned into bytes with toLatin1.
  return (nmea::WithChecksum(gga) + QStringLiteral("\r\n") + nmea::WithChecksum(rmc) + QStringLiteral("\r\n"))
      .toLatin1();
}

// ---- the line ---------------------------------------------------------------------------

TGarminPvtLine::TGarminPvtLine(TGarminUsbDevices& devices) : devices_(devices) {}

TGarminPvtLine::~TGarminPvtLine() { Close(); }

bool TGarminPvtLine::Open(const TSerialSettings& settings) {
  // Closing first joins any running worker before io_ is replaced.
  Close();
  QString why;
  io_ = devices_.Open(settings.Device, &why);
  if (!io_) {
    std::lock_guard<std::mutex> hold(lock_);
    why_ = why.isEmpty() ? QStringLiteral("the Garmin unit could not be opened") : why;
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    waiting_.clear();
    failed_ = false;
    why_.clear();
  }
  // Reset before the thread starts, so a stop left over from Close does not end the new worker at
  // once.
  stop_ = false;
  worker_ = std::thread([this] { Run(); });
  return true;
}

void TGarminPvtLine::Close() {
  // Without a worker there is nothing to stop. The join must come before io_ is released because
  // the worker uses it.
  if (!worker_.joinable()) return;
  stop_ = true;
  worker_.join();
  io_.reset();
}

qint64 TGarminPvtLine::Read(char* buffer, qint64 maxSize) {
  std::lock_guard<std::mutex> hold(lock_);
  // -1 only once the buffer is empty, so sentences queued before a failure are still delivered.
  if (waiting_.isEmpty()) return failed_ ? -1 : 0;
  const qint64 n = std::min<qint64>(maxSize, waiting_.size());
  std::memcpy(buffer, waiting_.constData(), size_t(n));
  waiting_.remove(0, n);
  return n;
}

qint64 TGarminPvtLine::Write(QByteArrayView) { return -1; }

QString TGarminPvtLine::ErrorText() const {
  std::lock_guard<std::mutex> hold(lock_);
  return why_;
}

void TGarminPvtLine::Fail(const QString& why) {
  std::lock_guard<std::mutex> hold(lock_);
  failed_ = true;
  why_ = why;
}

// Takes the packets of one read: the session answer, and position records as sentences.
void TGarminPvtLine::Handle(const std::vector<TGarminUsbPacket>& packets, bool& sessionStarted) {
  // Records that do not decode are dropped silently. The sentences are built outside the lock,
  // which is held only to append them.
  for (const TGarminUsbPacket& p : packets) {
    if (p.Type == kGarminUsbProtocolLayer && p.Id == gupSessionStarted) sessionStarted = true;
    if (p.Type != kGarminUsbApplication || p.Id != kGarminPvtPacket) continue;
    const std::optional<TGarminPvt> pvt = DecodeGarminPvt(p.Data);
    if (!pvt) continue;
    const QByteArray sentences = GarminPvtSentences(*pvt);
    std::lock_guard<std::mutex> hold(lock_);
    waiting_ += sentences;
    // Keeps the newest 1 MiB; the cut can fall inside a sentence.
    if (waiting_.size() > kMaxWaiting) waiting_.remove(0, waiting_.size() - kMaxWaiting);
  }
}

// Order: up to three session starts, each given kAnswerWaitMs in kReadWaitMs reads (10 reads),
// then the start command, then reads until stop_. Each link failure ends the run through Fail; a
// stop ends it without one.
void TGarminPvtLine::Run() {
  GarminUsbPacketReader reader;
  bool sessionStarted = false;
  // Reads what the unit has: its interrupt packets, and after "data available" the bulk
  // endpoint until it is empty. False when the link failed.
  auto readOnce = [&](int waitMs) {
    const std::optional<QByteArray> got = io_->ReadInterrupt(waitMs);
    if (!got) return false;
    const std::vector<TGarminUsbPacket> packets = reader.Feed(*got);
    Handle(packets, sessionStarted);
    for (const TGarminUsbPacket& p : packets) {
      if (p.Type != kGarminUsbProtocolLayer || p.Id != gupDataAvailable) continue;
      for (;;) {
        // The empty read that ends the drain is the bulk endpoint having nothing more.
        const std::optional<QByteArray> bulk = io_->ReadBulk(kReadWaitMs);
        if (!bulk) return false;
        if (bulk->isEmpty()) break;
        Handle(reader.Feed(*bulk), sessionStarted);
      }
    }
    return true;
  };
  // Falls back to a fixed text when the link gives no error text.
  auto failed = [&] {
    Fail(io_->ErrorText().isEmpty() ? QStringLiteral("the link to the Garmin unit failed") : io_->ErrorText());
  };

  for (int attempt = 0; attempt < 3 && !sessionStarted && !stop_; ++attempt) {
    if (!io_->WriteBulk(EncodeGarminUsbPacket(kGarminUsbProtocolLayer, gupStartSession))) return failed();
    for (int waited = 0; waited < kAnswerWaitMs && !sessionStarted && !stop_; waited += kReadWaitMs)
      if (!readOnce(kReadWaitMs)) return failed();
  }
  if (stop_) return;
  if (!sessionStarted) return Fail(QStringLiteral("the Garmin unit did not answer"));
  // The command number travels as 16-bit little-endian data; 49 becomes 31 00.
  const auto command = [](uint16_t c) {
    QByteArray data(2, '\0');
    qToLittleEndian<quint16>(c, data.data());
    return EncodeGarminUsbPacket(kGarminUsbApplication, gpCommand, data);
  };
  if (!io_->WriteBulk(command(kGarminStartPvt))) return failed();
  while (!stop_)
    if (!readOnce(kReadWaitMs)) return failed();
  io_->WriteBulk(command(kGarminStopPvt));  // the unit stops sending; nothing to do if it is gone
}

}  // namespace trevanix
