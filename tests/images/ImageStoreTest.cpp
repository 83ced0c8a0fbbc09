// Registered images: the Images rows written and read back, the list's filter and order, the
// picture source of Image objects, missing files, copies into the local folder, mosaics.
#include "images/ImagesTestSupport.h"
#include "images/PlaceImage.h"
#include "store/db/DbTestSupport.h"
#include "store/db/ImageStore.h"
#include "store/model/StandardLayers.h"

#include <QFileInfo>

using namespace trevanix;
using namespace trevanix::test;

namespace {

// A GeoTIFF in WGS84 of 40 x 20 pixels.
QString GeoTiff(const QDir& dir, const QString& name, double west = 147.0, double north = -35.0) {
  // The corners are west, north and west + 0.004, north - 0.002, so 40 x 20 pixels give 0.0001
  // degrees per pixel both ways; with the defaults the picture spans 147.0 to 147.004 east and
  // -35.0 to -35.002 south.
  return GdalCreate(dir, name,
                    {"-a_srs", "EPSG:4326", "-a_ullr", QString::number(west, 'f', 6), QString::number(north, 'f', 6),
                     QString::number(west + 0.004, 'f', 6), QString::number(north - 0.002, 'f', 6), "-burn", "90"});
}

struct ImageDb : DbFixture {
  // Every picture these tests make is written under the fixture's dir path, beside whatever
  // DbFixture keeps there.
  QDir files{dir.path()};
};

}  // namespace

// An image read from a file has no row until Save, and Save asks exactly one question, its title,
// before it allocates the ImageID.
TEST_F(ImageDb, RegisterSaveAndReload) {
  const QString tif = GeoTiff(files, "farm.tif");
  TMapImage image;
  const GeorefResult r = image.LoadFromFile(*manager, tif);
  ASSERT_TRUE(r.placed()) << r.error.toStdString();
  EXPECT_EQ(image.ImageID, -1);  // reading the identifier allocates nothing
  EXPECT_EQ(image.PixelWidth(), 40);
  EXPECT_FALSE(TMapImage::IsRegistered(tif));
  image.Transparent = true;
  image.TransparentColour = 0x00FF00;
  image.GroupID = 7;
  // Queues the answer to the title question that the Save below asks.
  prompts.reply(QStringLiteral("North paddocks"));
  image.Save(*manager);
  EXPECT_EQ(prompts.questions.size(), 1);
  ASSERT_GT(image.ImageID, 0);
  EXPECT_TRUE(image.CreatedOn.isValid());
  EXPECT_TRUE(TMapImage::IsRegistered(tif));
  EXPECT_FALSE(TMapImage::IsRegistered(files.filePath("FARM.tif")));  // paths compare exactly

  TMapImage again;
  again.LoadFromDB(image.ImageID);
  ASSERT_TRUE(again.Loaded);
  EXPECT_EQ(again.Description, "North paddocks");
  EXPECT_DOUBLE_EQ(again.Bounds.West, image.Bounds.West);
  EXPECT_DOUBLE_EQ(again.Bounds.North, image.Bounds.North);
  EXPECT_DOUBLE_EQ(again.Bounds.East, image.Bounds.East);
  EXPECT_DOUBLE_EQ(again.Bounds.South, image.Bounds.South);
  EXPECT_TRUE(again.Transparent);
  EXPECT_EQ(again.TransparentColour, 0x00FF00);
  EXPECT_EQ(again.GroupID, 7);
  EXPECT_EQ(again.AreaID, -1);  // stored as NULL, read as none
  EXPECT_EQ(again.ClientID, -1);
  // Compared in whole seconds, so sub-second precision lost in storage does not fail the check.
  EXPECT_EQ(again.CreatedOn.toSecsSinceEpoch(), image.CreatedOn.toSecsSinceEpoch());
  EXPECT_EQ(again.PixelWidth(), 40);
  EXPECT_FALSE(again.IsEmpty());

  // Loading the same path again gives the stored image, not the file's georeference.
  ExecSQL("UPDATE Images SET West=146.5 WHERE ImageID=?", {image.ImageID});
  TMapImage third;
  // West was changed to 146.5 in the row only, so reading 146.5 shows that the stored row won over
  // the file's own georeference.
  EXPECT_EQ(third.LoadFromFile(*manager, tif).source, "registered");
  EXPECT_EQ(third.ImageID, image.ImageID);
  EXPECT_DOUBLE_EQ(third.Bounds.West, 146.5);

  // A second save updates the row instead of adding one; a cancelled title takes the path.
  TMapImage other;
  other.LoadFromFile(*manager, GeoTiff(files, "other.tif"));
  // With the title question cancelled, Save falls back to the full file path as the description.
  prompts.reply(ScriptedPrompts::Cancelled{});
  other.Save(*manager);
  EXPECT_EQ(other.Description, files.filePath("other.tif"));
  other.Description = "Renamed";
  other.Save(*manager);
  // Two rows, farm.tif and other.tif, prove that the second Save of other updated its row.
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Images").toInt(), 2);
  EXPECT_EQ(ReadImageRow(other.ImageID)->Description, "Renamed");
}

