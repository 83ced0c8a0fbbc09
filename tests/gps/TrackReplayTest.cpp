// trevanix-cli track on a drive that gpsbabel turned into NMEA from a generated track: played
// through a pseudo-terminal and as a log, checked against the track and the saved map.
#include "ToolRun.h"
#include "GpsTestSupport.h"

#include "base/UserPrompts.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>

namespace trevanix {
namespace {

// The origin of the local plane, which is also where the drive starts.
constexpr double kLat0 = -37.80, kLon0 = 145.10;
// The WGS84 equatorial radius, in metres.
constexpr double kEarth = 6378137.0;

// Local metres east and north of the drive's start.
struct Metres {
  double x, y;
};
// An equirectangular projection, with east scaled by the cosine of the origin's latitude. For
// example, 0.001 degree of longitude is 111.32 m × 0.790, about 88 m east.
Metres ToMetres(double lat, double lon) {
  return {(lon - kLon0) * M_PI / 180 * kEarth * std::cos(kLat0 * M_PI / 180), (lat - kLat0) * M_PI / 180 * kEarth};
}
// The exact inverse of ToMetres, using the same constants, so a round trip changes a point only by
// floating-point error.
void FromMetres(const Metres& m, double& lat, double& lon) {
  lat = kLat0 + m.y / kEarth * 180 / M_PI;
  lon = kLon0 + m.x / (kEarth * std::cos(kLat0 * M_PI / 180)) * 180 / M_PI;
}

double DistanceToSegment(const Metres& p, const Metres& a, const Metres& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // t is where the foot of the perpendicular falls along ab, as a fraction from a (0) to b (1). A
  // zero-length segment uses t = 0, which gives the distance to a.
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  // Clamping makes points beyond an end measure to that end. For example, with a = (0,0), b =
  // (200,0) and p = (250,3), t = 1.25 is clamped to 1, giving hypot(50,3) ≈ 50.09 m.
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// One printed row: the time text as printed, the position in local metres, and the raw degrees for
// comparing with the saved vertices.
struct Recorded {
  QString time;
  Metres at;
  double lat, lon;
};

using CliRun = test::ToolRun;

class TrackCapture : public testing::Test {
protected:
  // The drive: 200 m east, then 200 m north, 4 m a second.
  static constexpr int kLeg = 50;
  // The distance between fixes, one a second. With kLeg at 50, each leg is 200 m long and takes 50
  // s.
  static constexpr double kStep = 4;

  void SetUp() override {
    testing_support::App();
    ASSERT_FALSE(QStandardPaths::findExecutable("gpsbabel").isEmpty()) << "gpsbabel is installed by scripts/setup";
    ASSERT_TRUE(dir_.isValid());
    // The start, the turning corner and the end of the drive.
    corners_ = {{0, 0}, {kLeg * kStep, 0}, {kLeg * kStep, kLeg * kStep}};
    QFile gpx(dir_.filePath("drive.gpx"));
    ASSERT_TRUE(gpx.open(QIODevice::WriteOnly));
    QString text =
        "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
    // There are 2 × kLeg + 1 = 101 points, and i = kLeg is the corner. The time is derived from i,
    // so i = 75 gives 01:01:15 and the last point, i = 100, gives 01:01:40.
    for (int i = 0; i <= 2 * kLeg; ++i) {
      const Metres m = i <= kLeg ? Metres{i * kStep, 0} : Metres{kLeg * kStep, (i - kLeg) * kStep};
      double lat, lon;
      FromMetres(m, lat, lon);
      text += QStringLiteral(
                  "<trkpt lat=\"%1\" lon=\"%2\"><time>2024-03-01T01:%3:%4Z</time><fix>3d</fix>"
                  "<sat>8</sat><hdop>0.9</hdop></trkpt>\n")
                  .arg(lat, 0, 'f', 9)
                  .arg(lon, 0, 'f', 9)
                  .arg(i / 60, 2, 10, QLatin1Char('0'))
                  .arg(i % 60, 2, 10, QLatin1Char('0'));
    }
    text += "</trkseg></trk></gpx>\n";
    gpx.write(text.toUtf8());
    gpx.close();
    log_ = dir_.filePath("drive.nmea");
    QProcess babel;
    babel.start("gpsbabel", {"-i", "gpx", "-f", gpx.fileName(), "-o", "nmea", "-F", log_});
    ASSERT_TRUE(babel.waitForFinished(30000));
    ASSERT_EQ(babel.exitCode(), 0) << babel.readAllStandardError().toStdString();

    // Builds the database the CLI opens with --db: a map "Farm" in WGS84 with a layer "Drive" in
    // group "Farm". It is saved and closed before any test runs the CLI.
    db_ = dir_.filePath("farm.db");
    ScriptedPrompts prompts;
    ScopedPrompts scoped(prompts);
    TMapDatabase loader;
    TMapManager manager;
    OpenMappingDatabase(db_, manager, loader);
    TMap* map = TMap::Create(manager);
    map->Description = "Farm";
    map->SetCoordSystem(mcWGS84);
    map->AddLayerGroup("Farm")->AddLayer("Drive");
    map->Save();
    // Kept so that Saved can find the map again after the CLI has written to it.
    mapID_ = map->MapID();
    CloseMappingDatabase(manager);
  }

  CliRun Cli(const QStringList& args, const std::function<void(QProcess&)>& whileRunning = {}) {
    // Every run gets this fixture's database by prepending --db.
    return test::RunCli(QStringList{"--db", db_} + args, test::ToolOptions().OnStart(whileRunning));
  }

  // Checks the header and the trailing empty element, then turns each row into a Recorded. A row
  // without exactly three columns is reported and skipped.
  std::vector<Recorded> Parse(const QString& out) {
    QStringList lines = out.split('\n');
    EXPECT_EQ(lines.takeFirst(), "time\tlat\tlon");
    EXPECT_EQ(lines.takeLast(), "");
    std::vector<Recorded> points;
    for (const QString& line : lines) {
      const QStringList c = line.split('\t');
      EXPECT_EQ(c.size(), 3) << line.toStdString();
      if (c.size() != 3) continue;
      const double lat = c[1].toDouble(), lon = c[2].toDouble();
      points.push_back({c[0], ToMetres(lat, lon), lat, lon});
    }
    return points;
  }

  // The vertices of the objects saved on a layer of the map, each object's in a list.
  std::vector<std::vector<TMapPoint>> Saved(const QString& layerName, std::vector<int32_t>* types = nullptr) {
    // A fresh manager is opened for every call, so the call sees what the CLI wrote. A missing
    // layer gives an empty list. types is filled in step with objects, so types[i] belongs to
    // objects[i].
    ScriptedPrompts prompts;
    ScopedPrompts scoped(prompts);
    TMapDatabase loader;
    TMapManager manager;
    OpenMappingDatabase(db_, manager, loader);
    std::vector<std::vector<TMapPoint>> objects;
    TMapLayer* layer = manager.GetMap(mapID_)->FindLayerByName(layerName);
    if (layer) {
      layer->EnsureLoaded();
      for (TMapObject* o : layer->Objects()) {
        const auto points = o->Points();
        objects.emplace_back(points.begin(), points.end());
        if (types) types->push_back(o->ObjectType());
      }
    }
    CloseMappingDatabase(manager);
    return objects;
  }

  void ExpectOnTheDrive(const std::vector<Recorded>& points) {
    for (const Recorded& r : points) {
      // A point counts as on the drive if it is within 1 m of either leg. The log rounds to
      // 1/60000 degree, which is about 1.86 m north-south, so rounding alone moves a point at most
      // about 0.93 m.
      const double d = std::min(DistanceToSegment(r.at, corners_[0], corners_[1]),
                                DistanceToSegment(r.at, corners_[1], corners_[2]));
      EXPECT_LT(d, 1.0) << r.time.toStdString();
    }
  }

  QTemporaryDir dir_;
  QString log_, db_;
  int32_t mapID_ = 0;
  std::vector<Metres> corners_;
};

TEST_F(TrackCapture, ADriveOnAPortIsRecordedEveryTwentyMetresOnTheTrack) {
  testing_support::Pty pty;
  ASSERT_TRUE(pty.ok());
  QFile log(log_);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // The whole NMEA log, written to the terminal in one go once the CLI is listening.
  const std::string capture = log.readAll().toStdString();
  QString out;
  const CliRun r = Cli({"track", "--port", QString::fromStdString(pty.path()), "--baud", "4800", "--map", "Farm",
                        "--layer", "Drive", "--mode", "distance", "--interval", "20"},
                       [&](QProcess& p) {
    // The header comes once the line is open.
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] {
      // Output read here is taken from the process, so it is kept in out and later joined with
      // whatever r.out still holds.
      out += QString::fromUtf8(p.readAllStandardOutput());
      return out.startsWith("time\tlat\tlon\n");
        },
        20000));
    ASSERT_TRUE(pty.write(capture));
    testing_support::RunFor(1500);
    p.terminate();  // as Ctrl-C ends a drive: finish and save
  });
  out += r.out;
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const std::vector<Recorded> points = Parse(out);
  // The drive is 400 m long, so at one point every 20 m, 15 leaves room for the fixes that arrive
  // near the end.
  ASSERT_GE(points.size(), 15u);
  ExpectOnTheDrive(points);
  EXPECT_LT(std::hypot(points.front().at.x, points.front().at.y), 1.0);  // the second fix, at the start
  EXPECT_EQ(points.front().time, "01:00:00");
  for (size_t i = 1; i < points.size(); ++i) {
    const double gap = std::hypot(points[i].at.x - points[i - 1].at.x, points[i].at.y - points[i - 1].at.y);
    EXPECT_GE(gap, 19.9) << i;  // positions are rounded to 1/60000 of a degree by the log
    // Allows the 20 m interval, plus one 4 m step between fixes, plus 1 m of rounding.
    EXPECT_LE(gap, 20 + kStep + 1) << i;
  }
  // What was printed is what was saved.
  std::vector<int32_t> types;
  const auto saved = Saved("Drive", &types);
  ASSERT_EQ(saved.size(), 1u);
  // A distance-mode drive is saved as a single line object.
  EXPECT_EQ(types[0], otLine);
  ASSERT_EQ(saved[0].size(), points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    // Y holds latitude and X holds longitude. A 1e-9 tolerance is far tighter than the log's
    // rounding, so the printed and saved values must agree exactly.
    EXPECT_NEAR(saved[0][i].Y, points[i].lat, 1e-9);
    EXPECT_NEAR(saved[0][i].X, points[i].lon, 1e-9);
  }
}

