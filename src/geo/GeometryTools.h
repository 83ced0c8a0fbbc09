#pragma once
// Small plane geometry on map coordinates: bearings, distances, rectangle tests, rotation,
// the bearing-change reduction of vertices, the positions sub-sampling removes, and the texts
// of areas and distances.

#include "geo/CoordSystems.h"

#include <QPoint>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <optional>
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

// ---- rings
// A ring is a closed run of vertices, its closing vertex not repeated.

// The plain shoelace area, positive when the ring runs counter-clockwise (with Y
// pointing up), negative when clockwise.
double SignedRingArea(std::span<const TMapXY> ring);
// Where P lies: 1 inside the ring, -1 outside, 0 on its edge (within `tolerance`).
int PointInRing(std::span<const TMapXY> ring, const TMapXY& p, double tolerance = 0);
// Ring A lies inside ring B: no vertex of A is outside B and one is inside (when every vertex
// of A touches B, the middle of A's first edge decides). A ring crossing B is not inside it.
bool RingInside(std::span<const TMapXY> a, std::span<const TMapXY> b);

// Polygons made of the rings of one shape: an outline and the holes in it, as indexes into
// the rings given.
struct RingGroup {
  size_t outline = 0;
  std::vector<size_t> holes;
};
// Clockwise rings are outlines and counter-clockwise rings holes, each hole in the smallest
// outline that holds it. When the directions do not make sense of the shape (a hole in no
// outline, no outline at all) they are ignored and nesting alone decides: a ring inside an
// even number of others is an outline, inside an odd number a hole of the ring just around
// it. Groups come in the order of their outlines, holes in the order given; rings of no
// area are outlines of their own.
std::vector<RingGroup> GroupRings(const std::vector<std::vector<TMapXY>>& rings);

// A point well inside a polygon of rings (the first the outline, the others holes): the
// middle of the widest inside run of a horizontal line, tried across the outline's height.
// Nothing for rings with no inside.
std::optional<TMapXY> InteriorPoint(const std::vector<std::span<const TMapXY>>& rings);

// The lowest MGA zone of any of the geographic positions (objects with X and Y) of a system;
// 999 for none. Taking a whole object, or a whole set of objects, into one zone keeps its
// shape where it spans a zone boundary.
template <class Positions>
int LowestMgaZone(int system, const Positions& positions) {
  int zone = 999;
  for (const auto& p : positions) {
    double e = 0, n = 0;
    int z = 0;
    ConvertCoords(system, mcMGA94, e, n, z, p.X, p.Y, 0);
    zone = std::min(zone, z);
  }
  return zone;
}

// "9999.00m²", "1.25 Ha", "150.00 Km²".
QString FormatArea(double squareMetres);
// "4999.50 Metres", "12.0000 Km".
QString FormatDistance(double metres);

}  // namespace trevanix
