// trevanix-cli garmin: waypoints to and from a Garmin unit on a serial line or USB, the unit's
// product and protocols, and the frames of a recorded serial capture.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/CmdNmea.h"
#include "app/cli/CmdUnits.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "gps/GarminLibUsb.h"
#include "gps/GarminLinkDriver.h"
#include "gps/GarminWaypoints.h"

#include <QFile>

namespace trevanix::cli {

const char* const kGarminHelp =
    "--port DEVICE   the unit's serial line: a device path (/dev/ttyUSB0), a name under /dev or\n"
    "                \"COM 1\"..\"COM 9\"; 'usb' names the first Garmin unit on USB, 'usb:N' the Nth\n"
    "                (from 1, in the order the USB bus lists them)\n"
    "--baud N        the line's rate (default 9600; not for USB)\n"
    "--info          print 'product ID VERSION DESCRIPTION' and 'protocols' with the unit's list\n"
    "--download      merge the unit's waypoints into --layer of --map by name (a name already on the\n"
    "                map moves that waypoint), then save; one 'added|updated NAME LAT LON' line each\n"
    "--upload        send the waypoints of --layer of --map, in the record format the unit lists\n"
    "--format F      auto (default), generic, D108, D109 or D110: the waypoint record to use\n"
    "--ack-bytes N   1 or 2 (default 2): bytes of the ACKs sent (serial only)\n"
    "--log LEVEL     none (default), minimal, packets or raw: the conversation on stderr\n"
    "--decode FILE   cut a raw capture of a serial line into frames: 'offset id size checksum_ok'\n"
    "                per frame (offset in bytes from the start of the file, checksum_ok yes/no),\n"
    "                then 'good N bad N'\n"
    "A unit that does not answer is given two resends 5 seconds apart, then the command fails.";

namespace {

// An unreadable file is reported on stderr with exit 1 rather than thrown.
int Decode(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    Err(QStringLiteral("trevanix-cli garmin: cannot open %1").arg(path));
    return 1;
  }
  GarminPacketCutter cutter;
  std::vector<TGarminFrame> frames;
  int good = 0, bad = 0;
  // Read in pieces so frames split between reads are found as a line delivers them.
  for (int64_t i = 0; i < f.size() / 4096 + 2; ++i) {
    const QByteArray piece = f.read(4096);
    if (piece.isEmpty()) break;
    // Cleared each pass so only frames completed by this piece are printed; the cutter itself
    // keeps any unfinished frame.
    frames.clear();
    cutter.Feed(piece, frames);
    for (const TGarminFrame& fr : frames) {
      (fr.ChecksumOk ? good : bad)++;
      Out(QStringLiteral("%1\t%2\t%3\t%4")
              .arg(fr.Offset)
              .arg(fr.Id)
              .arg(fr.Size)
              .arg(fr.ChecksumOk ? QStringLiteral("yes") : QStringLiteral("no")));
    }
  }
  Out(QStringLiteral("good %1 bad %2").arg(good).arg(bad));
  // Any bad checksum makes the exit code 1, after every frame and the totals are printed.
  return bad == 0 ? 0 : 1;
}

// Case-insensitive: "D108" and "d108" both select D108.
TGarminFormat ParseFormat(const QString& text) {
  const QString t = text.toLower();
  if (t == QLatin1String("auto")) return TGarminFormat::Auto;
  if (t == QLatin1String("generic")) return TGarminFormat::Generic;
  if (t == QLatin1String("d108")) return TGarminFormat::D108;
  if (t == QLatin1String("d109")) return TGarminFormat::D109;
  if (t == QLatin1String("d110")) return TGarminFormat::D110;
  throw UsageError(QStringLiteral("--format is auto, generic, D108, D109 or D110"));
}

// The position in the list is the level: none 0, minimal 1, packets 2, raw 3.
int ParseLogLevel(const QString& text) {
  const QStringList names{"none", "minimal", "packets", "raw"};
  const int at = int(names.indexOf(text.toLower()));
  if (at < 0) throw UsageError(QStringLiteral("--log is none, minimal, packets or raw"));
  return at;
}

}  // namespace

// Outside the anonymous namespace, so it can be used beyond this file; the map is the first with
// that name.
TMapLayer& RequireLayer(CliSession& db, const QString& mapName, const QString& layerName) {
  TMap* map = db.findMap(mapName);
  if (!map) throw EMapError(QStringLiteral("no map called \"%1\"").arg(mapName));
  TMapLayer* layer = map->FindLayerByName(layerName);
  if (!layer) throw EMapError(QStringLiteral("no layer called \"%1\" in the map \"%2\"").arg(layerName, mapName));
  return *layer;
}

