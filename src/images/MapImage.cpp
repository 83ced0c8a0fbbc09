// The image's state, the rules that choose a picture's georeference, and the readers as the
// program runs them (what each shows or raises).
#include "images/MapImage.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "images/GeorefReaders.h"
#include "images/ScaledBitmap.h"
#include "images/TiffDirectory.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cstdlib>

namespace trevanix {

namespace {

// This question is asked only when a georeferenced scaled bitmap arrives with a negative zone.
// Declining it cancels the placement.
const QString kScaledBitmapQuestion =
    QStringLiteral("This is a Oakhurst/Harvella image...\r\rYou will need to choose the zone for this image...");

// The georeference file of a picture by the rules, without reading it: source and file, both
// empty when there is none.
void ChooseGeoreference(const QString& path, GeorefResult& r) {
  // take sets source and file only when the companion exists, so the || chains below stop at the
  // first file found.
  auto take = [&](const char* ext) {
    const QString f = Companion(path, QLatin1String(ext));
    if (f.isEmpty()) return false;
    r.source = QLatin1String(ext);
    r.file = f;
    return true;
  };
  // These three win whatever the picture's type: photo.jpg with both photo.ers and photo.jgw is
  // read from the .ers file.
  if (take("tvm") || take("ers") || take("gbm")) return;
  const QString suffix = QFileInfo(path).suffix().toLower();
  // Any suffix beginning "jp" counts as JPEG here.
  if (suffix.startsWith(QLatin1String("jp")) && (take("jpw") || take("jpegw") || take("jgw"))) return;
  if (suffix == QLatin1String("bmp") && take("bpw")) return;
  // A TIFF with no companion always gets a source (its own tags), so read failures show up only
  // later, in ReadChosen.
  if (suffix.startsWith(QLatin1String("tif"))) {
    r.source = QStringLiteral("geotiff");
    r.file = path;
  }
}

// Reads the chosen georeference; errors come back in the result.
void ReadChosen(TMapImage& image, GeorefResult& r, QStringList& report) {
  // Any source not named below is read as a world file (jpw, jpegw, jgw, bpw).
  try {
    if (r.source == QLatin1String("tvm")) {
      PlaceFromHeaderFile(image, r.file);
    } else if (r.source == QLatin1String("ers")) {
      PlaceFromERSFile(image, r.file, r);
    } else if (r.source == QLatin1String("gbm")) {
      PlaceFromGridBitmapFile(image, r.file);
    } else if (r.source == QLatin1String("geotiff")) {
      // SilentAbort is rethrown first so that it is never wrapped. Other GeoTIFF errors get the
      // "GeoTiff Error: " prefix and are recorded by the outer catch.
      try {
        PlaceFromGeoTIFF(image, r.file, report, r);
      } catch (const SilentAbort&) {
        throw;
      } catch (const Exception& e) {
        throw EMapError(QStringLiteral("GeoTiff Error: ") + e.message());
      }
    } else {
      PlaceFromWorldFile(image, r.file, r);
    }
  } catch (const NotAHeaderFile& e) {
    r.error = e.message();
    r.ignored = true;
  } catch (const SilentAbort&) {
    r.cancelled = true;
  } catch (const Exception& e) {
    r.error = e.message();
  }
  // Any result that does not count as placed resets Bounds, so a reader that failed midway leaves
  // no partial rectangle.
  if (!r.placed()) image.Bounds = kUnplacedRect;
}

}  // namespace

void TMapImage::Reset() {
  Bounds = kUnplacedRect;
  CoordSystem = DefaultCoordSystem();
  Zone = 0;
  ImageDatum = mcWGS84;
  Projection = QStringLiteral("UTM");
  CreatedOn = QDateTime();
  Description.clear();
  ImagePath.clear();
  Transparent = false;
  TransparentColour = 0;
  Generated = false;
  Year.clear();
  GroupName.clear();
  AreaName.clear();
  LegendText.clear();
  PaletteText.clear();
  Width = Height = 0;
  CellWidth = CellHeight = 0;
  ImageID = -1;
  ClientID = GroupID = AreaID = -1;
  DatasetID = 0;
  ImageInMemo = false;
  Wavelet = false;
  Bitmap = QImage();
  raster_.reset();
}

bool TMapImage::ReadPictureSize(const QString& path) {
  // Zeroed first, so every false return leaves the size at 0 x 0.
  Width = Height = 0;
  try {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const qint64 size = f.size();
    // An empty file, or one that cannot be mapped, skips the signature checks and goes to Qt's
    // reader.
    const char* data = size > 0 ? reinterpret_cast<const char*>(f.map(0, size)) : nullptr;
    if (data && size >= 2 && data[0] == 'B' && data[1] == 'M') {
      const std::optional<ScaledBitmapHeader> h = ParseScaledBitmapHeader(data, size, path);
      // A negative height is taken as its absolute value. INT32_MIN is refused because it has no
      // positive counterpart in int.
      if (!h || h->width <= 0 || h->height == 0 || h->height == INT32_MIN) return false;
      Width = h->width;
      Height = std::abs(h->height);
      return true;
    }
    if (data && size >= 4 && (QByteArray(data, 2) == "II" || QByteArray(data, 2) == "MM")) {
      const TiffDirectory dir(data, size, path);
      // Tags 256 and 257 hold the width and the length, and each must carry exactly one value.
      const TiffEntry* w = dir.find(256);
      const TiffEntry* h = dir.find(257);
      if (!w || !h || w->count != 1 || h->count != 1) return false;
      const double width = dir.numbers(*w, 1).front(), height = dir.numbers(*h, 1).front();
      // The negated range test also refuses NaN.
      if (!(width >= 1 && width <= 2147483647.0 && height >= 1 && height <= 2147483647.0)) return false;
      Width = int(width);
      Height = int(height);
      return true;
    }
  } catch (const Exception&) {
    Width = Height = 0;
    return false;
  }
  // Only files with neither the "BM" nor the TIFF signature reach Qt's reader.
  const QSize s = QImageReader(path).size();
  if (!s.isValid() || s.width() <= 0 || s.height() <= 0) return false;
  Width = s.width();
  Height = s.height();
  return true;
}

GeorefResult TMapImage::Georeference(const QString& path, int zone, QStringList* report) {
  QStringList local;
  QStringList& lines = report ? *report : local;
  // Reset clears everything, including ImageID, so the result describes only this file.
  Reset();
  ImagePath = path;
  GeorefResult r;
  if (!QFileInfo(path).isFile()) {
    r.error = QStringLiteral("The picture ") + path + QStringLiteral(" does not exist");
    return r;
  }
  // A size that cannot be read does not stop placement; Width and Height just stay 0.
  ReadPictureSize(path);
  try {
    // A scaled bitmap places itself unless a header file lies beside it.
    std::optional<ScaledBitmapHeader> bitmap;
    // A .tvm beside the picture takes precedence, so the bitmap header is read only when there is
    // none.
    if (Companion(path, QStringLiteral("tvm")).isEmpty() && QFileInfo(path).isFile()) {
      bitmap = ReadScaledBitmapHeader(path);
      if (bitmap && bitmap->unsupportedScaleData()) Prompts().information(kScaleDataWarning);
    }
    if (bitmap && bitmap->georeferenced()) {
      r.source = QStringLiteral("bitmap");
      r.file = path;
      if (bitmap->width <= 0 || bitmap->height == 0 || bitmap->height == INT32_MIN)
        throw EMapError(
            QStringLiteral("The bitmap %1 has no pixels (%2 x %3)").arg(path).arg(bitmap->width).arg(bitmap->height));
      // A negative zone means ask. Cancelling either question becomes cancelled, not an error.
      if (zone < 0) {
        if (!Prompts().confirm(kScaledBitmapQuestion)) throw SilentAbort();
        zone = AskZone();
        if (zone < 0) throw SilentAbort();
      }
      const double px = bitmap->pixelSize;
      // The header gives the top-left corner: easting 500000, northing 6000000, width 1000, height
      // -800 and px 2 give east 502000 and south 5998400.
      TMapRect rect{double(bitmap->easting), double(bitmap->northing), bitmap->easting + bitmap->width * px,
                    bitmap->northing - std::abs(double(bitmap->height)) * px};
      const Frame frame{FrameKind::Program, mcAMG84, zone};
      r.sourceRect = rect;
      r.frame = frame.name();
      PlaceImage(*this, frame, rect);
      return r;
    }
  } catch (const SilentAbort&) {
    r.cancelled = true;
    Bounds = kUnplacedRect;
    return r;
  } catch (const Exception& e) {
    // An error raised before the source was set still names the bitmap and the picture as what was
    // tried.
    if (r.source.isEmpty()) r.source = QStringLiteral("bitmap"), r.file = path;
    r.error = e.message();
    Bounds = kUnplacedRect;
    return r;
  }
  ChooseGeoreference(path, r);
  // Only pictures that are not TIFF and have no applicable companion get here.
  if (r.source.isEmpty()) {
    r.error = QStringLiteral("No georeference found for ") + path;
    return r;
  }
  ReadChosen(*this, r, lines);
  return r;
}

bool TMapImage::ReadGeoreference(const QString& path) {
  GeorefResult r;
  ChooseGeoreference(path, r);
  if (r.source.isEmpty()) return false;
  QStringList report;
  ReadChosen(*this, r, report);
  // The policy differs by source: GeoTIFF failures and files that are not of their kind pass
  // silently, .tvm and .gbm failures raise, and others are shown.
  if (r.error.isEmpty() || r.ignored || r.source == QLatin1String("geotiff")) return true;
  if (r.source == QLatin1String("tvm") || r.source == QLatin1String("gbm")) throw EMapError(r.error);
  Prompts().information(r.error);
  return true;
}

void TMapImage::ReadHeaderFile(const QString& path) {
  const QString tvm = CompanionToWrite(path, QStringLiteral("tvm"));
  try {
    // Only a file that is not a header file is swallowed; other errors propagate.
    PlaceFromHeaderFile(*this, tvm);
  } catch (const NotAHeaderFile&) {
  }
}

void TMapImage::ReadGridBitmapFile(const QString& path) {
  PlaceFromGridBitmapFile(*this, CompanionToWrite(path, QStringLiteral("gbm")));
}

GeorefResult TMapImage::ReadGeoreferenceFile(const QString& file) {
  GeorefResult r;
  const QString suffix = QFileInfo(file).suffix().toLower();
  // The extension matches case-insensitively; an unknown one returns before anything is read.
  for (const char* ext : {"tvm", "ers", "gbm", "jpw", "jpegw", "jgw", "bpw"})
    if (suffix == QLatin1String(ext)) r.source = QLatin1String(ext);
  if (r.source.isEmpty()) return r;
  r.file = file;
  const TMapImage before = *this;
  QStringList unused;
  ReadChosen(*this, r, unused);
  // Both the result and the bounds must show placement, otherwise the whole earlier state,
  // including Bounds, is restored.
  if (!r.placed() || !IsPlaced()) *this = before;
  return r;
}

void TMapImage::ReadWorldFile(const QString& path) {
  GeorefResult r;
  const bool jpeg = QFileInfo(path).suffix().toLower().startsWith(QLatin1String("jp"));
  for (const char* ext : {"jpw", "jpegw", "jgw", "bpw"}) {
    // JPEG pictures try jpw, jpegw and jgw; every other picture tries only bpw.
    if (jpeg == (QLatin1String(ext) == QLatin1String("bpw"))) continue;
    r.file = Companion(path, QLatin1String(ext));
    if (r.file.isEmpty()) continue;
    r.source = QLatin1String(ext);
    QStringList unused;
    // Only the first companion found is read. If none exists, nothing changes and nothing is
    // shown.
    ReadChosen(*this, r, unused);
    if (!r.error.isEmpty()) Prompts().information(r.error);
    return;
  }
}

void TMapImage::ReadERSFile(const QString& path) {
  GeorefResult r;
  r.source = QStringLiteral("ers");
  r.file = CompanionToWrite(path, QStringLiteral("ers"));
  QStringList unused;
  ReadChosen(*this, r, unused);
  // Every failure, including a file that is not of its kind, is shown.
  if (!r.error.isEmpty()) Prompts().information(r.error);
}

bool TMapImage::ReadGeoTIFF(const QString& path, QStringList* report, bool showErrors) {
  QStringList local;
  QStringList& lines = report ? *report : local;
  GeorefResult r;
  bool placed = true;
  try {
    PlaceFromGeoTIFF(*this, path, lines, r);
  } catch (const SilentAbort&) {
    throw;
  } catch (const Exception& e) {
    Bounds = kUnplacedRect;
    placed = false;
    if (showErrors) Prompts().information(QStringLiteral("GeoTiff Error: ") + e.message());
  }
  // With showErrors, the report is written on success as well as on failure.
  if (showErrors) WriteGeoTiffReport(lines);
  return placed;
}

}  // namespace trevanix
