// trevanix-cli track: what live tracking records, from a log or a receiver, into a layer of a
// map, saved at the end. The receiver is driven as trevanix-cli nmea drives it.
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/CmdNmea.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "base/Numbers.h"
#include "gps/GPSFeed.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace trevanix::cli {

const char* const kTrackHelp =
    "--replay FILE      play a recorded NMEA log (as trevanix-cli nmea reads it)\n"
    "--port DEVICE      read a receiver on a serial line until it goes away or Ctrl-C; --baud N (4800);\n"
    "                   usb or usb:N reads a Garmin unit on USB\n"
    "--map NAME         the map to record into (it must exist)\n"
    "--layer NAME       the layer of the map that receives the shape; a missing one is made in the\n"
    "                   layer group \"GPS\"\n"
    "--mode MODE        when a point is added: distance (every N metres, the default), time (every N\n"
    "                   seconds of the receiver's clock), course (every N metres, and when the course\n"
    "                   turns by the stored bearing delta, 3 degrees unless set), manual (Add Point\n"
    "                   pressed at every Nth fix)\n"
    "--interval N       the N of the mode (default 20)\n"
    "--shape SHAPE      line (the default) or polygon\n"
    "--waypoints-every N  add a waypoint (WPT1, WPT2 ...) at every Nth fix\n"
    "\n"
    "Fixes go through the tracking feed as on the desktop: the first fix waits for a second that\n"
    "agrees with it, a fix more than 20 km from the last position is held back until two more agree\n"
    "with it, and the user's antenna offset applies. Output: a header, then 'time lat lon' per recorded\n"
    "point, tab-separated (time hh:mm:ss of the fix in UTC, the recorded position in decimal degrees,\n"
    "north and east positive). The shape is saved when it has enough points (two for a line, three\n"
    "for a polygon); otherwise nothing of it is kept and the exit status is 1.";

namespace {

// The view gives the tracking feed the one map it records into.
class CliFeedView : public TGPSFeedView {
public:
  explicit CliFeedView(TMap* map) : map_(map) {}
  TMap* CurrentMap() override { return map_; }

private:
  TMap* map_;
};

// Only the fraction of the day is used, rounded to milliseconds; 0.5 gives 43200000 ms, printed
// "12:00:00". A value that cannot be rounded appends nothing.
void AppendTime(std::string& out, double days) {
  const std::optional<int64_t> ms = TryRound((days - std::floor(days)) * 86400000.0);
  if (!ms) return;
  // Rounding can reach a full day, 86400000 ms, which wraps to "00:00:00".
  const int64_t v = *ms % 86400000;
  char buf[32];
  const int64_t s = v / 1000, frac = v % 1000;
  // Milliseconds are printed only when they are not zero, as in "12:00:00.250".
  if (frac == 0)
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
  else
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", int(s / 3600), int(s / 60 % 60), int(s % 60), int(frac));
  out += buf;
}

}  // namespace

