// Page decorations: the scale bar that measures a map section, and the north arrow.

#include "render/MapDrawContext.h"

#include "render/MapFonts.h"
#include "store/model/LogoPicture.h"

#include <QImage>
#include <QSvgRenderer>

namespace trevanix {

using namespace mapdraw;

namespace {

// Decimal digits with thousands separators, no decimals.
QString Thousands(double v) {
  // Rounds the magnitude to the nearest integer and puts the sign back at the end. Example:
  // -1234567.6 gives "1234568", then "-1,234,568".
  const long long n = std::llround(std::fabs(v));
  QString digits = QString::number(n);
  // Commas go in from the right, so each insertion leaves the earlier indices still valid: for a
  // 7-digit string they go at 4, then at 1.
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
  return v < 0 ? QLatin1Char('-') + digits : digits;
}

}  // namespace

// Stands in for a scale bar that cannot be measured: a red-framed white box with the reason
// centred in it, in a font whose cell height is 40% of the box height and at least 1.
void TMapDrawJob::Context::noScale(const QRect& r, const QString& why) {
  canvas.SetPen(kRed, 1, 0);
  canvas.SetBrush(kWhite, 0);
  // QRect's right and bottom are inclusive, so one is added to cover the full box.
  canvas.Rectangle(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  canvas.SetFontByCellHeight(DrawingFontFamily(QStringLiteral("Arial")), std::max(SafeRound(r.height() * 0.4), 1),
                             {false, true, false, false});
  canvas.SetTextColour(kBlack);
  const QString text = QStringLiteral("No Scale: ") + why;
  canvas.TextOut(r.left() + (r.width() - canvas.TextWidth(text)) / 2, r.top() + (r.height() - canvas.TextHeight()) / 2,
                 text);
}

// The scale comes from the map section named by ExtraID. The map must be LoMetric, and the section
// must hold a TMapSectionView; otherwise noScale reports which of these failed.
void TMapDrawJob::Context::drawScaleBar(TMapObject& o) {
  if (o.PointCount() < 2) return;
  const TMapPoint p0 = o.Point(0), p1 = o.Point(1);
  QPoint a, b;
  if (!place(p0.X, p0.Y, a) || !place(p1.X, p1.Y, b)) return;
  const QRect r = QRect(a, b).normalized();
  TMap* map = o.Map();
  if (!map || map->CoordSystem() != mcLoMetric) return noScale(r, QStringLiteral("Not LoMetric"));
  TMapObject* section = map->FindObject(o.ExtraID());
  if (!section || section->ObjectType() != otMapSection) return noScale(r, QStringLiteral("Embedded map missing"));
  auto* embedded = dynamic_cast<TMapSectionView*>(section->Picture());
  if (!embedded) return noScale(r, QStringLiteral("MapView is nil"));
  const TMapRect& sb = section->Bounds();
  // LoMetric units are 0.1 mm. Example: a 1000-unit-wide section is 100 mm; with GroundWidth 5000
  // the scale is 5000*1000/100 = 50000.
  const double printedMm = std::fabs(sb.East - sb.West) / 10;
  const double scale = printedMm == 0 ? 1 : embedded->GroundWidth() * 1000 / printedMm;
  // These are the ground centimetres covered by 20 mm of bar. At 1:50000, s = 100000 cm = 1 km per
  // tick.
  const double s = 2 * scale;
  // Y grows northward. The box splits into thirds: labels in the top third, the bar in the middle,
  // the caption in the bottom. The bar starts 30 units (3 mm) in from the left.
  const double north = std::max(p0.Y, p1.Y), south = std::min(p0.Y, p1.Y);
  const double third = (north - south) / 3;
  const double barTop = north - third, barBottom = north - 2 * third, x0 = std::min(p0.X, p1.X) + 30;
  // Turns millimetres along the bar into a device x at the bar's top edge.
  auto px = [&](double mm) {
    QPoint q;
    place(x0 + mm * 10, barTop, q);
    return q.x();
  };
  QPoint qt, qb;
  place(x0, barTop, qt);
  place(x0, barBottom, qb);
  const int yTop = qt.y(), yBottom = qb.y(), yMid = (yTop + yBottom) / 2;
  // Cells: five of 2 mm, then five of 10 mm, white with their upper or lower half black.
  double at = 0;
  // Five 2 mm cells (10 mm) and five 10 mm cells (50 mm) fill 60 mm, the length of the ruled edges
  // below. Alternating black halves give the checker pattern.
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
  // Ticks and labels fall at 0, 20, 40 and 60 mm. Labels switch to km once a tick covers at least
  // 1 km.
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

void TMapDrawJob::Context::drawNorthArrow(TMapObject& o) {
  if (o.PointCount() < 2) return;
  QPoint a, b;
  if (!place(o.Point(0).X, o.Point(0).Y, a) || !place(o.Point(1).X, o.Point(1).Y, b)) return;
  const QRect r = QRect(a, b).normalized();
  // Bottom is made exclusive, so the height counts every pixel row.
  const int top = r.top(), bottom = r.bottom() + 1, height = bottom - top;
  const int textHeight = std::max(int(0.65 * height), 1);
  canvas.SetFontByCellHeight(DrawingFontFamily(QStringLiteral("Times New Roman")), textHeight, {true, false, false, false});
  canvas.SetTextColour(kBlack);
  canvas.SetPen(kBlack, 1, 0);
  const int mid = r.left() + r.width() / 2, halfN = canvas.TextWidth(QStringLiteral("N")) / 2;
  canvas.MoveTo(QPointF(mid, bottom));
  canvas.LineTo(QPointF(mid, top));
  // The head strokes run from the tip to 40% down, spreading by half the width of "N". Example: at
  // height 100 the font is 65 and the head ends at top+40.
  const int headY = top + int(0.4 * height);
  canvas.MoveTo(QPointF(mid, top));
  canvas.LineTo(QPointF(mid - halfN, headY));
  canvas.MoveTo(QPointF(mid, top));
  canvas.LineTo(QPointF(mid + halfN, headY));
  const int th = canvas.TextHeight();
  canvas.TextOut(mid - halfN, bottom - th, QStringLiteral("N"));
}

// Only TLogoPicture objects draw. A ".svg" file, of any letter case, renders as vector; any other
// file loads as a raster image. A file that cannot be read draws nothing.
void TMapDrawJob::Context::drawLogo(TMapObject& o) {
  auto* logo = dynamic_cast<TLogoPicture*>(o.Picture());
  if (!logo) return;
  const TMapRect& b = o.Bounds();
  QPoint a, c;
  if (!place(b.West, b.North, a) || !place(b.East, b.South, c)) return;
  const QRectF r = QRectF(QPointF(a), QPointF(c)).normalized();
  if (r.isEmpty()) return;
  if (logo->File.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
    QSvgRenderer svg(logo->File);
    if (svg.isValid()) svg.render(&painter, r);
    return;
  }
  const QImage image(logo->File);
  if (!image.isNull()) painter.drawImage(r, image);
}

}  // namespace trevanix
