/*
 * Carries out the canvas rules on a QPainter that the canvas only references, so the painter must
 * outlive it. SetPen and SetBrush record style numbers for PenClear and BrushClear and configure
 * the painter. Every shape fills with the pen off, then outlines with the brush off, and restores
 * the painter's pen and brush so later calls see them unchanged. Segments is the common line path
 * for LineTo, Polyline and polygon outlines, and applies the end-pixel rule. ApplyFont stores the
 * font with its rounded ascent and cell height, which TextOut, TextOutRotated and the text
 * measurements use.
 */
#include "render/Canvas.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPen>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace trevanix {

// The low byte is red, the next green and the third blue; the top byte is ignored. Example:
// 0x0000FF is pure red.
QColor MapColor(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

int MulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  // The long double product keeps a × b from overflowing int: 100000 × 100000 / 1000 gives
  // 10000000.
  const long double v = (long double)a * b / c;
  const long double r = std::round(v);
  // A result beyond ±2147483647 gives 0.
  if (r > 2147483647.0L || r < -2147483647.0L) return 0;
  return int(r);
}

namespace {

// Dash patterns of one-pixel pens, in pixels (on, off, ...).
QList<qreal> DashPattern(int style) {
  switch (style) {
    // Qt measures dash lengths in pen widths and treats a width-0 cosmetic pen as one pixel, so
    // these values are pixels.
    case 1: return {18, 6};
    case 2: return {3, 3};
    case 3: return {9, 6, 3, 6};
    case 4: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

void SortCorners(int& x1, int& y1, int& x2, int& y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
}

// The cell height (ascent + descent) of a family per pixel of em size, measured once.
double CellPerEm(const QFont& font) {
  static QHash<QString, double> cache;
  // The key is family plus bold and italic, because only those change the ratio; the size is not
  // part of the key.
  const QString key = font.family() + QLatin1Char('/') + QString::number(int(font.bold())) + QString::number(int(font.italic()));
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  QFont big(font);
  // Measuring at 1024 pixels keeps the rounding in the metrics small.
  big.setPixelSize(1024);
  const QFontMetricsF m(big);
  double ratio = (m.ascent() + m.descent()) / 1024.0;
  // An implausible ratio falls back to 1, so the cell height is then used as the em size.
  if (!(ratio > 0.1 && ratio < 10)) ratio = 1;
  cache.insert(key, ratio);
  return ratio;
}

}  // namespace

TCanvas::TCanvas(QPainter& painter) : painter_(painter) {
  // Replaces whatever pen and brush the painter had with a black one-pixel solid pen and a white
  // solid brush.
  SetPen(0, 1, 0);
  SetBrush(0xFFFFFF, 0);
}

void TCanvas::SetPen(uint32_t colour, int width, int style) {
  penStyle_ = style;
  // A width of 0 or below becomes 1.
  penWidth_ = std::max(width, 1);
  // The style is recorded before returning, so PenClear reports true.
  if (style == 5) {
    painter_.setPen(Qt::NoPen);
    return;
  }
  QPen pen(MapColor(colour));
  if (penWidth_ == 1) {
    pen.setWidth(0);  // cosmetic one-pixel pen
    pen.setCapStyle(Qt::FlatCap);  // a line's end pixel is left out
    pen.setJoinStyle(Qt::MiterJoin);
    const QList<qreal> dashes = DashPattern(style);
    if (!dashes.isEmpty()) pen.setDashPattern(dashes);
  } else {
    // Wider pens draw solid whatever the style, and style 6 also draws solid.
    pen.setWidth(penWidth_);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
  }
  painter_.setPen(pen);
}

void TCanvas::SetBrush(uint32_t colour, int style) {
  brushStyle_ = style;
  static constexpr Qt::BrushStyle kStyles[] = {Qt::SolidPattern,   Qt::NoBrush,      Qt::HorPattern,
                                               Qt::VerPattern,     Qt::FDiagPattern, Qt::BDiagPattern,
                                               Qt::CrossPattern,   Qt::DiagCrossPattern};
  // Styles outside 0..7 draw solid.
  const Qt::BrushStyle s = style >= 0 && style <= 7 ? kStyles[style] : Qt::SolidPattern;
  painter_.setBrush(QBrush(MapColor(colour), s));
}

// A one-pixel line covers its start pixel and not its end pixel. Qt's aliased lines cover the
// half-open span from the smaller to the larger coordinate along the line's main axis, which
// is the same for lines running right or down; lines running left or up are moved by one
// pixel along that axis so that they too keep their start pixel and drop their end pixel.
void TCanvas::Segments(const QPolygonF& points, bool closed) {
  const qsizetype n = points.size();
  if (n < 2 || PenClear()) return;
  if (penWidth_ > 1 || (penStyle_ >= 1 && penStyle_ <= 4) || painter_.testRenderHint(QPainter::Antialiasing)) {
    // Wide pens end round; dashed pens keep their pattern running along the whole path; smooth
    // lines have no end pixel to leave out.
    if (closed) {
      // Repeats the first point so the ring closes.
      QPolygonF ring(points);
      ring << points.front();
      painter_.drawPolyline(ring);
    } else {
      painter_.drawPolyline(points);
    }
    return;
  }
  QList<QLineF> lines;
  lines.reserve(n);
  const qsizetype count = closed ? n : n - 1;
  for (qsizetype i = 0; i < count; ++i) {
    // The modulo joins the last point back to the first when the ring is closed.
    QPointF a = points[i], b = points[(i + 1) % n];
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // Zero-length segments are skipped, because they have no direction to shift along.
    if (dx == 0 && dy == 0) continue;
    QPointF shift;
    // Ties count as horizontal. Example: (5, 2) to (1, 3) has dx = -4, so it moves to (6, 2)-(2,
    // 3). That covers x = 2..5: the start 5 is kept and the end 1 is dropped.
    if (std::fabs(dx) >= std::fabs(dy)) {
      if (dx < 0) shift = QPointF(1, 0);
    } else if (dy < 0) {
      shift = QPointF(0, 1);
    }
    lines << QLineF(a + shift, b + shift);
  }
  painter_.drawLines(lines);
}

void TCanvas::LineTo(const QPointF& p) {
  // Each call excludes its end pixel, so a chain of LineTo calls leaves no pixel drawn twice where
  // segments meet.
  Segments(QPolygonF{current_, p}, false);
  current_ = p;
}

void TCanvas::Polyline(const QPolygonF& points) {
  Segments(points, false);
  // An empty polygon leaves the current position where it was.
  if (!points.isEmpty()) current_ = points.back();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  SortCorners(x1, y1, x2, y2);
  // A rectangle less than one pixel wide or high draws nothing.
  if (x2 - x1 < 1 || y2 - y1 < 1) return;
  const QPen pen = painter_.pen();
  if (!BrushClear()) {
    painter_.setPen(Qt::NoPen);
    painter_.drawRect(QRect(x1, y1, x2 - x1, y2 - y1));
  }
  if (!PenClear()) {
    painter_.setPen(pen);
    const QBrush brush = painter_.brush();
    painter_.setBrush(Qt::NoBrush);
    // Qt's one-pixel outline of QRect(x, y, w, h) reaches x + w, so one is subtracted. Example:
    // Rectangle(0, 0, 10, 10) fills pixels 0..9 and outlines at 0 and 9.
    painter_.drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
    painter_.setBrush(brush);
  }
  // Restores the pen even when only the fill ran with the pen off.
  painter_.setPen(pen);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  SortCorners(x1, y1, x2, y2);
  if (x2 - x1 < 1 || y2 - y1 < 1) return;
  const QPen pen = painter_.pen();
  if (!BrushClear()) {
    painter_.setPen(Qt::NoPen);
    // Same scheme as Rectangle: fill with the pen off, then an outline one pixel smaller.
    painter_.drawEllipse(QRect(x1, y1, x2 - x1, y2 - y1));
  }
  if (!PenClear()) {
    painter_.setPen(pen);
    const QBrush brush = painter_.brush();
    painter_.setBrush(Qt::NoBrush);
    painter_.drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
    painter_.setBrush(brush);
  }
  painter_.setPen(pen);
}

QPainterPath TCanvas::EllipsePath(int x1, int y1, int x2, int y2) {
  SortCorners(x1, y1, x2, y2);
  QPainterPath path;
  // Unlike the outlines, the region takes the full width, since its edge already stops at x2 and
  // y2.
  path.addEllipse(QRectF(x1, y1, x2 - x1, y2 - y1));
  return path;
}

void TCanvas::Polygon(const QPolygonF& points) {
  if (points.size() < 2) return;
  const QPen pen = painter_.pen();
  if (!BrushClear()) {
    painter_.setPen(Qt::NoPen);
    // Filled by the winding rule, so self-overlapping parts stay filled.
    painter_.drawPolygon(points, Qt::WindingFill);
  }
  if (!PenClear()) {
    painter_.setPen(pen);
    const QBrush brush = painter_.brush();
    painter_.setBrush(Qt::NoBrush);
    // Outlined through Segments, so the closed ring keeps the one-pixel line rules.
    Segments(points, true);
    painter_.setBrush(brush);
  }
  painter_.setPen(pen);
}

void TCanvas::Polygon(const std::vector<QPolygonF>& rings) {
  if (rings.empty()) return;
  const QPen pen = painter_.pen();
  if (!BrushClear()) {
    QPainterPath shape;
    shape.setFillRule(Qt::OddEvenFill);
    for (const QPolygonF& ring : rings) {
      shape.addPolygon(ring);
      // Closing each ring keeps the rings separate, so the even-odd rule leaves the inner rings
      // open as holes.
      shape.closeSubpath();
    }
    painter_.setPen(Qt::NoPen);
    painter_.drawPath(shape);
  }
  if (!PenClear()) {
    painter_.setPen(pen);
    const QBrush brush = painter_.brush();
    painter_.setBrush(Qt::NoBrush);
    for (const QPolygonF& ring : rings)
      if (ring.size() >= 2) Segments(ring, true);
    painter_.setBrush(brush);
  }
  painter_.setPen(pen);
}

void TCanvas::FillRect(const QRect& r, uint32_t colour) { painter_.fillRect(r, MapColor(colour)); }

void TCanvas::FrameRect(int x1, int y1, int x2, int y2, uint32_t colour) {
  SortCorners(x1, y1, x2, y2);
  if (x2 - x1 < 1 || y2 - y1 < 1) return;
  const QColor c = MapColor(colour);
  // The four edges are one-pixel fills, independent of the current pen and brush. The far edges
  // lie at x2 - 1 and y2 - 1.
  painter_.fillRect(QRect(x1, y1, x2 - x1, 1), c);
  painter_.fillRect(QRect(x1, y2 - 1, x2 - x1, 1), c);
  painter_.fillRect(QRect(x1, y1, 1, y2 - y1), c);
  painter_.fillRect(QRect(x2 - 1, y1, 1, y2 - y1), c);
}

void TCanvas::Pixel(int x, int y, uint32_t colour) { painter_.fillRect(QRect(x, y, 1, 1), MapColor(colour)); }

// ---- fonts and text ----------------------------------------------------------------------------

void TCanvas::ApplyFont(const QString& family, int pixelSize, FontStyle style) {
  QFont f(family);
  // Pixel sizes below 1 become 1.
  f.setPixelSize(std::max(pixelSize, 1));
  f.setBold(style.bold);
  f.setItalic(style.italic);
  f.setUnderline(style.underline);
  f.setStrikeOut(style.strikeOut);
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferNoHinting);
  // Text follows the painter's antialiasing choice (pixel tests draw without it).
  f.setStyleStrategy(painter_.testRenderHint(QPainter::TextAntialiasing)
                         ? QFont::NoFontMerging
                         : QFont::StyleStrategy(QFont::NoFontMerging | QFont::NoAntialias));
  font_ = f;
  // Measured against the painter's device so that the metrics use its resolution.
  const QFontMetricsF m(font_, painter_.device());
  ascent_ = int(std::lround(m.ascent()));
  // Ascent and descent are rounded separately, so TextHeight is always Ascent plus the rounded
  // descent.
  textHeight_ = ascent_ + int(std::lround(m.descent()));
}

void TCanvas::SetFontByCellHeight(const QString& family, int pixels, FontStyle style) {
  QFont probe(family);
  probe.setBold(style.bold);
  probe.setItalic(style.italic);
  // Example: a 20-pixel cell for a family with ratio 1.25 gives an em of 16 pixels.
  const double em = double(pixels) / CellPerEm(probe);
  ApplyFont(family, int(std::lround(em)), style);
}

void TCanvas::SetFontByEmPixels(const QString& family, int pixels, FontStyle style) { ApplyFont(family, pixels, style); }

int TCanvas::TextWidth(const QString& text) const {
  const QFontMetricsF m(font_, painter_.device());
  return int(std::lround(m.horizontalAdvance(text)));
}

int TCanvas::TextHeight() const { return textHeight_; }
int TCanvas::Ascent() const { return ascent_; }

void TCanvas::TextOut(double x, double y, const QString& text, std::optional<uint32_t> background) {
  // The background box starts at the rounded position and is as wide as the text's rounded advance
  // and as high as the cell.
  if (background) FillRect(QRect(int(std::lround(x)), int(std::lround(y)), TextWidth(text), textHeight_), *background);
  painter_.setFont(font_);
  const QPen pen = painter_.pen();
  // The text colour goes on the pen only for this call; the pen set by SetPen comes back
  // afterwards.
  painter_.setPen(MapColor(textColour_));
  // drawText takes the baseline, so the ascent turns the cell's top-left into it.
  painter_.drawText(QPointF(x, y + ascent_), text);
  painter_.setPen(pen);
}

void TCanvas::TextOutRotated(double x, double y, int tenthsOfDegree, const QString& text) {
  // save and restore undo the translation, rotation, font and pen set here.
  painter_.save();
  painter_.translate(x, y);
  // With y growing downward a positive Qt rotation turns clockwise on screen, so the angle is
  // negated.
  painter_.rotate(-tenthsOfDegree / 10.0);
  painter_.setFont(font_);
  painter_.setPen(MapColor(textColour_));
  painter_.drawText(QPointF(0, ascent_), text);
  painter_.restore();
}

}  // namespace trevanix
