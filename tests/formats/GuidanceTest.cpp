// Guidance-system files: the binary flight records, flight-file names, flight-result folders
// (tracks, drops, day grouping, CSV), Rinex logs and drop files, from files the tests write.
#include "FormatsTestSupport.h"
#include "GuidanceWriters.h"
#include "formats/GuidanceFormat.h"
#include "geo/CoordSystems.h"

#include <QProcessEnvironment>
#include <QStandardPaths>
#include <cmath>

namespace trevanix::test {
namespace {

FlightFix Fix(int i, uint16_t speed = 3000, bool drop = false) {
  FlightFix f;
  f.time = 2 * 3600 * 100 + i * 100;  // 02:00:00 GPS plus i seconds
  f.lat = -27.5 - i * 0.001;
  f.lon = 151.9 + i * 0.001;
  f.speed = speed;
  f.altitude = int16_t(100 + i);
  f.drop = drop;
  return f;
}

TEST(FlightRecords, RecordsAreReadByTheirLengthOnly) {
  struct Case {
    const char* what;
    QByteArray bytes;
    std::vector<double> lats;  // of the positions read, in order
    int other;
    bool truncated;
    int64_t stray;
  };
  const QByteArray one = PositionRecord(Fix(1), false), two = PositionRecord(Fix(2), true);
  const std::vector<Case> cases = {
      {"one- and two-byte sync", one + two, {-27.501, -27.502}, 0, false, 0},
      {"other types holding 0xFB 0x03 are passed over whole",
       OtherRecord() + two + OtherRecord(0) + OtherRecord(4) + one,
       {-27.502, -27.501},
       3,
       false,
       0},
      {"truncated last record", two + PositionRecord(Fix(3)).left(40), {-27.502}, 0, true, 0},
      {"truncated after the sync bytes", two + QByteArray("\xFB\xFB"), {-27.502}, 0, true, 0},
      {"a cut other record ends the data", two + OtherRecord().left(20), {-27.502}, 0, true, 0},
      {"bytes before and between records",
       QByteArray("\x01\x02\x03") + one + QByteArray("xy") + two,
       {-27.501, -27.502},
       0,
       false,
       5},
      {"empty", QByteArray(), {}, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FlightRecords r = ReadFlightRecords(c.bytes);
    ASSERT_EQ(r.positions.size(), c.lats.size());
    for (size_t i = 0; i < c.lats.size(); ++i) EXPECT_NEAR(r.positions[i].latitude / 1e6, c.lats[i], 1e-9);
    EXPECT_EQ(r.otherRecords, c.other);
    EXPECT_EQ(r.truncated, c.truncated);
    EXPECT_EQ(r.strayBytes, c.stray);
  }
  // Every field of the payload lands where it belongs.
  FlightFix f = Fix(4, 2806, true);
  f.altitude = -12, f.easting = 512345, f.northing = 6954321;
  const FlightRecord rec = ReadFlightRecords(PositionRecord(f)).positions.at(0);
  EXPECT_EQ(rec.time, f.time);
  EXPECT_EQ(rec.longitude, 151904000);
  EXPECT_EQ(rec.speed, 2806);
  EXPECT_EQ(rec.altitude, -12);
  EXPECT_EQ(rec.easting, 512345);
  EXPECT_EQ(rec.northing, 6954321);
  EXPECT_TRUE(rec.drop);
  EXPECT_EQ(FlightSpeedKmh(2806), 101);
  EXPECT_EQ(FlightSpeedKmh(2778), 100);
  EXPECT_EQ(FlightSpeedKmh(2750), 99);
}

TEST(FlightRecords, NamesGiveTheStartInTheChosenTimeZone) {
  const QDate today(2026, 3, 10);
  struct Case {
    QString name;
    int tz;
    QString expected;  // yyyy-MM-dd hh:mm, empty: no start
  };
  const std::vector<Case> cases = {
      {"n6030712-A45.t01", 8, "2026-03-07 20:45"},
      {"n6030712-A45.t01", 10, "2026-03-07 22:45"},
      {"n6030702-A05.T02", -5, "2026-03-06 21:05"},
      {"N6030720-A00.t01", 8, "2026-03-08 04:00"},  // across midnight into the next day
      {"n6031112-A00.t01", 0, "2016-03-11 12:00"},  // tomorrow: the decade before
      {"n9123100-B59.t01", 0, "2019-12-31 00:59"},
      {"n6023012-A00.t01", 0, ""},  // 30 February
      {"n6031225-A00.t01", 0, ""},  // hour 25
      {"n6x31212-A00.t01", 0, ""},
      {"n60312", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const std::optional<QDateTime> start = FlightStartFromName(c.name, c.tz, today);
    EXPECT_EQ(start ? start->toString("yyyy-MM-dd hh:mm") : QString(), c.expected);
  }
  EXPECT_TRUE(IsFlightFileName("N6030712-A45.T01"));
  EXPECT_FALSE(IsFlightFileName("d6030712-A45.t01"));
  EXPECT_FALSE(IsFlightFileName("n6030712.csv"));
}

struct Flights : FormatsFixture {
  Flights() { map->SetCoordSystem(mcWGS84); }

  QString folder() const { return dir.filePath("flights"); }

  void writeFlight(const QString& relative, const QByteArray& bytes) {
    const QString path = QDir(folder()).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  ImportSummary import(FlightOptions options) {
    ImportTarget target;
    target.map = map;
    if (!options.today) options.today = [] { return QDate(2026, 3, 10); };
    target.flights = options;
    return FlightResultsImporter().read(folder(), target, prompts, progress);
  }

  TMapLayer* layer(const QString& group, const QString& name) {
    TMapLayerGroup* g = map->FindLayerGroupByName(group);
    return g ? g->FindLayerByName(name) : nullptr;
  }

  static QString read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
  }
};

// The speed threshold and every n-th point decide the track; drops come from the indicator.
TEST_F(Flights, TrackKeepsFastPointsAtEveryNthRecord) {
  QByteArray bytes;
  // index: 0 fast, 1 fast, 2 slow (99 km/h), 3 fast, 4 at 100 km/h, 5 fast drop, 6 fast
  const std::vector<uint16_t> speeds = {2806, 2806, 2750, 2806, 2778, 2806, 2806};
  for (int i = 0; i < int(speeds.size()); ++i) bytes += PositionRecord(Fix(i, speeds[i], i == 5), i % 2 == 0);
  writeFlight(FlightFileName(6, 3, 7, 12, 45), bytes);

  struct Case {
    int every;
    std::vector<int> kept;
  };
  for (const Case& c : std::vector<Case>{{1, {0, 1, 3, 5, 6}}, {2, {0, 6}}, {3, {0, 3, 6}}}) {
    SCOPED_TRACE(c.every);
    while (!map->LayerGroups().Empty()) map->LayerGroups().First()->Destroy();
    FlightOptions o;
    o.everyNth = c.every;
    const ImportSummary s = import(o);
    TMapLayer* paths = layer("Flight Paths", "Flight 1 Paths");
    ASSERT_NE(paths, nullptr);
    ASSERT_EQ(paths->Objects().Count(), 1);
    TMapObject* line = paths->Objects().First();
    EXPECT_EQ(line->Style().LineColor, 0xFF0000u);  // flight 1 of the palette
    ASSERT_EQ(line->PointCount(), int(c.kept.size()));
    for (size_t k = 0; k < c.kept.size(); ++k) {
      EXPECT_NEAR(line->Points()[k].Y, Fix(c.kept[k]).lat, 1e-9);
      EXPECT_NEAR(line->Points()[k].X, Fix(c.kept[k]).lon, 1e-9);
    }
    TMapLayer* drops = layer("Bait Drops", "Flight 1 Bait Drops");
    ASSERT_NE(drops, nullptr);
    ASSERT_EQ(drops->Objects().Count(), 1);
    EXPECT_NEAR(drops->Objects().First()->Points()[0].Y, Fix(5).lat, 1e-9);
    TMapLayer* labels = layer("Flight Labels", "Flight 1 Labels");
    ASSERT_NE(labels, nullptr);
    ASSERT_EQ(labels->Objects().Count(), 1);
    EXPECT_EQ(labels->Objects().First()->PointText(0), "07/03 - Flight 1A (1 Baits)");
    EXPECT_EQ(s.message.section('\n', 0, 0), "1 files were imported successfully.");
  }
}

// Files are grouped by their local flight day: with eight hours added, 15:30 and 17:10 GPS
// time fall on two days; without, on one. A shared counter runs on across imports and can be
// reset; the CSV file of each day holds the lines of all its files.
TEST_F(Flights, DaysAcrossMidnightFlightNumbersAndCsv) {
  writeFlight(FlightFileName(6, 3, 7, 15, 30, 'A'), PositionRecord(Fix(0, 3000, true)) + PositionRecord(Fix(1)));
  writeFlight("sub/" + FlightFileName(6, 3, 7, 17, 10, 'B'), PositionRecord(Fix(2)) + PositionRecord(Fix(3)));
  writeFlight("other.txt", "not a flight");

  auto counter = std::make_shared<int>(0);
  FlightOptions o;
  o.flightCounter = counter;
  o.writeCsv = true;
  o.timezoneHours = 8;
  import(o);
  EXPECT_EQ(*counter, 2);
  EXPECT_NE(layer("Flight Paths", "Flight 1 Paths"), nullptr);
  EXPECT_NE(layer("Flight Paths", "Flight 2 Paths"), nullptr);
  const QString day1 = read(dir.filePath("flights/CSV/20260307.csv")),
                day2 = read(dir.filePath("flights/CSV/20260308.csv"));
  EXPECT_EQ(day1.count("\r\n"), 3) << day1.toStdString();
  EXPECT_EQ(day2.count("\r\n"), 3) << day2.toStdString();

  // The CSV line of the first record, with its grid position from PROJ.
  const std::vector<TMapXY> grid = Cs2cs({{Fix(0).lon, Fix(0).lat}}, true, 56);
  ASSERT_EQ(grid.size(), 1u);
  const QStringList lines = day1.split("\r\n");
  EXPECT_EQ(lines[0], "TimeLocal,TimeGPS,LAT,LON,ALTm,BAIT,Xm,Ym,\"MGA Zone\"");
  EXPECT_EQ(lines[1], QString::asprintf("10:00:00:000,7200.00,-27.500000,151.900000,100,1,%d,%d,56",
                                        int(std::lround(grid[0].X)), int(std::lround(grid[0].Y))));
  EXPECT_TRUE(lines[2].startsWith("10:00:01:000,7201.00,-27.501000,151.901000,101,0,"));

  // The next import of the run numbers on from 3; with no time difference both files are one day.
  o.timezoneHours = 0;
  o.writeCsv = false;
  import(o);
  EXPECT_EQ(*counter, 3);
  TMapLayer* third = layer("Flight Paths", "Flight 3 Paths");
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->Objects().Count(), 2);  // one line per file of the day
  // A fresh counter starts at flight 1 again.
  *counter = 0;
  import(o);
  EXPECT_EQ(*counter, 1);
}

TEST_F(Flights, DropFilesDoubtfulSizesAndErrors) {
  writeFlight(FlightFileName(6, 3, 7, 12, 0), PositionRecord(Fix(0)) + PositionRecord(Fix(1)).left(30));
  writeFlight("D" + FlightFileName(6, 3, 7, 12, 0).mid(1),
              "1 x y -27.6 152.0\n2,x,y,-27.7,152.1\t9\nshort line\n3 x y abc 152\n4 x y -95 152\n");
  FlightOptions o;
  o.dropsFromFiles = true;
  const ImportSummary s = import(o);
  TMapLayer* drops = layer("Bait Drops", "Flight 1 Bait Drops");
  ASSERT_NE(drops, nullptr);
  ASSERT_EQ(drops->Objects().Count(), 2);
  EXPECT_TRUE(s.message.contains("might be in error")) << s.message.toStdString();
  EXPECT_EQ(layer("Flight Labels", "Flight 1 Labels")->Objects().First()->PointText(0), "07/03 - Flight 1A (2 Baits)");

  QTemporaryDir empty;
  ImportTarget target;
  target.map = map;
  EXPECT_THROW(FlightResultsImporter().read(empty.path(), target, prompts, progress), EMapError);
  target.flights.everyNth = 21;
  EXPECT_THROW(FlightResultsImporter().read(folder(), target, prompts, progress), EMapError);
}

// Grid positions: read in the zone of the record's latitude and longitude, or in the zone
// next to it that the guidance system kept across the boundary; the CSV keeps the record's grid.
TEST_F(Flights, UtmPositionsFromTheGridInTheirZone) {
  struct Case {
    const char* what;
    double lon;
    int writtenZone;  // the zone the record's easting and northing were computed in
  };
  const std::vector<Case> cases = {{"the record's own zone", 152.0, 56},
                                   {"east of the boundary, written in the zone to the west", 150.1, 55},
                                   {"west of the boundary, written in the zone to the east", 149.9, 56}};
  QByteArray bytes;
  std::vector<TMapXY> expected;
  for (size_t i = 0; i < cases.size(); ++i) {
    FlightFix f = Fix(int(i));
    f.lon = cases[i].lon;
    f.lat = -27.5;
    const std::vector<TMapXY> grid = Cs2cs({{f.lon, f.lat}}, true, cases[i].writtenZone);
    ASSERT_EQ(grid.size(), 1u);
    // Whole metres, as the records hold them; where those lie is PROJ's inverse in that zone.
    f.easting = int32_t(std::lround(grid[0].X));
    f.northing = int32_t(std::lround(grid[0].Y));
    expected.push_back(Cs2cs({{double(f.easting), double(f.northing)}}, false, cases[i].writtenZone).at(0));
    FlightRecord rec;
    rec.latitude = int32_t(std::lround(f.lat * 1e6));
    rec.longitude = int32_t(std::lround(f.lon * 1e6));
    rec.easting = f.easting;
    rec.northing = f.northing;
    const std::optional<FlightGridPlace> p = FlightGridPosition(rec, mcMGA94);
    ASSERT_TRUE(p) << cases[i].what;
    EXPECT_EQ(p->zone, cases[i].writtenZone) << cases[i].what;
    EXPECT_NEAR(p->lon, expected.back().X, 1e-8) << cases[i].what;
    EXPECT_NEAR(p->lat, expected.back().Y, 1e-8) << cases[i].what;
    bytes += PositionRecord(f);
  }
  // A grid position that lies nowhere near its latitude and longitude, nor in a zone beside it.
  FlightRecord far;
  far.latitude = -27500000, far.longitude = 152000000, far.easting = 0, far.northing = 0;
  EXPECT_FALSE(FlightGridPosition(far, mcMGA94));
  EXPECT_FALSE(FlightGridPosition(far, mcWGS84));

  writeFlight(FlightFileName(6, 3, 7, 12, 45), bytes);
  FlightOptions o;
  o.utmGrid = mcMGA94;
  o.writeCsv = true;
  import(o);
  TMapLayer* paths = layer("Flight Paths", "Flight 1 Paths");
  ASSERT_NE(paths, nullptr);
  ASSERT_EQ(paths->Objects().Count(), 1);
  TMapObject* line = paths->Objects().First();
  ASSERT_EQ(line->PointCount(), 3);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(line->Points()[i].X, expected[i].X, 1e-8) << cases[i].what;
    EXPECT_NEAR(line->Points()[i].Y, expected[i].Y, 1e-8) << cases[i].what;
  }
  const QStringList csv = read(dir.filePath("flights/CSV/20260307.csv")).split("\r\n");
  ASSERT_GE(csv.size(), 3);
  const std::vector<TMapXY> written = Cs2cs({{150.1, -27.5}}, true, 55);
  EXPECT_TRUE(
      csv[2].endsWith(QStringLiteral(",%1,%2,55").arg(std::lround(written[0].X)).arg(std::lround(written[0].Y))))
      << csv[2].toStdString();
  EXPECT_TRUE(csv[2].contains(",-27.500000,150.100000,")) << csv[2].toStdString();

  FlightOptions bad;
  bad.utmGrid = mcWGS84;
  EXPECT_THROW(import(bad), EMapError);
}

// The imports end to end through the built command line.
TEST_F(Flights, CommandLineImportsFlightsRinexAndDrops) {
  writeFlight(FlightFileName(6, 3, 7, 15, 30, 'A'), PositionRecord(Fix(0, 3000, true)) + PositionRecord(Fix(1)));
  writeFlight(FlightFileName(6, 3, 7, 17, 10, 'B'), PositionRecord(Fix(2)) + PositionRecord(Fix(3)));
  const QString db = dir.filePath("Mapping.db");
  auto cli = [&](const QStringList& args) { return RunCli(QDir(dir.path()), db, args); };
  // Eight hours on: two flight days, six layers; a line, a drop and a label, then a line.
  ToolRun r = cli({"import", "--format", "flights", "--map", "Air", "--csv", folder()});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(folder() + "\t6\t4")) << r.out.toStdString();
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("flights/CSV/20260307.csv")) ||
              QFileInfo::exists(dir.filePath("flights/CSV/20160307.csv")));
  // Without a time difference both files fall on one day: three layers.
  r = cli({"import", "--format", "flights", "--map", "Air2", "--timezone", "0", folder()});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(folder() + "\t3\t4")) << r.out.toStdString();

  const QString log = dir.filePath("guide.log");
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("$OPERATION:,WAYPOINTS\nBore 1,-27.55,151.92\nGate,-27.56,151.93\n");
  f.close();
  r = cli({"import", "--format", "rinex", "--map", "Air", log});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(log + "\t1\t2")) << r.out.toStdString();
  const QString drops = dir.filePath("D1.drp");
  QFile d(drops);
  ASSERT_TRUE(d.open(QIODevice::WriteOnly));
  d.write("1 a b -27.6 152.0\n2 a b -27.61 152.01\n");
  d.close();
  r = cli({"import", "--format", "drop", "--map", "Air", drops});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(drops + "\t1\t2")) << r.out.toStdString();

  // SoilTrax and Fugro files; grid Fugro positions take their system from --from.
  const QString sxe = dir.filePath("run.sxe");
  QFile x(sxe);
  ASSERT_TRUE(x.open(QIODevice::WriteOnly));
  x.write("$paddock:,North\n$operation:,waypoints\nBore,-27.55,151.92\n$endlayer:\n");
  x.close();
  r = cli({"import", "--format", "soiltrax", "--map", "Air", sxe});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(sxe + "\t1\t1")) << r.out.toStdString();
  const QString ope = dir.filePath("a.ope");
  QFile o(ope);
  ASSERT_TRUE(o.open(QIODevice::WriteOnly));
  o.write("h\n0,6960000,400000,0,x,a;Dam;b\n1,6960000,400100,0\n2,6960100,400100,0\n");
  o.close();
  EXPECT_EQ(cli({"import", "--format", "fugro", "--map", "Air", ope}).code, 1);  // no system given
  r = cli({"import", "--format", "fugro", "--map", "Air", "--from", "MGA94:56", ope});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(ope + "\t2\t2")) << r.out.toStdString();

  // A TraxNav project: its grid system from --from.
  const QString prj = dir.filePath("farm.prj");
  for (const auto& [name, text] : std::vector<std::pair<QString, QByteArray>>{
           {"farm.prj", "p\n"}, {"farm.cor", "6960000 400000 1\n6960000 400100 1\n6960100 400100 1\n"}}) {
    QFile t(dir.filePath(name));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(text);
  }
  r = cli({"import", "--format", "traxnav", "--map", "Air", "--from", "MGA94:56", prj});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(prj + "\t1\t1")) << r.out.toStdString();

  struct Bad {
    QStringList args;
    int code;
    const char* message;
  };
  for (const Bad& b : std::vector<Bad>{{{"--format", "flights", log}, 1, "no folder"},
                                       {{"--format", "flights", "--every", "21", folder()}, 2, "--every"},
                                       {{"--format", "flights", "--timezone", "x", folder()}, 2, "--timezone"},
                                       {{"--format", "rinex", folder()}, 1, "no file"}}) {
    r = cli(QStringList{"import"} + b.args);
    EXPECT_EQ(r.code, b.code) << b.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(b.message)) << r.err.toStdString();
  }
}

