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
