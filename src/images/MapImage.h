#pragma once
// A georeferenced picture: the rectangle of the earth it covers and the attributes its header
// file carries, with the readers of every georeference a picture can have beside it or inside
// it, and the writers of the program's own two files. Every position read is converted at
// once to the default coordinate system, so a placed picture carries geographic bounds.

#include "geo/CoordSystems.h"
#include "store/model/MapObject.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trevanix {

// The rectangle of an image that is not placed (North below every real position).
inline constexpr TMapRect kUnplacedRect{9999999999.0, -9999999999.0, -9999999999.0, 9999999999.0};

// What placed a picture, or why it stays unplaced.
struct GeorefResult {
  QString source;          // "tvm", "ers", "gbm", "jpw", "jpegw", "jgw", "bpw", "geotiff", "bitmap"; empty: none found
  QString file;            // the georeference file read (the picture itself for GeoTIFF and scaled bitmaps)
  QString error;           // the message that refuses the georeference, as the program shows it; empty when placed
  bool cancelled = false;  // a question was cancelled: unplaced without a message
  bool ignored = false;    // the file is not of its kind (a header file without its magic): unplaced silently
  // The corners as the file gives them, in the file's own units and frame, and that frame's name
  // ("GDA94 / MGA zone 55"); empty for the header and grid bitmap files.
  TMapRect sourceRect{};
  QString frame;
  bool placed() const { return error.isEmpty() && !cancelled && !source.isEmpty(); }
};

// Names of the data group and area of a precision image, for the header file; they exist only
// while the map manager uses a database, which looks them up.
struct PrecisionNames {
  QString group, area;
};

class RasterSource;
class TMapManager;

// Asks where a missing picture went (the "File Finder"): 0 cancel, 1 the new path is in path,
// 2 forget the image (only when allowDelete).
using TMissingFileLocator = std::function<int(QString& path, bool allowDelete)>;

// Where a picture of the size of the view comes from: the window of the picture (in its
// pixels) and the device rectangle it covers; the window's pixels land exactly on their own
// places in the target, so edge pixels that show only in part are placed right too.
struct ImageDrawPlan {
  QRect source;
  QRectF target;
};
// The plan for a picture of pw x ph pixels whose rectangle lies at imageBox on the device,
// drawn into area; nullopt when nothing of it shows.
std::optional<ImageDrawPlan> PlanImageDraw(const QRectF& imageBox, const QRectF& area, int pw, int ph);

class TMapImage : public TMapPicture {
public:
  TMapImage() { Reset(); }
  TMapImage(const TMapImage&) = default;
  TMapImage& operator=(const TMapImage&) = default;
  ~TMapImage() override;

  // The empty state: unplaced, in the default system, no description, no picture, not
  // registered. Loaded stays.
  void Reset();
  bool IsPlaced() const { return Bounds.North > -9999999999.0; }

  // The picture's size in pixels; 0 while it is not known.
  int PixelWidth() const { return CellWidth ? CellWidth : Width; }
  int PixelHeight() const { return CellHeight ? CellHeight : Height; }
  // No picture has been decoded.
  bool IsEmpty() const { return !raster_ && Bitmap.isNull(); }
  bool IsNotWavelet() const { return !IsWavelet(); }
  bool IsWavelet() const override { return Wavelet; }

  // ---- the registered image (the `Images` table through the store)
  // Reads the row of the image and its picture. Loaded tells whether it succeeded. A
  // missing picture file goes to the locator (none: the load fails, and the image is noted
  // in PendingMissingImages for a question asked later); errors of the picture propagate.
  void LoadFromDB(int32_t imageID, const TMissingFileLocator& locator = {});
  // Writes the image's row, allocating ImageID when it has none. Without a database (the
  // manager does not use one) nothing is stored and siImagesChanged is broadcast. An empty
  // description is asked for ("Image Title"); cancelling takes the path.
  void Save(TMapManager& manager);
  // An `Images` row has exactly this path.
  static bool IsRegistered(const QString& path);

  // ---- files
  // A picture already registered under this path is loaded from its row; otherwise the
  // picture with its georeference (see Georeference). The result tells what placed it.
  GeorefResult LoadFromFile(TMapManager& manager, const QString& path, int zone = -1);
  // Reads the picture only, by file type: ".jpg"/".jpeg", ".tif*", ".bmp"; ".gif" and other
  // extensions are refused with the program's messages, ".ecw" with the message that no
  // decoder is installed. Pictures of at most wholePixels pixels are kept whole, larger ones
  // read window by window.
  void LoadPicture(const QString& path, int64_t wholePixels = 4096LL * 4096LL);
  // A large picture without overviews (see BuildOverviews in RasterSource.h).
  bool WantsOverviews() const;

