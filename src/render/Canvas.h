#pragma once
// The drawing rules the map painter is written against, on top of QPainter.
//
// The map's styles and the sizes of markers, frames and handles were made for a canvas
// with these rules, and every map drawing goes through this class so that they hold on any
// paint device (widget, QImage, PDF, printer):
// - Rectangles, ellipses and filled rectangles exclude their right and bottom edges:
//   Rectangle(0, 0, 10, 10) covers pixels 0..9 in both directions, outline included.
// - A line drawn with LineTo covers its start pixel and not its end pixel, so a polyline
//   leaves out only its last point.
// - Pens: width in device pixels (0 counts as 1), never scaled; styles 0 solid, 1 dash,
//   2 dot, 3 dash-dot, 4 dash-dot-dot, 5 clear, 6 inside frame (solid). Dashed styles apply
//   to one-pixel pens; wider pens draw solid.
// - Brushes: styles 0 solid, 1 clear, 2 horizontal, 3 vertical, 4 forward diagonal,
//   5 backward diagonal, 6 cross, 7 diagonal cross; hatches leave the gaps untouched.
// - Fonts are asked for either by cell height (ascent + descent, in pixels) or by em size
//   (points times resolution); text is placed by the top-left corner of its cell and
//   measured by its advance and cell height.
// - Colours are 0x00BBGGRR.

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>

namespace trevanix {

// 0x00BBGGRR -> QColor.
QColor MapColor(uint32_t bgr);
// Round(a * b / c) with halves away from zero, as integer scaling of sizes; 0 when c is 0.
int MulDiv(int a, int b, int c);

class TCanvas {
public:
  explicit TCanvas(QPainter& painter);

  QPainter& Painter() { return painter_; }

  // ---- pen and brush
  void SetPen(uint32_t colour, int width, int style);
  void SetBrush(uint32_t colour, int style);
  bool PenClear() const { return penStyle_ == 5; }
  bool BrushClear() const { return brushStyle_ == 1; }
  int PenWidth() const { return penWidth_; }

  // ---- lines
  void MoveTo(const QPointF& p) { current_ = p; }
  // From the current position to p, end pixel excluded; p becomes the current position.
  void LineTo(const QPointF& p);
  // A run of connected segments, its last point excluded.
  void Polyline(const QPolygonF& points);

  // ---- shapes (right and bottom edges excluded; corners in any order)
  void Rectangle(int x1, int y1, int x2, int y2);
  void Ellipse(int x1, int y1, int x2, int y2);
  // Filled with the brush (winding rule) and outlined with the pen.
  void Polygon(const QPolygonF& points);
  // A polygon of several rings, the first its outline and the others holes: filled by the
  // even-odd rule, so that the holes stay open, and every ring outlined.
  void Polygon(const std::vector<QPolygonF>& rings);
  void FillRect(const QRect& r, uint32_t colour);  // r holds pixels r.left()..r.right()
  void FrameRect(int x1, int y1, int x2, int y2, uint32_t colour);
  void Pixel(int x, int y, uint32_t colour);
  // The device region of an ellipse inscribed in (x1, y1)-(x2, y2), right/bottom excluded.
  static QPainterPath EllipsePath(int x1, int y1, int x2, int y2);

  // ---- fonts and text
  struct FontStyle {
    bool bold = false, italic = false, underline = false, strikeOut = false;
  };
  // A font whose cell (ascent + descent) is `pixels` high.
  void SetFontByCellHeight(const QString& family, int pixels, FontStyle style);
  // A font whose em is `pixels` high (a size in points at the device's resolution).
  void SetFontByEmPixels(const QString& family, int pixels, FontStyle style);
  const QFont& Font() const { return font_; }
  void SetTextColour(uint32_t colour) { textColour_ = colour; }
  int TextWidth(const QString& text) const;
  int TextHeight() const;
  int Ascent() const;
  // Text with the top-left of its cell at (x, y); transparent background unless a
  // background colour is given (then the text's cell box is filled first).
  void TextOut(double x, double y, const QString& text, std::optional<uint32_t> background = std::nullopt);
  // Text turned counter-clockwise by tenths of a degree about the top-left of its cell.
  void TextOutRotated(double x, double y, int tenthsOfDegree, const QString& text);

private:
  void Segments(const QPolygonF& points, bool closed);
  void ApplyFont(const QString& family, int pixelSize, FontStyle style);

  QPainter& painter_;
  QPointF current_;
  int penStyle_ = 0, penWidth_ = 1, brushStyle_ = 0;
  QFont font_;
  int textHeight_ = 0, ascent_ = 0;
  uint32_t textColour_ = 0;
};

}  // namespace trevanix
