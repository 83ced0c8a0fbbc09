// Hand-placed images: the rectangle from control points, its save with the points, replacing
// an image of the same file and reading a chosen georeference file.
#include "base/Numbers.h"
#include "images/ImageDigitise.h"
#include "images/ImagesTestSupport.h"
#include "images/PlaceImage.h"
#include "store/db/DbTestSupport.h"
#include "store/db/ImageStore.h"
#include "store/model/StandardLayers.h"

#include <QFileInfo>
#include <QImage>

using namespace trevanix;
using namespace trevanix::test;

namespace {

// A control point given by its MGA94 position in a zone.
struct GridPoint {
  int x, y;  // y from the bottom
  double e, n;
};

std::vector<ControlPoint> FromGrid(const std::vector<GridPoint>& grid, int zone) {
  std::vector<ControlPoint> points;
  for (const GridPoint& g : grid) {
    double lon = 0, lat = 0;
    int z = 0;
    ConvertCoords(mcMGA94, mcWGS84, lon, lat, z, g.e, g.n, zone);
    points.push_back({g.x, g.y, lon, lat, 0});
  }
  return points;
}

struct CornerCase {
  const char* name;
  std::vector<GridPoint> grid;
  int zone;
  bool computed, someUnused;
  TMapRect mga;  // expected when computed
  double mppH, mppV;
};

}  // namespace

TEST(ComputeCorners, Table) {
  const std::vector<CornerCase> cases = {
      // 1 m pixels, the placement 500000..501000 x 6099000..6100000 in zone 55.
      {"two diagonal points",
       {{100, 100, 500100, 6099100}, {900, 900, 500900, 6099900}},
       55,
       true,
       false,
       {500000, 6100000, 501000, 6099000},
       1,
       1},
      {"the other diagonal, 2 m pixels",
       {{0, 1000, 600000, 6200000}, {1000, 0, 602000, 6198000}},
       55,
       true,
       false,
       {600000, 6200000, 602000, 6198000},
       2,
       2},
      // C lies 5 m east of A over 10 pixels: that pair gives no horizontal scale (it would
      // give 0.5 m); C's horizontal scale comes from B.
      {"a pair too close in one direction is ignored",
       {{100, 100, 500100, 6099100}, {900, 900, 500900, 6099900}, {110, 500, 500105, 6099500}},
       55,
       true,
       false,
       {double(Round(500100 - 100 * ((1 + 795.0 / 790) / 2))), 6100000, 0, 6099000},
       (1 + 795.0 / 790) / 2,
       1},
      {"points that differ only in latitude give no horizontal scale",
       {{500, 100, 500500, 6099100}, {500, 900, 500500, 6099900}},
       55,
       false,
       false,
       {},
       0,
       0},
      {"points within 10 m in both directions give nothing",
       {{100, 100, 500100, 6099100}, {900, 900, 500108, 6099108}},
       55,
       false,
       false,
       {},
       0,
       0},
      // B has no partner more than 10 m away east or west: one horizontal pair of two.
      {"aligned points are left out and warned about",
       {{100, 100, 500100, 6099100}, {500, 500, 500105, 6099500}, {900, 900, 500112, 6099900}},
       55,
       true,
       true,
       {},
       12.0 / 800,
       1},
      // The picture spans the boundary of zones 54 and 55 (144 degrees east): both points are
      // taken into the first point's zone, so their eastings compare.
      {"points in two zones",
       {{100, 100, 771400, 6099400}, {900, 900, 774600, 6102600}},
       54,
       true,
       false,
       {771000, 6103000, 775000, 6099000},
       4,
       4},
  };
  for (const CornerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DigitisedCorners r = ComputeCorners(FromGrid(c.grid, c.zone), 1000, 1000);
    EXPECT_EQ(r.computed, c.computed);
    if (!c.computed) continue;
    EXPECT_EQ(r.someUnused, c.someUnused);
    EXPECT_EQ(r.zone, c.zone);
    EXPECT_NEAR(r.mppH, c.mppH, 1e-6);
    EXPECT_NEAR(r.mppV, c.mppV, 1e-6);
    if (c.mga.West != 0) {
      EXPECT_EQ(r.mga.West, c.mga.West);
      EXPECT_EQ(r.mga.North, c.mga.North);
      EXPECT_EQ(r.mga.South, c.mga.South);
      if (c.mga.East != 0) {
        EXPECT_EQ(r.mga.East, c.mga.East);
      }
      // Square pixels on the ground: the diagonals agree.
      if (c.mppH == c.mppV) {
        EXPECT_NEAR(r.angle, 0, 1e-9);
      }
    }
    // East follows from West and the horizontal scale, South from North and the vertical one.
    EXPECT_EQ(r.mga.East, double(Round(1000 * r.mppH + r.mga.West)));
    EXPECT_EQ(r.mga.South, double(Round(r.mga.North - 1000 * r.mppV)));
  }
  // A picture drawn 1 m wide and 0.015 m high per pixel is far from north aligned.
  const DigitisedCorners skew = ComputeCorners(FromGrid(cases[5].grid, 55), 1000, 1000);
  EXPECT_GT(std::fabs(skew.angle), 5);
  EXPECT_THROW(ComputeCorners(FromGrid({{1, 1, 500000, 6100000}}, 55), 10, 10), EMapError);
  EXPECT_THROW(ComputeCorners({{0, 0, 147, -35, 0}, {9, 9, 147, -95, 0}}, 10, 10), ECoordsError);
}

