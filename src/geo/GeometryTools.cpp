#include "geo/GeometryTools.h"

#include "base/Format.h"
#include "base/Numbers.h"

#include <cmath>

namespace trevanix {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

double Bearing(const TMapXY& a, const TMapXY& b) {
  const double dy = b.Y - a.Y, dx = b.X - a.X;
  double angle = 0;
  if (std::fabs(dy) > 1e-8) {
    angle = std::atan(dx / dy);
    if (dy < 0)
      angle += kPi;
    else if (dx < 0)
      angle += 2 * kPi;
  } else {
    angle = dx >= 0 ? kPi / 2 : 3 * kPi / 2;
  }
  if (angle <= 1e-4) return 0;
  // Clockwise from north, turned into the counter-clockwise angle.
  return 360 - angle * 180 / kPi;
}

QString CompassPointName(double angle) {
  static const char* const names[] = {"N", "NNW", "NW", "WNW", "W", "WSW", "SW", "SSW", "S",
                                      "SSE", "SE", "ESE", "E", "ENE", "NE", "NNE", "N"};
  const std::optional<int64_t> i = TryTrunc((angle + 11.25) / 22.5);
  if (!i || *i < 0 || *i > 16) return QString();  // not an angle of Bearing
  return QString::fromLatin1(names[*i]);
}

double PlanarDistance(const TMapXY& a, const TMapXY& b) { return std::hypot(b.X - a.X, b.Y - a.Y); }

double PlanarDistance(const QPoint& a, const QPoint& b) {
  return std::hypot(double(b.x()) - a.x(), double(b.y()) - a.y());
}

bool RectsIntersect(const TMapRect& a, const TMapRect& b) {
  return !(a.East < b.West || a.West > b.East || a.South > b.North) && a.North >= b.South;
}

bool RectInside(const TMapRect& inner, const TMapRect& outer) {
  return inner.West > outer.West && inner.East < outer.East && inner.South > outer.South && inner.North < outer.North;
}

bool PointInRect(const TMapXY& p, const TMapRect& r) {
  return r.West < p.X && p.X < r.East && r.South < p.Y && p.Y < r.North;
}

TMapXY RotatePoint(const TMapXY& c, const TMapXY& p, double radians) {
  const double cs = std::cos(radians), sn = std::sin(radians);
  const double dx = p.X - c.X, dy = p.Y - c.Y;
  return {c.X + dx * cs - dy * sn, c.Y + dx * sn + dy * cs};
}

QPoint RotatePoint(const QPoint& c, const QPoint& p, double radians) {
  const TMapXY r = RotatePoint(TMapXY{double(c.x()), double(c.y())}, TMapXY{double(p.x()), double(p.y())}, radians);
  const std::optional<int64_t> x = TryRound(r.X), y = TryRound(r.Y);
  return QPoint(int(x.value_or(0)), int(y.value_or(0)));
}

std::vector<size_t> ReducedVertices(std::span<const TMapXY> points, bool polygon, double tolerance) {
  std::vector<size_t> kept(points.size());
  for (size_t i = 0; i < kept.size(); ++i) kept[i] = i;
  if (!(tolerance > 0)) return kept;
  auto at = [&](size_t i) { return points[kept[i]]; };
  // A line starts with its second vertex (its first always stays); a polygon with its first,
  // whose predecessor is the last vertex. The last vertex always stays.
  size_t i = polygon ? 0 : 1;
  while (kept.size() > 1 && i < kept.size() - 1) {
    const TMapXY before = i == 0 ? at(kept.size() - 1) : at(i - 1);
    const double d = std::fabs(Bearing(before, at(i)) - Bearing(at(i), at(i + 1)));
    if (tolerance > d)
      kept.erase(kept.begin() + ptrdiff_t(i));
    else
      ++i;
  }
  return kept;
}

std::vector<size_t> SubSampleObjectPositions(size_t count, int percent) {
  std::vector<size_t> out;
  if (percent >= 100 || percent < 0) return out;
  const int64_t step = std::max<int64_t>(1, Round(100.0 / (100 - percent)));
  for (size_t i = 0; i < count; i += size_t(step)) out.push_back(i);
  return out;
}

std::vector<size_t> SubSampleLayerPositions(size_t count, int percent) {
  std::vector<size_t> out;
  if (percent >= 100 || percent < 0) return out;
  const double step = 100.0 / (100 - percent);
  for (size_t k = 0;; ++k) {
    const int64_t at = Round(double(k) * step);
    if (at < 0 || size_t(at) >= count) break;
    if (out.empty() || out.back() != size_t(at)) out.push_back(size_t(at));
  }
  return out;
}

// ---- rings --------------------------------------------------------------------------------------

double SignedRingArea(std::span<const TMapXY> ring) {
  const size_t n = ring.size();
  if (n < 3) return 0;
  // About the first vertex, so that far-off coordinates lose no precision.
  const TMapXY o = ring[0];
  double sum = 0;
  for (size_t i = 1; i + 1 < n; ++i)
    sum += (ring[i].X - o.X) * (ring[i + 1].Y - o.Y) - (ring[i + 1].X - o.X) * (ring[i].Y - o.Y);
  return sum / 2;
}

int PointInRing(std::span<const TMapXY> ring, const TMapXY& p, double tolerance) {
  const size_t n = ring.size();
  if (n == 0) return -1;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const TMapXY& a = ring[i];
    const TMapXY& b = ring[j];
    // On the edge: within the tolerance of the segment.
    const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.X + t * dx - p.X, ey = a.Y + t * dy - p.Y;
    if (ex * ex + ey * ey <= tolerance * tolerance) return 0;
    if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < dx * (p.Y - a.Y) / dy + a.X) inside = !inside;
  }
  return inside ? 1 : -1;
}

