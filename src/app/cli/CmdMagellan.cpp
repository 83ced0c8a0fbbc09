// trevanix-cli magellan: waypoints to and from a Magellan unit on a serial line.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/CmdNmea.h"
#include "app/cli/CmdUnits.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "gps/GarminWaypoints.h"
#include "gps/MagellanLink.h"

#include <QSet>

namespace trevanix::cli {

// The download and upload lines describe the shapes that the Out calls in RunMagellan print.
const char* const kMagellanHelp =
    "--port DEVICE   the unit's serial line: a device path (/dev/ttyUSB0), a name under /dev or\n"
    "                \"COM 1\"..\"COM 9\"\n"
    "--baud N        the line's rate (default 4800)\n"
    "--download      ask the unit for its waypoints and merge them into --layer of --map by name (a\n"
    "                name already on the map moves that waypoint), then save; one\n"
    "                'added|updated NAME LAT LON' line each, then 'N waypoints downloaded.'\n"
    "--upload        send the waypoints of --layer of --map; names lose the characters a sentence\n"
    "                cannot carry (commas, asterisks, accents)\n"
    "--timeout S     seconds a download may take (default 20); a download cut off by it keeps\n"
    "                what arrived and says the list may be incomplete";

// The options and the waypoints to send are checked before the serial line opens. The driver runs
// the whole exchange, and the line is closed before any result is looked at. A download then
// merges the waypoints into the map, prints one line per waypoint and saves.
int RunMagellan(const CliContext& ctx) {
  const CliArgs a(ctx.args, {{"port", true},
                             {"baud", true},
                             {"download", false},
                             {"upload", false},
                             {"map", true},
                             {"layer", true},
                             {"timeout", true}});
  a.expectPositional(0, 0);
  if (!a.has("port")) throw UsageError(QStringLiteral("give --port DEVICE"));
  // Giving both options or neither is refused; the count must be exactly one.
  if (int(a.has("download")) + int(a.has("upload")) != 1)
    throw UsageError(QStringLiteral("give one of --download and --upload"));
  if (!a.has("map") || !a.has("layer"))
    throw UsageError(QStringLiteral("--download and --upload need --map NAME and --layer NAME"));
  int baud = 4800;
  if (a.has("baud")) {
    const auto v = TryStrToInt(QStringView(a.value("baud")));
    if (!v || *v < 1 || *v > 4000000) throw UsageError(QStringLiteral("--baud needs a serial rate"));
    baud = int(*v);
  }
  int64_t timeoutMs = MagellanEngine::kDefaultTimeoutMs;
  if (a.has("timeout")) {
    const auto v = TryStrToInt(QStringView(a.value("timeout")));
    if (!v || *v < 1 || *v > 3600) throw UsageError(QStringLiteral("--timeout needs seconds from 1 to 3600"));
    // Seconds become milliseconds, so --timeout 20 gives 20000; without the option the engine's
    // own default applies.
    timeoutMs = *v * 1000;
  }
  // A port that names no serial device throws UsageError here, before the database is opened.
  const QString device = SerialDevicePath(a.value("port"));
  const bool download = a.has("download");

  CliMessageSession session(ctx);
  TMapLayer& layer = RequireLayer(session.db, a.value("map"), a.value("layer"));
  std::vector<TGarminWaypoint> upload;
  if (!download) {
    for (const TMapWaypoint& w : LayerWaypoints(layer)) upload.push_back({w.Name, w.Latitude, w.Longitude});
    // An empty layer ends the upload with status 1 before the port is opened.
    if (upload.empty()) {
      Err(QStringLiteral("trevanix-cli magellan: No waypoints to send!"));
      return 1;
    }
  }

  TQtSerialLine line;
  TSerialSettings serial;
  serial.Device = device;
  serial.Baud = baud;
  if (!line.Open(serial)) {
    Err(QStringLiteral("trevanix-cli magellan: cannot open %1: %2").arg(device, line.ErrorText()));
    return 1;
  }
  MagellanEngine engine(timeoutMs);
  MagellanLinkDriver driver(line, engine);
  driver.Start(download ? TMagellanOperation::Download : TMagellanOperation::Upload, upload);
  driver.Run();
  // The line is closed before any result is checked, so each return below leaves the port closed.
  line.Close();
  // A line error takes precedence over every other outcome, for downloads and uploads alike.
  if (!driver.LineError().isEmpty()) {
    Err(QStringLiteral("trevanix-cli magellan: ") + driver.LineError());
    return 1;
  }
  if (!download) {
    if (!driver.AllSent()) {
      Err(QStringLiteral("trevanix-cli magellan: the waypoints were not all written to the line"));
      return 1;
    }
    Out(engine.StatusText());
    return 0;
  }
  // Sentences that could not be read are reported but do not fail the command.
  if (engine.Malformed() > 0)
    Err(QStringLiteral("trevanix-cli magellan: %1 waypoint sentences could not be read and were left out")
            .arg(engine.Malformed()));
  const std::vector<TGarminWaypoint>& got = engine.Waypoints();
  if (got.empty()) {
    Out(QStringLiteral("No waypoints downloaded...."));
    return 0;
  }
  TMap& map = *layer.Map();
  QSet<QString> known;
  // known holds the case-folded names already on the map, so "Gate" and "GATE" count as the same
  // waypoint.
  for (const TMapWaypoint& w : MapWaypoints(map)) known.insert(w.Name.toCaseFolded());
  const TWaypointMergeResult r = MergeWaypoints(map, layer, got);
  for (const TGarminWaypoint& w : got) {
    const bool existed = known.contains(w.Name.toCaseFolded());
    // Each downloaded name is added as it is printed, so a name that comes twice in one download
    // is "added" the first time and "updated" the second.
    known.insert(w.Name.toCaseFolded());
    Out(Format("%s\t%s\t%.9f\t%.9f", {existed ? QStringLiteral("updated") : QStringLiteral("added"), OneLine(w.Name),
                                      w.Latitude, w.Longitude}));
  }
  map.Save();
  // The count comes from the merge result, not from got.size().
  Out(Format("%d waypoints downloaded.", {r.Added + r.Updated}));
  // A download cut off by the timeout has already saved what arrived, but it still exits with 1.
  if (engine.state() == MagellanEngine::State::TimedOut) {
    Err(QStringLiteral("trevanix-cli magellan: ") + engine.StatusText());
    return 1;
  }
  return 0;
}

}  // namespace trevanix::cli
