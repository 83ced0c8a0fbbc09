/*
 * Turns waypoints into Magellan PMGNWPL sentences and back, and runs the exchange around them.
 * MagellanEngine holds all the state: Start queues the opening commands in output_, Receive feeds
 * bytes to its TNmeaParser only while waiting, and the parser hands every proprietary sentence to
 * OnSentence. Tick ends a download that has run out of time and queues one upload sentence per
 * call. MagellanLinkDriver owns the clock. Each Step reads the line, ticks the engine and writes
 * whatever TakeOutput returns, and Run repeats Step until the engine leaves Waiting or Sending.
 */
#include "gps/MagellanLink.h"

#include "gps/SerialExchange.h"

#include "base/Numbers.h"

#include <cmath>

namespace trevanix {

namespace magellan {

// The hemisphere comes from the sign before any clamping. Example: 12.5 gives 750000 thousandths,
// so whole 12 and rest 30000, which prints as 1230 and "000", giving "1230.000". A non-finite
// value or one beyond the limit is written as 90 or 180.
QString FormatCoordinate(double degrees, bool latitude, char& hemisphere) {
  hemisphere = degrees >= 0 ? (latitude ? 'N' : 'E') : (latitude ? 'S' : 'W');
  const double limit = latitude ? 90 : 180;
  double a = std::fabs(degrees);
  if (!std::isfinite(a) || a > limit) a = limit;
  // Thousandths of a minute, rounded once so that 59.9996' becomes the next whole degree.
  const int64_t thousandths = int64_t(std::llround(a * 60000.0));
  const int64_t whole = thousandths / 60000, rest = thousandths % 60000;
  return QStringLiteral("%1.%2").arg(whole * 100 + rest / 1000).arg(int(rest % 1000), 3, 10, QLatin1Char('0'));
}

// Example: "4807.038" with "N" gives whole 48, minutes 7.038, intPart 4807, then 48 + 7/60 +
// 0.038/60 = 48.1173.
std::optional<double> ParseCoordinate(QStringView value, QStringView hemisphere, bool latitude) {
  if (value.isEmpty() || hemisphere.size() != 1) return std::nullopt;
  // Only digits and dots get through, so a sign, an exponent or a blank rejects the value before
  // any number is parsed.
  for (QChar c : value)
    if (!(c.isDigit() || c == QLatin1Char('.'))) return std::nullopt;
  const auto v = TryStrToFloat(value);
  if (!v || !std::isfinite(*v) || *v < 0) return std::nullopt;
  const double whole = std::floor(*v / 100);
  const double minutes = *v - whole * 100;
  if (minutes >= 60) return std::nullopt;
  // Whole degrees + whole minutes / 60 + the fraction of the minute / 60.
  const double intPart = std::floor(*v);
  double degrees = whole + std::fmod(intPart, 100) / 60 + (*v - intPart) / 60;
  if (degrees > (latitude ? 90 : 180)) return std::nullopt;
  const QChar h = hemisphere[0].toUpper();
  const QChar pos = QLatin1Char(latitude ? 'N' : 'E'), neg = QLatin1Char(latitude ? 'S' : 'W');
  if (h == neg)
    degrees = -degrees;
  else if (h != pos)
    return std::nullopt;
  return degrees;
}

QString CleanName(const QString& name) {
  // NFKD splits an accented letter into its base letter and a combining mark; the loop below drops
  // the mark because it lies above 0x7E, so "é" becomes "e".
  const QString decomposed = name.normalized(QString::NormalizationForm_KD);
  QString out;
  out.reserve(decomposed.size());
  for (QChar c : decomposed) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u > 0x7E) continue;
    if (u == ',' || u == '*' || u == '$' || u == '!' || u == '\\' || u == '^' || u == '~')
      out += QLatin1Char(' ');
    else
      out += c;
  }
  // simplified() trims the ends and collapses runs of whitespace, including runs made by the
  // replaced framing characters, into single spaces.
  return out.simplified();
}

QByteArray Sentence(const QString& body) { return nmea::WithChecksum(body).toLatin1() + "\r\n"; }

