#pragma once
// What the files of the map drawing share: the drawing context of one job and the small
// helpers of device arithmetic. MapDraw.cpp runs the job and holds what every subject uses
// (fonts, outlines, clipping); MapDrawObjects.cpp draws the objects of a layer,
// MapDrawPage.cpp the page decorations (scale bar, north arrow), MapDrawSections.cpp the map
// sections and MapDrawGrid.cpp the coordinate grid. Nothing outside these files includes it.

#include "base/Numbers.h"
#include "render/Canvas.h"
#include "render/MapDraw.h"

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace trevanix {

namespace mapdraw {

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kSilver = 0xC0C0C0, kRed = 0x0000FF, kBlue = 0xFF0000;

// Round half to even, as the drawing arithmetic expects; 0 for values out of range.
inline int SafeRound(double v) {
  if (auto r = TryRound(v)) return int(std::clamp<long long>(*r, -2147483647LL, 2147483647LL));
  return 0;
}

// Liang-Barsky: clips the segment a-b to r; false when nothing is left.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& r);
// Sutherland-Hodgman: the part of a closed polygon inside r.
QPolygonF ClipPolygon(const QPolygonF& poly, const QRectF& r);

inline QPointF RoundPoint(const QPointF& p) { return QPointF(std::round(p.x()), std::round(p.y())); }

inline QPolygonF Rounded(const QPolygonF& poly) {
  QPolygonF out;
  out.reserve(poly.size());
  for (const QPointF& p : poly) out << RoundPoint(p);
  return out;
}

inline QString CharText(char c) { return QString(QChar(char16_t(uint8_t(c)))); }

// Escapement in (-1800, 1800], then folded into -900..900 so text never reads upside down.
inline int NormalEscapement(int e) {
  e %= 3600;
  if (e > 1800) e -= 3600;
  if (e <= -1800) e += 3600;
  return e;
}
inline int FoldEscapement(int e) {
  if (e > 900) return e - 1800;
  if (e < -900) return e + 1800;
  return e;
}

}  // namespace mapdraw

struct TMapDrawJob::Context {
  Context(TMapViewState& v, QPainter& p) : view(v), painter(p), canvas(p) {}

  TMapViewState& view;
  QPainter& painter;
  TCanvas canvas;
  TMapManager* manager = nullptr;
  int ppiX = 96, ppiY = 96;
  bool printer = false;
  int depth = 0;
  QRectF clipBox;  // device area that can change
  std::optional<bool> linearScale;
  std::optional<double> degreesPerMetre;

  TMapProjection& proj() { return view.Projection(); }
  // Map x to pixel x and map y to pixel y each on their own, monotonically: the pixels of
  // every point inside a map rectangle lie inside the device box of its corners.
  bool isLinearScale() { return dynamic_cast<TMapLinear*>(&proj()) != nullptr; }

  bool place(double x, double y, QPoint& p) { return view.MapLPtoDP(x, y, p); }
  bool placeF(double x, double y, QPointF& p) { return proj().MapToPixelF(p, x, y); }
  // The area paths are cut to: the visible area with room for the pen.
  QRectF guardBox(int penWidth) const {
    const double m = 16.0 + penWidth;
    return clipBox.adjusted(-m, -m, m, m);
  }
  // The device box of a map rectangle; nullopt when a corner cannot be placed.
  std::optional<QRectF> deviceBox(const TMapRect& r) {
    QPointF c[4];
    if (!placeF(r.West, r.North, c[0]) || !placeF(r.East, r.North, c[1]) || !placeF(r.West, r.South, c[2]) ||
        !placeF(r.East, r.South, c[3]))
      return std::nullopt;
    double l = c[0].x(), t = c[0].y(), rr = l, b = t;
    for (const QPointF& p : c) {
      l = std::min(l, p.x());
      rr = std::max(rr, p.x());
      t = std::min(t, p.y());
      b = std::max(b, p.y());
    }
    return QRectF(QPointF(l, t), QPointF(rr, b));
  }

  // ---- fonts
  bool selectFont(const TMapStyle& style, bool textLike, int& folded);
  double groundToPixels(double height, int units);

  // ---- objects
  // True when drawing the object leaves the picture as it is: hidden, outside the area that
  // can change, or too small to show. Decided by the bounds, without reading vertices.
  bool showsNothing(TMapObject& o);
  bool showsNothingWithin(TMapObject& o, const QRectF& box);
  // The look-ahead over the layer being drawn: whether objects [aheadFrom, aheadFrom +
  // shows.size()) show, decided once per drawing.
  int aheadFrom = 0;
  std::vector<uint8_t> shows;
  // Decides for the objects from `from` on whether they show, and reads together the
  // vertices of those that show and are not in memory, up to a batch; the index after the
  // last object decided.
  int lookAhead(const TMapLayer& layer, int from);
  bool showsAt(int index) const {
    return index >= aheadFrom && size_t(index - aheadFrom) < shows.size() && shows[size_t(index - aheadFrom)];
  }
  // Draws an object that shows.
  void drawObject(TMapObject& o);
  void drawPolygon(TMapObject& o, const TMapStyle& s, bool highlighted);
  void drawLine(TMapObject& o);
  void drawPointMarker(const QPoint& p, const TMapStyle& s);
  void drawCircle(TMapObject& o, const TMapStyle& s, bool highlighted);
  void drawRectangle(TMapObject& o, const TMapStyle& s, bool highlighted);
  void drawSymbol(TMapObject& o, const TMapStyle& s);
  void drawLabel(TMapObject& o, const TMapStyle& s);
  void drawNote(TMapObject& o, const TMapStyle& s);
  void drawScaleBar(TMapObject& o);
  void drawNorthArrow(TMapObject& o);
  void drawLogo(TMapObject& o);
  void drawMapSection(TMapObject& o);
  void drawImage(TMapObject& o);
  void noScale(const QRect& r, const QString& why);
  // Outline of a device polygon, open or closed; nullopt marks a point that cannot be placed
  // (the pen lifts there).
  void drawOutline(const std::vector<std::optional<QPointF>>& pts, bool closed);
  // `outline` runs after the fill (or alone, for a blank fill); `noFont`, when given, runs
  // instead when the fill's font cannot be had at this size (a circle then keeps its outline).
  void characterFill(TMapObject& o, const TMapStyle& s, const QPainterPath& shape, const QRectF& box,
                     const std::function<void()>& outline, const std::function<void()>& noFont = {});
  std::vector<std::optional<QPointF>> devicePoints(TMapObject& o);

  // ---- the rest of the view
  void drawBackground();
  void drawMarks();
  void drawGrid();
};

}  // namespace trevanix
