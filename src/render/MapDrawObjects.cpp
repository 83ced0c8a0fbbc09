// Drawing of the objects of a layer: which of them show, reading their vertices ahead, and
// each object type with its style.

#include "render/MapDrawContext.h"

#include "render/MapFonts.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QTextLayout>
#include <exception>

namespace trevanix {

using namespace mapdraw;

namespace {

constexpr uint16_t kLabelCentreFlag = 512;   // object flag: label centred vertically on its point
constexpr uint16_t kLabelIndentFlag = 1024;  // object flag: label indented by the width of "WW"

}  // namespace

bool TMapDrawJob::Context::showsNothing(TMapObject& o) {
  if (!o.Visible()) return true;
  if (printer && o.HasFlag(TMapObject::ofNoPrint)) return true;
  if (!MapRectIsSet(o.Bounds())) return true;
  const TMapStyle& s = o.Style();
  const int type = o.ObjectType();
  // Objects wholly outside the area that can change are skipped before their vertices are
  // read. Symbols and labels are drawn beyond their one-point bounds: they keep a margin of
  // their text size.
  const std::optional<QRectF> box = deviceBox(o.Bounds());
  // A picture shows only where its rectangle meets the area that can change.
  if (box && type == otImage && !box->intersects(clipBox)) return true;
  if (box && type != otImage && type != otLegend) {
    double margin = 8 + std::max<int>(s.LineWidth, 1);
    if (type == otSymbol || type == otLabel) {
      double h = s.FontUnits == fuPoints ? MulDiv(s.FontHeight, ppiY, 72) : groundToPixels(s.FontHeight, s.FontUnits);
      if (type == otLabel && s.FontUnits == fuPoints && view.CoordSystem() == mcLoMetric)
        h = groundToPixels(SafeRound(s.FontHeight * 0.35277777777777777777), fuMillimetres);
      margin += std::min(std::fabs(h), 2000.0) * (type == otLabel ? 300 : 2);
    }
    if (!box->adjusted(-margin, -margin, margin, margin).intersects(clipBox)) return true;
    if (showsNothingWithin(o, *box)) return true;
  }
  return false;
}

bool TMapDrawJob::Context::showsNothingWithin(TMapObject& o, const QRectF& box) {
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
  if (view.Rendering().drawBoundingRects) return false;
  if (!linearScale) linearScale = isLinearScale();
  return *linearScale;
}

int TMapDrawJob::Context::lookAhead(const TMapLayer& layer, int from) {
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
      show = o && !showsNothing(*o);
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

void TMapDrawJob::Context::drawObject(TMapObject& o) {
  if (view.AbortDraw) return;
  const TMapStyle& s = o.Style();
  const int type = o.ObjectType();
  if (!o.InMemory() && o.Layer() && o.Layer()->HasFlag(TMapLayer::lfManualLoad)) return;
  o.EnsureLoaded();

  if (view.Rendering().drawBoundingRects) {
    QPoint nw, se;
    if (place(o.Bounds().West, o.Bounds().North, nw) && place(o.Bounds().East, o.Bounds().South, se)) {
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
    case otPolygon: drawPolygon(o, s, highlighted); break;
    case otLine: drawLine(o); break;
    case otPoint:
      if (o.PointCount() >= 1) {
        QPoint p;
        if (place(o.Point(0).X, o.Point(0).Y, p)) drawPointMarker(p, s);
      }
      break;
    case otCircle: drawCircle(o, s, highlighted); break;
    case otSymbol: drawSymbol(o, s); break;
    case otLabel: drawLabel(o, s); break;
    case otNote: drawNote(o, s); break;
    case otScale: drawScaleBar(o); break;
    case otMapSection: drawMapSection(o); break;
    case otRectangle: drawRectangle(o, s, highlighted); break;
    case otNorthArrow: drawNorthArrow(o); break;
    case otLogo: drawLogo(o); break;
    case otImage: drawImage(o); break;
    case otLegend:
    case otMetafile: break;  // pictures and legends are drawn by their own modules
    default:
      if (view.OnDrawObject) view.OnDrawObject(painter, o);
      break;
  }

  if (view.SnapMode == 1 && view.ShowSnapPoints && !o.HasFlag(TMapObject::ofNoSelect)) {
    for (const TMapPoint& v : o.Points()) {
      QPoint p;
      if (place(v.X, v.Y, p)) canvas.FillRect(QRect(p.x() - 3, p.y() - 3, 6, 6), kSilver);
    }
  }
}

void TMapDrawJob::Context::drawImage(TMapObject& o) {
  // The picture is made on first use; one that cannot be had now (its file gone, no picture
  // source plugged in) leaves the rest of the view to be drawn.
  TMapPicture* picture = nullptr;
  try {
    picture = manager ? manager->PictureOf(o) : o.Picture();
  } catch (const std::exception& e) {
    qDebug() << "image" << o.ExtraID() << "not drawn:" << e.what();
    return;
  }
  if (!picture) return;
  const TDrawRect& d = view.DrawRect();
  const QRect dest(QPoint(d.Left, d.Top), QPoint(d.Right, d.Bottom));
  painter.save();
  if (view.CoordSystem() == mcOneToOne && picture->IsWavelet())
    picture->DrawUnavailable(painter, dest);
  else
    picture->Draw(painter, dest, view.Extent(), o.Bounds(), view.DisplayZone(), view.CoordSystem(), proj());
  painter.restore();
}

void TMapDrawJob::Context::characterFill(TMapObject& o, const TMapStyle& s, const QPainterPath& shape,
                                         const QRectF& box, const std::function<void()>& outline,
                                         const std::function<void()>& noFont) {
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
    if (!selectFont(fontStyle, false, folded)) {
      if (outline)
        outline();
      else if (noFont)
        noFont();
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

void TMapDrawJob::Context::drawPolygon(TMapObject& o, const TMapStyle& s, bool highlighted) {
  if (o.PointCount() < 3) return;
  const bool underConstruction = view.SelectedObject == &o && view.EditMode() == emCreateObject;
  if (underConstruction) {
    drawOutline(devicePoints(o), true);
    return;
  }
  // Ring by ring, the vertices that can be placed, cut at the guard box.
  const auto pts = o.Points();
  const int rings = o.RingCount();
  const QRectF guard = guardBox(canvas.PenWidth());
  std::vector<QPolygonF> devices;
  QRectF outlineBox;
  for (int r = 0; r < rings; ++r) {
    const auto [first, end] = o.RingRange(r);
    QPolygonF placed;
    placed.reserve(end - first);
    for (int i = first; i < end; ++i) {
      QPointF p;
      if (placeF(pts[size_t(i)].X, pts[size_t(i)].Y, p)) placed << p;
    }
    if (placed.size() < 2) {
      if (r == 0) return;  // no outline, nothing to show
      continue;
    }
    if (r == 0) outlineBox = placed.boundingRect();
    QPolygonF device = Rounded(ClipPolygon(placed, guard));
    if (device.size() < 2) {
      if (r == 0) return;
      continue;
    }
    devices.push_back(std::move(device));
  }
  if (!highlighted && s.FillStyle >= 10 && s.FillStyle <= 12) {
    QPainterPath shape;
    shape.setFillRule(devices.size() > 1 ? Qt::OddEvenFill : Qt::WindingFill);
    for (const QPolygonF& device : devices) {
      shape.addPolygon(device);
      shape.closeSubpath();
    }
    characterFill(o, s, shape, outlineBox, [&] {
      for (const QPolygonF& device : devices) {
        std::vector<std::optional<QPointF>> ring;
        for (const QPointF& p : device) ring.emplace_back(p);
        drawOutline(ring, true);
      }
    });
    return;
  }
  if (devices.size() == 1)
    canvas.Polygon(devices.front());
  else
    canvas.Polygon(devices);
}

void TMapDrawJob::Context::drawLine(TMapObject& o) {
  if (o.PointCount() < 2) return;
  drawOutline(devicePoints(o), false);
}

void TMapDrawJob::Context::drawPointMarker(const QPoint& p, const TMapStyle& s) {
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

void TMapDrawJob::Context::drawCircle(TMapObject& o, const TMapStyle& s, bool highlighted) {
  if (o.PointCount() != 2) return;
  QPointF a, b;
  if (!placeF(o.Point(0).X, o.Point(0).Y, a) || !placeF(o.Point(1).X, o.Point(1).Y, b)) return;
  a = RoundPoint(a);
  b = RoundPoint(b);
  const QRectF box = QRectF(a, b).normalized();
  constexpr double kLimit = 1 << 22;
  if (std::max({std::fabs(box.left()), std::fabs(box.right()), std::fabs(box.top()), std::fabs(box.bottom())}) > kLimit)
    return;  // a circle millions of pixels wide: nothing sensible to show at this zoom
  const int x1 = int(box.left()), y1 = int(box.top()), x2 = int(box.right()), y2 = int(box.bottom());
  if (!highlighted && s.FillStyle >= 10 && s.FillStyle <= 12) {
    // A character-filled circle has no outline, except when the fill cannot be drawn.
    // Too small for its fill characters (zoomed out), it keeps its outline.
    const bool solidOrPattern = s.FillChar != ' ' && s.FillChar != 0;
    const std::function<void()> ring = [&] {
      canvas.SetBrush(0, 1);
      canvas.Ellipse(x1, y1, x2, y2);
    };
    characterFill(o, s, TCanvas::EllipsePath(x1, y1, x2, y2), box, solidOrPattern ? std::function<void()>() : ring,
                  ring);
  } else {
    canvas.Ellipse(x1, y1, x2, y2);
  }
  if (view.Rendering().drawCircleCentres) {
    TMapXY c;
    QPoint p;
    if (o.Centre(c) && place(c.X, c.Y, p)) {
      TMapStyle marker = s;
      marker.FontEscapement = 0;
      if (marker.FillStyle > 7) marker.FillStyle = 0;
      drawPointMarker(p, marker);
    }
  }
}

void TMapDrawJob::Context::drawRectangle(TMapObject& o, const TMapStyle& s, bool highlighted) {
  if (o.PointCount() != 2) return;
  QPointF a, b;
  if (!placeF(o.Point(0).X, o.Point(0).Y, a) || !placeF(o.Point(1).X, o.Point(1).Y, b)) return;
  const QPolygonF corners{a, QPointF(b.x(), a.y()), b, QPointF(a.x(), b.y())};
  if (!highlighted && s.FillStyle >= 10 && s.FillStyle <= 12) {
    const QPolygonF device = Rounded(ClipPolygon(corners, guardBox(canvas.PenWidth())));
    QPainterPath shape;
    shape.addPolygon(device);
    shape.closeSubpath();
    std::vector<std::optional<QPointF>> ring;
    for (const QPointF& p : corners) ring.emplace_back(p);
    characterFill(o, s, shape, corners.boundingRect(), [&] { drawOutline(ring, true); });
    return;
  }
  const QRectF guard = guardBox(canvas.PenWidth());
  const QRectF r = QRectF(RoundPoint(a), RoundPoint(b)).normalized().intersected(guard.adjusted(0, 0, 1, 1));
  if (r.isEmpty()) return;
  canvas.Rectangle(int(r.left()), int(r.top()), int(r.right()), int(r.bottom()));
}

void TMapDrawJob::Context::drawSymbol(TMapObject& o, const TMapStyle& s) {
  if (o.PointCount() < 1) return;
  QPoint p;
  if (!place(o.Point(0).X, o.Point(0).Y, p)) return;
  int folded = 0;
  if (!selectFont(s, false, folded)) {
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

void TMapDrawJob::Context::drawLabel(TMapObject& o, const TMapStyle& s) {
  if (o.PointCount() < 1) return;
  QPoint p;
  if (!place(o.Point(0).X, o.Point(0).Y, p)) return;
  int folded = 0;
  if (!selectFont(s, true, folded)) return;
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

void TMapDrawJob::Context::drawNote(TMapObject& o, const TMapStyle& s) {
  if (o.PointCount() < 2) return;
  QPoint a, b;
  if (!place(o.Point(0).X, o.Point(0).Y, a) || !place(o.Point(1).X, o.Point(1).Y, b)) return;
  const QRect r = QRect(a, b).normalized();
  TMapStyle upright = s;
  upright.FontEscapement = 0;
  int folded = 0;
  if (!selectFont(upright, true, folded)) return;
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

}  // namespace trevanix