TEST_F(TrackCapture, ReplayedModesShapesAndWaypoints) {
  {
    SCOPED_TRACE("time: every 10 s of the receiver's clock");
    const CliRun r =
        Cli({"track", "--replay", log_, "--map", "Farm", "--layer", "Timed", "--mode", "time", "--interval", "10"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const auto points = Parse(r.out);
    QStringList times;
    for (const Recorded& p : points) times << p.time;
    // The list runs every 10 s from the first point to the last point at 01:01:40, which is eleven
    // times.
    EXPECT_EQ(times, (QStringList{"01:00:00", "01:00:10", "01:00:20", "01:00:30", "01:00:40", "01:00:50", "01:01:00",
                                  "01:01:10", "01:01:20", "01:01:30", "01:01:40"}));
    ExpectOnTheDrive(points);
    // The missing layer was made in the group "GPS".
    EXPECT_EQ(Saved("Timed").size(), 1u);
  }
  {
    SCOPED_TRACE("a polygon every 98 m, waypoints every 80 fixes");
    const CliRun r = Cli({"track", "--replay", log_, "--map", "Farm", "--layer", "Drive", "--shape", "polygon",
                          "--interval", "98", "--waypoints-every", "80"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Parse(r.out).size(), 5u);  // at 0, 100, 200, 300 and 400 m along the drive
    std::vector<int32_t> types;
    const auto saved = Saved("Drive", &types);
    // The polygon and two waypoints (a GGA and an RMC a second: 80 fixes are 40 s) with their labels.
    ASSERT_EQ(saved.size(), 5u);
    std::vector<int32_t> sorted = types;
    std::sort(sorted.begin(), sorted.end());
    // Sorting the types makes the check independent of the order in which the objects were saved.
    EXPECT_EQ(sorted, (std::vector<int32_t>{otPolygon, otPoint, otPoint, otLabel, otLabel}));
    for (size_t i = 0; i < saved.size(); ++i) {
      if (types[i] == otPolygon) {
        // The polygon's vertices are the five recorded points.
        EXPECT_EQ(saved[i].size(), 5u);
      }
    }
  }
  {
    SCOPED_TRACE("manual: a press at every 30th fix");
    const CliRun r =
        Cli({"track", "--replay", log_, "--map", "Farm", "--layer", "Pressed", "--mode", "manual", "--interval", "30"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Integer division gives 1 + 201 / 30 = 1 + 6 = 7 rows.
    EXPECT_EQ(Parse(r.out).size(), 1u + 201 / 30);
  }
}

TEST_F(TrackCapture, UsageErrorsAndFailures) {
  for (const QStringList& args :
       {QStringList{"track", "--replay", log_, "--map", "Farm"}, QStringList{"track", "--map", "Farm", "--layer", "X"},
        QStringList{"track", "--replay", log_, "--map", "Farm", "--layer", "X", "--mode", "sometimes"},
        QStringList{"track", "--replay", log_, "--map", "Farm", "--layer", "X", "--shape", "circle"},
        QStringList{"track", "--replay", log_, "--map", "Farm", "--layer", "X", "--interval", "0"},
        QStringList{"track", "--replay", log_, "--map", "Farm", "--layer", "X", "--baud", "9600"}}) {
    // The argument lists are: no layer, no source, an unknown mode, an unknown shape, an interval
    // of zero, and --baud with --replay. Each must be a usage error.
    const CliRun r = Cli(args);
    EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains("usage: trevanix-cli")) << r.err.toStdString();
  }
  const CliRun noMap = Cli({"track", "--replay", log_, "--map", "Nowhere", "--layer", "X"});
  // An unknown map name passes argument checks, so it fails with code 1 and not 2.
  EXPECT_EQ(noMap.code, 1);
  EXPECT_TRUE(noMap.err.contains("no map called \"Nowhere\"")) << noMap.err.toStdString();
  const CliRun noFile = Cli({"track", "--replay", dir_.filePath("missing.nmea"), "--map", "Farm", "--layer", "X"});
  EXPECT_EQ(noFile.code, 1);
  EXPECT_TRUE(noFile.err.contains("cannot open")) << noFile.err.toStdString();
  // One usable fix is no line: nothing of it is saved.
  QFile one(dir_.filePath("one.nmea"));
  ASSERT_TRUE(one.open(QIODevice::WriteOnly));
  QFile log(log_);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // Only the first four lines of the log are copied into one.nmea.
  for (int i = 0; i < 4; ++i) one.write(log.readLine());  // two epochs: the first fix waits for the second
  one.close();
  const CliRun shortDrive = Cli({"track", "--replay", one.fileName(), "--map", "Farm", "--layer", "Drive"});
  EXPECT_EQ(shortDrive.code, 1);
  EXPECT_TRUE(shortDrive.err.contains("too few for a line")) << shortDrive.err.toStdString();
  // Each test's SetUp builds a new database in a new directory, so any object on "Drive" here
  // could only come from the short run.
  EXPECT_TRUE(Saved("Drive").empty());
}

}  // namespace
}  // namespace trevanix
