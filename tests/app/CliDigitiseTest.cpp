// trevanix-cli digitise and export-image, run as a user would, checked against PROJ's cct and
// the program's own georef.
#include "images/ImagesTestSupport.h"
#include "store/db/Database.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"

#include <QImage>
#include <QProcess>

using namespace trevanix;
using namespace trevanix::test;

namespace {

// The numbers of a tab-separated line from column first on.
std::vector<double> Numbers(const QString& line, int first, int count) {
  std::vector<double> v;
  const QStringList f = line.split('\t');
  for (int i = first; i < first + count && i < f.size(); ++i) v.push_back(f[i].toDouble());
  v.resize(count);
  return v;
}

// WGS84 degrees of an MGA94 zone 55 position, by cct.
std::pair<double, double> Degrees(double e, double n) {
  const auto out =
      Cct(QStringLiteral("+proj=pipeline ") + MgaPipeline(55) + " +step +proj=unitconvert +xy_in=rad +xy_out=deg",
          {{e, n, 0}});
  return out.empty() ? std::pair{0.0, 0.0} : std::pair{out[0].X, out[0].Y};
}

QString Point(int x, int y, double e, double n) {
  const auto [lon, lat] = Degrees(e, n);
  return QStringLiteral("%1,%2,%3,%4").arg(x).arg(y).arg(lon, 0, 'f', 10).arg(lat, 0, 'f', 10);
}

// A geographic map "Paddocks" and a map "Square" in MGA94 zone 55, each with one polygon.
void BuildMaps(const QString& db) {
  {
    ScriptedPrompts prompts;
    ScopedPrompts scoped(prompts);
    TMapDatabase loader;
    TMapManager manager;
    OpenMappingDatabase(db, manager, loader);
    auto add = [&](const QString& name, int system, int zone, const TMapRect& r) {
      TMap* map = TMap::Create(manager);
      map->Description = name;
      map->SetCoordSystem(TMapCoordSystem(system));
      map->SetZone(zone);
      TMapObject* o = TMapObject::Create(map->AddLayerGroup("Farm")->AddLayer("Paddocks"), otPolygon);
      o->AddPoint(r.West, r.North, 0);
      o->AddPoint(r.East, r.North, 0);
      o->AddPoint(r.East, r.South, 0);
      o->AddPoint(r.West, r.South, 0);
      o->RecalcBounds();
      map->Save();
    };
    add("Paddocks", mcWGS84, 0, {147.002, -35.242, 147.008, -35.248});
    add("Square", mcMGA94, 55, {500200, 6099900, 500800, 6099600});
  }
  CloseAllConnections();
}

}  // namespace

TEST(CliDigitise, TwoPointsOfAKnownPlacementGiveItsCornersWithinAMetre) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  const QString db = dir.filePath("farm.db");
  QImage scan(1000, 1000, QImage::Format_RGB32);
  scan.fill(Qt::darkGreen);
  const QString jpg = dir.filePath("scan.jpg");
  ASSERT_TRUE(scan.save(jpg));
  // The placement: 0.8 m pixels from (512345.6, 6087654.3) in MGA94 zone 55; rows counted from
  // the bottom, so row y lies at South + 0.8 y.
  const double w = 512345.6, n = 6087654.3, px = 0.8, e = w + 1000 * px, s = n - 1000 * px;
  ToolRun r = RunCli({"--db", db, "digitise", jpg, "--map", "Farm", "--tvm", "--point",
                  Point(120, 80, w + 120 * px, s + 80 * px), "--point", Point(880, 940, w + 880 * px, s + 940 * px)});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  ASSERT_EQ(r.Lines().size(), 2);
  EXPECT_EQ(r.Lines()[0],
            "id\tdescription\tcoordsys\twest\tnorth\teast\tsouth\tzone\tmga_west\tmga_north\tmga_east\tmga_south\t"
            "mpp_h\tmpp_v\tangle");
  EXPECT_TRUE(r.Lines()[1].startsWith("1\tscan.jpg\tWGS84\t")) << r.Lines()[1].toStdString();
  EXPECT_EQ(r.Lines()[1].section('\t', 7, 7), "55");
  const std::vector<double> mga = Numbers(r.Lines()[1], 8, 4);
  EXPECT_NEAR(mga[0], w, 1);
  EXPECT_NEAR(mga[1], n, 1);
  EXPECT_NEAR(mga[2], e, 1);
  EXPECT_NEAR(mga[3], s, 1);
  const std::vector<double> geo = Numbers(r.Lines()[1], 3, 4);
  const TMapRect expected = CctCorners(MgaPipeline(55), {w, n, e, s});
  ExpectCornersNear({geo[0], geo[1], geo[2], geo[3]}, expected, 1, "digitised");

  // The registered image and the header file written beside the picture say the same.
  r = RunCli({"--db", db, "images"});
  ASSERT_EQ(r.Lines().size(), 2);
  const std::vector<double> listed = Numbers(r.Lines()[1], 3, 4);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(listed[i], geo[i], 1e-9);
  r = RunCli({"--db", db, "georef", jpg});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  ASSERT_EQ(r.Lines().size(), 2);
  EXPECT_EQ(r.Lines()[1].section('\t', 1, 2), "tvm\tWGS84");
  const std::vector<double> read = Numbers(r.Lines()[1], 4, 4);
  ExpectCornersNear({read[0], read[1], read[2], read[3]}, expected, 1, "georef");

  // Refusals: a registered picture, points that give no rectangle, bad points.
  r = RunCli(
      {"--db", db, "digitise", jpg, "--map", "Farm", "--point", Point(0, 0, w, s), "--point", Point(999, 999, e, n)});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("already registered")) << r.err.toStdString();
  const QString other = dir.filePath("other.jpg");
  ASSERT_TRUE(scan.save(other));
  r = RunCli({"--db", db, "digitise", other, "--map", "Farm", "--point", Point(500, 100, w + 400, s + 80), "--point",
           Point(500, 900, w + 400, s + 720)});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("vertically or horizontally aligned")) << r.err.toStdString();
  EXPECT_EQ(RunCli({"--db", db, "digitise", other, "--map", "Farm", "--point", "1,2,147"}).code, 2);
  EXPECT_EQ(RunCli({"--db", db, "digitise", other, "--map", "Farm", "--point", Point(1, 1, w, s)}).code, 2);
  r = RunCli({"--db", db, "images"});
  EXPECT_EQ(r.Lines().size(), 2);  // nothing more registered
}

