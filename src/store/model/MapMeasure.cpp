// Bounds, measures, point-in-shape and validity of map objects.
#include "base/Errors.h"
#include "base/Format.h"
#include "geo/GeometryTools.h"
#include "store/model/MapManager.h"

#include <algorithm>
#include <cmath>

namespace trevanix {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Padding of thin objects: one metre on grids, about as much in degrees elsewhere.
constexpr double kGridPad = 1.0;
constexpr double kGeoPadX = 0.0001079335;
constexpr double kGeoPadY = 0.00008952909;

int SystemOf(const TMapObject& o) {
  const TMap* map = o.Map();
  return map ? map->CoordSystem() : DefaultCoordSystem();
}

// Bounds of geographic vertices taken in the MGA grid, when all fall in one zone.
bool GridBounds(int system, std::span<const TMapPoint> pts, TMapRect& out) {
  // Only systems the grid converts back into without a question.
  if (system != mcWGS84 && system != mcGDA94 && system != mcAGD84) return false;
  try {
    double minE = 0, maxE = 0, minN = 0, maxN = 0;
    int zone0 = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      double e = 0, n = 0;
      int z = 0;
      ConvertCoords(system, mcMGA94, e, n, z, pts[i].X, pts[i].Y, 0);
      if (i == 0) {
        zone0 = z;
        minE = maxE = e;
        minN = maxN = n;
        continue;
      }
      if (z != zone0) return false;
      minE = std::min(minE, e);
      maxE = std::max(maxE, e);
      minN = std::min(minN, n);
      maxN = std::max(maxN, n);
    }
    auto back = [&](double e, double n, double& lon, double& lat) {
      int z = zone0;
      ConvertCoords(mcMGA94, system, lon, lat, z, e, n, zone0);
    };
    double lonNW, latNW, lonSW, latSW, lonNE, latNE, lonSE, latSE;
    back(minE, maxN, lonNW, latNW);
    back(minE, minN, lonSW, latSW);
    back(maxE, maxN, lonNE, latNE);
    back(maxE, minN, lonSE, latSE);
    const TMapRect r{std::min(lonNW, lonSW), std::max(latNW, latNE), std::max(lonNE, lonSE), std::min(latSW, latSE)};
    if (!std::isfinite(r.West) || !std::isfinite(r.East) || !std::isfinite(r.North) || !std::isfinite(r.South))
      return false;
    out = r;
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

// ---- bounds ---------------------------------------------------------------------------------

TMapRect TMapObject::ComputeBounds() const {
  TMapRect r = EmptyMapRect();
  if (points_.empty()) return r;  // nothing to pad: an empty object keeps empty bounds
  const int system = SystemOf(*this);
  const TMapManager* m = Manager();
  const bool gridDone = m && m->BoundRectMode && IsGeogCoordSystem(system) && GridBounds(system, points_, r);
  if (!gridDone)
    for (const TMapPoint& p : points_) ExtendMapRect(r, p.X, p.Y);
  if (GetEditCaps() & ecPadBounds) {
    const bool grid = IsGridCoordSystem(system);
    double dx = grid ? kGridPad : kGeoPadX, dy = grid ? kGridPad : kGeoPadY;
    if (objectType_ == otLine && points_.size() >= 2) {
      const bool narrowX = std::fabs(points_[1].X - points_[0].X) < dx;
      const bool narrowY = std::fabs(points_[1].Y - points_[0].Y) < dy;
      if (narrowX) dx *= 2;
      if (narrowY) dy *= 2;
    }
    InflateMapRect(r, dx, dy);
  }
  return r;
}

void TMapObject::UniteUpwards() {
  if (!layer_ || !MapRectIsSet(bounds_)) return;
  layer_->UniteBounds(bounds_);
  layer_->Group()->UniteBounds(bounds_);
  layer_->Map()->UniteBounds(bounds_);
}

void TMapObject::RecalcBounds() {
  if (!InMemory() || loadingPoints_) return;  // unloaded vertices keep the stored bounds
  const TMapRect r = ComputeBounds();
  const bool changed = !SameMapRect(r, bounds_);
  bounds_ = r;
  UniteUpwards();
  if (changed && !ManagerLoading()) SetModified(true);
}

// ---- measures -------------------------------------------------------------------------------

namespace {

double RectWidth(int system, const TMapPoint& a, const TMapPoint& b) {
  return GroundDistance(system, {a.X, a.Y}, {b.X, a.Y});
}
double RectHeight(int system, const TMapPoint& a, const TMapPoint& b) {
  return GroundDistance(system, {a.X, a.Y}, {a.X, b.Y});
}

// Half the east-west extent of the two corners in the MGA grid, both in the zone of the
// first; the raw extent where there is no conversion.
double CircleRadius(int system, const TMapPoint& a, const TMapPoint& b) {
  const double raw = std::fabs(b.X - a.X) / 2;
  if (!IsGeogCoordSystem(system)) return raw;  // grid and plain maps measure in their own units
  try {
    double e0 = 0, n0 = 0, e1 = 0, n1 = 0;
    int zone = 0;
    ConvertCoords(system, mcMGA94, e0, n0, zone, a.X, a.Y, 0);
    SetCoordSystem(system);
    GeoToGridInZone(e1, n1, b.X, b.Y, zone);
    const double r = std::fabs(e1 - e0) / 2;
    return std::isfinite(r) ? r : raw;
  } catch (const Exception&) {
    return raw;
  }
}

// The area of a ring in MGA metres: every vertex in the lowest zone of any vertex of `all`
// (the whole object, so that its holes are measured in the zone of its outline), the fan of
// triangles from the vertex with the smallest easting. Any failure gives 0.
double RingArea(int system, std::span<const TMapPoint> pts, std::span<const TMapPoint> all) {
  thread_local std::vector<TMapXY> g;
  g.resize(pts.size());
  try {
    if (IsGridCoordSystem(system)) {
      for (size_t i = 0; i < pts.size(); ++i) g[i] = {pts[i].X, pts[i].Y};
    } else if (IsGeogCoordSystem(system)) {
      const int zone = LowestMgaZone(system, all);
      SetCoordSystem(system);
      for (size_t i = 0; i < pts.size(); ++i) GeoToGridInZone(g[i].X, g[i].Y, pts[i].X, pts[i].Y, zone);
    } else {
      return 0;
    }
  } catch (const Exception&) {
    return 0;
  }
  const size_t start = size_t(
      std::min_element(g.begin(), g.end(), [](const TMapXY& a, const TMapXY& b) { return a.X < b.X; }) - g.begin());
  std::rotate(g.begin(), g.begin() + ptrdiff_t(start), g.end());
  const TMapXY s = g[0];
  double sum = 0;
  for (size_t i = 1; i + 1 < g.size(); ++i) {
    const double ax = g[i].X - s.X, ay = g[i].Y - s.Y;
    const double bx = g[i + 1].X - s.X, by = g[i + 1].Y - s.Y;
    // Half of |A||B||sin| of the angle between them, counted positive when B's bearing from
    // the start is larger than A's. Every vertex lies east of the start (or on its meridian),
    // so bearings stay within [0, 180] degrees and B's is larger exactly when the cross
    // product A x B is negative: the sum is the shoelace area of the ring.
    sum -= 0.5 * (ax * by - ay * bx);
  }
  const double area = std::fabs(sum);
  return std::isfinite(area) ? area : 0;
}

}  // namespace

double TMapObject::Area() {
  if (!InMemory() || points_.size() < 2) return 0;
  const int system = SystemOf(*this);
  switch (objectType_) {
    case otCircle: {
      const double r = CircleRadius(system, points_[0], points_[1]);
      return kPi * r * r;
    }
    case otRectangle: return RectWidth(system, points_[0], points_[1]) * RectHeight(system, points_[0], points_[1]);
    case otLine: return points_.size() > 2 ? RingArea(system, points_, points_) : 0;
    case otPolygon: {
      // The outline's area less that of each hole.
      const std::span<const TMapPoint> all(points_);
      const int rings = RingCount();
      double area = 0;
      for (int r = 0; r < rings; ++r) {
        const auto [first, end] = RingRange(r);
        if (end - first < 3) continue;
        const double a = RingArea(system, all.subspan(size_t(first), size_t(end - first)), all);
        area += r == 0 ? a : -a;
      }
      return std::max(area, 0.0);
    }
    default: return 0;
  }
}

double TMapObject::Measure() {
  if (!InMemory() || points_.empty()) return 0;
  const int system = SystemOf(*this);
  if (objectType_ == otCircle) return points_.size() >= 2 ? CircleRadius(system, points_[0], points_[1]) : 0;
  if (objectType_ == otRectangle)
    return points_.size() >= 2
               ? 2 * RectWidth(system, points_[0], points_[1]) + 2 * RectHeight(system, points_[0], points_[1])
               : 0;
  // Every ring of a polygon, each closed; a line end to end.
  double sum = 0;
  const int rings = objectType_ == otPolygon ? RingCount() : 1;
  for (int r = 0; r < rings; ++r) {
    const auto [first, end] = objectType_ == otPolygon ? RingRange(r) : std::pair<int, int>(0, int(points_.size()));
    for (int i = first + 1; i < end; ++i)
      sum += GroundDistance(system, {points_[size_t(i) - 1].X, points_[size_t(i) - 1].Y},
                            {points_[size_t(i)].X, points_[size_t(i)].Y});
    if (objectType_ == otPolygon && end - first > 1)
      sum += GroundDistance(system, {points_[size_t(end) - 1].X, points_[size_t(end) - 1].Y},
                            {points_[size_t(first)].X, points_[size_t(first)].Y});
  }
  return sum;
}

bool TMapObject::Centre(TMapXY& centre) {
  if (objectType_ != otCircle)
    throw Exception(QStringLiteral("Center not supported for Object ") + ObjectTypeName(objectType_));
  if (!InMemory() || points_.size() < 2) return false;
  centre = {(points_[0].X + points_[1].X) / 2, (points_[0].Y + points_[1].Y) / 2};
  return true;
}

bool TMapObject::Contains(double x, double y) {
  if (!InMemory() || !(GetEditCaps() & ecArea)) return false;
  if (x < bounds_.West || x > bounds_.East || y < bounds_.South || y > bounds_.North) return false;
  if (objectType_ == otRectangle) return true;
  if (objectType_ != otPolygon)
    throw Exception(ObjectTypeName(objectType_) + QStringLiteral(" cannot be used for this operation"));
  // Even-odd over every ring: a point in a hole is outside.
  bool inside = false;
  const int rings = RingCount();
  for (int r = 0; r < rings; ++r) {
    const auto [first, end] = RingRange(r);
    for (size_t i = size_t(first), j = size_t(end) - 1; i < size_t(end); j = i++) {
      const TMapPoint& a = points_[i];
      const TMapPoint& b = points_[j];
      if ((a.Y > y) != (b.Y > y) && x < (b.X - a.X) * (y - a.Y) / (b.Y - a.Y) + a.X) inside = !inside;
    }
  }
  return inside;
}

bool TMapObject::IsValid() {
  if (!InMemory()) return false;
  const TEditCaps caps = GetEditCaps();
  const size_t n = points_.size();
  if (n == 0 && !GeometryExternal()) return false;  // every type needs a vertex to be anywhere
  if ((caps & ecMinTwoPoints) && n < 2) return false;
  if ((caps & ecMinThreePoints) && n < 3) return false;
  if (extras_ && !extras_->ringStarts.empty()) {
    if (objectType_ != otPolygon) return false;  // only polygons have holes
    for (int r = 0, rings = RingCount(); r < rings; ++r) {
      const auto [first, end] = RingRange(r);
      if (end - first < 3) return false;
    }
  }
  if ((caps & ecText) && (n == 0 || !HasPointTexts() || extras_->texts[0].isEmpty())) return false;
  const bool geographic = IsGeogCoordSystem(SystemOf(*this));
  for (const TMapPoint& p : points_) {
    if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z)) return false;
    // Beyond the limits of a map's bounds nothing can be shown, found or saved with its bounds.
    if (std::fabs(p.X) > MapRectLimit || std::fabs(p.Y) > MapRectLimit) return false;
    if (geographic && !(p.X >= -180.1 && p.X <= 180.1 && p.Y >= -90.1 && p.Y <= 90.1)) return false;
  }
  return true;
}

QString TMapObject::AreaText() {
  if (!InMemory() || !(GetEditCaps() & ecArea)) return {};
  const double a = Area();
  return a > 0 ? FormatArea(a) : QString();
}

QString TMapObject::MeasureText() {
  if (!InMemory() || !(GetEditCaps() & ecLength)) return {};
  const double d = Measure();
  if (!(d > 0)) return {};
  const QString what = objectType_ == otCircle ? QStringLiteral("Radius")
                       : objectType_ == otLine ? QStringLiteral("Length")
                                               : QStringLiteral("Perimeter");
  return what + QStringLiteral(":") + FormatDistance(d);
}

QString TMapObject::Description() { return AreaText() + QStringLiteral(", ") + MeasureText(); }

}  // namespace trevanix
