// trevanix-cli images and render with images, run as a user would.
#include "ToolRun.h"

#include "images/ImagesTestSupport.h"

#include <QImage>
#include <QProcess>

using namespace trevanix;
using namespace trevanix::test;

namespace {

// A WGS84 GeoTIFF of one colour (red, green, blue bytes).
QString Photo(const QDir& dir, const QString& name, const QStringList& corners, int r, int g, int b) {
  const QString out = dir.filePath(name);
  const ToolRun run =
      RunTool("gdal_create",
              QStringList{"-q", "-of", "GTiff", "-outsize", "60", "40", "-bands", "3", "-burn", QString::number(r),
                          "-burn", QString::number(g), "-burn", QString::number(b), "-a_srs", "EPSG:4326", "-a_ullr"} +
                  corners + QStringList{out});
  EXPECT_EQ(run.code, 0) << run.err.toStdString();
  return out;
}

}  // namespace

TEST(CliImages, AddListAndRenderUnderThePolygons) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  const QString db = dir.filePath("farm.db");
  // A paddock polygon over the middle of the photo.
  WriteBytes(dir.filePath("paddock.geojson"),
             R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"Top"},)"
             R"("geometry":{"type":"Polygon","coordinates":[[[147.001,-35.0005],[147.003,-35.0005],)"
             R"([147.003,-35.0015],[147.001,-35.0015],[147.001,-35.0005]]]}}]})");
  ToolRun r = RunCli({"--db", db, "import", "--format", "geojson", "--map", "Farm", dir.filePath("paddock.geojson")});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();

  const QString photo = Photo(dir, "photo.tif", {"147.0", "-35.0", "147.004", "-35.002"}, 30, 160, 40);
  r = RunCli({"--db", db, "images", "--add", photo, "--map", "Farm", "--description", "Summer 2024"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  ASSERT_EQ(r.Lines().size(), 2);
  EXPECT_EQ(r.Lines()[0], "id\tdescription\tcoordsys\twest\tnorth\teast\tsouth\tfile");
  EXPECT_EQ(r.Lines()[1], "1\tSummer 2024\tWGS84\t147.000000000\t-35.000000000\t147.004000000\t-35.002000000\t" + photo);

  // Without a georeference: refused, nothing registered.
  QImage plain(8, 8, QImage::Format_RGB32);
  plain.fill(Qt::gray);
  ASSERT_TRUE(plain.save(dir.filePath("plain.jpg")));
  r = RunCli({"--db", db, "images", "--add", dir.filePath("plain.jpg"), "--map", "Farm"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("plain.jpg")) << r.err.toStdString();
  EXPECT_EQ(RunCli({"--db", db, "images", "--add", photo}).code, 2);  // --map is needed
  EXPECT_EQ(RunCli({"--db", db, "images", "--map", "Farm"}).code, 2);

  // A second photo sorts before the first by descending description.
  Photo(dir, "west.tif", {"146.996", "-35.0", "147.0", "-35.002"}, 200, 180, 40);
  ASSERT_EQ(
      RunCli({"--db", db, "images", "--add", dir.filePath("west.tif"), "--map", "Farm", "--description", "Winter 2023"})
          .code,
      0);
  r = RunCli({"--db", db, "images"});
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.Lines().size(), 3);
  EXPECT_TRUE(r.Lines()[1].startsWith("2\tWinter 2023\t"));
  EXPECT_TRUE(r.Lines()[2].startsWith("1\tSummer 2024\t"));

  // Render: the photos under the paddock's outline, white beyond them.
  const QString png = dir.filePath("farm.png");
  r = RunCli({"--db", db, "render", "--map", "Farm", "--extent", "146.995,-34.9995,147.005,-35.0025", "--size", "400x120",
           "--out", png, "--crisp"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QImage out(png);
  ASSERT_FALSE(out.isNull());
  auto at = [&](double lon, double lat) {
    const int x = int((lon - 146.995) / 0.010 * 399 + 0.5), y = int((-34.9995 - lat) / 0.003 * 119 + 0.5);
    return out.pixelColor(x, y);
  };
  EXPECT_EQ(at(147.0005, -35.0018), QColor(30, 160, 40));  // the photo
  EXPECT_EQ(at(146.998, -35.001), QColor(200, 180, 40));   // the other photo
  EXPECT_EQ(at(147.0045, -35.001), QColor(Qt::white));     // beyond the photos
  // The polygon is drawn over the photo: its outline crosses the photo in the colour of its pen.
  int notPhoto = 0;
  const int y = int((-34.9995 - -35.001) / 0.003 * 119 + 0.5);
  const int x0 = int((147.0008 - 146.995) / 0.010 * 399), x1 = int((147.0012 - 146.995) / 0.010 * 399) + 1;
  for (int x = x0; x <= x1; ++x) notPhoto += out.pixelColor(x, y) != QColor(30, 160, 40);
  EXPECT_GT(notPhoto, 0) << "the paddock's west edge is not drawn over the photo";
}
