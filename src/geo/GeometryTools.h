#pragma once
// Small plane geometry on map coordinates: bearings, distances, rectangle tests, rotation,
// the bearing-change reduction of vertices, the positions sub-sampling removes, and the texts
// of areas and distances.

#include "geo/CoordSystems.h"

#include <QPoint>
#include <QString>
#include <cstddef>
#include <span>
#include <vector>

namespace trevanix {

// Degrees in [0, 360) counter-clockwise from north (grid north of the map's coordinates):
// B due west of A is 90, due east 270.
double Bearing(const TMapXY& a, const TMapXY& b);
// The 16-point compass name of a Bearing angle ("N", "NNW", "NW", ... counter-clockwise).
QString CompassPointName(double angle);

double PlanarDistance(const TMapXY& a, const TMapXY& b);
double PlanarDistance(const QPoint& a, const QPoint& b);

// The rectangles overlap or touch.
bool RectsIntersect(const TMapRect& a, const TMapRect& b);
// Inner lies strictly inside outer.
bool RectInside(const TMapRect& inner, const TMapRect& outer);
// P lies strictly inside R.
bool PointInRect(const TMapXY& p, const TMapRect& r);

// P turned about C by `radians` counter-clockwise; the integer form rounds to the nearest pixel.
TMapXY RotatePoint(const TMapXY& centre, const TMapXY& p, double radians);
QPoint RotatePoint(const QPoint& centre, const QPoint& p, double radians);

// The vertices kept by the bearing-change reduction: a vertex goes when the bearing into it
// and the bearing out of it differ by less than `tolerance` degrees (the difference taken
// plainly, so 359 against 1 is 358), and the next vertex is then judged against the same
// predecessor. A line keeps its ends; a polygon treats its first vertex as following its last,
// and keeps its last. A tolerance of 0 keeps everything. Returns the indexes kept, in order.
std::vector<size_t> ReducedVertices(std::span<const TMapXY> points, bool polygon, double tolerance);

// Sub-sampling of one object's vertices to keep `percent` (50 to 100) of them: the positions
// 0, s, 2s, ... below `count` are removed, s being 100 / (100 - percent) rounded half to even
// (50 % gives 2, 60 % gives 2 (2.5 rounds to 2), 75 % gives 4). 100 % removes nothing.
std::vector<size_t> SubSampleObjectPositions(size_t count, int percent);
// Sub-sampling of a layer's points: with s = 100 / (100 - percent) unrounded, the points at
// Round(0), Round(s), Round(2s), ... of the layer's numbering below `count` are removed
// (halves to even). 100 % removes nothing.
std::vector<size_t> SubSampleLayerPositions(size_t count, int percent);

// "9999.00m²", "1.25 Ha", "150.00 Km²".
QString FormatArea(double squareMetres);
// "4999.50 Metres", "12.0000 Km".
QString FormatDistance(double metres);

}  // namespace trevanix
