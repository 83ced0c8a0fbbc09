#pragma once
// The waypoint exchange with a Magellan unit: its NMEA-style sentences (codec) and the
// conversation as a machine fed with received bytes and the passing of time, answering with
// bytes to write. It owns no port and no timer; MagellanLinkDriver runs it on a serial line.
//
// Positions travel as degrees and minutes: value = whole degrees x 100 + minutes, always
// positive, with the hemisphere letter (N/E for values >= 0, S/W for negative ones).

#include "gps/GarminLink.h"
#include "gps/NmeaParser.h"
#include "gps/SerialLine.h"

#include <QElapsedTimer>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace trevanix {

namespace magellan {
// |degrees| as ddmm.mmm (minutes rounded to three decimals, 60.000 carried into the degrees)
// and the hemisphere letter; latitude picks N/S, longitude E/W.
QString FormatCoordinate(double degrees, bool latitude, char& hemisphere);
// ddmm.mmm and its hemisphere letter (either case) to signed degrees; nothing when the value
// is not a non-negative number, its minutes reach 60, the letter is not one of the pair or the
// result lies beyond 90 (latitude) or 180 degrees.
std::optional<double> ParseCoordinate(QStringView value, QStringView hemisphere, bool latitude);
// A name as it may travel inside a sentence: accents are taken off, characters outside
// printable ASCII dropped, and the ones that frame a sentence or its fields (",", "*", "$",
// "!", "\\", "^", "~") become spaces; the result is trimmed.
QString CleanName(const QString& name);
// "$" + body + "*" + checksum + CR LF.
QByteArray Sentence(const QString& body);
// The PMGNWPL sentence of one waypoint (with its checksum and CR LF).
QByteArray WaypointSentence(const TGarminWaypoint& w);
// A received PMGNWPL's fields (after the address) as a waypoint: name from field 6 (its first
// 55 characters); nothing when there are fewer than 7 fields or the position does not parse.
std::optional<TGarminWaypoint> ParseWaypoint(const QStringList& fields);
}  // namespace magellan

enum class TMagellanOperation { Download, Upload };

class MagellanEngine {
public:
  // A download ends this long after it began, with what arrived.
  static constexpr int64_t kDefaultTimeoutMs = 20000;
  // Received waypoints kept; a unit sending more is cut off there.
  static constexpr size_t kMaxWaypoints = 100000;

  enum class State { Idle, Waiting, Sending, Done, TimedOut, Aborted };

  explicit MagellanEngine(int64_t timeoutMs = kDefaultTimeoutMs);

  // Begins an operation: the commands of the start go to the output at once. An upload sends
  // the given waypoints, one per Tick.
  void Start(TMagellanOperation operation, int64_t nowMs, std::vector<TGarminWaypoint> upload = {});
  void Receive(QByteArrayView bytes, int64_t nowMs);
  // The time now: ends a download that ran out of time; sends the next waypoint of an upload.
  void Tick(int64_t nowMs);
  void Abort();

  QByteArray TakeOutput();

  State state() const { return state_; }
  bool Running() const { return state_ == State::Waiting || state_ == State::Sending; }
  TMagellanOperation Operation() const { return operation_; }
  const std::vector<TGarminWaypoint>& Waypoints() const { return received_; }
  // Waypoint sentences given to the output so far (upload) and the percentage of the list.
  int Sent() const { return int(next_); }
  int Progress() const;
  // Sentences of the expected kinds that were dropped because their numbers did not parse.
  int Malformed() const { return malformed_; }
  // "Got N Waypoints" while downloading; the outcome afterwards.
  QString StatusText() const;

private:
  void OnSentence(const QString& talker, const QString& id, const QStringList& data);

  int64_t timeoutMs_;
  TMagellanOperation operation_ = TMagellanOperation::Download;
  State state_ = State::Idle;
  int64_t startMs_ = 0;
  TNmeaParser parser_;
  QByteArray output_;
  std::vector<TGarminWaypoint> received_;
  std::vector<TGarminWaypoint> upload_;
  size_t next_ = 0;
  int malformed_ = 0;
};

// Runs a MagellanEngine on a serial line: each step waits a little for bytes, passes them on,
// writes what the engine answers and tells it the time.
class MagellanLinkDriver {
public:
  MagellanLinkDriver(TSerialLine& line, MagellanEngine& engine);
  // False (the engine untouched) when the line is not open.
  bool Start(TMagellanOperation operation, std::vector<TGarminWaypoint> upload = {});
  // One round, waiting at most waitMs for bytes; whether the engine still runs. A line that
  // fails or refuses bytes aborts the engine and keeps the line's error.
  bool Step(int waitMs);
  // Steps until the engine is done; `cancelled` is asked between steps and aborts it. After an
  // upload, waits until the line has written everything.
  void Run(const std::function<bool()>& cancelled = {}, const std::function<void()>& afterStep = {});
  QString LineError() const { return lineError_; }
  // An upload went out whole: the engine sent every sentence, the line took and wrote them.
  bool AllSent() const;

private:
  void Flush();

  TSerialLine& line_;
  MagellanEngine& engine_;
  QElapsedTimer clock_;
  QString lineError_;
  bool drained_ = false;
};

}  // namespace trevanix