// A TraxNav project in MGA94 zone 56 read into a zone 55 map: the grid system is asked once,
// every file's positions move into the map's zone as PROJ puts them; polygons split where the
// polygon number changes; flight-line names shorten "LINE 120" to "L12".
TEST_F(FormatsFixture, TraxNavProjectFilesIntoTheMapsZone) {
  map->SetCoordSystem(mcMGA94);
  map->SetZone(55);
  auto write = [&](const QString& name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
  };
  const QString prj = write("farm.prj", "project\n");
  write("farm.COR",
        "6960000 400000 1\n6960000 400100 1\n6960100 400100 1\n"
        "6961000 401000 7\n6961000 401100 7\n6961100 401100 7\nshort 1\n");
  write("farm.xcl", "6962000,402000,1\n6962000,402100,1\n6962100,402100,1\n");
  write("farm.xyz", "LINE 120\n400000 6960000\n400500 6960000\nEdge\n400000 6960100\n400500 6960100\n");
  write("farm.no1", "3 6960050 400050 Tank\n1 6960050 400050 NotMe\n");
  prompts.reply(QStringList{"MGA94"}).reply(QString("56"));
  ImportTarget target;
  target.map = map;
  const ImportSummary s = TraxNavProjectImporter().read(prj, target, prompts, progress);
  TMapLayerGroup* g = map->FindLayerGroupByName("TraxNav - farm.prj");
  ASSERT_NE(g, nullptr);
  auto objects = [&](const char* layer, int32_t type) {
    std::vector<TMapObject*> out;
    if (TMapLayer* l = g->FindLayerByName(layer))
      for (TMapObject* o : l->Objects())
        if (o->ObjectType() == type) out.push_back(o);
    return out;
  };
  ASSERT_EQ(objects("Boundary", otPolygon).size(), 2u);
  ASSERT_EQ(objects("Exclusion Zones", otPolygon).size(), 1u);
  EXPECT_EQ(objects("Exclusion Zones", otPolygon)[0]->Style().FillColor, 0xFFFFFFu);
  ASSERT_EQ(objects("Flight Line", otLine).size(), 2u);
  const std::vector<TMapObject*> names = objects("Flight Line Number", otLabel);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0]->PointText(0), "L12");
  EXPECT_EQ(names[1]->PointText(0), "Edge");
  ASSERT_EQ(objects("Waypoints", otPoint).size(), 1u);
  EXPECT_EQ(s.objects, 2 + 1 + 4 + 1);
  // Zone 56 to geographic to zone 55, by PROJ.
  const std::vector<TMapXY> geo = Cs2cs({{400000, 6960000}, {400050, 6960050}}, false, 56);
  const std::vector<TMapXY> in55 = Cs2cs(geo, true, 55);
  ASSERT_EQ(in55.size(), 2u);
  TMapObject* first = objects("Boundary", otPolygon)[0];
  EXPECT_NEAR(first->Points()[0].X, in55[0].X, 0.01);
  EXPECT_NEAR(first->Points()[0].Y, in55[0].Y, 0.01);
  EXPECT_NEAR(objects("Flight Line", otLine)[0]->Points()[0].X, in55[0].X, 0.01);
  EXPECT_NEAR(objects("Waypoints", otPoint)[0]->Points()[0].X, in55[1].X, 0.01);
  EXPECT_NEAR(objects("Waypoints", otPoint)[0]->Points()[0].Y, in55[1].Y, 0.01);
}