TEST_F(ImageDb, PlacedOnTheMapAndDrawnAfterReopening) {
  TMap* map = TMap::Create(*manager);
  map->Description = "Farm";
  AddStandardLayers(*map);
  auto image = std::make_unique<TMapImage>();
  image->LoadFromFile(*manager, GeoTiff(files, "farm.tif"));
  image->Description = "Farm photo";
  image->Save(*manager);
  const int32_t id = image->ImageID;
  const TMapRect bounds = image->Bounds;
  // The object's ExtraID ties it to the Images row, which the checks after reopening rely on.
  TMapObject* o = PlaceRegisteredImage(*map, id);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Layer()->Name(), AerialPhotoLayerName());
  // Index 0 of the group's layers is the one drawn first, beneath the others.
  EXPECT_EQ(o->Layer()->Group()->Layers()[0], o->Layer());  // under every other layer
  map->Save();
  const int32_t mapID = map->MapID();

  Reopen();
  // Pictures are registered with the reopened manager before the map is read, the order this test
  // uses so that PictureOf at the end returns a TMapImage.
  RegisterImagePictures(*manager);
  TMap* loaded = manager->GetMap(mapID);
  TMapLayer* layer = loaded->FindLayerByName(AerialPhotoLayerName());
  ASSERT_TRUE(layer);
  layer->EnsureLoaded();
  ASSERT_EQ(layer->ObjectCount(), 1);
  TMapObject* placed = layer->Objects()[0];
  EXPECT_EQ(placed->ObjectType(), otImage);
  EXPECT_EQ(placed->ExtraID(), id);
  placed->EnsureLoaded();
  // The two points are the image's corners, point 0 at West and North and point 1 at East and
  // South.
  ASSERT_EQ(placed->PointCount(), 2);
  EXPECT_DOUBLE_EQ(placed->Point(0).X, bounds.West);
  EXPECT_DOUBLE_EQ(placed->Point(1).Y, bounds.South);
  auto* picture = dynamic_cast<TMapImage*>(manager->PictureOf(*placed));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Description, "Farm photo");
  EXPECT_EQ(picture->PixelHeight(), 20);
}

