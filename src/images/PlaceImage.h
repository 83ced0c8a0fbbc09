#pragma once
// Bringing pictures onto a map without a window: an Image object for a registered image,
// the import of a folder of photos as a mosaic, and the copy of a picture with its
// georeference files into the "Images" folder beside the mapping database.

#include "base/Progress.h"
#include "images/MapImage.h"
#include "store/model/MapManager.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace trevanix {

// An Image object on the layer showing the image: its two vertices the north-west and
// south-east corners (in the map's own system), ExtraID its ImageID, the image its picture.
// EMapError when the image is not placed.
TMapObject* AddImageObject(TMapLayer& layer, std::unique_ptr<TMapImage> image);

// Loads a registered image and places it on the layer (the map's "Aerial Photos" layer when
// none is given, created first in the group of standard layers). EMapError "The bitmap
// could not be loaded!?" when the image cannot be loaded.
TMapObject* PlaceRegisteredImage(TMap& map, int32_t imageID, TMapLayer* layer = nullptr,
                                 const TMissingFileLocator& locator = {});

// The picture of an older farm map folder, its georeference in AMG zone `zone`: copied into
// folder (LocalImagesFolder() when empty) by CopyImageToFolder, so never over another file,
// registered under the copy's path (an image registered there already is taken again) as
// transparent on white with the picture's name as its description, and placed on the map's
// "Aerial Photos" layer. EMapError "Unable to copy ..." when the copy fails, or when the
// picture cannot be placed.
TMapObject* PlaceFarmPicture(TMap& map, const QString& picture, int zone, const QString& folder = {});

// What a mosaic import did.
struct MosaicResult {
  TMapLayerGroup* group = nullptr;
  int placed = 0;
  QStringList skipped;  // "file: reason" for every file left out
};
// Every file of the folder becomes an image on the layer "Images" of the group "Image
// Mosaic" (both found or created), registered and saved. Files that cannot be loaded or that
// have no georeference are left out and reported, never placed at an empty rectangle.
MosaicResult ImportImageMosaic(TMap& map, const QString& folder, Progress& progress);

// The kind of medium a file lies on, for the offer to copy it to the local disk.
enum class MediaKind { Local, Removable, Network, Optical };
MediaKind MediaOf(const QString& path);
// "removable disk", "network drive", "CD Rom"; empty for a local disk.
QString MediaName(MediaKind kind);
// The folder "Images" beside the mapping database.
QString LocalImagesFolder();
// Copies the picture into the folder (created when missing) together with each companion
// file its georeference readers use (.tvm, .ers, .gbm, world files, .ovr), and returns the
// copy's path. A different file already there under that name is never overwritten: the copy
// gets a new name "name (n).ext" (its companions follow it). A file identical to the picture
// is taken as the copy. EMapError when a copy fails.
QString CopyImageToFolder(const QString& path, const QString& folder);

}  // namespace trevanix