namespace {

// A tolerance for "on the edge" that suits the size of the rings.
double EdgeTolerance(std::span<const TMapXY> a, std::span<const TMapXY> b) {
  double big = 0;
  for (auto ring : {a, b})
    for (const TMapXY& p : ring) big = std::max({big, std::fabs(p.X), std::fabs(p.Y)});
  return std::max(big, 1.0) * 1e-12;
}

}  // namespace

bool RingInside(std::span<const TMapXY> a, std::span<const TMapXY> b) {
  if (a.empty() || b.size() < 3) return false;
  // Cheaply out first: A's box must lie within B's.
  auto box = [](std::span<const TMapXY> r) {
    TMapRect out{r[0].X, r[0].Y, r[0].X, r[0].Y};
    for (const TMapXY& p : r)
      out.West = std::min(out.West, p.X), out.East = std::max(out.East, p.X), out.South = std::min(out.South, p.Y),
      out.North = std::max(out.North, p.Y);
    return out;
  };
  const TMapRect ba = box(a), bb = box(b);
  if (ba.West < bb.West || ba.East > bb.East || ba.South < bb.South || ba.North > bb.North) return false;
  // No vertex of A outside B, and one inside (or, when every vertex touches B, the middle of
  // A's first edge).
  const double tol = EdgeTolerance(a, b);
  bool inside = false;
  for (const TMapXY& p : a) {
    const int where = PointInRing(b, p, tol);
    if (where < 0) return false;
    inside = inside || where > 0;
  }
  if (inside) return true;
  const TMapXY mid{(a[0].X + a[1 % a.size()].X) / 2, (a[0].Y + a[1 % a.size()].Y) / 2};
  return PointInRing(b, mid, tol) >= 0;
}