TEST_F(ImageDb, MissingPictureAskedAfterwardsNeverWhileDrawing) {
  TMapImage image;
  const QString tif = GeoTiff(files, "gone.tif");
  image.LoadFromFile(*manager, tif);
  image.Description = "Gone";
  image.Save(*manager);
  const int32_t id = image.ImageID;
  const QString moved = files.filePath("moved.tif");
  ASSERT_TRUE(QFile::rename(tif, moved));

  // Drains anything queued earlier, so the check below sees only this image's id.
  TakePendingMissingImages();
  TMapImage drawn;
  drawn.LoadFromDB(id);  // no locator: nothing asked
  EXPECT_FALSE(drawn.Loaded);
  EXPECT_TRUE(prompts.questions.isEmpty());
  // A missing image is reported once; taking the list empties it, as the next line shows.
  EXPECT_EQ(TakePendingMissingImages(), std::vector<int32_t>{id});
  EXPECT_TRUE(TakePendingMissingImages().empty());

  // The File Finder's answers: cancel, a new path, forget the image.
  TMapImage asked;
  // The locator's answer 0 cancels: nothing changes and the image stays unloaded.
  asked.LoadFromDB(id, [](QString&, bool) { return 0; });
  EXPECT_FALSE(asked.Loaded);
  // Answer 1 with a rewritten path loads from there and stores that path in the row.
  asked.LoadFromDB(id, [&](QString& path, bool allowDelete) {
    EXPECT_EQ(path, tif);
    EXPECT_TRUE(allowDelete);
    path = moved;
    return 1;
  });
  EXPECT_TRUE(asked.Loaded);
  EXPECT_EQ(ReadImageRow(id)->ImagePath, moved);
  ASSERT_TRUE(QFile::remove(moved));
  // Answer 2, allowed because allowDelete was true, removes the Images row.
  asked.LoadFromDB(id, [](QString&, bool) { return 2; });
  EXPECT_FALSE(asked.Loaded);
  EXPECT_FALSE(ReadImageRow(id));
}

TEST_F(ImageDb, ListFilterAndOrder) {
  struct Row {
    int32_t id;
    const char* description;
    bool generated;
    int32_t group, area;
    const char* year;
  };
  // Fields are id, description, generated, group, area and year; -1 means no group or area and an
  // empty year means none.
  const Row rows[] = {{1, "Bravo", false, -1, -1, ""}, {2, "alpha", false, 3, 4, ""},
                      {3, "Charlie", false, 3, 5, ""}, {4, "Delta", true, 3, 4, "2021"},
                      {5, "Echo", true, 3, 4, "2022"}, {6, "Foxtrot", true, -1, 4, "2022"}};
  for (const Row& r : rows) {
    TImageRow row;
    row.ImageID = r.id;
    row.Description = r.description;
    row.Generated = r.generated;
    row.GroupID = r.group;
    row.AreaID = r.area;
    row.Year = r.year;
    row.CoordSystem = "WGS84";
    WriteImageRow(row);
  }
  // Filter fields are group, area, generated and year; group -1 matches any group, -2 only rows
  // without one.
  auto ids = [](const TImageListFilter& f) {
    std::vector<int32_t> out;
    for (const TImageRow& r : ListImageRows(f)) out.push_back(r.ImageID);
    return out;
  };
  using V = std::vector<int32_t>;
  // Descending description, without regard to case.
  EXPECT_EQ(ids({}), (V{3, 1, 2}));
  // Group -2 without generated rows leaves only row 1, whose group is -1.
  EXPECT_EQ(ids({-2, -1, false, {}}), (V{1}));
  EXPECT_EQ(ids({3, -1, false, {}}), (V{3, 2}));
  // Area 4 inside group 3 drops Charlie, whose area is 5.
  EXPECT_EQ(ids({3, 4, false, {}}), (V{2}));
  EXPECT_EQ(ids({-1, 5, false, {}}), (V{3}));
  // Generated true lists only rows 4 to 6, Foxtrot, Echo, Delta by descending name.
  EXPECT_EQ(ids({-1, -1, true, {}}), (V{6, 5, 4}));
  EXPECT_EQ(ids({-1, -1, true, 2022}), (V{6, 5}));
  EXPECT_EQ(ids({3, 4, true, 2021}), (V{4}));
  // Row 6 is the only generated row without a group.
  EXPECT_EQ(ids({-2, -1, true, {}}), (V{6}));
}

