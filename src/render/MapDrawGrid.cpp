// The coordinate grid over a view: lines, ticks or crosses at the spacing of the span shown,
// labelled in the grid's coordinate system.

#include "render/MapDrawContext.h"

#include "base/Errors.h"
#include "geo/CoordText.h"
#include "render/MapFonts.h"

#include <limits>

namespace trevanix {

using namespace mapdraw;

namespace {

// The grid types of a view (TMapViewState::GridType); any other value draws the labels only.
constexpr int kGridFullLines = 1, kGridCrosses = 2;

// The spacing rule. With u the power of ten of the span (10 to Trunc(log10 span)) and
// n = Trunc(10 * span / u), the first step whose upTo is at least n gives the major step
// u / major and the minor step (major step) / minor.
struct SpacingStep {
  int64_t upTo;
  double major, minor;
};
constexpr SpacingStep kSpacingSteps[] = {
    {4, 16, 1.25}, {9, 8, 2.5}, {18, 4, 5}, {48, 2, 5}, {std::numeric_limits<int64_t>::max(), 1, 4}};

constexpr int kMaxLines = 2000;           // major lines per axis, at most
constexpr int kMaxTicks = kMaxLines * 8;  // minor ticks per axis, at most
constexpr int kLineSamples = 16;          // points sampled along a line that may bend
// The label size e, from which text, ticks and label places follow: the mean of 2 % of the
// view's width and 2 % of its height.
constexpr double kLabelShare = 0.02;
constexpr double kMaxLabelHeight = 99;  // pixels
constexpr double kTickPerLabel = 0.5;   // minor ticks are e / 2 long
constexpr double kLabelRaise = 2;       // east labels have their top 2e above the bottom edge
constexpr double kCrossShare = 0.01;    // crosses reach 1 % of the view's width and height each way
constexpr double kBendTolerance = 0.5;  // pixels: a line bending less runs straight from edge to edge
// North labels start the width of this text from the left edge, and east labels that would
// reach into that column are left out.
const QString kLabelColumn = QStringLiteral("XX");

}  // namespace

TGridSpacing GridSpacing(double span) {
  if (!(span > 0) || !std::isfinite(span)) return {};
  const auto k = TryTrunc(std::log10(span));
  if (!k) return {};
  const double u = std::pow(10.0, double(*k));
  const auto n = TryTrunc(10 * span / u);
  if (!n) return {};
  for (const SpacingStep& step : kSpacingSteps) {
    if (*n > step.upTo) continue;
    TGridSpacing g;
    g.Major = u / step.major;
    g.Minor = g.Major / step.minor;
    return g;
  }
  return {};
}

void TMapDrawJob::Context::drawGrid() {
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
      return placeF(x, y, p);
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

  const double widthPx = d.Width(), heightPx = d.Height();
  const double e = (kLabelShare * widthPx + kLabelShare * heightPx) / 2;
  canvas.SetPen(kBlack, 1, 0);
  const int labelHeight = std::max(1, SafeRound(std::min(e, kMaxLabelHeight)));
  canvas.SetFontByCellHeight(DrawingFontFamily(QStringLiteral("Arial")), labelHeight, {});
  canvas.SetTextColour(kBlack);
  const int labelColumn = canvas.TextWidth(kLabelColumn), th = canvas.TextHeight();

  // A grid line of constant label X (vertical) or Y (horizontal) as device points, sampled
  // along the view so that a line of another system than the view's may bend.
  auto gridLine = [&](bool vertical, double v) {
    QPolygonF line;
    for (int i = 0; i <= kLineSamples; ++i) {
      const double t = double(i) / kLineSamples;
      QPointF p;
      const bool ok = vertical ? labelToPixel(v, south + t * (north - south), p) : labelToPixel(west + t * (east - west), v, p);
      if (ok) line << p;
    }
    return line;
  };
  // Draws a sampled line: straight from edge to edge when it hardly bends.
  auto drawLine = [&](bool vertical, const QPolygonF& line) {
    if (line.size() < 2) return;
    bool straight = true;
    for (const QPointF& p : line)
      if (std::fabs((vertical ? p.x() - line.front().x() : p.y() - line.front().y())) > kBendTolerance)
        straight = false;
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
    drawOutline(pts, false);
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
    // Grid lines fall on whole metres: "6092000N", not "6092000.0N".
    if (IsGridCoordSystem(labelSys))
      for (QString* text : {&xt, &yt})
        if (text->size() > 3 && text->at(text->size() - 3) == QLatin1Char('.') &&
            text->at(text->size() - 2) == QLatin1Char('0'))
          text->remove(text->size() - 3, 2);
  };
  // Labels are drawn on the background colour, over lines and crosses; a label that would
  // overlap one already drawn (in the corner, or packed tight at a small scale) is left out.
  std::vector<std::pair<QRectF, QString>>& placed = view.GridLabels;
  placed.clear();
  // East labels stay right of the north labels' column; no label is cut by an edge.
  auto label = [&](double left, double top, const QString& text, bool east = false) {
    if (text.isEmpty()) return;
    const QRectF r(left, top, canvas.TextWidth(text), th);
    if (left < d.Left + (east ? labelColumn : 0) || r.right() > d.Right + 1 || top < d.Top || r.bottom() > d.Bottom + 1)
      return;
    for (const auto& other : placed)
      if (other.first.intersects(r)) return;
    placed.emplace_back(r, text);
    canvas.TextOut(left, top, text, view.BackgroundColor);
  };

  std::vector<double> xs, ys;
  for (double v = firstLine(west); v < east && int(xs.size()) < kMaxLines; v += g.Major) xs.push_back(v);
  for (double v = firstLine(south); v < north && int(ys.size()) < kMaxLines; v += g.Major) ys.push_back(v);

  if (view.GridType == kGridFullLines) {
    const int tick = SafeRound(e * kTickPerLabel);
    int count = 0;
    for (double v = firstLine(west) + g.Minor; v < east && ++count < kMaxTicks; v += g.Minor) {
      if (auto x = edgeCrossing(true, gridLine(true, v))) {
        const double px = std::round(*x);
        canvas.MoveTo(QPointF(px, d.Bottom));
        canvas.LineTo(QPointF(px, d.Bottom - tick));
      }
    }
    count = 0;
    for (double v = firstLine(south) + g.Minor; v < north && ++count < kMaxTicks; v += g.Minor) {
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
        label(std::round(*x) - canvas.TextWidth(xt) / 2, d.Bottom - SafeRound(kLabelRaise * e), xt, true);
      }
    }
    for (double v : ys) {
      const QPolygonF line = gridLine(false, v);
      drawLine(false, line);
      if (auto y = edgeCrossing(false, line)) {
        QString xt, yt;
        labels(west, v, xt, yt);
        label(d.Left + labelColumn, std::round(*y) - th, yt);
      }
    }
    return;
  }
  if (view.GridType == kGridCrosses) {
    const int hx = SafeRound(kCrossShare * widthPx), hy = SafeRound(kCrossShare * heightPx);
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
      label(d.Left + labelColumn, std::round(*y) - th, yt);
    }
  }
  for (double v : xs) {
    if (auto x = edgeCrossing(true, gridLine(true, v))) {
      QString xt, yt;
      labels(v, south, xt, yt);
      const double left = std::round(*x) - canvas.TextWidth(xt) / 2;
      label(left, d.Bottom - SafeRound(kLabelRaise * e), xt, true);
    }
  }
}

}  // namespace trevanix