  // ---- drawing (TMapPicture)
  void Draw(QPainter& canvas, const QRect& destRect, const TMapRect& viewExtent, const TMapRect& imageRect, double zone,
            int coordSystem, TMapProjection& projection) override;
  void DrawUnavailable(QPainter& canvas, const QRect& r) override;
  // Reads the size from the picture's header (TIFF tags, bitmap header, other formats through
  // Qt's image readers). False when the picture cannot be read; the size is then 0 x 0.
  bool ReadPictureSize(const QString& path);

  // Looks for the georeference of a picture and reads it, by the first rule that applies:
  // .tvm, .ers, .gbm beside it; world files of JPEG pictures (.jpw, .jpegw, .jgw) and bitmaps
  // (.bpw); the GeoTIFF tags of a TIFF. False when none was found; true when one was read,
  // whatever it held (a georeference that is refused leaves the image unplaced, with the
  // message the reader shows).
  bool ReadGeoreference(const QString& path);

  // The whole placement of a picture file as loading does it: the picture's size, then a
  // georeferenced scaled bitmap without header file from its own header (zone as given, else
  // asked), every other picture by ReadGeoreference's rules. Shows nothing: the result says
  // what placed it or the message that refuses it. The GeoTIFF tag report goes to report.
  GeorefResult Georeference(const QString& path, int zone = -1, QStringList* report = nullptr);

  // Reads the georeference file the user chose, by that file's own extension (.tvm, .ers, .gbm,
  // .jpw, .jpegw, .jgw, .bpw), whatever lies beside the picture. The result says what placed
  // the image, or why not; an image not placed by it keeps what it had. Source empty: the
  // extension is not one of a georeference file.
  GeorefResult ReadGeoreferenceFile(const QString& file);

  // The readers ReadGeoreference uses; each takes the picture's path.
  void ReadHeaderFile(const QString& path);      // raises for a datum name it does not know
  void ReadGridBitmapFile(const QString& path);  // raises the conversion error
  void ReadWorldFile(const QString& path);       // shows its messages
  void ReadERSFile(const QString& path);         // shows its messages
  // Report receives the diagnostic lines; with showErrors (the desktop's Ctrl key) a failure is
  // shown as "GeoTiff Error: " + message and the report is written to GeoTiffReportPath().
  bool ReadGeoTIFF(const QString& path, QStringList* report = nullptr, bool showErrors = false);

  // The program's own files beside a picture written by it. The header file gets the
  // "Precision" section only when names are given (a database is in use).
  void WriteHeaderFile(const QString& path, const std::optional<PrecisionNames>& precision = {}) const;
  // Raises ECoordsError when a corner cannot be expressed in the AMG grid.
  void WriteGridBitmapFile(const QString& path) const;

  // The whole picture (a large one read from its file); EMapError when it is too large to
  // hold whole.
  QImage GetBitmap() const;
  // The picture to show whole on a screen: itself when it is held whole, else the large
  // picture read at most maxSide pixels on its longer side. Null when there is no picture.
  QImage Preview(int maxSide = 2048) const;
  // Writes the picture (PicturePathFor's rule: JPEG of quality 100 for ".jpg", else a Windows
  // bitmap named ".bmp") with its header and grid bitmap files, and returns the picture's path.
  // The rectangle is checked first; the picture of a registered image is never written over.
  QString ExportImage(const QString& path) const;

  TMapRect Bounds = kUnplacedRect;
  TMapCoordSystem CoordSystem = mcWGS84;
  double Zone = 0;
  TMapCoordSystem ImageDatum = mcWGS84;
  QString Projection;
  QDateTime CreatedOn;  // invalid: unknown
  QString Description;
  QString ImagePath;
  bool Transparent = false;
  int32_t TransparentColour = 0;
  bool Generated = false;
  QString Year;
  // The data group and area names a header file gave; a caller with a database resolves them.
  QString GroupName, AreaName;
  QString LegendText, PaletteText;
  int Width = 0, Height = 0;
  int CellWidth = 0, CellHeight = 0;  // size of a wavelet picture; 0 otherwise
  int32_t ImageID = -1;               // -1: not registered
  int32_t ClientID = -1, GroupID = -1, AreaID = -1;
  int32_t DatasetID = 0;
  bool ImageInMemo = false;
  bool Wavelet = false;
  bool Loaded = false;
  QImage Bitmap;  // a small picture, held whole

private:
  std::shared_ptr<RasterSource> raster_;  // a large picture, read window by window
};

// Images whose picture file was missing while they were drawn; the desktop asks about them
// after the paint. Taking the list empties it.
std::vector<int32_t> TakePendingMissingImages();
bool HasPendingMissingImages();

// Plugs the images into a manager: the picture of an Image object is its registered image,
// loaded on first draw without any question.
void RegisterImagePictures(TMapManager& manager);

// Where the GeoTIFF tag report is written: GeoTiff.txt in the user's data folder.
QString GeoTiffReportPath();
// Writes the report there (creating the folder); raises EMapError when it cannot be written.
QString WriteGeoTiffReport(const QStringList& report);

}  // namespace trevanix
