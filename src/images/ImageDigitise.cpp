// The rectangle of a hand-placed picture from its control points, and its save.
#include "images/ImageDigitise.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "base/UserPrompts.h"
#include "geo/GeometryTools.h"
#include "store/db/Database.h"
#include "store/db/ImageStore.h"
#include "store/model/MapManager.h"

#include <cmath>

namespace trevanix {

const QString kSomePointsAlignedText = QStringLiteral(
    "Warning: Some of your digitised points are either vertically or horizontally aligned, and are not being used ..  "
    "Try and use locations that are not closely aligned.");
const QString kPointsAlignedText = QStringLiteral(
    "Warning: Some of your digitised points are either vertically or horizontally aligned.\n\nThis significantly "
    "reduces the accuracy of the digitising process.  Try and use locations that are not closely aligned.");

// The conversion puts every point in MGA94 in the first point's zone, then each point after the
// first looks for a partner that differs from it in pixels and lies more than kMinControlSpan
// metres away on the ground, once for each direction. The metres per pixel of all such pairs are
// averaged, and the rectangle is extrapolated out from the extreme points to the picture's edges.
DigitisedCorners ComputeCorners(const std::vector<ControlPoint>& points, int width, int height) {
  if (points.size() < 2) throw EMapError(QStringLiteral("At least two control points are needed"));
  if (points.size() > size_t(kMaxControlPoints))
    throw EMapError(Format("At most %d control points can be used", {kMaxControlPoints}));
  if (width <= 0 || height <= 0) throw EMapError(QStringLiteral("The picture's size is not known"));
  DigitisedCorners c;
  c.grid.reserve(points.size());
  for (size_t k = 0; k < points.size(); ++k) {
    const ControlPoint& p = points[k];
    // A position that cannot be valid raises here, before any conversion or any change to the
    // result.
    ValidateGeoPoint(mcWGS84, p.lon, p.lat);
    double e = 0, n = 0;
    int zone = 0;
    ConvertCoords(mcWGS84, mcMGA94, e, n, zone, p.lon, p.lat, p.zone);
    // Every point in the first point's zone, so that their eastings compare.
    if (k == 0)
      c.zone = zone;
    else if (zone != c.zone)
      GridToZone(mcMGA94, e, n, zone, c.zone);
    c.grid.push_back({e, n});
  }
  // Ground and pixel extremes are tracked apart: the westmost ground point need not be the
  // leftmost pixel.
  double minE = c.grid[0].X, maxN = c.grid[0].Y;
  int minX = points[0].x, maxY = points[0].y;
  double sumH = 0, sumV = 0;
  int countH = 0, countV = 0;
  const size_t n = points.size();
  for (size_t p = 1; p < n; ++p) {
    minE = std::min(minE, c.grid[p].X);
    maxN = std::max(maxN, c.grid[p].Y);
    minX = std::min(minX, points[p].x);
    maxY = std::max(maxY, points[p].y);
    bool foundH = false, foundV = false;
    // The search stops once both directions have a partner, so each point adds at most one ratio
    // to each scale.
    for (size_t q = 0; q < n && !(foundH && foundV); ++q) {
      if (q == p) continue;
      const int dx = std::abs(points[p].x - points[q].x), dy = std::abs(points[p].y - points[q].y);
      const double de = std::fabs(c.grid[p].X - c.grid[q].X), dn = std::fabs(c.grid[p].Y - c.grid[q].Y);
      // Points at x 100 and 600 with eastings 500000 and 502500 give 2500 / 500 = 5 metres per
      // pixel.
      if (!foundH && dx != 0 && de > kMinControlSpan) {
        sumH += de / dx;
        ++countH;
        foundH = true;
      }
      if (!foundV && dy != 0 && dn > kMinControlSpan) {
        sumV += dn / dy;
        ++countV;
        foundV = true;
      }
    }
  }
  // With no scale in one direction the result has computed false and an empty rectangle, but grid
  // and zone are still filled.
  if (countH == 0 || countV == 0) return c;
  c.computed = true;
  // Only points 1..n-1 can add a ratio, so n-1 is the count when every point was used.
  c.someUnused = countH < int(n) - 1 || countV < int(n) - 1;
  c.mppH = sumH / countH;
  c.mppV = sumV / countV;
  // With minE 500000, minX 100 and mppH 5, the left edge is 500000 - 500 = 499500.
  const double west = double(Round(minE - minX * c.mppH));
  // Rows count from the bottom, so height - maxY rows lie above the topmost point: height 1000,
  // maxY 800, mppV 5 and maxN 6000000 give 6001000.
  const double north = double(Round((height - maxY) * c.mppV + maxN));
  // With height 1000 and mppV 5, the south edge is 6001000 - 5000 = 5996000.
  const double south = double(Round(north - height * c.mppV));
  const double east = double(Round(width * c.mppH + west));
  c.mga = {west, north, east, south};
  // The picture's diagonal runs from (0, height) to (width, 0) because rows count upward. The two
  // bearings differ when the ground box does not have the picture's proportions.
  c.angle = Bearing({west, north}, {east, south}) - Bearing({0, double(height)}, {double(width), 0});
  return c;
}

// Either sign counts: -6 gives the major message, and exactly 1.5 gives none.
QString RotationWarning(double angle) {
  const double a = std::fabs(angle);
  if (a >= 5)
    return Format(
        "A major rotation error of %f degrees has been detected in your image.  This is usually because the points "
        "have been incorrectly positioned, the coordinates entered incorrectly, or the supplied coordinates are "
        "incorrect.\n\nSuggest you try re-entering your coordinates again - only two points are required - "
        "diagonally opposite is best.",
        {angle});
  if (a > 1.5)
    return Format(
        "A minor rotation error of %f degrees has been detected in your image.  This may be because the points have "
        "been incorrectly positioned, or that the image needs rotation to make it north aligned.   You can choose to "
        "rotate this image using a graphics package, re-enter your coordinates again, or continue with the image as "
        "it is.",
        {angle});
  return {};
}

// Nothing is written until the rectangle converts and validates. The rotation message only informs
// and does not stop the save.
void SaveDigitised(TMapManager& manager, TMapImage& image, const DigitisedCorners& corners,
                   const std::vector<ControlPoint>& points) {
  if (!corners.computed) throw EMapError(QStringLiteral("The control points give no rectangle for the image"));
  TMapRect bounds{};
  // ConvertRect may change the zone to the one used by the image's coordinate system.
  int zone = corners.zone;
  ConvertRect(mcMGA94, corners.mga, image.CoordSystem, corners.zone, bounds, zone);
  ValidateMapRect(image.CoordSystem, bounds);
  if (const QString warning = RotationWarning(corners.angle); !warning.isEmpty()) Prompts().information(warning);
  image.Bounds = bounds;
  // The converted zone is kept only for systems that have zones; otherwise the MGA zone is stored.
  image.Zone = CoordSystemHasZone(image.CoordSystem) ? zone : corners.zone;
  if (!manager.CanRead()) {
    image.Save(manager);  // tells the views; nothing is stored
    return;
  }
  std::vector<ImageDigitiseRow> rows;
  rows.reserve(points.size());
  // The rows keep each point as entered, with its own zone, not the converted grid position.
  for (const ControlPoint& p : points) rows.push_back({p.x, p.y, p.lat, p.lon, p.zone});
  TTransaction tx;
  // Save comes before the rows because it allocates ImageID, which WriteImageDigitiseRows uses.
  // Both run inside one transaction that is committed only after the rows are written.
  image.Save(manager);
  WriteImageDigitiseRows(image.ImageID, rows);
  tx.Commit();
}

int ForgetImagesOfPath(TMapManager& manager, const QString& path) {
  // The ids are collected before any deletion, so the count returned is the number that matched.
  const std::vector<int32_t> ids = ImagesWithPath(path);
  for (const int32_t id : ids) manager.DeleteImage(id, false);
  return int(ids.size());
}

}  // namespace trevanix
