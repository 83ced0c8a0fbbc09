#include "render/MapDraw.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "geo/CoordText.h"
#include "render/Canvas.h"
#include "render/MapFonts.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace trevanix {

namespace {

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kSilver = 0xC0C0C0, kRed = 0x0000FF, kBlue = 0xFF0000;
constexpr uint16_t kLabelCentreFlag = 512;   // object flag: label centred vertically on its point
constexpr uint16_t kLabelIndentFlag = 1024;  // object flag: label indented by the width of "WW"
constexpr uint16_t kLayerPrintFlag = 512;    // layer flag: a work layer that is printed
constexpr int kMaxSectionDepth = 4;

// Round half to even, as the drawing arithmetic expects; 0 for values out of range.
int SafeRound(double v) {
  if (auto r = TryRound(v)) return int(std::clamp<long long>(*r, -2147483647LL, 2147483647LL));
  return 0;
}

// ---- clipping of device paths -----------------------------------------------------------------

// Liang-Barsky: clips the segment a-b to r; false when nothing is left.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& r) {
  double t0 = 0, t1 = 1;
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  const QPointF a0 = a;
  if (t1 < 1) b = QPointF(a0.x() + t1 * dx, a0.y() + t1 * dy);
  if (t0 > 0) a = QPointF(a0.x() + t0 * dx, a0.y() + t0 * dy);
  return true;
}

// Sutherland-Hodgman: the part of a closed polygon inside r.
QPolygonF ClipPolygon(const QPolygonF& poly, const QRectF& r) {
  // A polygon wholly inside comes out as it went in (the common case): no copies.
  const bool within = std::all_of(poly.begin(), poly.end(), [&](const QPointF& p) {
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
  });
  if (within) return poly;
  QPolygonF out = poly;
  for (int edge = 0; edge < 4 && !out.isEmpty(); ++edge) {
    auto inside = [&](const QPointF& p) {
      switch (edge) {
        case 0: return p.x() >= r.left();
        case 1: return p.x() <= r.right();
        case 2: return p.y() >= r.top();
        default: return p.y() <= r.bottom();
      }
    };
    auto cross = [&](const QPointF& a, const QPointF& b) {
      double t;
      switch (edge) {
        case 0: t = (r.left() - a.x()) / (b.x() - a.x()); break;
        case 1: t = (r.right() - a.x()) / (b.x() - a.x()); break;
        case 2: t = (r.top() - a.y()) / (b.y() - a.y()); break;
        default: t = (r.bottom() - a.y()) / (b.y() - a.y()); break;
      }
      return QPointF(a.x() + t * (b.x() - a.x()), a.y() + t * (b.y() - a.y()));
    };
    const QPolygonF in = out;
    out.clear();
    for (qsizetype i = 0; i < in.size(); ++i) {
      const QPointF& cur = in[i];
      const QPointF& prev = in[(i + in.size() - 1) % in.size()];
      const bool ci = inside(cur), pi = inside(prev);
      if (ci) {
        if (!pi) out << cross(prev, cur);
        out << cur;
      } else if (pi) {
        out << cross(prev, cur);
      }
    }
  }
  return out;
}

QPointF RoundPoint(const QPointF& p) { return QPointF(std::round(p.x()), std::round(p.y())); }

QPolygonF Rounded(const QPolygonF& poly) {
  QPolygonF out;
  out.reserve(poly.size());
  for (const QPointF& p : poly) out << RoundPoint(p);
  return out;
}

QString CharText(char c) { return QString(QChar(char16_t(uint8_t(c)))); }

// Decimal digits with thousands separators, no decimals.
QString Thousands(double v) {
  const long long n = std::llround(std::fabs(v));
  QString digits = QString::number(n);
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
  return v < 0 ? QLatin1Char('-') + digits : digits;
}

// Escapement in (-1800, 1800], then folded into -900..900 so text never reads upside down.
int NormalEscapement(int e) {
  e %= 3600;
  if (e > 1800) e -= 3600;
  if (e <= -1800) e += 3600;
  return e;
}
int FoldEscapement(int e) {
  if (e > 900) return e - 1800;
  if (e < -900) return e + 1800;
  return e;
}

}  // namespace

// ---- the drawing context ----------------------------------------------------------------------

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
  bool LinearScale() { return dynamic_cast<TMapLinear*>(&proj()) != nullptr; }

  bool Place(double x, double y, QPoint& p) { return view.MapLPtoDP(x, y, p); }
  bool PlaceF(double x, double y, QPointF& p) { return proj().MapToPixelF(p, x, y); }
  // The area paths are cut to: the visible area with room for the pen.
  QRectF Guard(int penWidth) const {
    const double m = 16.0 + penWidth;
    return clipBox.adjusted(-m, -m, m, m);
  }
  // The device box of a map rectangle; nullopt when a corner cannot be placed.
  std::optional<QRectF> DeviceBox(const TMapRect& r) {
    QPointF c[4];
    if (!PlaceF(r.West, r.North, c[0]) || !PlaceF(r.East, r.North, c[1]) || !PlaceF(r.West, r.South, c[2]) ||
        !PlaceF(r.East, r.South, c[3]))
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
  bool SelectFont(const TMapStyle& style, bool textLike, int& folded);
  double GroundToPixels(double height, int units);

  // ---- objects
  // True when drawing the object leaves the picture as it is: hidden, outside the area that
  // can change, or too small to show. Decided by the bounds, without reading vertices.
  bool ShowsNothing(TMapObject& o);
  bool ShowsNothingWithin(TMapObject& o, const QRectF& box);
  // The look-ahead over the layer being drawn: whether objects [aheadFrom, aheadFrom +
  // shows.size()) show, decided once per drawing.
  int aheadFrom = 0;
  std::vector<uint8_t> shows;
  // Decides for the objects from `from` on whether they show, and reads together the
  // vertices of those that show and are not in memory, up to a batch; the index after the
  // last object decided.
  int LookAhead(const TMapLayer& layer, int from);
  bool Shows(int index) const {
    return index >= aheadFrom && size_t(index - aheadFrom) < shows.size() && shows[size_t(index - aheadFrom)];
  }
  // Draws an object that shows.
  void DrawObject(TMapObject& o);
  void DrawPolygon(TMapObject& o, const TMapStyle& s, bool highlighted);
  void DrawLine(TMapObject& o);
  void DrawPointMarker(const QPoint& p, const TMapStyle& s);
  void DrawCircle(TMapObject& o, const TMapStyle& s, bool highlighted);
  void DrawRectangle(TMapObject& o, const TMapStyle& s, bool highlighted);
  void DrawSymbol(TMapObject& o, const TMapStyle& s);
  void DrawLabel(TMapObject& o, const TMapStyle& s);
  void DrawNote(TMapObject& o, const TMapStyle& s);
  void DrawScaleBar(TMapObject& o);
  void DrawNorthArrow(TMapObject& o);
  void DrawMapSection(TMapObject& o);
  void NoScale(const QRect& r, const QString& why);
  // Outline of a device polygon, open or closed; nullopt marks a point that cannot be placed
  // (the pen lifts there).
  void Outline(const std::vector<std::optional<QPointF>>& pts, bool closed);
  void CharacterFill(TMapObject& o, const TMapStyle& s, const QPainterPath& shape, const QRectF& box,
                     const std::function<void()>& outline);
  std::vector<std::optional<QPointF>> DevicePoints(TMapObject& o);

  // ---- the rest of the view
  void DrawBackground();
  void DrawMarks();
  void DrawGrid();
};

