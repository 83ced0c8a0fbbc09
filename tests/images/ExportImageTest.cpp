// Pictures written with their georeference: the export request's check, the screen grab's
// picture, row and header file, and the export of a registered image.
#include "images/ExportImage.h"
#include "images/ImagesTestSupport.h"
#include "store/db/DbTestSupport.h"
#include "store/db/ImageStore.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

using namespace trevanix;
using namespace trevanix::test;

TEST(ExportImage, PicturePathFollowsTheExtension) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"/d/photo.jpg", "/d/photo.jpg"}, {"/d/photo.JPG", "/d/photo.JPG"},
               {"/d/photo.png", "/d/photo.bmp"}, {"/d/photo.jpeg", "/d/photo.bmp"},
               {"/d/photo", "/d/photo.bmp"},     {"/d/a.b/photo", "/d/a.b/photo.bmp"}};
  for (const auto& c : cases) EXPECT_EQ(PicturePathFor(c.in), c.out) << c.in;
}

namespace {

struct ExportDb : DbFixture {
  QDir files{dir.path()};
  QImage View() {
    QImage picture(50, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int x = 0; x < 10; ++x)
      for (int y = 0; y < 5; ++y) picture.setPixel(x, y, qRgb(200, 0, 0));  // marks the top left
    return picture;
  }
};

}  // namespace

TEST_F(ExportDb, ScreenGrabWritesRegistersAndDescribesTheView) {
  const TMapRect extent{500000, 6100000, 500500, 6099700};  // MGA94 zone 55
  ImageExportRequest request{"  North block ", files.filePath("grab.png"), true};
  const ScreenGrabResult r = SaveScreenGrab(*manager, View(), extent, mcMGA94, 55, request);
  // A name that is not .jpg gets a Windows bitmap under .bmp; that is the file registered.
  EXPECT_EQ(r.picturePath, files.filePath("grab.bmp"));
  EXPECT_FALSE(QFileInfo::exists(files.filePath("grab.png")));
  EXPECT_EQ(QImageReader(r.picturePath).format(), "bmp");
  const QImage written(r.picturePath);
  ASSERT_EQ(written.size(), QSize(50, 30));
  EXPECT_EQ(written.pixel(0, 0), qRgb(200, 0, 0));

  const std::optional<TImageRow> row = ReadImageRow(r.imageID);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Description, "North block");
  EXPECT_EQ(row->ImagePath, r.picturePath);
  EXPECT_EQ(row->CoordSystem, "MGA94");  // the view's own system, not degrees
  EXPECT_EQ(row->Zone, 55);
  EXPECT_DOUBLE_EQ(row->Bounds.West, 500000);
  EXPECT_DOUBLE_EQ(row->Bounds.North, 6100000);
  EXPECT_DOUBLE_EQ(row->Bounds.East, 500500);
  EXPECT_DOUBLE_EQ(row->Bounds.South, 6099700);
  EXPECT_FALSE(row->Transparent);
  EXPECT_EQ(row->TransparentColour, kScreenGrabTransparentColour);
  EXPECT_EQ(row->CreatedOn.time(), QTime(0, 0));
  EXPECT_EQ(row->Year, QString::number(QDate::currentDate().year()));

  // The header file places the picture where the view was, and reads back opaque.
  EXPECT_EQ(r.headerPath, files.filePath("grab.tvm"));
  TMapImage back;
  back.LoadPicture(r.picturePath);
  ASSERT_TRUE(back.ReadGeoreference(r.picturePath));
  ExpectCornersNear(back.Bounds, CctCorners(MgaPipeline(55), extent), 0.01, "header");
  EXPECT_FALSE(back.Transparent);
  EXPECT_EQ(back.TransparentColour, kScreenGrabTransparentColour);
  EXPECT_EQ(back.Description, "North block");
  EXPECT_EQ(back.CreatedOn.date(), QDate::currentDate());

  // The same description or file again (any letter case, any extension that becomes .bmp)
  // is refused and nothing is written over.
  const QByteArray before = ReadBytes(r.picturePath);
  ImageExportRequest again{"north BLOCK", files.filePath("other.jpg"), true};
  EXPECT_TRUE(CheckExportRequest(again).contains("the description "));
  ImageExportRequest samePath{"Other", files.filePath("GRAB.jpeg"), true};
  EXPECT_EQ(CheckExportRequest(samePath),
            "An Image with the filepath \nyou sepecified already exists.\n\nRe-enter the filepath \nand try again.");
  EXPECT_EQ(samePath.filePath, files.filePath("GRAB.bmp"));
  ImageExportRequest both{"North Block", files.filePath("grab"), false};
  EXPECT_TRUE(CheckExportRequest(both).contains("the description and filepath "));
  EXPECT_THROW(SaveScreenGrab(*manager, View(), extent, mcMGA94, 55, {"Other", files.filePath("grab.tif"), false}),
               EMapError);
  EXPECT_EQ(ReadBytes(r.picturePath), before);
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Images").toInt(), 1);

  // Without the header: a JPEG under its own name, registered all the same.
  const ScreenGrabResult j = SaveScreenGrab(*manager, View(), {147, -35, 147.01, -35.006}, mcWGS84, 0,
                                            {"South", files.filePath("s.JPG"), false});
  EXPECT_EQ(j.picturePath, files.filePath("s.JPG"));
  EXPECT_EQ(QImageReader(j.picturePath).format(), "jpeg");
  EXPECT_TRUE(j.headerPath.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(files.filePath("s.tvm")));
  EXPECT_EQ(ReadImageRow(j.imageID)->CoordSystem, "WGS84");
}

