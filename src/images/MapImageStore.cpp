// A registered image: its row in `Images`, loading it with its picture, saving it, and the
// picture source that gives Image objects their pictures.
#include "images/MapImage.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "store/db/ImageStore.h"
#include "store/model/MapManager.h"

#include <QDebug>
#include <QFileInfo>
#include <algorithm>

namespace trevanix {

namespace {

// Shared list of image IDs whose file was missing when no locator was given; LoadFromDB fills it
// and TakePendingMissingImages empties it.
std::vector<int32_t>& PendingMissing() {
  static std::vector<int32_t> pending;
  return pending;
}

}  // namespace

// The swap hands over the whole list and leaves the shared one empty, so each ID is returned by
// one take only.
std::vector<int32_t> TakePendingMissingImages() {
  std::vector<int32_t> taken;
  taken.swap(PendingMissing());
  return taken;
}

bool HasPendingMissingImages() { return !PendingMissing().empty(); }

// Loaded stays false when the row is absent, when the file is missing and no locator is given, or
// when the locator does not supply a path. It also stays false when LoadPicture throws. Reset
// comes first so fields of an earlier image do not survive.
void TMapImage::LoadFromDB(int32_t imageID, const TMissingFileLocator& locator) {
  Reset();
  Loaded = false;
  const std::optional<TImageRow> row = ReadImageRow(imageID);
  if (!row) return;
  ImageID = imageID;
  Description = row->Description;
  CreatedOn = row->CreatedOn;
  try {
    // An unknown system name falls back to the default system instead of failing the load.
    CoordSystem = CoordSystemFromName(row->CoordSystem);
  } catch (const Exception&) {
    CoordSystem = DefaultCoordSystem();
  }
  Zone = row->Zone;
  Bounds = MapRectIsSet(row->Bounds) ? row->Bounds : kUnplacedRect;
  Transparent = row->Transparent;
  TransparentColour = row->TransparentColour;
  ImageInMemo = row->ImageInMemo;
  ImagePath = row->ImagePath;
  Generated = row->Generated;
  ClientID = row->ClientID;
  AreaID = row->AreaID;
  GroupID = row->GroupID;
  Year = row->Year;
  LegendText = row->ScaleData;
  PaletteText = row->ScalePalette;
  if (ImageInMemo) {
    // The picture is stored in the row itself; a failed decode leaves a null Bitmap and a 0×0
    // size.
    Bitmap = QImage::fromData(row->Image).convertToFormat(QImage::Format_RGB32);
    Width = Bitmap.width();
    Height = Bitmap.height();
  } else {
    if (!QFileInfo(ImagePath).isFile()) {
      if (!locator) {
        std::vector<int32_t>& pending = PendingMissing();
        // Each ID is listed once, however often the image is loaded.
        if (std::find(pending.begin(), pending.end(), imageID) == pending.end()) pending.push_back(imageID);
        return;
      }
      QString path = ImagePath;
      // The locator may change path. Answer 1 stores the new path in the row and uses it, 2
      // deletes the row, and any other answer gives up.
      switch (locator(path, true)) {
        case 1:
          SetImagePath(imageID, path);
          ImagePath = path;
          break;
        case 2: DeleteImageRow(imageID); return;
        default: return;
      }
    }
    LoadPicture(ImagePath);
  }
  Loaded = true;
}

// With a manager that cannot read, it only broadcasts siImagesChanged and writes nothing. A new ID
// comes from the manager's "ImageID" counter when ImageID is 0 or less, and CreatedOn is set only
// for a new row without a date. An empty description prompts the user, and a cancelled prompt
// falls back to the path. An unplaced image is saved with an empty rectangle.
void TMapImage::Save(TMapManager& manager) {
  if (!manager.CanRead()) {
    manager.Broadcast(siImagesChanged);
    return;
  }
  if (ImageID <= 0) ImageID = manager.NewID(QStringLiteral("ImageID"));
  if (!ImageRowExists(ImageID) && !CreatedOn.isValid()) CreatedOn = QDateTime::currentDateTime();
  if (Description.isEmpty()) {
    const std::optional<QString> typed = Prompts().inputText(
        QStringLiteral("Image Title"), QStringLiteral("Enter a description of this image:"), QString());
    Description = typed ? *typed : ImagePath;
  }
  TImageRow row;
  row.ImageID = ImageID;
  row.Description = Description;
  row.CreatedOn = CreatedOn;
  row.CoordSystem = CoordSystemName(CoordSystem);
  row.Zone = Zone;
  row.Bounds = IsPlaced() ? Bounds : EmptyMapRect();
  row.Transparent = Transparent;
  row.TransparentColour = TransparentColour;
  row.ImageInMemo = ImageInMemo;
  row.ImagePath = ImagePath;
  row.Generated = Generated;
  row.ClientID = ClientID;
  row.AreaID = AreaID;
  row.GroupID = GroupID;
  row.Year = Year;
  row.DatasetID = DatasetID;
  row.ScaleData = LegendText;
  row.ScalePalette = PaletteText;
  WriteImageRow(row);
}

bool TMapImage::IsRegistered(const QString& path) { return FindImageByPath(path).has_value(); }

// A path registered already is loaded from the database without a locator, so a missing file goes
// to the pending list. Otherwise the file is georeferenced and its picture loaded, with ImageID
// left as it was.
GeorefResult TMapImage::LoadFromFile(TMapManager& manager, const QString& path, int zone) {
  if (manager.CanRead()) {
    if (const std::optional<int32_t> id = FindImageByPath(path)) {
      LoadFromDB(*id);
      GeorefResult r;
      r.source = QStringLiteral("registered");
      r.file = path;
      if (!IsPlaced()) r.error = QStringLiteral("The registered image has no rectangle");
      return r;
    }
  }
  GeorefResult r = Georeference(path, zone);
  LoadPicture(path);
  return r;
}

void RegisterImagePictures(TMapManager& manager) {
  // The manager is captured by reference, so it must outlive this picture source.
  manager.SetPictureSource([&manager](TMapObject& o) -> std::unique_ptr<TMapPicture> {
    if (!manager.CanRead() || o.ExtraID() <= 0) return nullptr;
    auto image = std::make_unique<TMapImage>();
    try {
      image->LoadFromDB(o.ExtraID());
    } catch (const Exception& e) {
      // A picture that cannot be decoded stays blank instead of being tried at every paint.
      qDebug() << "image" << o.ExtraID() << "cannot be shown:" << e.message();
      // The blank image carries only the ID, so the object gets a picture and is not asked again.
      auto blank = std::make_unique<TMapImage>();
      blank->ImageID = o.ExtraID();
      return blank;
    }
    if (!image->Loaded) return nullptr;  // its file is missing: asked about after the paint
    return image;
  });
}

}  // namespace trevanix