double TMapDrawJob::Context::GroundToPixels(double height, int units) {
  const int sys = view.CoordSystem();
  double world;
  auto metres = [&] {
    switch (units) {
      case fuMillimetres: return height / 1000;
      case fuCentimetres: return height / 100;
      case fuKilometres: return height * 1000;
      default: return height;
    }
  };
  if (IsGeogCoordSystem(sys)) {
    if (!degreesPerMetre) degreesPerMetre = MetresToUnits(sys, 1000.0) / 1000.0;
    world = metres() * *degreesPerMetre;
  } else if (sys == mcLoMetric) {
    switch (units) {
      case fuMillimetres: world = height * 10; break;
      case fuCentimetres: world = height * 100; break;
      case fuMetres: world = height * 10000; break;
      case fuKilometres: world = height * 10000000; break;
      default: world = height; break;
    }
  } else if (sys == mcAMG84 || sys == mcMGA94 || sys == mcNZMG) {
    world = metres();
  } else {
    world = height;
  }
  const double perPixel = proj().MapUnitsPerPixelY;
  if (perPixel == 0 || !std::isfinite(perPixel)) return 0;
  return std::fabs(double(SafeRound(world / perPixel)));
}

bool TMapDrawJob::Context::SelectFont(const TMapStyle& style, bool textLike, int& folded) {
  TMapStyle s = style;
  if (textLike && s.FontUnits == fuPoints && view.CoordSystem() == mcLoMetric) {
    s.FontUnits = fuMillimetres;
    s.FontHeight = SafeRound(s.FontHeight * 0.35277777777777777777);
  }
  const bool points = s.FontUnits == fuPoints;
  const double height = points ? double(s.FontHeight) : GroundToPixels(s.FontHeight, s.FontUnits);
  if (!(height >= 2)) return false;
  const QString name = manager ? manager->FontNameOf(s.FontID) : QStringLiteral("Arial");
  TCanvas::FontStyle fs{(s.FontStyle & fsBold) != 0, (s.FontStyle & fsItalic) != 0, (s.FontStyle & fsUnderline) != 0,
                        (s.FontStyle & fsStrikeOut) != 0};
  const int escapement = NormalEscapement(s.FontEscapement);
  folded = FoldEscapement(escapement);
  if (escapement == 0 && height > 2000) return false;
  // A size in points follows the resolution of the device drawn on, so that screen, image,
  // PDF and printer agree.
  const QString family = DrawingFontFamily(name);
  if (points) {
    const int em = MulDiv(s.FontHeight, ppiY, 72);
    if (em < 1 || em > 100000) return false;
    canvas.SetFontByEmPixels(family, em, fs);
  } else {
    if (height > 100000) return false;
    canvas.SetFontByCellHeight(family, int(height), fs);
  }
  canvas.SetTextColour(s.FontColor);
  return true;
}

// ---- objects ----------------------------------------------------------------------------------

std::vector<std::optional<QPointF>> TMapDrawJob::Context::DevicePoints(TMapObject& o) {
  std::vector<std::optional<QPointF>> out;
  const auto pts = o.Points();
  out.reserve(pts.size());
  for (const TMapPoint& v : pts) {
    QPointF p;
    if (PlaceF(v.X, v.Y, p))
      out.emplace_back(p);
    else
      out.emplace_back(std::nullopt);
  }
  return out;
}

void TMapDrawJob::Context::Outline(const std::vector<std::optional<QPointF>>& pts, bool closed) {
  if (canvas.PenClear() || pts.size() < 2) return;
  const QRectF guard = Guard(canvas.PenWidth());
  QPolygonF run;
  auto flush = [&] {
    if (run.size() >= 2) canvas.Polyline(run);
    run.clear();
  };
  const size_t n = pts.size(), segments = closed ? n : n - 1;
  for (size_t i = 0; i < segments; ++i) {
    const auto& a = pts[i];
    const auto& b = pts[(i + 1) % n];
    // A point that cannot be placed lifts the pen: no line is drawn to or from it.
    if (!a || !b) {
      flush();
      continue;
    }
    QPointF ca = *a, cb = *b;
    if (!ClipSegment(ca, cb, guard)) {
      flush();
      continue;
    }
    const QPointF ra = RoundPoint(ca), rb = RoundPoint(cb);
    if (run.isEmpty() || run.back() != ra) {
      flush();
      run << ra;
    }
    run << rb;
    if (cb != *b) flush();  // cut at the guard: the next segment starts afresh
  }
  flush();
}

