#pragma once
// Writing pictures with their georeference: a view of the map drawn into a picture (the
// screen grab) registered as an image, and the export of a registered image.

#include "images/MapImage.h"

#include <QImage>
#include <QString>

namespace trevanix {

class TMapManager;

// The file a picture is written to: a name ending in ".jpg" (any letter case) stays and gets a
// JPEG; every other name gets the extension ".bmp" and a Windows bitmap.
QString PicturePathFor(const QString& path);
// Writes the picture to path as its extension says (PicturePathFor's rule): JPEG of quality
// 100 or Windows bitmap. A failed write leaves no file; EMapError says why.
void WritePictureFile(const QImage& picture, const QString& path);

// What the "Export to Bitmap" dialog asks.
struct ImageExportRequest {
  QString description;
  QString filePath;
  bool writeHeader = true;
};
// The dialog's close check: the description is trimmed, a path without extension gets
// ".bmp", and the path becomes the file that will be written (PicturePathFor). Then the
// description and that path are looked up among the registered images (ignoring letter case):
// the refusal message when either is taken, empty when the request may go ahead.
QString CheckExportRequest(ImageExportRequest& request);

struct ScreenGrabResult {
  QString picturePath;  // the picture written and registered
  QString headerPath;   // its header file; empty when none was asked for
  int32_t imageID = -1;
};

// Writes a picture of a view (drawn by the caller) and registers it as an image whose bounds
// are the view's extent, in the view's coordinate system and zone; with request.writeHeader
// also its header file. The request is checked first (CheckExportRequest; its message is
// raised as EMapError), so no registered picture is overwritten. A picture that cannot be
// written raises before anything is registered.
ScreenGrabResult SaveScreenGrab(TMapManager& manager, const QImage& picture, const TMapRect& extent, int coordSystem,
                                int zone, ImageExportRequest request);
// The information shown after a screen grab was saved.
QString ScreenGrabSavedText(const QString& picturePath);

// The transparent colour registered with a screen grab (palette entry 0); the grab is opaque.
inline constexpr int32_t kScreenGrabTransparentColour = 33554432;

}  // namespace trevanix