TEST(ComputeCorners, RotationThresholds) {
  const struct {
    double angle;
    const char* starts;  // empty: no message
  } cases[] = {{1.2, ""},      {1.5, ""},          {-1.5, ""},     {1.6, "A minor"},
               {3, "A minor"}, {-4.99, "A minor"}, {5, "A major"}, {-6, "A major"}};
  for (const auto& c : cases) {
    const QString text = RotationWarning(c.angle);
    EXPECT_EQ(text.left(7), QString(c.starts).left(7)) << c.angle;
    if (*c.starts) {
      EXPECT_TRUE(text.contains(QStringLiteral(" %1 degrees").arg(c.angle, 0, 'f', 2))) << text.toStdString();
    }
  }
}

namespace {

struct DigitiseDb : DbFixture {
  QDir files{dir.path()};

  QString Picture(const QString& name, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = files.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
  }
};

}  // namespace

TEST_F(DigitiseDb, SaveWritesBoundsAndReplacesThePoints) {
  const QString jpg = Picture("scan.jpg", 1000, 1000);
  TMapImage image;
  image.LoadPicture(jpg);
  image.ImagePath = jpg;
  image.Description = "Scan";
  std::vector<ControlPoint> points = FromGrid({{100, 100, 500100, 6099100}, {900, 900, 500900, 6099900}}, 55);
  DigitisedCorners corners = ComputeCorners(points, 1000, 1000);
  SaveDigitised(*manager, image, corners, points);
  ASSERT_GT(image.ImageID, 0);
  EXPECT_TRUE(prompts.messages.isEmpty());  // no rotation

  // The row's bounds are the MGA rectangle in WGS84, as PROJ converts it.
  const std::optional<TImageRow> row = ReadImageRow(image.ImageID);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->CoordSystem, "WGS84");
  EXPECT_EQ(row->Zone, 55);
  ExpectCornersNear(row->Bounds, CctCorners(MgaPipeline(55), {500000, 6100000, 501000, 6099000}), 0.01, "row");
  std::vector<ImageDigitiseRow> rows = ReadImageDigitiseRows(image.ImageID);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].x, 900);
  EXPECT_EQ(rows[1].y, 900);
  EXPECT_DOUBLE_EQ(rows[1].east, points[1].lon);
  EXPECT_DOUBLE_EQ(rows[1].north, points[1].lat);

  // Saved again from three points (one of them pulling the picture out of square): the
  // points replace the old ones, and the rotation is told but does not stop the save.
  points = FromGrid({{100, 100, 500100, 6099100}, {900, 900, 500900, 6099900}, {500, 100, 500500, 6099000}}, 55);
  corners = ComputeCorners(points, 1000, 1000);
  ASSERT_TRUE(corners.computed);
  ASSERT_GT(std::fabs(corners.angle), 1.5);
  const int32_t id = image.ImageID;
  SaveDigitised(*manager, image, corners, points);
  EXPECT_EQ(image.ImageID, id);
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(prompts.messages[0].startsWith("A m")) << prompts.messages[0].toStdString();
  EXPECT_EQ(ReadImageDigitiseRows(id).size(), 3u);
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Images").toInt(), 1);

  // A rectangle that is no place on earth is refused before anything is written.
  DigitisedCorners bad = corners;
  bad.mga = {500000, 9e9, 501000, 6099000};
  TMapImage other;
  other.LoadPicture(jpg);
  other.ImagePath = files.filePath("other.jpg");
  other.Description = "Other";
  EXPECT_THROW(SaveDigitised(*manager, other, bad, points), Exception);
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Images").toInt(), 1);
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM ImageDigitise").toInt(), 3);
}