void TMapDrawJob::Context::CharacterFill(TMapObject& o, const TMapStyle& s, const QPainterPath& shape, const QRectF& box,
                                         const std::function<void()>& outline) {
  const char c = s.FillChar;
  if (c == ' ' || c == 0) {
    if (outline) outline();
    return;
  }
  if (c == '!') {
    if (s.FillStyle != 12) {
      painter.save();
      painter.setPen(Qt::NoPen);
      painter.setBrush(MapColor(s.FillColor));
      painter.drawPath(shape);
      painter.restore();
    }
    if (outline) outline();
    return;
  }
  try {
    int folded = 0;
    TMapStyle fontStyle = s;
    fontStyle.FontEscapement = 0;
    if (!SelectFont(fontStyle, false, folded)) {
      if (outline) outline();
      return;
    }
    const QString ch = CharText(c);
    const int cw = canvas.TextWidth(ch), chh = canvas.TextHeight();
    if (cw >= 1 && chh >= 1) {
      painter.save();
      painter.setClipPath(shape, Qt::IntersectClip);
      const double w = box.width(), h = box.height();
      const long long columns = std::max<long long>(SafeRound(w / cw + 1), 0);
      const long long rows = std::max<long long>(SafeRound(h / chh), 0) + 1;
      // Only the cells that can show are drawn; the pattern stays anchored at the box.
      const QRectF visible = clipBox.intersected(box.adjusted(0, 0, cw, chh));
      const long long firstRow = std::max<long long>(0, (long long)std::floor((visible.top() - box.top()) / chh));
      const long long lastRow = std::min<long long>(rows - 1, (long long)std::ceil((visible.bottom() - box.top()) / chh));
      const long long firstCol = std::max<long long>(0, (long long)std::floor((visible.left() - box.left()) / cw));
      const long long lastCol = std::min<long long>(columns - 1, (long long)std::ceil((visible.right() - box.left()) / cw));
      if (firstCol <= lastCol) {
        const QString line = ch.repeated(qsizetype(lastCol - firstCol + 1));
        const std::optional<uint32_t> bg = s.FillStyle == 12 ? std::nullopt : std::optional<uint32_t>(s.FillColor);
        for (long long r = firstRow; r <= lastRow; ++r)
          canvas.TextOut(box.left() + double(firstCol) * cw, box.top() + double(r) * chh, line, bg);
      }
      painter.restore();
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("DrawMapPolygonFail: ") + QString::fromUtf8(e.what()) +
                              QStringLiteral(" on ObjectID ") + QString::number(o.RawObjectID());
  }
  if (outline) outline();
}

void TMapDrawJob::Context::DrawPolygon(TMapObject& o, const TMapStyle& s, bool highlighted) {
  if (o.PointCount() < 3) return;
  const bool underConstruction = view.SelectedObject == &o && view.EditMode() == emCreateObject;
  if (underConstruction) {
    Outline(DevicePoints(o), true);
    return;
  }
  // The vertices that can be placed.
  const auto pts = o.Points();
  QPolygonF placed;
  placed.reserve(qsizetype(pts.size()));
  for (const TMapPoint& v : pts) {
    QPointF p;
    if (PlaceF(v.X, v.Y, p)) placed << p;
  }
  if (placed.size() < 2) return;
  const QPolygonF device = Rounded(ClipPolygon(placed, Guard(canvas.PenWidth())));
  if (device.size() < 2) return;
  if (!highlighted && s.FillStyle >= 10 && s.FillStyle <= 12) {
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    shape.addPolygon(device);
    shape.closeSubpath();
    std::vector<std::optional<QPointF>> ring;
    for (const QPointF& p : device) ring.emplace_back(p);
    CharacterFill(o, s, shape, placed.boundingRect(), [&] { Outline(ring, true); });
    return;
  }
  canvas.Polygon(device);
}

void TMapDrawJob::Context::DrawLine(TMapObject& o) {
  if (o.PointCount() < 2) return;
  Outline(DevicePoints(o), false);
}

void TMapDrawJob::Context::DrawPointMarker(const QPoint& p, const TMapStyle& s) {
  const int x = p.x(), y = p.y();
  if ((s.FontEscapement & 0xFF) == 1) {
    const int r = MulDiv(s.FontOrientation, ppiX, 254);
    canvas.SetBrush(s.FillColor, s.FillStyle == 1 ? 1 : 0);
    canvas.Ellipse(x - r, y - r, x + r + 1, y + r + 1);
    return;
  }
  canvas.MoveTo(QPointF(x - 6, y));
  canvas.LineTo(QPointF(x + 7, y));
  canvas.MoveTo(QPointF(x, y - 6));
  canvas.LineTo(QPointF(x, y + 7));
  canvas.SetBrush(s.FillColor, s.FillStyle == 1 || s.FillStyle == 12 ? 1 : 0);
  canvas.Ellipse(x - 4, y - 4, x + 5, y + 5);
}

void TMapDrawJob::Context::DrawCircle(TMapObject& o, const TMapStyle& s, bool highlighted) {
  if (o.PointCount() != 2) return;
  QPointF a, b;
  if (!PlaceF(o.Point(0).X, o.Point(0).Y, a) || !PlaceF(o.Point(1).X, o.Point(1).Y, b)) return;
  a = RoundPoint(a);
  b = RoundPoint(b);
  const QRectF box = QRectF(a, b).normalized();
  constexpr double kLimit = 1 << 22;
  if (std::max({std::fabs(box.left()), std::fabs(box.right()), std::fabs(box.top()), std::fabs(box.bottom())}) > kLimit)
    return;  // a circle millions of pixels wide: nothing sensible to show at this zoom
  const int x1 = int(box.left()), y1 = int(box.top()), x2 = int(box.right()), y2 = int(box.bottom());
  if (!highlighted && s.FillStyle >= 10 && s.FillStyle <= 12) {
    // A character-filled circle has no outline, except when the fill cannot be drawn.
    const bool solidOrPattern = s.FillChar != ' ' && s.FillChar != 0;
    CharacterFill(o, s, TCanvas::EllipsePath(x1, y1, x2, y2), box,
                  solidOrPattern ? std::function<void()>() : std::function<void()>([&] {
                    canvas.SetBrush(0, 1);
                    canvas.Ellipse(x1, y1, x2, y2);
                  }));
  } else {
    canvas.Ellipse(x1, y1, x2, y2);
  }
  if (manager && manager->DrawCircleCentres) {
    TMapXY c;
    QPoint p;
    if (o.Centre(c) && Place(c.X, c.Y, p)) {
      TMapStyle marker = s;
      marker.FontEscapement = 0;
      if (marker.FillStyle > 7) marker.FillStyle = 0;
      DrawPointMarker(p, marker);
    }
  }
}

void TMapDrawJob::Context::DrawRectangle(TMapObject& o, const TMapStyle& s, bool highlighted) {
  if (o.PointCount() != 2) return;
  QPointF a, b;
  if (!PlaceF(o.Point(0).X, o.Point(0).Y, a) || !PlaceF(o.Point(1).X, o.Point(1).Y, b)) return;
  const QPolygonF corners{a, QPointF(b.x(), a.y()), b, QPointF(a.x(), b.y())};
  if (!highlighted && s.FillStyle >= 10 && s.FillStyle <= 12) {
    const QPolygonF device = Rounded(ClipPolygon(corners, Guard(canvas.PenWidth())));
    QPainterPath shape;
    shape.addPolygon(device);
    shape.closeSubpath();
    std::vector<std::optional<QPointF>> ring;
    for (const QPointF& p : corners) ring.emplace_back(p);
    CharacterFill(o, s, shape, corners.boundingRect(), [&] { Outline(ring, true); });
    return;
  }
  const QRectF guard = Guard(canvas.PenWidth());
  const QRectF r = QRectF(RoundPoint(a), RoundPoint(b)).normalized().intersected(guard.adjusted(0, 0, 1, 1));
  if (r.isEmpty()) return;
  canvas.Rectangle(int(r.left()), int(r.top()), int(r.right()), int(r.bottom()));
}

void TMapDrawJob::Context::DrawSymbol(TMapObject& o, const TMapStyle& s) {
  if (o.PointCount() < 1) return;
  QPoint p;
  if (!Place(o.Point(0).X, o.Point(0).Y, p)) return;
  int folded = 0;
  if (!SelectFont(s, false, folded)) {
    canvas.Pixel(p.x(), p.y(), s.FontColor);
    return;
  }
  const QString ch = CharText(s.FillChar);
  const int w = canvas.TextWidth(ch), h = canvas.TextHeight();
  if (folded == 0) {
    canvas.TextOut(p.x() - w / 2, p.y() - h / 2, ch);
    return;
  }
  // Turned about the symbol's centre.
  const double a = folded / 10.0 * M_PI / 180.0, dx = -(w / 2), dy = -(h / 2);
  canvas.TextOutRotated(p.x() + dx * std::cos(a) + dy * std::sin(a), p.y() - dx * std::sin(a) + dy * std::cos(a), folded,
                        ch);
}

void TMapDrawJob::Context::DrawLabel(TMapObject& o, const TMapStyle& s) {
  if (o.PointCount() < 1) return;
  QPoint p;
  if (!Place(o.Point(0).X, o.Point(0).Y, p)) return;
  int folded = 0;
  if (!SelectFont(s, true, folded)) return;
  const QString text = o.PointText(0);
  const int tw = canvas.TextWidth(text), th = canvas.TextHeight();
  double dx = 0, dy = 0;
  if (o.HasFlag(kLabelCentreFlag)) dy -= th / 2;
  if (o.HasFlag(kLabelIndentFlag)) dx += canvas.TextWidth(QStringLiteral("WW"));
  const int stored = NormalEscapement(s.FontEscapement);
  if (stored == 0) {
    canvas.TextOut(p.x() + dx, p.y() + dy, text);
    return;
  }
  if (folded != stored) {  // drawn flipped from the far corner so that it covers the same place
    dx += tw;
    dy += th;
  }
  const double a = stored / 10.0 * M_PI / 180.0;
  canvas.TextOutRotated(p.x() + dx * std::cos(a) + dy * std::sin(a), p.y() - dx * std::sin(a) + dy * std::cos(a), folded,
                        text);
}

void TMapDrawJob::Context::DrawNote(TMapObject& o, const TMapStyle& s) {
  if (o.PointCount() < 2) return;
  QPoint a, b;
  if (!Place(o.Point(0).X, o.Point(0).Y, a) || !Place(o.Point(1).X, o.Point(1).Y, b)) return;
  const QRect r = QRect(a, b).normalized();
  TMapStyle upright = s;
  upright.FontEscapement = 0;
  int folded = 0;
  if (!SelectFont(upright, true, folded)) return;
  const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();  // p1 excluded
  canvas.FrameRect(x1, y1, x2, y2, kSilver);
  // Word-wrapped inside the frame; the last line that fits ends in an ellipsis when text is left.
  const QString text = o.PointText(0);
  const int width = x2 - x1, height = y2 - y1, lineHeight = canvas.TextHeight();
  if (width < 1 || lineHeight < 1) return;
  QTextLayout layout(text, canvas.Font(), painter.device());
  QTextOption opt;
  opt.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(opt);
  layout.beginLayout();
  std::vector<std::pair<int, int>> lines;  // start, length
  for (int guard = 0; guard < 100000; ++guard) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    lines.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  const int fit = height / lineHeight;
  painter.save();
  painter.setClipRect(QRect(x1, y1, width, height), Qt::IntersectClip);
  for (int i = 0; i < int(lines.size()) && i < fit; ++i) {
    QString piece = text.mid(lines[size_t(i)].first, lines[size_t(i)].second);
    if (i == fit - 1 && i + 1 < int(lines.size())) {
      const QFontMetricsF m(canvas.Font(), painter.device());
      piece = m.elidedText(text.mid(lines[size_t(i)].first).simplified(), Qt::ElideRight, width);
    }
    while (piece.endsWith(QLatin1Char('\n')) || piece.endsWith(QLatin1Char('\r'))) piece.chop(1);
    canvas.TextOut(x1, y1 + i * lineHeight, piece);
  }
  painter.restore();
}

void TMapDrawJob::Context::NoScale(const QRect& r, const QString& why) {
  canvas.SetPen(kRed, 1, 0);
  canvas.SetBrush(kWhite, 0);
  canvas.Rectangle(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  canvas.SetFontByCellHeight(DrawingFontFamily(QStringLiteral("Arial")), std::max(SafeRound(r.height() * 0.4), 1),
                             {false, true, false, false});
  canvas.SetTextColour(kBlack);
  const QString text = QStringLiteral("No Scale: ") + why;
  canvas.TextOut(r.left() + (r.width() - canvas.TextWidth(text)) / 2, r.top() + (r.height() - canvas.TextHeight()) / 2,
                 text);
}

void TMapDrawJob::Context::DrawScaleBar(TMapObject& o) {
  if (o.PointCount() < 2) return;
  const TMapPoint p0 = o.Point(0), p1 = o.Point(1);
  QPoint a, b;
  if (!Place(p0.X, p0.Y, a) || !Place(p1.X, p1.Y, b)) return;
  const QRect r = QRect(a, b).normalized();
  TMap* map = o.Map();
  if (!map || map->CoordSystem() != mcLoMetric) return NoScale(r, QStringLiteral("Not LoMetric"));
  TMapObject* section = map->FindObject(o.ExtraID());
  if (!section || section->ObjectType() != otMapSection) return NoScale(r, QStringLiteral("Embedded map missing"));
  auto* embedded = dynamic_cast<TMapSectionView*>(section->Picture());
  if (!embedded) return NoScale(r, QStringLiteral("MapView is nil"));
  const TMapRect& sb = section->Bounds();
  const double printedMm = std::fabs(sb.East - sb.West) / 10;
  const double scale = printedMm == 0 ? 1 : embedded->GroundWidth() * 1000 / printedMm;
  const double s = 2 * scale;
  const double north = std::max(p0.Y, p1.Y), south = std::min(p0.Y, p1.Y);
  const double third = (north - south) / 3;
  const double barTop = north - third, barBottom = north - 2 * third, x0 = std::min(p0.X, p1.X) + 30;
  auto px = [&](double mm) {
    QPoint q;
    Place(x0 + mm * 10, barTop, q);
    return q.x();
  };
  QPoint qt, qb;
  Place(x0, barTop, qt);
  Place(x0, barBottom, qb);
  const int yTop = qt.y(), yBottom = qb.y(), yMid = (yTop + yBottom) / 2;
  // Cells: five of 2 mm, then five of 10 mm, white with their upper or lower half black.
  double at = 0;
  for (int i = 0; i < 10; ++i) {
    const double len = i < 5 ? 2 : 10;
    const int l = px(at), rr = px(at + len);
    canvas.FillRect(QRect(l, yTop, rr - l, yBottom - yTop), kWhite);
    if (i % 2 == 0)
      canvas.FillRect(QRect(l, yTop, rr - l, yMid - yTop), kBlack);
    else
      canvas.FillRect(QRect(l, yMid, rr - l, yBottom - yMid), kBlack);
    at += len;
  }
  canvas.SetPen(kBlack, 1, 0);
  canvas.MoveTo(QPointF(px(0), yTop));
  canvas.LineTo(QPointF(px(60), yTop));
  canvas.MoveTo(QPointF(px(0), yBottom));
  canvas.LineTo(QPointF(px(60), yBottom));
  const int thirdPx = (r.height()) / 3;
  const QString family = DrawingFontFamily(QStringLiteral("Arial"));
  canvas.SetFontByCellHeight(family, std::max(SafeRound(thirdPx / 1.2), 1), {});
  canvas.SetTextColour(kBlack);
  for (int k = 0; k <= 3; ++k) {
    const int x = px(20.0 * k);
    canvas.MoveTo(QPointF(x, yTop - 4));
    canvas.LineTo(QPointF(x, yBottom));
    const double v = s * k;
    const QString text = s >= 100000 ? QString::number(SafeRound(v / 100 / 1000)) + QStringLiteral(" Km")
                                     : QString::number(SafeRound(v / 100)) + QStringLiteral(" m");
    canvas.TextOut(x - canvas.TextWidth(text) / 2, r.top(), text);
  }
  canvas.SetFontByCellHeight(family, std::max(thirdPx, 1), {});
  const QString caption = QStringLiteral("Scale  1:") + Thousands(scale);
  canvas.TextOut(r.left() + (r.width() - canvas.TextWidth(caption)) / 2, r.bottom() + 1 - canvas.TextHeight(), caption);
}

void TMapDrawJob::Context::DrawNorthArrow(TMapObject& o) {
  if (o.PointCount() < 2) return;
  QPoint a, b;
  if (!Place(o.Point(0).X, o.Point(0).Y, a) || !Place(o.Point(1).X, o.Point(1).Y, b)) return;
  const QRect r = QRect(a, b).normalized();
  const int top = r.top(), bottom = r.bottom() + 1, height = bottom - top;
  const int textHeight = std::max(int(0.65 * height), 1);
  canvas.SetFontByCellHeight(DrawingFontFamily(QStringLiteral("Times New Roman")), textHeight, {true, false, false, false});
  canvas.SetTextColour(kBlack);
  canvas.SetPen(kBlack, 1, 0);
  const int mid = r.left() + r.width() / 2, halfN = canvas.TextWidth(QStringLiteral("N")) / 2;
  canvas.MoveTo(QPointF(mid, bottom));
  canvas.LineTo(QPointF(mid, top));
  const int headY = top + int(0.4 * height);
  canvas.MoveTo(QPointF(mid, top));
  canvas.LineTo(QPointF(mid - halfN, headY));
  canvas.MoveTo(QPointF(mid, top));
  canvas.LineTo(QPointF(mid + halfN, headY));
  const int th = canvas.TextHeight();
  canvas.TextOut(mid - halfN, bottom - th, QStringLiteral("N"));
}

void TMapDrawJob::Context::DrawMapSection(TMapObject& o) {
  auto* embedded = dynamic_cast<TMapSectionView*>(o.Picture());
  if (!embedded || o.PointCount() < 2 || depth >= kMaxSectionDepth) return;
  QPoint a, b;
  if (!Place(o.Point(0).X, o.Point(0).Y, a) || !Place(o.Point(1).X, o.Point(1).Y, b)) return;
  const QRect r = QRect(a, b).normalized();
  TMapViewState& ev = embedded->View;
  ev.SetDrawRect(r.left(), r.top(), r.right(), r.bottom());
  const TMapRect& home = ev.HomeExtent;
  ev.SetExtent(home.West, home.North, home.East, home.South);
  painter.save();
  painter.setClipRect(QRect(r.left(), r.top(), r.width(), r.height()), Qt::IntersectClip);
  {
    TMapDrawJob inner(ev, painter);
    inner.ctx_ = std::make_unique<Context>(ev, painter);
    inner.ctx_->depth = depth + 1;
    inner.ctx_->ppiX = ppiX;  // an embedded view draws at the resolution of its host
    inner.ctx_->ppiY = ppiY;
    inner.ctx_->printer = printer;
    while (!inner.Step(std::chrono::steady_clock::time_point::max())) {
    }
  }
  if (embedded->Frame) canvas.FrameRect(r.left() + 1, r.top() + 1, r.right(), r.bottom(), kBlue);
  painter.restore();
}

bool TMapDrawJob::Context::ShowsNothing(TMapObject& o) {
  if (!o.Visible()) return true;
  if (printer && o.HasFlag(TMapObject::ofNoPrint)) return true;
  if (!MapRectIsSet(o.Bounds())) return true;
  const TMapStyle& s = o.Style();
  const int type = o.ObjectType();
  // Objects wholly outside the area that can change are skipped before their vertices are
  // read. Symbols and labels are drawn beyond their one-point bounds: they keep a margin of
  // their text size.
  const std::optional<QRectF> box = DeviceBox(o.Bounds());
  if (box && type != otImage && type != otLegend) {
    double margin = 8 + std::max<int>(s.LineWidth, 1);
    if (type == otSymbol || type == otLabel) {
      double h = s.FontUnits == fuPoints ? MulDiv(s.FontHeight, ppiY, 72) : GroundToPixels(s.FontHeight, s.FontUnits);
      if (type == otLabel && s.FontUnits == fuPoints && view.CoordSystem() == mcLoMetric)
        h = GroundToPixels(SafeRound(s.FontHeight * 0.35277777777777777777), fuMillimetres);
      margin += std::min(std::fabs(h), 2000.0) * (type == otLabel ? 300 : 2);
    }
    if (!box->adjusted(-margin, -margin, margin, margin).intersects(clipBox)) return true;
    if (ShowsNothingWithin(o, *box)) return true;
  }
  return false;
}

bool TMapDrawJob::Context::ShowsNothingWithin(TMapObject& o, const QRectF& box) {
  // Every vertex rounds to the one pixel of the box: the polygon's fill has no area and
  // every edge has no length, so a solid or clear one-pixel pen draws nothing at all.
  // Everything that marks an object in other ways (selection, highlight, snap points,
  // bounding frames, character fills, wide or dashed pens) takes the normal path.
  if (!view.SkipSubPixelObjects) return false;
  const int type = o.ObjectType();
  const TMapStyle& s = o.Style();
  if (type != otPolygon && type != otLine) return false;
  if (type == otPolygon && s.FillStyle > 7) return false;
  if (s.LineWidth > 1 || (s.LineStyle >= 1 && s.LineStyle <= 4)) return false;
  if (std::round(box.left()) != std::round(box.right()) || std::round(box.top()) != std::round(box.bottom()))
    return false;
  if (!clipBox.contains(box)) return false;  // no cutting at the edge moves a vertex
  if (view.SelectedObject == &o || view.EditMode() == emChooseObject) return false;
  if (view.SnapMode == 1 && view.ShowSnapPoints) return false;
  if (manager && manager->DrawBoundingRects) return false;
  if (!linearScale) linearScale = LinearScale();
  return *linearScale;
}

int TMapDrawJob::Context::LookAhead(const TMapLayer& layer, int from) {
  // A batch stays small enough for one time slice of the map view.
  constexpr size_t kBatch = 1024;
  constexpr int kLookAhead = 16384;
  std::vector<TMapObject*> batch;
  aheadFrom = from;
  shows.clear();
  const int count = layer.ObjectCount();
  int i = from;
  for (; i < count && i - from < kLookAhead && batch.size() < kBatch; ++i) {
    TMapObject* o = layer.Objects()[i];
    bool show = false;
    try {
      show = o && !ShowsNothing(*o);
    } catch (const std::exception&) {
      // an object that cannot be placed is not drawn
    }
    shows.push_back(show ? 1 : 0);
    if (show && !o->InMemory() && !o->GeometryExternal() && !layer.HasFlag(TMapLayer::lfManualLoad))
      batch.push_back(o);
  }
  if (batch.size() > 1) {
    try {
      TMapObject::EnsureLoaded(batch);
    } catch (const std::exception&) {
      // each object reads on its own when it is drawn, and reports there
    }
  }
  return i;
}

void TMapDrawJob::Context::DrawObject(TMapObject& o) {
  if (view.AbortDraw) return;
  const TMapStyle& s = o.Style();
  const int type = o.ObjectType();
  if (!o.InMemory() && o.Layer() && o.Layer()->HasFlag(TMapLayer::lfManualLoad)) return;
  o.EnsureLoaded();

  if (manager && manager->DrawBoundingRects) {
    QPoint nw, se;
    if (Place(o.Bounds().West, o.Bounds().North, nw) && Place(o.Bounds().East, o.Bounds().South, se)) {
      const uint32_t c = view.SelectedObject == &o ? kRed : kBlue;
      canvas.FrameRect(nw.x(), nw.y(), se.x(), se.y(), c);
      canvas.FrameRect(nw.x() + 1, nw.y() + 1, se.x() + 1, se.y() + 1, c);
    }
  }

  canvas.SetPen(s.LineColor, s.LineWidth, s.LineStyle);
  bool highlighted = false;
  if (view.EditMode() == emChooseObject &&
      std::find(view.HighlightIDs.begin(), view.HighlightIDs.end(), o.RawObjectID()) != view.HighlightIDs.end()) {
    highlighted = true;
    canvas.SetBrush(view.HighlightColor, 0);
  } else {
    canvas.SetBrush(s.FillColor, s.FillStyle <= 7 ? s.FillStyle : 1);
  }

  switch (type) {
    case otPolygon: DrawPolygon(o, s, highlighted); break;
    case otLine: DrawLine(o); break;
    case otPoint:
      if (o.PointCount() >= 1) {
        QPoint p;
        if (Place(o.Point(0).X, o.Point(0).Y, p)) DrawPointMarker(p, s);
      }
      break;
    case otCircle: DrawCircle(o, s, highlighted); break;
    case otSymbol: DrawSymbol(o, s); break;
    case otLabel: DrawLabel(o, s); break;
    case otNote: DrawNote(o, s); break;
    case otScale: DrawScaleBar(o); break;
    case otMapSection: DrawMapSection(o); break;
    case otRectangle: DrawRectangle(o, s, highlighted); break;
    case otNorthArrow: DrawNorthArrow(o); break;
    case otImage:
    case otLegend:
    case otMetafile:
    case otLogo:
      break;  // pictures and legends are drawn by their own modules
    default:
      if (view.OnDrawObject) view.OnDrawObject(painter, o);
      break;
  }

  if (view.SnapMode == 1 && view.ShowSnapPoints && !o.HasFlag(TMapObject::ofNoSelect)) {
    for (const TMapPoint& v : o.Points()) {
      QPoint p;
      if (Place(v.X, v.Y, p)) canvas.FillRect(QRect(p.x() - 3, p.y() - 3, 6, 6), kSilver);
    }
  }
}

// ---- background, marks, grid -------------------------------------------------------------------

void TMapDrawJob::Context::DrawBackground() {
  const TDrawRect& d = view.DrawRect();
  canvas.FillRect(QRect(d.Left, d.Top, d.Width() + 1, d.Height() + 1), view.BackgroundColor);
}

void TMapDrawJob::Context::DrawMarks() {
  if (printer || !view.SelectedObject) return;
  TMapObject& o = *view.SelectedObject;
  if (view.EditMode() == emDragDrop) {
    QPoint nw, se;
    if (Place(o.Bounds().West, o.Bounds().North, nw) && Place(o.Bounds().East, o.Bounds().South, se))
      canvas.FrameRect(nw.x(), nw.y(), se.x() + 1, se.y() + 1, kBlack);
    return;
  }
  for (const TMapPoint& v : o.Points()) {
    QPoint p;
    if (Place(v.X, v.Y, p)) canvas.FillRect(QRect(p.x() - 3, p.y() - 3, 6, 6), kBlack);
  }
}

}  // namespace trevanix

namespace trevanix {

TGridSpacing GridSpacing(double span) {
  if (!(span > 0) || !std::isfinite(span)) return {};
  const auto k = TryTrunc(std::log10(span));
  if (!k) return {};
  const double u = std::pow(10.0, double(*k));
  const auto n = TryTrunc(10 * span / u);
  if (!n) return {};
  TGridSpacing g;
  if (*n <= 4) {
    g.Major = u / 16;
    g.Minor = g.Major / 1.25;
  } else if (*n <= 9) {
    g.Major = u / 8;
    g.Minor = g.Major / 2.5;
  } else if (*n <= 18) {
    g.Major = u / 4;
    g.Minor = g.Major / 5;
  } else if (*n <= 48) {
    g.Major = u / 2;
    g.Minor = g.Major / 5;
  } else {
    g.Major = u;
    g.Minor = g.Major / 4;
  }
  return g;
}

void TMapDrawJob::Context::DrawGrid() {
  TMapProjection& pr = proj();
  if (!pr.HasView()) return;
  const int viewSys = view.CoordSystem();
  int labelSys = view.GridSystem;
  if (labelSys == 0) {
    if (dynamic_cast<TMapMGA*>(&pr))
      labelSys = mcMGA94;
    else if (IsGeogCoordSystem(viewSys))
      labelSys = mcWGS84;
    else
      labelSys = viewSys;  // grid, page and plain maps label in their own units
  }
  const TMap* primary = view.PrimaryMap();
  const int mapZone = primary ? primary->Zone() : 0;
  const int wantZone = IsGeogCoordSystem(viewSys) ? int(view.DisplayZone()) : mapZone;
  // Map coordinates <-> label coordinates.
  auto toLabel = [&](double x, double y, double& lx, double& ly) {
    try {
      int zone = 0;
      ConvertCoords(viewSys, labelSys, lx, ly, zone, x, y, CoordSystemHasZone(viewSys) ? mapZone : 0);
      if (CoordSystemHasZone(labelSys) && zone != wantZone && wantZone > 0) GridToZone(labelSys, lx, ly, zone, wantZone);
      return std::isfinite(lx) && std::isfinite(ly);
    } catch (const Exception&) {
      return false;
    }
  };
  auto labelToPixel = [&](double lx, double ly, QPointF& p) {
    try {
      double x = 0, y = 0;
      int zone = 0;
      ConvertCoords(labelSys, viewSys, x, y, zone, lx, ly, CoordSystemHasZone(labelSys) ? wantZone : 0);
      if (CoordSystemHasZone(viewSys) && zone != mapZone && mapZone > 0) GridToZone(viewSys, x, y, zone, mapZone);
      return PlaceF(x, y, p);
    } catch (const Exception&) {
      return false;
    }
  };
  const TDrawRect& d = view.DrawRect();
  double west = 0, east = 0, south = 0, north = 0;
  const int corners[4][2] = {{d.Left, d.Top}, {d.Right, d.Top}, {d.Left, d.Bottom}, {d.Right, d.Bottom}};
  for (int i = 0; i < 4; ++i) {
    double mx, my, lx, ly;
    if (!pr.PixelToMap(corners[i][0], corners[i][1], mx, my) || !toLabel(mx, my, lx, ly)) return;
    if (i == 0 || lx < west) west = lx;
    if (i == 0 || lx > east) east = lx;
    if (i == 0 || ly < south) south = ly;
    if (i == 0 || ly > north) north = ly;
  }
  const TGridSpacing g = GridSpacing(std::max(east - west, north - south));
  if (g.Major <= 0) return;
  auto firstLine = [&](double start) {
    const auto t = TryTrunc(start / g.Major);
    return t ? double(*t) * g.Major : start;
  };
  constexpr int kMaxLines = 2000;

  const double widthPx = d.Width(), heightPx = d.Height();
  const double e = (0.02 * widthPx + 0.02 * heightPx) / 2;
  canvas.SetPen(kBlack, 1, 0);
  canvas.SetFontByCellHeight(DrawingFontFamily(QStringLiteral("Arial")), std::max(1, SafeRound(std::min(e, 99.0))), {});
  canvas.SetTextColour(kBlack);
  const int xx = canvas.TextWidth(QStringLiteral("XX")), th = canvas.TextHeight();

  // A grid line of constant label X (vertical) or Y (horizontal) as device points, sampled
  // along the view so that a line of another system than the view's may bend.
  auto gridLine = [&](bool vertical, double v) {
    constexpr int kSamples = 16;
    QPolygonF line;
    for (int i = 0; i <= kSamples; ++i) {
      const double t = double(i) / kSamples;
      QPointF p;
      const bool ok = vertical ? labelToPixel(v, south + t * (north - south), p) : labelToPixel(west + t * (east - west), v, p);
      if (ok) line << p;
    }
    return line;
  };
  // Draws a sampled line: straight from edge to edge when it does not bend by half a pixel.
  auto drawLine = [&](bool vertical, const QPolygonF& line) {
    if (line.size() < 2) return;
    bool straight = true;
    for (const QPointF& p : line)
      if (std::fabs((vertical ? p.x() - line.front().x() : p.y() - line.front().y())) > 0.5) straight = false;
    if (straight) {
      if (vertical) {
        const double x = std::round(line.front().x());
        canvas.MoveTo(QPointF(x, d.Top));
        canvas.LineTo(QPointF(x, d.Bottom + 1));
      } else {
        const double y = std::round(line.front().y());
        canvas.MoveTo(QPointF(d.Left, y));
        canvas.LineTo(QPointF(d.Right + 1, y));
      }
      return;
    }
    std::vector<std::optional<QPointF>> pts;
    for (const QPointF& p : line) pts.emplace_back(p);
    Outline(pts, false);
  };
  // Where a line of constant X meets the bottom edge, or a line of constant Y the left edge.
  auto edgeCrossing = [&](bool vertical, const QPolygonF& line) -> std::optional<double> {
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
      const QPointF a = line[i], b = line[i + 1];
      const double edge = vertical ? d.Bottom : d.Left;
      const double av = vertical ? a.y() : a.x(), bv = vertical ? b.y() : b.x();
      if ((av - edge) * (bv - edge) <= 0 && av != bv) {
        const double t = (edge - av) / (bv - av);
        return vertical ? a.x() + t * (b.x() - a.x()) : a.y() + t * (b.y() - a.y());
      }
    }
    if (line.isEmpty()) return std::nullopt;
    return vertical ? line.back().x() : line.front().y();
  };
  auto labels = [&](double lx, double ly, QString& xt, QString& yt) {
    try {
      FormatCoordPair(labelSys, labelSys, lx, ly, wantZone, view.GridFormat, xt, yt);
    } catch (const Exception&) {
      xt.clear();
      yt.clear();
    }
  };

  std::vector<double> xs, ys;
  for (double v = firstLine(west); v < east && int(xs.size()) < kMaxLines; v += g.Major) xs.push_back(v);
  for (double v = firstLine(south); v < north && int(ys.size()) < kMaxLines; v += g.Major) ys.push_back(v);

  if (view.GridType == 1) {
    const int tick = SafeRound(e / 2);
    int count = 0;
    for (double v = firstLine(west) + g.Minor; v < east && ++count < kMaxLines * 8; v += g.Minor) {
      if (auto x = edgeCrossing(true, gridLine(true, v))) {
        const double px = std::round(*x);
        canvas.MoveTo(QPointF(px, d.Bottom));
        canvas.LineTo(QPointF(px, d.Bottom - tick));
      }
    }
    count = 0;
    for (double v = firstLine(south) + g.Minor; v < north && ++count < kMaxLines * 8; v += g.Minor) {
      if (auto y = edgeCrossing(false, gridLine(false, v))) {
        const double py = std::round(*y);
        canvas.MoveTo(QPointF(d.Left, py));
        canvas.LineTo(QPointF(d.Left + tick, py));
      }
    }
    for (double v : xs) {
      const QPolygonF line = gridLine(true, v);
      drawLine(true, line);
      if (auto x = edgeCrossing(true, line)) {
        QString xt, yt;
        labels(v, south, xt, yt);
        canvas.TextOut(std::round(*x) - canvas.TextWidth(xt) / 2, d.Bottom - SafeRound(2 * e), xt);
      }
    }
    for (double v : ys) {
      const QPolygonF line = gridLine(false, v);
      drawLine(false, line);
      if (auto y = edgeCrossing(false, line)) {
        QString xt, yt;
        labels(west, v, xt, yt);
        canvas.TextOut(d.Left + xx, std::round(*y) - th, yt);
      }
    }
    return;
  }
  if (view.GridType == 2) {
    const int hx = SafeRound(0.01 * widthPx), hy = SafeRound(0.01 * heightPx);
    for (double vx : xs)
      for (double vy : ys) {
        QPointF p;
        if (!labelToPixel(vx, vy, p)) continue;
        const QPointF c = RoundPoint(p);
        canvas.MoveTo(QPointF(c.x() - hx, c.y()));
        canvas.LineTo(QPointF(c.x() + hx + 1, c.y()));
        canvas.MoveTo(QPointF(c.x(), c.y() - hy));
        canvas.LineTo(QPointF(c.x(), c.y() + hy + 1));
      }
  }
  for (double v : ys) {
    if (auto y = edgeCrossing(false, gridLine(false, v))) {
      QString xt, yt;
      labels(west, v, xt, yt);
      canvas.TextOut(d.Left + xx, std::round(*y) - th, yt);
    }
  }
  for (double v : xs) {
    if (auto x = edgeCrossing(true, gridLine(true, v))) {
      QString xt, yt;
      labels(v, south, xt, yt);
      const double left = std::round(*x) - canvas.TextWidth(xt) / 2;
      if (left > d.Left + xx) canvas.TextOut(left, d.Bottom - SafeRound(2 * e), xt);
    }
  }
}

// ---- the section view ---------------------------------------------------------------------------

double TMapSectionView::GroundWidth() {
  if (!groundWidthKnown_) {
    double w = 0, h = 0;
    try {
      GroundRectSize(View.CoordSystem(), View.HomeExtent, w, h);
    } catch (const Exception&) {
      w = 0;
    }
    groundWidth_ = w;
    groundWidthKnown_ = true;
  }
  return groundWidth_;
}

// ---- the job ------------------------------------------------------------------------------------

TMapDrawJob::TMapDrawJob(TMapViewState& view, QPainter& painter) : view_(view), painter_(painter) {
  view_.AbortDraw = false;
}

TMapDrawJob::~TMapDrawJob() {
  if (painterSaved_) painter_.restore();
}

void TMapDrawJob::Finish() {
  phase_ = Phase::Done;
  if (painterSaved_) {
    painter_.restore();
    painterSaved_ = false;
  }
}

bool TMapDrawJob::Step(std::chrono::steady_clock::time_point deadline) {
  if (phase_ == Phase::Done) return true;
  if (view_.AbortDraw) {
    aborted_ = true;
    Finish();
    return true;
  }
  try {
    if (phase_ == Phase::Start) {
      if (!view_.Manager()) {
        Finish();
        return true;
      }
      if (!ctx_) {
        ctx_ = std::make_unique<Context>(view_, painter_);
        QPaintDevice* dev = painter_.device();
        if (auto* metric = dynamic_cast<TMapMetric*>(&view_.Projection()); metric && metric->HasView()) {
          const TMapRect& m = metric->MapExtent;
          const double inchesW = std::fabs((m.East - m.West) / 100 / 2.54), inchesH = std::fabs((m.North - m.South) / 100 / 2.54);
          ctx_->ppiX = inchesW > 0 ? int(TryTrunc(metric->PixelWidth / inchesW).value_or(96)) : 96;
          ctx_->ppiY = inchesH > 0 ? int(TryTrunc(metric->PixelHeight / inchesH).value_or(96)) : 96;
        } else if (dev) {
          ctx_->ppiX = dev->logicalDpiX();
          ctx_->ppiY = dev->logicalDpiY();
        }
        ctx_->printer = view_.Printing || (dev && dev->devType() == QInternal::Printer);
      }
      ctx_->manager = view_.Manager();
      painter_.save();
      painterSaved_ = true;
      const TDrawRect& d = view_.DrawRect();
      const QRect rect(d.Left, d.Top, d.Width() + 1, d.Height() + 1);
      painter_.setClipRect(rect, Qt::IntersectClip);
      ctx_->clipBox = painter_.clipBoundingRect().intersected(QRectF(rect));
      painter_.setRenderHint(QPainter::Antialiasing, false);
      ctx_->DrawBackground();
      phase_ = Phase::Objects;
    }
    if (phase_ == Phase::Objects) {
      bool progressed = false;
      for (;;) {
        const auto& entries = view_.LayerEntries();
        if (entry_ >= entries.size()) break;
        const TLayerEntry& e = entries[entry_];
        TMapLayer* layer = e.Layer;
        bool skip = !e.Visible || !layer;
        if (!skip && !layerStarted_) {
          if (ctx_->printer && layer->Work() && !layer->HasFlag(kLayerPrintFlag)) skip = true;
          if (!skip && !layer->InMemory() && !layer->HasFlag(TMapLayer::lfManualLoad)) layer->EnsureLoaded();
          layerStarted_ = true;
        }
        if (!skip) {
          while (object_ < layer->ObjectCount()) {
            if (view_.AbortDraw) {
              aborted_ = true;
              Finish();
              return true;
            }
            if (progressed && std::chrono::steady_clock::now() >= deadline) return false;
            if (object_ >= readAhead_) readAhead_ = ctx_->LookAhead(*layer, object_);
            TMapObject* o = layer->Objects()[object_];
            const bool shows = ctx_->Shows(object_);
            ++object_;
            progressed = true;
            try {
              if (o && shows) ctx_->DrawObject(*o);
            } catch (const std::exception&) {
              // one object that cannot be drawn does not stop the layer
            }
          }
        }
        ++entry_;
        object_ = 0;
        readAhead_ = 0;
        layerStarted_ = false;
      }
      phase_ = Phase::Marks;
    }
    if (phase_ == Phase::Marks) {
      if (view_.AbortDraw) {
        aborted_ = true;
        Finish();
        return true;
      }
      ctx_->DrawMarks();
      if (view_.ShowGrid) ctx_->DrawGrid();
      Finish();
    }
  } catch (const std::exception& e) {
    const QString text = QStringLiteral("PaintError: ") + QString::fromUtf8(e.what());
    if (view_.OnStatistics) view_.OnStatistics(siWindowText, &text);
    Finish();
  }
  return true;
}

void DrawMap(TMapViewState& view, QPainter& painter) {
  TMapDrawJob job(view, painter);
  for (int guard = 0; guard < 1000000 && !job.Step(std::chrono::steady_clock::time_point::max()); ++guard) {
  }
}

}  // namespace trevanix
