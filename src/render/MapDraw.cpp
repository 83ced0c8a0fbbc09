// The drawing job in its time slices, and what the drawing of every subject uses: clipping of
// device paths, fonts, outlines, the background and the selection marks.
#include "render/MapDraw.h"

#include "render/MapDrawContext.h"
#include "render/MapFonts.h"

#include <QPaintDevice>
#include <exception>

namespace trevanix {

using namespace mapdraw;

namespace {

// Step checks this flag only when printing: a work layer without it is left off the printed page.
constexpr uint16_t kLayerPrintFlag = 512;  // layer flag: a work layer that is printed

}  // namespace

// ---- clipping of device paths -----------------------------------------------------------------

bool mapdraw::ClipSegment(QPointF& a, QPointF& b, const QRectF& r) {
  // t0 and t1 bound the part of a→b inside r, as a + t·(b − a) with t from 0 at a to 1 at b; each
  // of the four edges can only narrow them.
  double t0 = 0, t1 = 1;
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  // Edge i keeps a + t·(b − a) when t·p[i] ≤ q[i], for the left, right, top and bottom edges in
  // turn. Example: a = (−10, 5), b = (10, 5), r = [0, 100]²; the left edge gives p = −20, q = −10,
  // t = 0.5, so t0 = 0.5 and a becomes (0, 5).
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to this edge lies wholly outside it when q < 0; otherwise the edge sets
    // no limit.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // A negative p means the segment enters across this edge, which raises t0; a positive p means
    // it leaves, which lowers t1. Once t0 passes t1 nothing is left.
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  // Both new ends are worked out from the original a, so moving a cannot shift b.
  const QPointF a0 = a;
  if (t1 < 1) b = QPointF(a0.x() + t1 * dx, a0.y() + t1 * dy);
  if (t0 > 0) a = QPointF(a0.x() + t0 * dx, a0.y() + t0 * dy);
  return true;
}

QPolygonF mapdraw::ClipPolygon(const QPolygonF& poly, const QRectF& r) {
  // A polygon wholly inside comes out as it went in (the common case): no copies.
  const bool within = std::all_of(poly.begin(), poly.end(), [&](const QPointF& p) {
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
  });
  if (within) return poly;
  QPolygonF out = poly;
  // Each pass clips against one edge of r and feeds the next; a pass that leaves nothing ends the
  // loop.
  for (int edge = 0; edge < 4 && !out.isEmpty(); ++edge) {
    auto inside = [&](const QPointF& p) {
      switch (edge) {
        case 0: return p.x() >= r.left();
        case 1: return p.x() <= r.right();
        case 2: return p.y() >= r.top();
        default: return p.y() <= r.bottom();
      }
    };
    // cross is only called for two points on opposite sides of the edge, so the divisor is never
    // zero.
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
      // The first vertex pairs with the last, which closes the polygon.
      const QPointF& prev = in[(i + in.size() - 1) % in.size()];
      const bool ci = inside(cur), pi = inside(prev);
      // Inside after outside adds the crossing and then the point; outside after inside adds the
      // crossing only; two outside points add nothing.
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

// ---- fonts and outlines --------------------------------------------------------------------------

double FontHeightInMapUnits(double height, int units, int coordSystem, std::optional<double>* degreesPerMetre) {
  // Millimetres, centimetres and kilometres become metres; any other unit passes through
  // unchanged.
  auto metres = [&] {
    switch (units) {
      case fuMillimetres: return height / 1000;
      case fuCentimetres: return height / 100;
      case fuKilometres: return height * 1000;
      default: return height;
    }
  };
  if (IsGeogCoordSystem(coordSystem)) {
    std::optional<double> local;
    // perMetre is the caller's cache when one is given, else a local, so the factor (1000 m
    // converted, divided by 1000) is worked out at most once per cache.
    std::optional<double>& perMetre = degreesPerMetre ? *degreesPerMetre : local;
    if (!perMetre) perMetre = MetresToUnits(coordSystem, 1000.0) / 1000.0;
    return metres() * *perMetre;
  }
  // Map units here are tenths of a millimetre, so 3 mm gives 30.
  if (coordSystem == mcLoMetric) {
    switch (units) {
      case fuMillimetres: return height * 10;
      case fuCentimetres: return height * 100;
      case fuMetres: return height * 10000;
      case fuKilometres: return height * 10000000;
      default: return height;
    }
  }
  if (coordSystem == mcAMG84 || coordSystem == mcMGA94 || coordSystem == mcNZMG) return metres();
  return height;
}

// Example: a world height of 50 at 2 map units per pixel gives 25 pixels.
double TMapDrawJob::Context::groundToPixels(double height, int units) {
  const double world = FontHeightInMapUnits(height, units, view.CoordSystem(), &degreesPerMetre);
  const double perPixel = proj().MapUnitsPerPixelY;
  // A zero or non-finite scale gives 0, and selectFont then refuses it as smaller than 2.
  if (perPixel == 0 || !std::isfinite(perPixel)) return 0;
  return std::fabs(double(SafeRound(world / perPixel)));
}

bool TMapDrawJob::Context::selectFont(const TMapStyle& style, bool textLike, int& folded) {
  TMapStyle s = style;
  // On a LoMetric page, text in points becomes millimetres at 25.4/72 mm a point; 10 pt gives
  // SafeRound(3.53) = 4 mm.
  if (textLike && s.FontUnits == fuPoints && view.CoordSystem() == mcLoMetric) {
    s.FontUnits = fuMillimetres;
    s.FontHeight = SafeRound(s.FontHeight * 0.35277777777777777777);
  }
  const bool points = s.FontUnits == fuPoints;
  const double height = points ? double(s.FontHeight) : groundToPixels(s.FontHeight, s.FontUnits);
  // The negated test also refuses NaN. Text under 2 pixels is not drawn.
  if (!(height >= 2)) return false;
  const QString name = manager ? manager->FontNameOf(s.FontID) : QStringLiteral("Arial");
  TCanvas::FontStyle fs{(s.FontStyle & fsBold) != 0, (s.FontStyle & fsItalic) != 0, (s.FontStyle & fsUnderline) != 0,
                        (s.FontStyle & fsStrikeOut) != 0};
  const int escapement = NormalEscapement(s.FontEscapement);
  folded = FoldEscapement(escapement);
  // Only unrotated text is refused above 2000 pixels.
  if (escapement == 0 && height > 2000) return false;
  // A size in points follows the resolution of the device drawn on, so that screen, image,
  // PDF and printer agree.
  const QString family = DrawingFontFamily(name);
  if (points) {
    // 12 pt at 96 ppi gives 16 em pixels.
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

// There is one entry per vertex, in order, and nullopt where a vertex cannot be placed, so indices
// stay aligned with the object's points.
std::vector<std::optional<QPointF>> TMapDrawJob::Context::devicePoints(TMapObject& o) {
  std::vector<std::optional<QPointF>> out;
  const auto pts = o.Points();
  out.reserve(pts.size());
  for (const TMapPoint& v : pts) {
    QPointF p;
    if (placeF(v.X, v.Y, p))
      out.emplace_back(p);
    else
      out.emplace_back(std::nullopt);
  }
  return out;
}

void TMapDrawJob::Context::drawOutline(const std::vector<std::optional<QPointF>>& pts, bool closed) {
  // With no pen, or fewer than two points, nothing is drawn.
  if (canvas.PenClear() || pts.size() < 2) return;
  const QRectF guard = guardBox(canvas.PenWidth());
  QPolygonF run;
  // run holds the joined device points of the current stretch; flush draws it only when it has at
  // least two.
  auto flush = [&] {
    if (run.size() >= 2) canvas.Polyline(run);
    run.clear();
  };
  // A closed outline also draws the segment from the last point back to the first.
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
    // A new run starts whenever this segment's start does not meet the run's end: after a lifted
    // pen, a cut at the guard, or a clipped start.
    if (run.isEmpty() || run.back() != ra) {
      flush();
      run << ra;
    }
    run << rb;
    if (cb != *b) flush();  // cut at the guard: the next segment starts afresh
  }
  flush();
}

// ---- background and marks -----------------------------------------------------------------------

void TMapDrawJob::Context::drawBackground() {
  const TDrawRect& d = view.DrawRect();
  // This is the same rectangle Step sets as the clip.
  canvas.FillRect(QRect(d.Left, d.Top, d.Width() + 1, d.Height() + 1), view.BackgroundColor);
}

void TMapDrawJob::Context::drawMarks() {
  // Printing, or having no selected object, draws no marks.
  if (printer || !view.SelectedObject) return;
  TMapObject& o = *view.SelectedObject;
  // In drag-and-drop mode the selection's bounds are framed; otherwise each vertex gets a 6×6
  // black square.
  if (view.EditMode() == emDragDrop) {
    QPoint nw, se;
    if (place(o.Bounds().West, o.Bounds().North, nw) && place(o.Bounds().East, o.Bounds().South, se))
      canvas.FrameRect(nw.x(), nw.y(), se.x() + 1, se.y() + 1, kBlack);
    return;
  }
  for (const TMapPoint& v : o.Points()) {
    QPoint p;
    if (place(v.X, v.Y, p)) canvas.FillRect(QRect(p.x() - 3, p.y() - 3, 6, 6), kBlack);
  }
}

// ---- the job ------------------------------------------------------------------------------------

TMapDrawJob::TMapDrawJob(TMapViewState& view, QPainter& painter) : view_(view), painter_(painter) {
  // Clears any stop request left from an earlier drawing, so it cannot end this one.
  view_.AbortDraw = false;
}

TMapDrawJob::~TMapDrawJob() {
  // A job destroyed before it finished still undoes the painter.save() made in Step.
  if (painterSaved_) painter_.restore();
}

void TMapDrawJob::Finish() {
  phase_ = Phase::Done;
  // painterSaved_ makes sure each save is restored only once, whether by Finish or by the
  // destructor.
  if (painterSaved_) {
    painter_.restore();
    painterSaved_ = false;
  }
}

namespace {

// The rectangle of the layer's map coordinates that the picture shows (the bounds of its
// edges' positions, so that a grid drawing of a geographic map is covered) and the map units
// a pixel; false when the layer's map is in other coordinates than the view.
bool VisibleMapArea(TMapViewState& view, const TMapLayer& layer, TMapRect& area, double& unitsPerPixel) {
  const TMap* map = layer.Map();
  const TDrawRect& d = view.DrawRect();
  if (!map || map->CoordSystem() != view.CoordSystem() || d.Width() <= 0 || d.Height() <= 0) return false;
  area = EmptyMapRect();
  TMapProjection& pr = view.Projection();
  // Nine pixels are sampled: the corners, the edge midpoints and the centre.
  const int xs[] = {d.Left, (d.Left + d.Right) / 2, d.Right}, ys[] = {d.Top, (d.Top + d.Bottom) / 2, d.Bottom};
  for (int px : xs)
    for (int py : ys) {
      double x = 0, y = 0;
      if (!pr.PixelToMap(px, py, x, y) || !std::isfinite(x) || !std::isfinite(y)) return false;
      UnionMapRect(area, TMapRect{x, y, x, y});
    }
  // Example: an area 1000 wide over 500 pixels and 600 tall over 400 gives max(2, 1.5) = 2.
  unitsPerPixel = std::max((area.East - area.West) / d.Width(), (area.North - area.South) / d.Height());
  return MapRectIsSet(area) && unitsPerPixel > 0;
}

}  // namespace

bool TMapDrawJob::Step(std::chrono::steady_clock::time_point deadline) {
  // A finished job keeps answering true.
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
        // For a metric view, pixels per inch come from the pixel size over the extent: a width of
        // 2540 gives 2540 / 100 / 2.54 = 10 inches, and 960 pixels then give 96. A zero extent or
        // a failed truncation falls back to 96.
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
      // This save pairs with the restore in Finish or in the destructor.
      painter_.save();
      painterSaved_ = true;
      const TDrawRect& d = view_.DrawRect();
      const QRect rect(d.Left, d.Top, d.Width() + 1, d.Height() + 1);
      painter_.setClipRect(rect, Qt::IntersectClip);
      // guardBox grows from this box, which is the clip already in force cut down to the draw
      // rectangle.
      ctx_->clipBox = painter_.clipBoundingRect().intersected(QRectF(rect));
      const bool smooth = view_.Rendering().smooth;
      painter_.setRenderHint(QPainter::Antialiasing, smooth);
      painter_.setRenderHint(QPainter::TextAntialiasing, smooth);
      // Whole pixel coordinates name pixel centres, as they do in the crisp drawing.
      if (smooth) painter_.translate(0.5, 0.5);
      ctx_->drawBackground();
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
        // layerStarted_ makes the print check and the loading run once per layer, even when a
        // later Step resumes in the middle of it.
        if (!skip && !layerStarted_) {
          if (ctx_->printer && layer->Work() && !layer->HasFlag(kLayerPrintFlag)) skip = true;
          if (!skip && !layer->InMemory() && !layer->HasFlag(TMapLayer::lfManualLoad)) {
            // Only what can reach the picture needs reading.
            TMapRect area;
            double unitsPerPixel = 0;
            if (VisibleMapArea(view_, *layer, area, unitsPerPixel))
              layer->EnsureLoadedWithin(area, unitsPerPixel);
            else
              layer->EnsureLoaded();
          }
          layerStarted_ = true;
        }
        if (!skip) {
          while (object_ < layer->ObjectCount()) {
            if (view_.AbortDraw) {
              aborted_ = true;
              Finish();
              return true;
            }
            // The deadline is checked only after this call has drawn an object, so every Step
            // makes progress even when its deadline has already passed.
            if (progressed && std::chrono::steady_clock::now() >= deadline) return false;
            // Another batch is looked at ahead each time object_ reaches the end of the objects
            // already decided.
            if (object_ >= readAhead_) readAhead_ = ctx_->lookAhead(*layer, object_);
            TMapObject* o = layer->Objects()[object_];
            const bool shows = ctx_->showsAt(object_);
            // object_ moves on before drawing, so an object that throws is not tried again.
            ++object_;
            progressed = true;
            try {
              if (o && shows) ctx_->drawObject(*o);
            } catch (const std::exception&) {
              // one object that cannot be drawn does not stop the layer
            }
          }
        }
        // The next entry starts with fresh counters.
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
      ctx_->drawMarks();
      // The grid is drawn over the marks.
      if (view_.ShowGrid) ctx_->drawGrid();
      Finish();
    }
  } catch (const std::exception& e) {
    // The error is reported through OnStatistics, and the job ends as if it were finished.
    const QString text = QStringLiteral("PaintError: ") + QString::fromUtf8(e.what());
    if (view_.OnStatistics) view_.OnStatistics(siWindowText, text);
    Finish();
  }
  return true;
}

void DrawMap(TMapViewState& view, QPainter& painter) {
  TMapDrawJob job(view, painter);
  // With no deadline, one Step normally draws everything; the loop is still capped at a million
  // calls.
  for (int guard = 0; guard < 1000000 && !job.Step(std::chrono::steady_clock::time_point::max()); ++guard) {
  }
}

}  // namespace trevanix