TEST_F(DigitiseDb, ReplacingAnImageForgetsItsObjectsAndPointsButKeepsTheFile) {
  const QString jpg = Picture("farm.jpg", 100, 100);
  TMap* map = TMap::Create(*manager);
  map->Description = "Farm";
  AddStandardLayers(*map);
  std::vector<int32_t> ids;
  for (int i = 0; i < 2; ++i) {  // the same file registered twice, as older databases have it
    auto image = std::make_unique<TMapImage>();
    image->LoadPicture(jpg);
    image->ImagePath = jpg;
    image->Description = QStringLiteral("Farm %1").arg(i);
    const auto points = FromGrid({{10, 10, 500100, 6099100}, {90, 90, 500900, 6099900}}, 55);
    SaveDigitised(*manager, *image, ComputeCorners(points, 100, 100), points);
    ids.push_back(image->ImageID);
    AddImageObject(*AerialPhotoLayer(*map), std::move(image));
  }
  map->Save();
  const QString kept = Picture("kept.jpg", 100, 100);
  TMapImage other;
  other.LoadPicture(kept);
  other.ImagePath = kept;
  other.Description = "Kept";
  other.Bounds = {147, -35, 147.01, -35.01};
  other.Save(*manager);

  EXPECT_EQ(ForgetImagesOfPath(*manager, jpg), 2);
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Images").toInt(), 1);
  EXPECT_TRUE(ReadImageRow(other.ImageID));
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM ImageDigitise").toInt(), 0);
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Objects WHERE ObjectType=8").toInt(), 0);
  EXPECT_EQ(AerialPhotoLayer(*map)->ObjectCount(), 0);
  EXPECT_TRUE(QFileInfo::exists(jpg));
  // A path that only differs in letter case is another file.
  EXPECT_EQ(ForgetImagesOfPath(*manager, files.filePath("KEPT.jpg")), 0);
}

TEST_F(DigitiseDb, AChosenGeoreferenceFileIsReadByItsOwnExtension) {
  const QString jpg = Picture("photo.jpg", 40, 20);
  // Beside the picture a header file that places it elsewhere; the user picks another file.
  TMapImage beside;
  beside.LoadPicture(jpg);
  beside.Bounds = {140, -30, 140.01, -30.01};
  beside.WriteHeaderFile(files.filePath("chosen.gbm"));  // chosen.tvm, which would win beside a picture
  WriteBytes(files.filePath("chosen.gbm"),
             "[CoordSystem]\nGrid=MGA55\n \n[Coords]\nTop=6100000\nLeft=500000\nBottom=6099800\nRight=500400\n");
  TMapImage image;
  image.LoadPicture(jpg);
  GeorefResult r = image.ReadGeoreferenceFile(files.filePath("chosen.gbm"));
  EXPECT_EQ(r.source, "gbm");
  ASSERT_TRUE(r.placed()) << r.error.toStdString();
  ExpectCornersNear(image.Bounds, CctCorners(MgaPipeline(55), {500000, 6100000, 500400, 6099800}), 0.01, "gbm");

  // A file that refuses keeps the image where it was; another extension is no georeference.
  const TMapRect before = image.Bounds;
  WriteBytes(files.filePath("broken.tvm"), "not a header\n");
  r = image.ReadGeoreferenceFile(files.filePath("broken.tvm"));
  EXPECT_FALSE(r.placed());
  EXPECT_DOUBLE_EQ(image.Bounds.West, before.West);
  EXPECT_TRUE(image.ReadGeoreferenceFile(files.filePath("notes.txt")).source.isEmpty());
}