QByteArray WaypointSentence(const TGarminWaypoint& w) {
  char ns = 'N', ew = 'E';
  const QString lat = FormatCoordinate(w.Latitude, true, ns);
  const QString lon = FormatCoordinate(w.Longitude, false, ew);
  return Sentence(QStringLiteral("PMGNWPL,%1,%2,%3,%4,0,M,%5,,a")
                      .arg(lat, QString(QLatin1Char(ns)), lon, QString(QLatin1Char(ew)), CleanName(w.Name)));
}

std::optional<TGarminWaypoint> ParseWaypoint(const QStringList& f) {
  if (f.size() < 7) return std::nullopt;
  const auto lat = ParseCoordinate(f[0], f[1], true);
  const auto lon = ParseCoordinate(f[2], f[3], false);
  if (!lat || !lon) return std::nullopt;
  // Fields 0 to 3 are the position with its two hemisphere letters; fields 4 and 5 are not read.
  return TGarminWaypoint{f[6].left(55), *lat, *lon};
}

}  // namespace magellan

MagellanEngine::MagellanEngine(int64_t timeoutMs) : timeoutMs_(timeoutMs) {
  // The lambda captures this, so the parser calls back into this very engine object.
  parser_.OnUnhandled = [this](const QString& talker, const QString& id, const QStringList& data) {
    OnSentence(talker, id, data);
  };
}

void MagellanEngine::Start(TMagellanOperation operation, int64_t nowMs, std::vector<TGarminWaypoint> upload) {
  operation_ = operation;
  startMs_ = nowMs;
  received_.clear();
  upload_ = std::move(upload);
  next_ = 0;
  malformed_ = 0;
  output_.clear();
  // Drops any partial sentence left by an earlier operation, so it cannot join with the first
  // bytes of this one.
  parser_.ResetFraming();
  output_ += magellan::Sentence(QStringLiteral("PMGNCMD,VERSION"));
  output_ += magellan::Sentence(QStringLiteral("PMGNCMD,HANDOFF"));
  if (operation == TMagellanOperation::Download) {
    output_ += magellan::Sentence(QStringLiteral("PMGNCMD,WAYPOINT"));
    state_ = State::Waiting;
  } else {
    // An upload with nothing to send is Done at once, with only VERSION and HANDOFF queued.
    state_ = upload_.empty() ? State::Done : State::Sending;
  }
}

void MagellanEngine::Receive(QByteArrayView bytes, int64_t nowMs) {
  // Bytes that arrive in any other state are not parsed. Tick still runs, so during an upload each
  // received chunk also queues the next waypoint.
  if (state_ == State::Waiting) parser_.Feed(bytes.data(), size_t(bytes.size()));
  Tick(nowMs);
}

void MagellanEngine::OnSentence(const QString& talker, const QString& id, const QStringList& data) {
  if (state_ != State::Waiting || talker != QLatin1String("PM")) return;
  if (id == QLatin1String("GNWPL")) {
    if (auto w = magellan::ParseWaypoint(data)) {
      // Waypoints past kMaxWaypoints are dropped silently and do not count as malformed.
      if (received_.size() < kMaxWaypoints) received_.push_back(std::move(*w));
    } else {
      ++malformed_;
    }
  } else if (id == QLatin1String("GNCMD") && !data.isEmpty() && data[0] == QLatin1String("END")) {
    state_ = State::Done;
  }
}

void MagellanEngine::Tick(int64_t nowMs) {
  // The limit counts from Start, not from the last sentence received, so a unit that keeps talking
  // is still cut off timeoutMs after the start.
  if (state_ == State::Waiting && nowMs - startMs_ >= timeoutMs_) state_ = State::TimedOut;
  if (state_ == State::Sending) {
    if (next_ < upload_.size()) output_ += magellan::WaypointSentence(upload_[next_++]);
    // Done is set on the same Tick that queues the last waypoint, so Running turns false while
    // those bytes still sit in the output.
    if (next_ >= upload_.size()) state_ = State::Done;
  }
}

void MagellanEngine::Abort() {
  if (Running()) state_ = State::Aborted;
}

QByteArray MagellanEngine::TakeOutput() {
  QByteArray out;
  out.swap(output_);
  return out;
}

int MagellanEngine::Progress() const {
  if (operation_ != TMagellanOperation::Upload || upload_.empty()) return 0;
  // Integer division rounds down: 3 of 4 sent gives 75, and 1 of 3 gives 33.
  return int(next_ * 100 / upload_.size());
}