TEST_F(ExportDb, AFailedWriteRegistersNothing) {
  ImageExportRequest request{"Lost", files.filePath("no/such/folder/grab.bmp"), true};
  EXPECT_THROW(SaveScreenGrab(*manager, View(), {147, -35, 147.01, -35.006}, mcWGS84, 0, request), EMapError);
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Images").toInt(), 0);
}

TEST_F(ExportDb, ARegisteredImageExportsWithBothFiles) {
  const ScreenGrabResult grab = SaveScreenGrab(*manager, View(), {500000, 6100000, 500500, 6099700}, mcMGA94, 55,
                                               {"Grab", files.filePath("grab.bmp"), false});
  TMapImage image;
  image.LoadFromDB(grab.imageID);
  ASSERT_TRUE(image.Loaded);
  // Never over its own picture.
  EXPECT_THROW(image.ExportImage(grab.picturePath), EMapError);
  const QString out = image.ExportImage(files.filePath("copy"));
  EXPECT_EQ(out, files.filePath("copy.bmp"));
  EXPECT_EQ(QImage(out).size(), QSize(50, 30));
  EXPECT_TRUE(QFileInfo::exists(files.filePath("copy.gbm")));
  TMapImage back;
  back.LoadPicture(out);
  ASSERT_TRUE(back.ReadGeoreference(out));  // the header file wins over the grid bitmap file
  ExpectCornersNear(back.Bounds, CctCorners(MgaPipeline(55), {500000, 6100000, 500500, 6099700}), 0.01, "tvm");
  TMapImage fromGrid;
  fromGrid.LoadPicture(out);
  fromGrid.ReadGridBitmapFile(out);
  ExpectCornersNear(fromGrid.Bounds, back.Bounds, 200, "gbm");  // AMG on another datum, whole metres

  // An unplaced image is refused before anything is written.
  TMapImage empty;
  EXPECT_THROW(empty.ExportImage(files.filePath("empty.bmp")), Exception);
  EXPECT_FALSE(QFileInfo::exists(files.filePath("empty.bmp")));
}

TEST(ExportImage, ALargePictureIsReadWholeForWritingAndSmallerForShowing) {
  QTemporaryDir tmp;
  const QString tif = GdalCreate(QDir(tmp.path()), "big.tif", {"-burn", "90"}, 40, 20);
  TMapImage image;
  image.LoadPicture(tif, 100);  // read window by window above 100 pixels
  ASSERT_TRUE(image.Bitmap.isNull());
  ASSERT_FALSE(image.IsEmpty());
  EXPECT_EQ(image.GetBitmap().size(), QSize(40, 20));
  const QImage preview = image.Preview(10);
  EXPECT_EQ(preview.size(), QSize(10, 5));
  EXPECT_EQ(qGray(preview.pixel(3, 3)), 90);
  EXPECT_EQ(image.Preview(1000).size(), QSize(40, 20));  // never larger than the picture
}