TEST_F(ImageDb, CopyIntoTheLocalFolderKeepsOtherPictures) {
  const QDir media(files.filePath("media"));
  ASSERT_TRUE(QDir().mkpath(media.path()));
  const QString photo = media.filePath("photo.jpg");
  QImage(8, 8, QImage::Format_RGB32).save(photo);
  // A world file for photo.jpg; its bytes are compared after the copy to prove companions travel
  // with the picture.
  WriteBytes(media.filePath("photo.jgw"), "0.5\n0\n0\n-0.5\n500000\n6100000\n");
  WriteBytes(media.filePath("photo.tvm"), "$Trevanix\n");
  const QString local = files.filePath("Images");

  const QString first = CopyImageToFolder(photo, local);
  EXPECT_EQ(first, QDir(local).filePath("photo.jpg"));
  EXPECT_EQ(ReadBytes(QDir(local).filePath("photo.jgw")), ReadBytes(media.filePath("photo.jgw")));
  EXPECT_TRUE(QFileInfo::exists(QDir(local).filePath("photo.tvm")));
  // The same picture again is the same copy.
  EXPECT_EQ(CopyImageToFolder(photo, local), first);
  // Another picture of that name gets a name of its own, with its companions.
  const QDir other(files.filePath("other"));
  ASSERT_TRUE(QDir().mkpath(other.path()));
  QImage different(16, 4, QImage::Format_RGB32);
  different.fill(Qt::red);
  different.save(other.filePath("photo.jpg"));
  WriteBytes(other.filePath("photo.jgw"), "1\n0\n0\n-1\n0\n0\n");
  const QByteArray before = ReadBytes(first);
  const QString second = CopyImageToFolder(other.filePath("photo.jpg"), local);
  // A different picture with the same name gets the suffix " (2)" before the extension, and so do
  // its companions.
  EXPECT_EQ(second, QDir(local).filePath("photo (2).jpg"));
  // The earlier copy's bytes are unchanged, so the clash never overwrote it.
  EXPECT_EQ(ReadBytes(first), before);
  EXPECT_EQ(ReadBytes(QDir(local).filePath("photo (2).jgw")), QByteArray("1\n0\n0\n-1\n0\n0\n"));
  // The first picture's world file is also left as it was.
  EXPECT_EQ(ReadBytes(QDir(local).filePath("photo.jgw")), ReadBytes(media.filePath("photo.jgw")));
}

TEST_F(ImageDb, MosaicLeavesOutPicturesWithoutGeoreference) {
  const QDir folder(files.filePath("mosaic"));
  ASSERT_TRUE(QDir().mkpath(folder.path()));
  GeoTiff(folder, "a.tif", 147.0);
  // b.tif starts at 147.004, the east edge of a.tif, so the two lie side by side.
  GeoTiff(folder, "b.tif", 147.004);
  // plain.jpg has no georeference and is reported in skipped; notes.txt is not a picture and the
  // check below shows it is not listed.
  QImage(4, 4, QImage::Format_RGB32).save(folder.filePath("plain.jpg"));
  WriteBytes(folder.filePath("notes.txt"), "not a picture");
  TMap* map = TMap::Create(*manager);
  map->Description = "Farm";
  ScriptedProgress progress;
  const MosaicResult r = ImportImageMosaic(*map, folder.path(), progress);
  EXPECT_EQ(r.placed, 2);
  ASSERT_EQ(r.skipped.size(), 1) << r.skipped.join('\n').toStdString();
  EXPECT_TRUE(r.skipped[0].startsWith(folder.filePath("plain.jpg") + ": "));
  ASSERT_TRUE(r.group);
  EXPECT_EQ(r.group->Name(), "Image Mosaic");
  TMapLayer* layer = r.group->FindLayerByName("Images");
  ASSERT_TRUE(layer);
  ASSERT_EQ(layer->ObjectCount(), 2);
  for (TMapObject* o : layer->Objects()) {
    EXPECT_TRUE(MapRectIsSet(o->Bounds()));
    EXPECT_GT(o->ExtraID(), 0);
  }
  // Only the two placed pictures get rows; skipped files add none.
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Images").toInt(), 2);
  // Mosaic images take their file path as description, and the first placed object here is a.tif.
  EXPECT_EQ(ReadImageRow(layer->Objects()[0]->ExtraID())->Description, folder.filePath("a.tif"));
}
