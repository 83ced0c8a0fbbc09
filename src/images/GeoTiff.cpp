// GeoTIFF tags of the first image of a TIFF file: model pixel scale, tie points and the GeoKey
// directory, with the projection codes the program can place and the tag report.
#include "base/Errors.h"
#include "base/Format.h"
#include "images/GeorefReaders.h"
#include "images/TiffDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cmath>
#include <optional>

namespace trevanix {

namespace {

// TIFF tag numbers looked up in the first image's directory.
constexpr uint16_t kImageWidth = 256, kImageLength = 257, kPixelScale = 33550, kTiePoints = 33922,
                   kKeyDirectory = 34735, kAsciiParams = 34737;
// GeoKey identifiers, matched against the first value of each four-value entry in the key
// directory.
constexpr int kModelType = 1024, kRasterType = 1025, kCitation = 1026, kGeographicType = 2048, kProjectedCSType = 3072,
              kProjection = 3074, kProjLinearUnits = 3076;
// Key values compared against: user-defined, the raster type that ties pixel centres, and the two
// accepted linear units.
constexpr int kUserDefined = 32767, kPixelIsPoint = 2, kMetre = 9001, kBritishYardSears = 9040;
// Sizes no real file comes near: 65535 tie points, 65535 keys, 64 KiB of key texts.
constexpr uint64_t kMaxTieValues = 6 * 65535, kMaxKeyValues = 4 * 65536, kMaxAscii = 65536;

// A frame of a projection code, with its report line; nullopt for codes not supported.
struct CodeFrame {
  // The frame handed to PlaceImage when this code is chosen.
  Frame frame;
  QString line;
  bool metres = true;  // the unit of the frame's coordinates (else British yards)
};

// Codes are matched by range, and the last two digits give the zone. For example, 32755 gives z =
// 55, falls in 32701–32760, and yields a Program frame in mcMGA94 zone 55 with the line
// "Projection: WGS84 / UTM - Zone 55". A code outside every range gives nullopt, which the caller
// reports as not supported.
std::optional<CodeFrame> FrameOfCode(int n) {
  const int z = n % 100;
  auto zoned = [&](FrameKind kind, int system, const QString& line) {
    // Zoned frames always use metres, the default of the metres field.
    return CodeFrame{Frame{kind, system, z}, line + QString::number(z)};
  };
  const QString utm = QStringLiteral("Projection: WGS84 / UTM - Zone ");
  if ((n >= 32701 && n <= 32760) || (n >= 16101 && n <= 16160)) return zoned(FrameKind::Program, mcMGA94, utm);
  // Northern codes get FrameKind::UtmNorth and a " North" suffix, e.g. 32633 reports "... Zone 33
  // North".
  if ((n >= 32601 && n <= 32660) || (n >= 16001 && n <= 16060)) {
    CodeFrame f = zoned(FrameKind::UtmNorth, mcMGA94, utm);
    f.line += QStringLiteral(" North");
    return f;
  }
  if (n == 27200) return CodeFrame{Frame{FrameKind::Program, mcNZMG, 0}, QStringLiteral("Projection: NZMG")};
  // The two NZGD49 grids have no zone and mark their unit as British yards (metres false), which
  // the units check in the reader compares against.
  if (n == 27291)
    return CodeFrame{Frame{FrameKind::NzNorthIsland, mcNone, 0},
                     QStringLiteral("Projection: NZGD49 / North Island Grid"), false};
  if (n == 27292)
    return CodeFrame{Frame{FrameKind::NzSouthIsland, mcNone, 0},
                     QStringLiteral("Projection: NZGD49 / South Island Grid"), false};
  if ((n >= 28348 && n <= 28358) || (n >= 17348 && n <= 17358))
    return zoned(FrameKind::Program, mcMGA94, QStringLiteral("Projection: GDA / MGA - Zone "));
  if (n >= 7846 && n <= 7859)
    return zoned(FrameKind::Gda2020Mga, mcMGA94, QStringLiteral("Projection: GDA2020 / MGA - Zone "));
  if ((n >= 20248 && n <= 20258) || (n >= 17448 && n <= 17458))
    return zoned(FrameKind::Program, mcAMG84, QStringLiteral("Projection: AGD66 / AMG - Zone "));
  if (n >= 20348 && n <= 20358)
    return zoned(FrameKind::Program, mcAMG84, QStringLiteral("Projection: AGD84 / AMG - Zone "));
  return std::nullopt;
}

// The datum of a geographic model: the program's geographic system, or GDA2020.
Frame GeographicFrame(int code) {
  // -1 (no inline geographic key), user-defined and the listed codes all map to the program's
  // WGS84 system. 4203 maps to AGD84 and 7844 to GDA2020; any other code raises.
  switch (code) {
    case -1:
    case kUserDefined:
    case 4326:  // WGS 84
    case 4283:  // GDA94
    case 4167:  // NZGD2000
      return Frame{FrameKind::Program, mcWGS84, 0};
    case 4203: return Frame{FrameKind::Program, mcAGD84, 0};
    case 7844: return Frame{FrameKind::Gda2020, mcWGS84, 0};
    default: throw EMapError(Format("Geographic coordinate system %d not supported.", {code}));
  }
}

// A whole number of a key or tag, guarded for the int the report and the tables take.
int Whole(double v) {
  // The negated range test also sends NaN to -1, since NaN fails every comparison. Values in range
  // are truncated toward zero.
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return -1;
  return int(v);
}

}  // namespace

void PlaceFromGeoTIFF(TMapImage& image, const QString& tif, QStringList& report, GeorefResult& result) {
  try {
    QFile file(tif);
    if (!file.open(QIODevice::ReadOnly)) throw EMapError(QStringLiteral("Unable to open the file named ") + tif);
    // The file is mapped, not read: pictures run to gigabytes and the tags are a few bytes of them.
    const qint64 size = file.size();
    QByteArray copy;
    // Mapping is skipped for an empty file and may fail; either way the whole file is read into
    // copy. The mapping lasts while file is open, and file outlives dir in this scope.
    const char* data = size > 0 ? reinterpret_cast<const char*>(file.map(0, size)) : nullptr;
    if (!data) {
      copy = file.readAll();
      data = copy.constData();
    }
    // The length passed matches whichever buffer data points into.
    const TiffDirectory dir(data, data == copy.constData() ? copy.size() : size, tif);

    report << QStringLiteral("---- Tiff Tags");
    // Every directory entry is listed before any check, so a refused file still shows its tags in
    // the report.
    for (const TiffEntry& e : dir.entries())
      report << QStringLiteral("  tag=%1  | type=%2  | len=%3  | offset=%4")
                    .arg(e.tag)
                    .arg(e.type)
                    .arg(e.count)
                    .arg(e.field);

    // The image size: one value each, else taken as missing.
    auto size1 = [&](uint16_t tag) -> double {
      // Only an entry with exactly one value counts. A missing or multi-valued entry gives 0,
      // which the next check rejects.
      const TiffEntry* e = dir.find(tag);
      return e && e->count == 1 ? dir.numbers(*e, 1).front() : 0;
    };
    const double width = size1(kImageWidth), length = size1(kImageLength);
    // Written as !(x >= 1) so a NaN size is refused as well.
    if (!(width >= 1) || !(length >= 1)) throw EMapError(QStringLiteral("Length/Width tags not found."));
    // Sizes above INT_MAX are refused before the conversion to int.
    if (width > 2147483647.0 || length > 2147483647.0)
      throw EMapError(Format("An image of %g x %g pixels is too large.", {width, length}));
    image.Width = int(width);
    image.Height = int(length);

    const TiffEntry* tieTag = dir.find(kTiePoints);
    const std::vector<double> ties = tieTag ? dir.numbers(*tieTag, kMaxTieValues) : std::vector<double>{};
    if (ties.empty()) throw EMapError(QStringLiteral("No Tie Points found"));
    const TiffEntry* keyTag = dir.find(kKeyDirectory);
    const std::vector<double> keys = keyTag ? dir.numbers(*keyTag, kMaxKeyValues) : std::vector<double>{};
    // The first four values form the directory header shown below, so a shorter directory has no
    // keys at all.
    if (keys.size() < 4) throw EMapError(QStringLiteral("No key directory found"));
    double scale[3] = {0, 0, 0};
    // A missing scale tag leaves all three values zero, which counts as no scale further down. A
    // tag with fewer than three values leaves the rest zero.
    if (const TiffEntry* s = dir.find(kPixelScale)) {
      const std::vector<double> v = dir.numbers(*s, 3);
      for (size_t i = 0; i < v.size(); ++i) scale[i] = v[i];
    }
    QByteArray ascii;
    if (const TiffEntry* a = dir.find(kAsciiParams)) ascii = dir.bytes(*a, kMaxAscii);

    report << QStringLiteral("---- GeoTiff Information") << QStringLiteral("Scale:")
           << Format(" XYZ = (%f,%f,%f)", {scale[0], scale[1], scale[2]}) << QStringLiteral("TiePoints:");
    // Only complete six-value tie points (I, J, K, X, Y, Z) are listed, and K and Z are not shown.
    for (size_t i = 0; i + 6 <= ties.size(); i += 6)
      report << Format("  Pixel (%f,%f) --> World (%f, %f)", {ties[i], ties[i + 1], ties[i + 3], ties[i + 4]});

    report << QStringLiteral("KeyDirectory:")
           << Format("  DirVer: %d  Revision: %d.%d  # Keys:%d",
                     {Whole(keys[0]), Whole(keys[1]), Whole(keys[2]), Whole(keys[3])});
    int modelType = -1, rasterType = -1, projection = -1, geographic = -1, units = -1;
    // Keys are read in groups of four (ID, location, count, value) after the header, and a
    // trailing incomplete group is ignored. The header's key count is only reported.
    for (size_t i = 4; i + 4 <= keys.size(); i += 4) {
      const int key = Whole(keys[i]), location = Whole(keys[i + 1]), count = Whole(keys[i + 2]),
                value = Whole(keys[i + 3]);
      switch (key) {
        case kModelType:
          modelType = value;
          report << Format("  Model Type = %d", {value});
          break;
        case kRasterType:
          rasterType = value;
          report << Format("  Raster Type = %d", {value});
          break;
        case kCitation: {
          QString text;
          // The citation is taken only when it lies wholly inside the ASCII parameters. Trailing
          // '|' and NUL characters are removed, so "abc|" reports as "abc".
          if (location == kAsciiParams && value >= 0 && count >= 0 && qsizetype(value) + count <= ascii.size())
            text = QString::fromLatin1(ascii.mid(value, count));
          while (text.endsWith(QLatin1Char('|')) || text.endsWith(QChar(0))) text.chop(1);
          report << Format("  Citation = %s", {text});
          break;
        }
        case kProjectedCSType:
        case kProjection:
          // The first code other than user-defined, from either key, is kept. Later codes are
          // reported but do not replace it.
          if (value != kUserDefined && projection < 0) projection = value;
          report << Format(key == kProjection ? "  Projection = %d" : "  ProjectedCSType = %d", {projection});
          break;
        default:
          // The geographic type and units are taken only when stored inline (location 0); values
          // held elsewhere are only reported.
          if (key == kGeographicType && location == 0) geographic = value;
          if (key == kProjLinearUnits && location == 0) units = value;
          if (location != 0)
            report << Format("  ID: %d  Location:  %d  Count: %d  Offset:%d", {key, location, count, value});
          else
            report << Format("  ID: %d  Value:%d", {key, value});
      }
    }
    // The tie point count is checked only after the keys are reported, so the report still shows
    // them when fewer than six values exist.
    if (ties.size() < 6) throw EMapError(QStringLiteral("No Coordinates (TiePoints) found."));
    if (modelType < 0) throw EMapError(QStringLiteral("Model definition not found."));

    // The first tie point ties its pixel position (I, J) to the world; with the pixel scale
    // that places the outer corner of the upper-left pixel. A raster of points ties pixel
    // centres, half a pixel inside that corner.
    const double I = ties[0], J = ties[1], X = ties[3], Y = ties[4];
    // Example: tie pixel (0, 0) at X 500000, Y 6000000 with scale 10, in a 1000 x 800 picture,
    // gives West 500000, North 6000000, East 510000, South 5992000. With PixelIsPoint, the corner
    // moves half a pixel out to West 499995, North 6000005.
    auto place = [&](const Frame& frame) {
      TMapRect rect;
      rect.West = X - I * scale[0];
      rect.North = Y + J * scale[1];
      if (rasterType == kPixelIsPoint) {
        rect.West -= scale[0] / 2;
        rect.North += scale[1] / 2;
      }
      rect.East = rect.West + width * scale[0];
      // South subtracts because the Y pixel scale is positive while rows run southward.
      rect.South = rect.North - length * scale[1];
      result.sourceRect = rect;
      result.frame = frame.name();
      PlaceImage(image, frame, rect);
    };
    const bool noScale = scale[0] == 0 && scale[1] == 0 && scale[2] == 0;
    const QString noScaleText =
        QStringLiteral("No Scale information - infers that image is not linear - i.e. Not orthorectified");
    // Model 0 or 2 with a tie point whose X and Y both lie strictly within ±180 is taken as
    // longitude and latitude. Model 2 with larger values falls through to the projected branch.
    if ((modelType == 0 || modelType == 2) && X > -180 && X < 180 && Y > -180 && Y < 180) {
      report << QStringLiteral("Projection Unknown - using ModelTypeGeoGraphic");
      if (noScale) throw EMapError(noScaleText);
      place(GeographicFrame(geographic));
    } else {
      if (modelType != 1 && modelType != 2) throw EMapError(QStringLiteral("File does not contain a supported model."));
      if (projection < 0) throw EMapError(QStringLiteral("Projection ID not found."));
      if (noScale) throw EMapError(noScaleText);
      const std::optional<CodeFrame> f = FrameOfCode(projection);
      if (!f) throw EMapError(Format("Projection ID %d not supported.", {projection}));
      report << f->line;
      // A units key that is present and not user-defined must match the frame's unit: metres
      // (9001), or British yards (9040) for the NZGD49 grids. A missing units key is accepted.
      if (units >= 0 && units != kUserDefined && units != (f->metres ? kMetre : kBritishYardSears))
        throw EMapError(Format("Linear units %d not supported with projection ID %d.", {units, projection}));
      place(f->frame);
    }
    report << QString() << QStringLiteral("BoundRect:")
           << Format("NW  (%f,%f) -> (%f,%f)",
                     {image.Bounds.North, image.Bounds.West, image.Bounds.South, image.Bounds.East});
  } catch (const SilentAbort&) {
    // SilentAbort passes through without an ERROR line. Any other Exception is added to the report
    // and then rethrown, so the caller can still write the report.
    throw;
  } catch (const Exception& e) {
    report << QStringLiteral("ERROR: ") + e.message();
    throw;
  }
}

QString GeoTiffReportPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .filePath(QStringLiteral("GeoTiff.txt"));
}

QString WriteGeoTiffReport(const QStringList& report) {
  const QString path = GeoTiffReportPath();
  // The folder is created first, and mkpath's result is not checked; if the folder cannot be made,
  // the open below fails and raises.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
    throw EMapError(QStringLiteral("Unable to write the GeoTIFF report ") + path + QStringLiteral(": ") +
                    f.errorString());
  // Lines are joined with '\n' and end with one, encoded as UTF-8; Text mode lets Qt convert line
  // endings for the platform.
  f.write((report.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
  return path;
}

}  // namespace trevanix