int RunTrack(const CliContext& ctx) {
  const CliArgs a(ctx.args, {{"replay", true},
                             {"port", true},
                             {"baud", true},
                             {"map", true},
                             {"layer", true},
                             {"mode", true},
                             {"interval", true},
                             {"shape", true},
                             {"waypoints-every", true}});
  a.expectPositional(0, 0);
  const ReceiverSource source = ReadReceiverSource(a);
  const QString mapName = a.required(QStringLiteral("map"));
  const QString layerName = a.required(QStringLiteral("layer"));
  const QString modeName = a.value(QStringLiteral("mode"), QStringLiteral("distance"));
  // Each mode name maps to the number SetPointMode takes: distance 0, time 1, course 2, manual 4.
  int mode = 0;
  if (modeName == u"distance")
    mode = 0;
  else if (modeName == u"time")
    mode = 1;
  else if (modeName == u"course")
    mode = 2;
  else if (modeName == u"manual")
    mode = 4;
  else
    throw UsageError(QStringLiteral("--mode is distance, time, course or manual, not \"%1\"").arg(modeName));
  const QString shapeName = a.value(QStringLiteral("shape"), QStringLiteral("line"));
  if (shapeName != u"line" && shapeName != u"polygon")
    throw UsageError(QStringLiteral("--shape is line or polygon, not \"%1\"").arg(shapeName));
  const qint64 interval = PositiveOption(a, QStringLiteral("interval"), 20);
  // The upper bound keeps the value within the int passed to SetInterval.
  if (interval > 1000000) throw UsageError(QStringLiteral("--interval %1 is too large").arg(interval));
  // A value of 0, the default, adds no waypoints.
  const qint64 waypointsEvery = PositiveOption(a, QStringLiteral("waypoints-every"), 0);

  CliMessageSession s(ctx);
  TMap* map = s.db.findMap(mapName);
  if (!map) throw EMapError(QStringLiteral("no map called \"%1\"").arg(mapName));
  TMapLayer* layer = map->FindLayerByName(layerName);
  // A missing layer is made in the "GPS" group, and that group is made first if the map has none.
  if (!layer) {
    TMapLayerGroup* group = map->FindLayerGroupByName(QStringLiteral("GPS"));
    if (!group) group = map->AddLayerGroup(QStringLiteral("GPS"));
    layer = group->AddLayer(layerName);
  }

  std::string out;
  // Output collects in a 64 KiB string and is written out in blocks instead of one line at a time.
  out.reserve(1 << 16);
  out += "time\tlat\tlon\n";
  const auto flush = [&out] {
    if (!out.empty()) std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
    // Each flush pushes stdout at once, so lines appear while a port is being read.
    std::fflush(stdout);
  };

  CliFeedView view(map);
  TGPSFeed feed(&view, std::make_unique<TFixTimeGPSClock>());
  feed.ConfigureReceiver = [&source](TGPS& gps) {
    SetUpReceiver(gps, source);
    gps.PinLocalOffset(0);  // the receiver's own UTC times
  };
  // Nobody watches: no marker, no path, no questions.
  feed.ShowMarker = false;
  feed.SetShowPath(false);
  feed.NameWaypoints = false;
  feed.NameObjects = false;
  feed.ReportOpenFailure = false;  // said below, with the command's name
  feed.SetRecordLayer(layer);
  feed.SetPointMode(mode);
  feed.SetInterval(int(interval));
  // Recording of a line or polygon starts on the layer before tracking opens the receiver.
  feed.StartRecording(shapeName == u"polygon" ? otPolygon : otLine);
  feed.OnPointRecorded = [&out, &flush](const TGPSLogPoint& fix, const TMapXY& at) {
    AppendTime(out, fix.FixTime);
    out += '\t';
    // The latitude (Y) and longitude (X) of the recorded position are printed to 9 decimal places.
    AppendFixed(out, at.Y, 9);
    out += '\t';
    AppendFixed(out, at.X, 9);
    out += '\n';
    // A full buffer is written at once rather than waiting for the receiver loop's next flush.
    if (out.size() >= (1 << 16)) flush();
  };
  int64_t fixes = 0;
  feed.OnFixShown = [&](const TGPSLogPoint&) {
    ++fixes;
    // In manual mode a point is added at every interval-th shown fix. With the default 20, that is
    // fixes 20, 40, 60 and so on.
    if (mode == 4 && fixes % interval == 0) feed.AddPointNow();
    if (waypointsEvery > 0 && fixes % waypointsEvery == 0) feed.AddWaypoint();
  };

  // Turning tracking on opens the receiver through ConfigureReceiver.
  feed.SetTracking(true);
  const QString name = SourceName(source);
  if (!feed.Receiver().IsActive()) {
    Err(QStringLiteral("trevanix-cli track: cannot open %1: %2").arg(name, feed.Receiver().OpenError()));
    return 1;
  }
  // No stop test is given, so this runs until the log ends, the line goes away or the command is
  // interrupted.
  const ReceiverEnd end = RunReceiver(feed.Receiver(), source, {}, flush);
  feed.SetTracking(false);
  // The point count and validity are read before FinishRecording, which saves or drops the shape.
  TMapObject* shape = feed.RecordObject();
  const int points = shape ? shape->PointCount() : 0;
  const bool kept = shape && shape->IsValid();
  feed.FinishRecording();  // saves the map with the shape, or drops a shape too short to keep
  flush();
  // A lost line is only a warning here; the exit status still depends on whether the shape was
  // kept.
  if (end == ReceiverEnd::LineGone)
    Err(QStringLiteral("trevanix-cli track: the line %1 went away; what was recorded is saved").arg(name));
  // A shape with too few points for its type is not saved, and the command exits with 1.
  if (!kept) {
    Err(QStringLiteral("trevanix-cli track: %1 point(s) recorded, too few for a %2; no shape saved")
            .arg(points)
            .arg(shapeName));
    return 1;
  }
  return 0;
}

}  // namespace trevanix::cli