TEST(CliExportImage, TheExtentComesBackOnAGeographicAndAnMgaMap) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  const QString db = dir.filePath("farm.db");
  BuildMaps(db);

  // Geographic: 0.01 degrees each way at 35 degrees south is 909 m by 1109 m; the picture's
  // sides keep that ratio, so the view shows the extent as asked.
  const TMapRect geoExtent{147.0, -35.24, 147.01, -35.25};
  ToolRun r = RunCli({"--db", db, "export-image", "--map", "Paddocks", "--extent", "147.0,-35.24,147.01,-35.25", "--size",
                  "401x489", "--out", dir.filePath("geo.png"), "--tvm", "--description", "Paddocks view"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.Lines(), (QStringList{dir.filePath("geo.bmp"), dir.filePath("geo.tvm")}));
  const QImage geo(dir.filePath("geo.bmp"));
  ASSERT_EQ(geo.size(), QSize(401, 489));
  // The paddock's west edge (147.002) crosses the middle row near x = 80; the corner is empty.
  int edge = 0;
  for (int x = 76; x <= 84; ++x) edge += geo.pixelColor(x, 244) != QColor(Qt::white);
  EXPECT_GT(edge, 0);
  EXPECT_EQ(geo.pixelColor(20, 20), QColor(Qt::white));
  const double geoHalfPixel = MetresApart(147.0, -35.245, 147.01, -35.245) / 400 / 2;
  r = RunCli({"--db", db, "georef", dir.filePath("geo.bmp")});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.Lines()[1].section('\t', 1, 2), "tvm\tWGS84");
  std::vector<double> v = Numbers(r.Lines()[1], 4, 4);
  ExpectCornersNear({v[0], v[1], v[2], v[3]}, geoExtent, geoHalfPixel, "geographic");

  // MGA94 zone 55: 1000 m by 500 m in 401 x 201 pixels; registered in metres, read back in degrees.
  const TMapRect mgaExtent{500000, 6100000, 501000, 6099500};
  r = RunCli({"--db", db, "export-image", "--map", "Square", "--extent", "500000,6100000,501000,6099500", "--size",
           "401x201", "--out", dir.filePath("square.JPG"), "--tvm"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.Lines(), (QStringList{dir.filePath("square.JPG"), dir.filePath("square.tvm")}));
  r = RunCli({"--db", db, "georef", dir.filePath("square.JPG")});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  v = Numbers(r.Lines()[1], 4, 4);
  ExpectCornersNear({v[0], v[1], v[2], v[3]}, CctCorners(MgaPipeline(55), mgaExtent), 1000.0 / 400 / 2, "MGA");
  r = RunCli({"--db", db, "images"});
  ASSERT_EQ(r.Lines().size(), 3);
  EXPECT_EQ(r.Lines()[1].section('\t', 1),
            "square.JPG\tMGA94\t500000.000\t6100000.000\t501000.000\t6099500.000\t" + dir.filePath("square.JPG"));

  // A registered picture is never written over, whatever the letter case or extension.
  const QByteArray before = ReadBytes(dir.filePath("geo.bmp"));
  r = RunCli({"--db", db, "export-image", "--map", "Paddocks", "--extent", "147.0,-35.24,147.01,-35.25", "--size", "40x40",
           "--out", dir.filePath("GEO.tif")});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("the filepath")) << r.err.toStdString();
  EXPECT_EQ(ReadBytes(dir.filePath("geo.bmp")), before);
  EXPECT_EQ(RunCli({"--db", db, "export-image", "--map", "Nowhere", "--extent", "1,2,3,1", "--size", "40x40", "--out",
                 dir.filePath("x.bmp")})
                .code,
            1);
  EXPECT_EQ(
      RunCli({"--db", db, "export-image", "--map", "Square", "--size", "40x40", "--out", dir.filePath("x.bmp")}).code, 2);
}
