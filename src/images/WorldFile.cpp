// World files of JPEG pictures and bitmaps: six numbers, the published affine transform of
// the picture's pixels, whose last two give the centre of the upper-left pixel.
#include "base/Errors.h"
#include "base/Numbers.h"
#include "images/GeorefReaders.h"
#include "images/TextLines.h"

#include <cmath>

namespace trevanix {

namespace {

// A first X above this lies in the New Zealand Map Grid; MGA eastings stay below it.
constexpr double kNzmgThreshold = 1950000;

// Numbers this small in the X and Y of the first pixel and in the pixel size are degrees: no
// MGA or NZMG position lies within 180 m of the grid's origin.
bool LooksGeographic(double a, double e, double c, double f) {
  return std::fabs(c) <= 180 && std::fabs(f) <= 90 && std::fabs(a) < 1 && std::fabs(e) < 1;
}

}  // namespace

void PlaceFromWorldFile(TMapImage& image, const QString& world, GeorefResult& result) {
  const QString failed = QStringLiteral("Failed to decode coordinates from the file ") + world + QLatin1Char('\r');
  const QStringList lines = ReadGeorefLines(world);
  if (lines.size() < 6) throw EMapError(failed + QStringLiteral("It has insufficient data (expected 6 lines)"));
  double v[6];
  for (int i = 0; i < 6; ++i) {
    const std::optional<double> x = TryStrToFloat(QStringView(lines[i]).trimmed());
    if (!x || !std::isfinite(*x)) throw EMapError(failed + QStringLiteral("It contains non-numeric data"));
    v[i] = *x;
  }
  const double a = v[0], d = v[1], b = v[2], e = v[3], c = v[4], f = v[5];
  const int w = image.PixelWidth(), h = image.PixelHeight();
  if (w <= 0 || h <= 0)
    throw EMapError(QStringLiteral("The size of the picture is not known, so the file ") + world +
                    QStringLiteral(" cannot place it"));
  // Rotation terms are ignored only where that moves no corner by more than half a pixel.
  if (!(std::fabs(d) * w <= std::fabs(e) / 2) || !(std::fabs(b) * h <= std::fabs(a) / 2))
    throw EMapError(QStringLiteral("The file ") + world +
                    QStringLiteral(" indicates the image is rotated - rotated images are not supported."));
  if (!(a > 0) || !(e < 0))
    throw EMapError(QStringLiteral("The file ") + world +
                    QStringLiteral(" places the image mirrored or upside down (the pixel width must be positive and "
                                   "the pixel height negative)"));
  Frame frame;
  if (LooksGeographic(a, e, c, f)) {
    frame.system = mcWGS84;
  } else if (c > kNzmgThreshold) {
    frame.system = mcNZMG;
  } else {
    frame.system = mcMGA94;
    frame.zone = AskZone();
    if (frame.zone < 0) throw SilentAbort();
  }
  // C and F give the centre of the upper-left pixel; its outer corner lies half a pixel away.
  TMapRect rect;
  rect.West = c - a / 2;
  rect.North = f - e / 2;
  rect.East = rect.West + w * a;
  rect.South = rect.North + h * e;
  result.sourceRect = rect;
  result.frame = frame.name();
  PlaceImage(image, frame, rect);
}

}  // namespace trevanix