// A Rinex log into a grid map: GDA94 longitude/latitude lines and MGA94 grid lines land in the
// map's zone as PROJ puts them; comments, short lines and other operations are passed over.
TEST_F(FormatsFixture, RinexLogIntoAGridMap) {
  map->SetCoordSystem(mcMGA94);
  map->SetZone(56);
  const QString path = dir.filePath("guide.log");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(
      "// a comment\n$OPERATION:,BOUNDARIES\n"
      "1,151.9,-27.5,0\n2,151.91,-27.5,0\n3,400000,6960000,56\nshort,1\n+\n"
      "$operation:,WeedMapping\n"
      "1 151.95 -27.6 0 0 3\n2 151.96 -27.61 0 0 3\n+\n"
      "$OPERATION:,SPRAYING\n1,151.0,-27.0,0\n2,151.1,-27.0,0\n"
      "$OPERATION:,WAYPOINTS\nBore 1,-27.55,151.92\nbad,x,151\n");
  f.close();
  ImportTarget target;
  target.map = map;
  const ImportSummary s = RinexImporter().read(path, target, prompts, progress);
  EXPECT_EQ(s.objects, 3);
  EXPECT_EQ(s.message, "Imported 3 objects from file");
  TMapLayerGroup* g = map->FindLayerGroupByName("Rinex");
  ASSERT_NE(g, nullptr);
  TMapLayer* b = g->FindLayerByName("Boundaries");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Objects().Count(), 2);
  TMapObject* polygon = b->Objects().First();
  TMapObject* weeds = b->Objects().Last();
  EXPECT_EQ(polygon->ObjectType(), otPolygon);
  EXPECT_EQ(weeds->ObjectType(), otLine);
  EXPECT_EQ(weeds->Style().LineColor, 0x0000FFu);
  const std::vector<TMapXY> expected = Cs2cs({{151.9, -27.5}, {151.91, -27.5}}, true, 56);
  ASSERT_EQ(polygon->PointCount(), 3);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(polygon->Points()[i].X, expected[i].X, 0.01);
    EXPECT_NEAR(polygon->Points()[i].Y, expected[i].Y, 0.01);
  }
  EXPECT_NEAR(polygon->Points()[2].X, 400000, 1e-6);  // already in the map's grid and zone
  EXPECT_NEAR(polygon->Points()[2].Y, 6960000, 1e-6);
  TMapLayer* w = g->FindLayerByName("Waypoints");
  ASSERT_NE(w, nullptr);
  const std::vector<TMapXY> bore = Cs2cs({{151.92, -27.55}}, true, 56);
  TMapObject* point = nullptr;
  for (TMapObject* o : w->Objects())
    if (o->ObjectType() == otPoint) point = o;
  ASSERT_NE(point, nullptr);
  EXPECT_NEAR(point->Points()[0].X, bore[0].X, 0.01);
  EXPECT_NEAR(point->Points()[0].Y, bore[0].Y, 0.01);

  const QString none = dir.filePath("none.log");
  QFile n(none);
  ASSERT_TRUE(n.open(QIODevice::WriteOnly));
  n.write("// nothing here\n1,2,3,4\n");
  n.close();
  EXPECT_EQ(RinexImporter().read(none, target, prompts, progress).message, "No boundaries or waypoints found in file");
}

}  // namespace
}  // namespace trevanix::test
