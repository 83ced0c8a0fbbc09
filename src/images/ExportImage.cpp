// Pictures written with their georeference: screen grabs and exported images.
#include "images/ExportImage.h"

#include "base/Errors.h"
#include "images/GeorefReaders.h"
#include "images/RasterSource.h"
#include "store/db/Database.h"
#include "store/db/ImageStore.h"
#include "store/model/MapManager.h"

#include <QDate>
#include <QFileInfo>
#include <QSaveFile>

namespace trevanix {

namespace {

// Compares only the text after the last dot, ignoring case: "map.JPG" counts as JPEG, while
// "map.jpeg" does not and is written as a bitmap.
bool IsJpegName(const QString& path) {
  return QFileInfo(path).suffix().compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0;
}

// A registered image's picture is never written over.
void RefuseRegistered(const QString& path) {
  // The path is refused if any image is registered with it, or if the clash lookup reports a path
  // clash for it.
  if (!ImagesWithPath(path).empty() || FindImageClash(QString(), path).path)
    throw EMapError(QStringLiteral("The file ") + path +
                    QStringLiteral(" is the picture of a registered image; choose another name"));
}

}  // namespace

// A name that is not ".jpg" loses its suffix and gets ".bmp", e.g. "view.png" becomes "view.bmp".
// A name with no suffix keeps all of its text, so "view" becomes "view.bmp".
QString PicturePathFor(const QString& path) {
  if (IsJpegName(path)) return path;
  const QFileInfo info(path);
  const QString suffix = info.suffix();
  // The extra one removes the dot along with the suffix.
  const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
  return base + QStringLiteral(".bmp");
}

void WritePictureFile(const QImage& picture, const QString& path) {
  // A null picture is refused before the file is opened, so no empty file is left behind.
  if (picture.isNull()) throw EMapError(QStringLiteral("There is no picture to write to ") + path);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves any earlier file at path unchanged.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw EMapError(QStringLiteral("Unable to write the picture to %1: %2").arg(path, file.errorString()));
  const bool jpeg = IsJpegName(path);
  // JPEG pictures are always converted to RGB32. Bitmaps are converted only when they carry an
  // alpha channel, so the written file never keeps transparency.
  const QImage out = picture.hasAlphaChannel() || jpeg ? picture.convertToFormat(QImage::Format_RGB32) : picture;
  // Quality 100 applies to JPEG, and -1 leaves Qt's default for BMP. Because of short-circuiting,
  // commit runs only after a successful save. An uncommitted QSaveFile discards its temporary
  // file.
  if (!out.save(&file, jpeg ? "JPEG" : "BMP", jpeg ? 100 : -1) || !file.commit())
    throw EMapError(QStringLiteral("Unable to write the picture to %1: %2").arg(path, file.errorString()));
}

// The request is changed in place, so the caller keeps the trimmed description and the final path
// even when a refusal comes back.
QString CheckExportRequest(ImageExportRequest& request) {
  request.description = request.description.trimmed();
  // The added ".bmp" gives PicturePathFor an extension to keep or replace: "grab" becomes
  // "grab.bmp", and "grab.png" becomes "grab.bmp" on the next line.
  if (QFileInfo(request.filePath).suffix().isEmpty()) request.filePath += QStringLiteral(".bmp");
  request.filePath = PicturePathFor(request.filePath);
  const TImageClash clash = FindImageClash(request.description, request.filePath);
  // An empty string means neither the description nor the path is taken.
  if (!clash.description && !clash.path) return {};
  const QString what = clash.description && clash.path ? QStringLiteral("the description and filepath ")
                       : clash.description             ? QStringLiteral("the description ")
                                                       : QStringLiteral("the filepath ");
  return QStringLiteral("An Image with ") + what + QStringLiteral("\nyou sepecified already exists.\n\nRe-enter ") +
         what + QStringLiteral("\nand try again.");
}

ScreenGrabResult SaveScreenGrab(TMapManager& manager, const QImage& picture, const TMapRect& extent, int coordSystem,
                                int zone, ImageExportRequest request) {
  // Text that is only blanks counts as missing, and this is refused before the extent is checked
  // or any file is touched.
  if (request.description.trimmed().isEmpty() || request.filePath.trimmed().isEmpty())
    throw EMapError(QStringLiteral("A screen grab needs a description and a file path"));
  ValidateMapRect(coordSystem, extent);
  // When the manager cannot read, the clash lookup is skipped and only the normalising steps of
  // CheckExportRequest are repeated.
  if (manager.CanRead()) {
    if (const QString refusal = CheckExportRequest(request); !refusal.isEmpty()) throw EMapError(refusal);
  } else {
    request.description = request.description.trimmed();
    if (QFileInfo(request.filePath).suffix().isEmpty()) request.filePath += QStringLiteral(".bmp");
    request.filePath = PicturePathFor(request.filePath);
  }
  ScreenGrabResult result;
  result.picturePath = request.filePath;
  // The picture is written before anything is registered, so a failed write raises and leaves the
  // manager unchanged.
  WritePictureFile(picture, result.picturePath);

  const QDate today = QDate::currentDate();
  TMapImage image;
  image.Description = request.description;
  // The creation time is midnight of today; the time of day is dropped.
  image.CreatedOn = QDateTime(today, QTime(0, 0));
  image.ImagePath = result.picturePath;
  image.Bounds = NormalizeMapRect(extent);
  image.CoordSystem = TMapCoordSystem(coordSystem);
  // Systems without zones store zone 0, whatever zone was passed.
  image.Zone = CoordSystemHasZone(coordSystem) ? zone : 0;
  image.Transparent = false;
  image.TransparentColour = kScreenGrabTransparentColour;
  image.Generated = false;
  image.Year = QString::number(today.year());
  image.Width = picture.width();
  image.Height = picture.height();
  // Save assigns ImageID, which the next line reads back.
  image.Save(manager);
  result.imageID = image.ImageID;
  if (request.writeHeader) {
    image.WriteHeaderFile(result.picturePath);
    // WriteHeaderFile writes to CompanionToWrite(path, "tvm"), so the same call yields the
    // header's actual name.
    result.headerPath = CompanionToWrite(result.picturePath, QStringLiteral("tvm"));
  }
  return result;
}

QString ScreenGrabSavedText(const QString& picturePath) {
  return QStringLiteral("The contents of  the current map\nview have been saved in the file\n\n") + picturePath;
}

QImage TMapImage::GetBitmap() const {
  // A held bitmap, or the lack of a raster, returns Bitmap as it is, which may be null. Only
  // otherwise is the raster read whole.
  if (!Bitmap.isNull() || !raster_) return Bitmap;
  // The product is taken in 64 bits so large sides cannot overflow int. The limit is four times
  // RasterSource::kWholePixels.
  if (int64_t(raster_->width()) * raster_->height() > 4 * RasterSource::kWholePixels)
    throw EMapError(QStringLiteral("The picture is too large to be written whole (%1 x %2 pixels)")
                        .arg(raster_->width())
                        .arg(raster_->height()));
  return raster_->readAll();
}

QImage TMapImage::Preview(int maxSide) const {
  if (!Bitmap.isNull() || !raster_) return Bitmap;
  const int w = raster_->width(), h = raster_->height();
  if (w <= 0 || h <= 0) return {};
  // The scale never exceeds 1, so small rasters are not enlarged. For example, 4000 x 2000 at
  // maxSide 500 gives a scale of 0.125 and a preview of 500 x 250. A maxSide below 1 counts as 1.
  const double scale = std::min(1.0, double(std::max(1, maxSide)) / std::max(w, h));
  // Each side is kept at least one pixel: 10000 x 10 at maxSide 100 scales the height to 0.1,
  // which becomes 1.
  const QSize size(std::max(1, int(w * scale)), std::max(1, int(h * scale)));
  return raster_->read(QRect(0, 0, w, h), size);
}

QString TMapImage::ExportImage(const QString& path) const {
  ValidateMapRect(CoordSystem, Bounds);
  const QString out = PicturePathFor(path);
  // The check uses the name that will actually be written, so asking for "a.png" guards "a.bmp".
  RefuseRegistered(out);
  const QImage picture = GetBitmap();
  if (picture.isNull()) throw EMapError(QStringLiteral("The image has no picture to export"));
  WritePictureFile(picture, out);
  // The picture is written first, then the header, then the grid bitmap file. A refusal from the
  // grid bitmap writer comes after the first two files already exist.
  WriteHeaderFile(out);
  WriteGridBitmapFile(out);
  return out;
}

}  // namespace trevanix