std::vector<RingGroup> GroupRings(const std::vector<std::vector<TMapXY>>& rings) {
  const size_t n = rings.size();
  std::vector<double> area(n);
  for (size_t i = 0; i < n; ++i) area[i] = SignedRingArea(rings[i]);
  auto inside = [&](size_t a, size_t b) {
    // Only a smaller ring can lie inside another: equal rings do not hold each other.
    return a != b && std::fabs(area[a]) < std::fabs(area[b]) && RingInside(rings[a], rings[b]);
  };
  // By direction: the smallest clockwise ring around each counter-clockwise one.
  std::vector<long> holder(n, -1);
  bool sensible = std::any_of(area.begin(), area.end(), [](double a) { return a < 0; });
  for (size_t h = 0; h < n && sensible; ++h) {
    if (!(area[h] > 0)) continue;
    for (size_t o = 0; o < n; ++o)
      if (area[o] < 0 && inside(h, o) && (holder[h] < 0 || std::fabs(area[o]) < std::fabs(area[size_t(holder[h])])))
        holder[h] = long(o);
    if (holder[h] < 0) sensible = false;
  }
  if (!sensible) {
    // By nesting: the depth of each ring and the ring just around it.
    std::fill(holder.begin(), holder.end(), -1);
    std::vector<int> depth(n, 0);
    for (size_t r = 0; r < n; ++r)
      for (size_t o = 0; o < n; ++o)
        if (area[r] != 0 && inside(r, o)) {
          ++depth[r];
          if (holder[r] < 0 || std::fabs(area[o]) < std::fabs(area[size_t(holder[r])])) holder[r] = long(o);
        }
    for (size_t r = 0; r < n; ++r)
      if (depth[r] % 2 == 0) holder[r] = -1;
  }
  std::vector<RingGroup> groups;
  std::vector<long> groupOf(n, -1);
  for (size_t r = 0; r < n; ++r)
    if (holder[r] < 0) {
      groupOf[r] = long(groups.size());
      groups.push_back({r, {}});
    }
  for (size_t r = 0; r < n; ++r)
    if (holder[r] >= 0) {
      const long g = groupOf[size_t(holder[r])];
      if (g >= 0)
        groups[size_t(g)].holes.push_back(r);
      else
        groups.push_back({r, {}});  // cannot happen: a hole's holder is an outline
    }
  return groups;
}

std::optional<TMapXY> InteriorPoint(const std::vector<std::span<const TMapXY>>& rings) {
  if (rings.empty() || rings[0].size() < 3) return std::nullopt;
  double south = rings[0][0].Y, north = south;
  for (const TMapXY& p : rings[0]) south = std::min(south, p.Y), north = std::max(north, p.Y);
  if (!(north > south)) return std::nullopt;
  std::optional<TMapXY> best;
  double bestWidth = 0;
  std::vector<double> crossings;
  // The middle line first, then lines spread across the height: the first middle line with
  // an inside run gives the answer unless a later line finds one more than twice as wide.
  constexpr int kLines = 15;
  for (int k = 0; k < kLines; ++k) {
    const int step = (k + 1) / 2 * (k % 2 ? 1 : -1);
    const double y = south + (north - south) * (0.5 + step / double(kLines + 1));
    crossings.clear();
    for (const auto ring : rings)
      for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const TMapXY& a = ring[i];
        const TMapXY& b = ring[j];
        if ((a.Y > y) != (b.Y > y)) crossings.push_back(a.X + (b.X - a.X) * (y - a.Y) / (b.Y - a.Y));
      }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      const double width = crossings[i + 1] - crossings[i];
      if (width > (best ? 2 * bestWidth : 0)) {
        bestWidth = width;
        best = TMapXY{(crossings[i] + crossings[i + 1]) / 2, y};
      }
    }
  }
  return best;
}

QString FormatArea(double squareMetres) {
  if (squareMetres < 10000) return Format("%.2fm\u00B2", {squareMetres});
  if (squareMetres < 1e8) return Format("%.2f Ha", {squareMetres / 10000});
  return Format("%.2f Km\u00B2", {squareMetres / 1000000});
}

QString FormatDistance(double metres) {
  if (metres >= 5000) return Format("%.4f Km", {metres / 1000});
  return Format("%.2f Metres", {metres});
}

}  // namespace trevanix
