// The style sample.
#include "render/StyleSample.h"

#include "render/MapFonts.h"
#include "store/model/MapManager.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>

namespace trevanix {

namespace {

// White fills every sample before drawing; black draws the cross for unknown types.
constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;

QString FontNameOf(const TMapManager* manager, int32_t id) {
  // A null manager falls back to the global one. With no manager at all, or an unnamed font, the
  // name becomes "Arial".
  if (!manager) manager = TMapManager::Instance();
  const QString name = manager ? manager->FontNameOf(id) : QString();
  return name.isEmpty() ? QStringLiteral("Arial") : name;
}

TCanvas::FontStyle FontStyleOf(const TMapStyle& s) {
  return {(s.FontStyle & fsBold) != 0, (s.FontStyle & fsItalic) != 0, (s.FontStyle & fsUnderline) != 0,
          (s.FontStyle & fsStrikeOut) != 0};
}

void SetPenBrushFont(TCanvas& canvas, const TMapStyle& s, const TMapManager* manager) {
  canvas.SetPen(s.LineColor, s.LineWidth, s.LineStyle);
  // Brush styles above 7 are character fills with no brush of their own, so they draw with style
  // 1.
  canvas.SetBrush(s.FillColor, s.FillStyle <= 7 ? s.FillStyle : 1);
  canvas.SetFontByCellHeight(DrawingFontFamily(FontNameOf(manager, s.FontID)), 12, FontStyleOf(s));
  canvas.SetTextColour(s.FontColor);
}

// The rectangle filled as the map fills a rectangle of this style: character rows of the
// hatch font (a blank character: no fill, "!": solid), then the outline.
void CharacterFilledRect(TCanvas& canvas, const QRect& r, const TMapStyle& s, const TMapManager* manager) {
  QPainter& painter = canvas.Painter();
  canvas.SetPen(s.LineColor, s.LineWidth, s.LineStyle);
  // Fill styles 10..12 draw rows of the fill character in the hatch font; every other style draws
  // with a brush.
  const bool characterFill = s.FillStyle >= 10 && s.FillStyle <= 12;
  if (!characterFill) {
    canvas.SetBrush(s.FillColor, s.FillStyle <= 7 ? s.FillStyle : 1);
    // The +1 turns QRect's inclusive right and bottom edges into the exclusive ones the canvas
    // takes.
    canvas.Rectangle(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    return;
  }
  const char c = s.FillChar;
  if (c == '!') {
    // "!" is solid fill colour, except under style 12 (transparent), which leaves the white.
    if (s.FillStyle != 12) canvas.FillRect(r, s.FillColor);
  } else if (c != ' ' && c != 0) {
    // Sizes in points follow the device's resolution; a sample has no ground scale, so
    // other units are shown at a fixed 12 pixels.
    const int ppi = painter.device() ? painter.device()->logicalDpiY() : 96;
    // A point size becomes pixels at the device's resolution: 12 pt at 96 ppi gives 16 px.
    const int em = s.FontUnits == fuPoints ? MulDiv(s.FontHeight, ppi, 72) : 12;
    // Sizes below 2 px or above 2000 px draw no characters, only the outline.
    if (em >= 2 && em <= 2000) {
      canvas.SetFontByEmPixels(DrawingFontFamily(FontNameOf(manager, s.FontID)), em, {});
      canvas.SetTextColour(s.FontColor);
      const QString ch = QString(QChar(char16_t(uint8_t(c))));
      const int cw = canvas.TextWidth(ch), chh = canvas.TextHeight();
      if (cw >= 1 && chh >= 1) {
        // The line holds enough characters to cover the width: 100 px with 7 px characters gives
        // 15 (105 px), and the clip cuts off the excess.
        const QString line = ch.repeated(r.width() / cw + 1);
        // A transparent fill draws characters without a background, so the white shows between
        // them.
        const std::optional<uint32_t> bg = s.FillStyle == 12 ? std::nullopt : std::optional<uint32_t>(s.FillColor);
        for (int y = r.top(); y <= r.bottom(); y += chh) canvas.TextOut(r.left(), y, line, bg);
      }
    }
  }
  // The outline is drawn last with brush style 1, so it does not paint over the characters.
  canvas.SetBrush(0, 1);
  canvas.Rectangle(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

}  // namespace

QString SampleUnitText(int units) {
  switch (units) {
    case fuMillimetres: return QStringLiteral("mm");
    case fuCentimetres: return QStringLiteral("cm");
    case fuMetres: return QStringLiteral("m");
    case fuKilometres: return QStringLiteral("km");
    default: return QStringLiteral(" points");
  }
}

void DrawStyleSample(TCanvas& canvas, const QRect& rect, const TMapStyle& s, int32_t objectType,
                     const TMapManager* manager) {
  // An empty rectangle draws nothing and leaves the painter untouched.
  if (rect.isEmpty()) return;
  QPainter& painter = canvas.Painter();
  // The matching restore keeps the clip and the painter's pen and font from reaching later
  // drawing.
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  canvas.FillRect(rect, kWhite);
  switch (objectType) {
    case otPolygon:
    case otCircle:
    case otRectangle:
      // Clear fills, character fills and blank characters go through the map's character fill over
      // the full rectangle; other brush fills draw 3 px inside the edge.
      if (s.FillStyle == 1 || (s.FillStyle >= 10 && s.FillStyle <= 12) || s.FillChar == ' ') {
        CharacterFilledRect(canvas, rect, s, manager);
      } else {
        SetPenBrushFont(canvas, s, manager);
        const QRect r = rect.adjusted(3, 3, -3, -3);
        canvas.Rectangle(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
      }
      break;
    case otLine: {
      canvas.SetPen(s.LineColor, s.LineWidth, s.LineStyle);
      const QRect r = rect.adjusted(5, 0, -5, 0);
      // Five eighths and five twelfths of the way down.
      const double height = r.bottom() + 1 - r.top();
      // For a 40 px high rectangle the line runs from 25 px down on the left to 16 px down on the
      // right (16.67 truncated).
      canvas.MoveTo(QPointF(r.left(), int(r.top() + height / 1.6)));
      canvas.LineTo(QPointF(r.right() + 1, int(r.top() + height / 2.4)));
      break;
    }
    case otPoint: {
      canvas.SetPen(s.LineColor, s.LineWidth, s.LineStyle);
      // Transparent point styles (1 or 12) draw a hollow circle.
      canvas.SetBrush(s.FillColor, s.FillStyle == 1 || s.FillStyle == 12 ? 1 : 0);
      const QPoint p = rect.center();
      const int x = p.x(), y = p.y();
      // A cross 13 px wide and high, centred on the rectangle, with a 9 px circle on it.
      canvas.MoveTo(QPointF(x - 6, y));
      canvas.LineTo(QPointF(x + 7, y));
      canvas.MoveTo(QPointF(x, y - 6));
      canvas.LineTo(QPointF(x, y + 7));
      canvas.Ellipse(x - 4, y - 4, x + 5, y + 5);
      break;
    }
    case otSymbol: {
      canvas.SetFontByCellHeight(DrawingFontFamily(FontNameOf(manager, s.FontID)), 25, FontStyleOf(s));
      canvas.SetTextColour(s.FontColor);
      const QString ch = QString(QChar(char16_t(uint8_t(s.FillChar))));
      const int w = canvas.TextWidth(ch), h = canvas.TextHeight();
      // The character is centred with its measured width and height.
      canvas.TextOut(rect.left() + (rect.width() - w) / 2, rect.top() + (rect.height() - h) / 2, ch);
      break;
    }
    case otLabel: {
      SetPenBrushFont(canvas, s, manager);
      // A description such as "Arial / 12 points" or "Arial / 5mm".
      const QString text = FontNameOf(manager, s.FontID) + QStringLiteral(" / ") + QString::number(s.FontHeight) +
                           SampleUnitText(s.FontUnits);
      painter.setFont(canvas.Font());
      painter.setPen(MapColor(s.FontColor));
      // Drawn directly through the painter so that a long description wraps inside the rectangle.
      painter.drawText(rect, int(Qt::AlignCenter | Qt::TextWordWrap), text);
      break;
    }
    default:
      // A cross from corner to corner marks a type that has no sample.
      canvas.SetPen(kBlack, 1, 0);
      canvas.MoveTo(QPointF(rect.left(), rect.top()));
      canvas.LineTo(QPointF(rect.right() + 1, rect.bottom() + 1));
      canvas.MoveTo(QPointF(rect.right(), rect.top()));
      canvas.LineTo(QPointF(rect.left() - 1, rect.bottom() + 1));
      break;
  }
  painter.restore();
}

}  // namespace trevanix