QString MagellanEngine::StatusText() const {
  const int n = int(received_.size());
  switch (state_) {
    case State::Waiting:
      return n == 0 ? QStringLiteral("Waiting for GPS...") : QStringLiteral("Got %1 Waypoints").arg(n);
    case State::TimedOut:
      return n == 0 ? QStringLiteral("No waypoints downloaded....")
                    : QStringLiteral("The GPS stopped answering: %1 waypoints arrived; the list may be incomplete.")
                          .arg(n);
    case State::Done:
      if (operation_ == TMagellanOperation::Upload)
        return QStringLiteral("%1 Waypoints sent to your Magellan!").arg(next_);
      return n == 0 ? QStringLiteral("No waypoints downloaded....") : QStringLiteral("Got %1 Waypoints").arg(n);
    case State::Aborted: return QStringLiteral("Aborted.");
    case State::Sending: return QStringLiteral("Sending %1 of %2").arg(next_).arg(upload_.size());
    case State::Idle: break;
  }
  // Idle gives an empty text.
  return {};
}

MagellanLinkDriver::MagellanLinkDriver(TSerialLine& line, MagellanEngine& engine) : line_(line), engine_(engine) {
  // Every time passed to the engine is milliseconds since this driver was built.
  clock_.start();
}

void MagellanLinkDriver::Flush() {
  WriteOrFail(line_, engine_.TakeOutput(), lineError_);
}

bool MagellanLinkDriver::Start(TMagellanOperation operation, std::vector<TGarminWaypoint> upload) {
  if (!line_.IsOpen()) return false;
  lineError_.clear();
  drained_ = false;
  DiscardPendingInput(line_);
  engine_.Start(operation, clock_.elapsed(), std::move(upload));
  // The opening commands are written here, before the first Step.
  Flush();
  return true;
}

bool MagellanLinkDriver::Step(int waitMs) {
  if (!engine_.Running()) return false;
  // Only a download waits for bytes; an upload steps without waiting, so sending runs at the pace
  // of the calls.
  if (engine_.state() == MagellanEngine::State::Waiting) line_.WaitForData(waitMs);
  char buffer[4096];
  // At most 256 reads of 4096 bytes per step, so one step returns even when the line never falls
  // silent.
  for (int i = 0; i < 256; ++i) {
    const qint64 n = line_.Read(buffer, sizeof buffer);
    if (n < 0) {
      lineError_ = LineErrorText(line_, "the line went away");
      break;
    }
    if (n == 0) break;
    engine_.Receive(QByteArrayView(buffer, n), clock_.elapsed());
  }
  // Ticking after the reads lets the time limit and the upload advance even when no bytes came.
  engine_.Tick(clock_.elapsed());
  Flush();
  // The abort comes after Flush, so a write failure in this very step also stops the engine.
  if (!lineError_.isEmpty()) engine_.Abort();
  return engine_.Running();
}

void MagellanLinkDriver::Run(const std::function<bool()>& cancelled, const std::function<void()>& afterStep) {
  // A download ends at its time limit and an upload after its last waypoint; the cap is a
  // guard far beyond both.
  const int64_t cap = 10'000'000;
  // Each step waits at most 50 ms. The loop ends as soon as Step reports that the engine no longer
  // runs, which also covers a cancellation.
  for (int64_t i = 0; i < cap && Step(50); ++i) {
    if (afterStep) afterStep();
    if (cancelled && cancelled()) engine_.Abort();
  }
  if (engine_.Operation() == TMagellanOperation::Upload && engine_.state() == MagellanEngine::State::Done &&
      lineError_.isEmpty()) {
    // Only an upload that finished without a line error waits, up to 30000 ms, for the line to
    // write everything.
    drained_ = line_.Drain(30000);
    if (!drained_) lineError_ = QStringLiteral("the line did not write everything");
  }
  // Called once more so the caller sees the final state, including a failed drain.
  if (afterStep) afterStep();
}

bool MagellanLinkDriver::AllSent() const {
  // drained_ is set only by Run, so an upload driven by Step alone never counts as all sent.
  return engine_.Operation() == TMagellanOperation::Upload && engine_.state() == MagellanEngine::State::Done &&
         lineError_.isEmpty() && drained_;
}

}  // namespace trevanix
