#pragma once
// Placing a picture by hand from control points: the ground rectangle derived from up to five
// points of the picture with their positions, the rotation checks, and saving the rectangle
// with the image and its points. No window: the digitiser window and trevanix-cli digitise
// both run on this.

#include "images/MapImage.h"

#include <QString>
#include <optional>
#include <vector>

namespace trevanix {

class TMapManager;

inline constexpr int kMaxControlPoints = 5;
// Points closer than this on the ground (metres, in one direction) give no scale in it.
inline constexpr double kMinControlSpan = 10.0;

// One control point: the pixel column from the left, the pixel row counted from the bottom of
// the picture, the position entered (WGS84 degrees) and the zone entered with it.
struct ControlPoint {
  int x = 0, y = 0;
  double lon = 0, lat = 0;
  int zone = 0;
};

// What ComputeCorners derived.
struct DigitisedCorners {
  // Both a horizontal and a vertical scale were found: the corners below are set.
  bool computed = false;
  // Some points were left out of a scale (aligned with every other point in that direction).
  bool someUnused = false;
  double mppH = 0, mppV = 0;  // metres per pixel
  double angle = 0;           // degrees between the ground diagonal and the picture's
  // West, North, East, South in whole MGA94 metres, in zone.
  TMapRect mga{};
  int zone = 0;
  // The MGA94 position (easting, northing) of every point, in zone.
  std::vector<TMapXY> grid;
};

// The rectangle of a picture of width x height pixels from its control points (at least two).
// Every position is taken into MGA94 in the zone of the first point; a pair of points adds to
// a direction's scale only when the pixels differ and the ground lies more than 10 m apart in
// that direction. Raises ECoordsError for a position that cannot be converted and EMapError
// for fewer than two points or more than five.
DigitisedCorners ComputeCorners(const std::vector<ControlPoint>& points, int width, int height);

// The messages of ComputeCorners's report: some points unused / no rectangle at all.
extern const QString kSomePointsAlignedText;
extern const QString kPointsAlignedText;
// The rotation message for the angle: empty below 1.5 degrees, the minor one above it, the
// major one from 5 degrees (either sign).
QString RotationWarning(double angle);

// Saves the hand-placed image: its bounds from the MGA rectangle (converted into the image's
// coordinate system), its zone, the image's row (allocating its identifier) and its control
// points, replacing those it had. A rectangle that is not valid raises before anything is
// written; the rotation message is shown through the prompts and the save goes on.
void SaveDigitised(TMapManager& manager, TMapImage& image, const DigitisedCorners& corners,
                   const std::vector<ControlPoint>& points);

// Forgets every image registered with exactly this path, as deleting an image does: its row,
// its control points and the objects that show it (loaded or not); the picture file stays.
// Returns how many images went.
int ForgetImagesOfPath(TMapManager& manager, const QString& path);

}  // namespace trevanix