int RunGarmin(const CliContext& ctx) {
  const CliArgs a(ctx.args, {{"port", true},
                             {"baud", true},
                             {"info", false},
                             {"download", false},
                             {"upload", false},
                             {"map", true},
                             {"layer", true},
                             {"format", true},
                             {"ack-bytes", true},
                             {"log", true},
                             {"decode", true}});
  a.expectPositional(0, 0);
  // --decode works on a capture file alone: it returns before any port, database or unit is
  // touched.
  if (a.has("decode")) {
    for (const char* other : {"port", "info", "download", "upload", "map", "layer", "baud", "format", "log"})
      if (a.has(other)) throw UsageError(QStringLiteral("--decode takes no --%1").arg(other));
    return Decode(a.value("decode"));
  }
  if (!a.has("port")) throw UsageError(QStringLiteral("give --port DEVICE or --decode FILE"));
  // Exactly one operation is accepted.
  const int ops = int(a.has("info")) + int(a.has("download")) + int(a.has("upload"));
  if (ops != 1) throw UsageError(QStringLiteral("give one of --info, --download and --upload"));
  // Download and upload are the transfers; only they need a map and layer.
  const bool transfer = !a.has("info");
  if (transfer && (!a.has("map") || !a.has("layer")))
    throw UsageError(QStringLiteral("--download and --upload need --map NAME and --layer NAME"));
  if (!transfer && (a.has("map") || a.has("layer")))
    throw UsageError(QStringLiteral("--info takes no --map or --layer"));

  TGarminSettings settings;
  settings.LogLevel = a.has("log") ? ParseLogLevel(a.value("log")) : int(glNone);
  if (a.has("format")) settings.Format = ParseFormat(a.value("format"));
  if (a.has("ack-bytes")) {
    const QString v = a.value("ack-bytes");
    if (v != QLatin1String("1") && v != QLatin1String("2")) throw UsageError(QStringLiteral("--ack-bytes is 1 or 2"));
    // TwoByteAck is set only when --ack-bytes is given; otherwise TGarminSettings keeps its own
    // value.
    settings.TwoByteAck = v == QLatin1String("2");
  }
  int baud = 9600;
  if (a.has("baud")) {
    const auto v = TryStrToInt(QStringView(a.value("baud")));
    // Any whole rate from 1 to 4000000 is accepted.
    if (!v || *v < 1 || *v > 4000000) throw UsageError(QStringLiteral("--baud needs a serial rate"));
    baud = int(*v);
  }
  // A USB index counts from 0: the message for a missing unit adds one back.
  const std::optional<int> usbUnit = UsbUnitIndex(a.value("port"));
  if (usbUnit && (a.has("baud") || a.has("ack-bytes")))
    throw UsageError(QStringLiteral("--baud and --ack-bytes are for a serial line, not USB"));
  settings.Usb = usbUnit.has_value();
  const QString device = usbUnit ? QString() : SerialDevicePath(a.value("port"));

  // The database is opened only for a transfer, so --info runs without one.
  std::optional<CliMessageSession> session;
  TMapLayer* layer = nullptr;
  std::vector<TGarminWaypoint> upload;
  if (transfer) {
    session.emplace(ctx);
    layer = &RequireLayer(session->db, a.value("map"), a.value("layer"));
    if (a.has("upload")) {
      // Waypoints are collected before any port is opened, so an empty layer fails without
      // touching the unit.
      for (const TMapWaypoint& w : LayerWaypoints(*layer)) upload.push_back({w.Name, w.Latitude, w.Longitude});
      if (upload.empty()) {
        Err(QStringLiteral("trevanix-cli garmin: No WayPoints to send!"));
        return 1;
      }
    }
  }

  // The line, the USB handle and the engine are declared before the driver that refers to them, so
  // they are destroyed after it.
  TQtSerialLine line;
  std::unique_ptr<TGarminUsbIo> usb;
  GarminEngine engine(settings);
  std::unique_ptr<GarminDriver> link;
  if (usbUnit) {
    // A non-empty reason means USB access cannot be used at all on this system.
    if (const QString why = TLibUsbGarminDevices::Unavailable(); !why.isEmpty()) {
      Err(QStringLiteral("trevanix-cli garmin: USB cannot be used here: ") + why);
      return 1;
    }
    const std::vector<TGarminDeviceItem> units = GarminUsbDevices().Units();
    if (units.empty()) {
      Err(QStringLiteral("trevanix-cli garmin: no Garmin unit is attached on USB"));
      return 1;
    }
    // The index must lie within the units found: "usb:3" with two units attached is refused.
    if (size_t(*usbUnit) >= units.size()) {
      Err(QStringLiteral("trevanix-cli garmin: there is no Garmin unit %1 on USB (%2 attached)")
              .arg(*usbUnit + 1)
              .arg(units.size()));
      return 1;
    }
    QString why;
    usb = GarminUsbDevices().Open(units[size_t(*usbUnit)].Identifier, &why);
    if (!usb) {
      Err(QStringLiteral("trevanix-cli garmin: cannot open the USB unit %1: %2")
              .arg(OneLine(units[size_t(*usbUnit)].Description), why));
      return 1;
    }
    link = std::make_unique<GarminUsbDriver>(*usb, engine);
  } else {
    TSerialSettings serial;
    serial.Device = device;
    serial.Baud = baud;
    if (!line.Open(serial)) {
      Err(QStringLiteral("trevanix-cli garmin: cannot open %1").arg(device));
      return 1;
    }
    link = std::make_unique<GarminLinkDriver>(line, engine);
  }
  // From here on serial and USB are handled the same way through the driver.
  GarminDriver& driver = *link;
  const TGarminOperation op = a.has("info")       ? TGarminOperation::Info
                              : a.has("download") ? TGarminOperation::Download
                                                  : TGarminOperation::Upload;
  // The upload list is empty for info and download.
  driver.Start(op, upload);
  // The callback drains the engine's log lines and notices to stderr each time the driver calls
  // it.
  driver.Run({}, [&] {
    for (const QString& l : engine.TakeLog()) Err(l);
    for (const QString& n : engine.TakeNotices()) Err(QStringLiteral("trevanix-cli garmin: ") + OneLine(n));
  });
  // Line and USB are closed before the result is reported.
  if (line.IsOpen()) line.Close();
  usb.reset();
  if (engine.state() != GarminEngine::State::Done) {
    // A line error is preferred to the engine's error when both exist.
    const QString why = !driver.LineError().isEmpty() ? driver.LineError() : engine.Error();
    Err(QStringLiteral("trevanix-cli garmin: ") + why);
    return 1;
  }
  switch (op) {
    case TGarminOperation::Info: {
      const TGarminProduct& p = engine.Product();
      // The version is split into units and hundredths with two digits: 370 prints 3.70, 405
      // prints 4.05.
      Out(QStringLiteral("product\t%1\t%2\t%3")
              .arg(p.ProductID)
              .arg(QStringLiteral("%1.%2")
                       .arg(p.SoftwareVersion / 100)
                       .arg(std::abs(p.SoftwareVersion % 100), 2, 10, QLatin1Char('0')))
              .arg(OneLine(p.Description)));
      Out(QStringLiteral("protocols\t") + engine.Protocols().join(QLatin1Char(' ')));
      return 0;
    }
    case TGarminOperation::Download: {
      const std::vector<TGarminWaypoint>& got = engine.Waypoints();
      // An empty download prints its message, saves nothing and still exits 0.
      if (got.empty()) {
        Out(QStringLiteral("No WayPoints downloaded...."));
        return 0;
      }
      TMap& map = *layer->Map();
      QSet<QString> known;
      // Names known before the merge, case-folded, decide "added" or "updated" for each line.
      for (const TMapWaypoint& w : MapWaypoints(map)) known.insert(w.Name.toCaseFolded());
      const TWaypointMergeResult r = MergeWaypoints(map, *layer, got);
      for (const TGarminWaypoint& w : got) {
        const bool existed = known.contains(w.Name.toCaseFolded());
        // Adding each name as it is printed makes a later repeat in the same download count as
        // updated: "Gate" then "gate" on an empty map print added, then updated.
        known.insert(w.Name.toCaseFolded());
        Out(Format("%s\t%s\t%.9f\t%.9f", {existed ? QStringLiteral("updated") : QStringLiteral("added"),
                                          OneLine(w.Name), w.Latitude, w.Longitude}));
      }
      // The map is saved only after every waypoint line has been printed.
      map.Save();
      // The total comes from the merge result, not from the lines printed.
      Out(Format("%d waypoints downloaded.", {r.Added + r.Updated}));
      return 0;
    }
    case TGarminOperation::Upload:
      Out(QStringLiteral("%1 WayPoints sent to your Garmin!").arg(upload.size()));
      return 0;
  }
  return 0;
}

}  // namespace trevanix::cli
