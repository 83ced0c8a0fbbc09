// Map sections: the embedded view of a map drawn into its rectangle on a page.

#include "render/MapDrawContext.h"

#include "base/Errors.h"

#include <algorithm>

namespace trevanix {

using namespace mapdraw;

namespace {

// drawMapSection draws nothing once its context's depth reaches this value, and each nested job's
// context is one deeper than its host's, so a section holding itself cannot recurse without end.
constexpr int kMaxSectionDepth = 4;  // sections inside sections, at most

}  // namespace

// The object's first two points, placed on the device, are opposite corners of the section. The
// embedded view is reset to its home extent inside that rectangle, then drawn to the end by a
// nested job on the host's painter.
void TMapDrawJob::Context::drawMapSection(TMapObject& o) {
  auto* embedded = dynamic_cast<TMapSectionView*>(o.Picture());
  if (!embedded || o.PointCount() < 2 || depth >= kMaxSectionDepth) return;
  QPoint a, b;
  if (!place(o.Point(0).X, o.Point(0).Y, a) || !place(o.Point(1).X, o.Point(1).Y, b)) return;
  // Normalising lets the two points be given in either corner order and still make a rectangle of
  // positive size.
  const QRect r = QRect(a, b).normalized();
  TMapViewState& ev = embedded->View;
  ev.SetDrawRect(r.left(), r.top(), r.right(), r.bottom());
  const TMapRect& home = ev.HomeExtent;
  ev.SetExtent(home.West, home.North, home.East, home.South);
  painter.save();
  // IntersectClip keeps any clip the host already has, so the section draws only where both allow.
  painter.setClipRect(QRect(r.left(), r.top(), r.width(), r.height()), Qt::IntersectClip);
  {
    TMapDrawJob inner(ev, painter);
    // The job's context is replaced before any step runs, so the depth, resolution and printer
    // setting below reach every step of the embedded drawing.
    inner.ctx_ = std::make_unique<Context>(ev, painter);
    inner.ctx_->depth = depth + 1;
    inner.ctx_->ppiX = ppiX;  // an embedded view draws at the resolution of its host
    inner.ctx_->ppiY = ppiY;
    inner.ctx_->printer = printer;
    // With the latest possible deadline no Step is cut short for time, and the loop ends only when
    // Step reports done. The section is therefore complete before its frame is drawn and the
    // painter restored.
    while (!inner.Step(std::chrono::steady_clock::time_point::max())) {
    }
  }
  // The frame is inset by one pixel on the left and top and is drawn over the embedded map.
  if (embedded->Frame) canvas.FrameRect(r.left() + 1, r.top() + 1, r.right(), r.bottom(), kBlue);
  painter.restore();
}

std::unique_ptr<TEmbeddedView> TMapSectionView::Make(TMapManager& manager) {
  return std::make_unique<TMapSectionView>(&manager);
}

void TMapSectionView::ShowLike(TSavedViewHost& source, const TMapRect& extent) {
  const int32_t keepID = View.ViewID;
  View.ClearView();
  // The view's ID is read before ClearView and written back after it, so it survives the clear.
  View.ViewID = keepID;
  View.ViewType = vtEmbeddedView;
  for (TMap* m : source.ViewMaps())
    if (!m->Work && m->MapType != 1) View.AddMap(m);
  if (auto* s = dynamic_cast<TMapViewState*>(&source)) {
    // The source's order and visibility, in this view only.
    View.ClearLayerEntries();
    // Only entries whose layer belongs to one of the maps just added are copied.
    for (const TLayerEntry& e : s->LayerEntries())
      if (e.Layer && std::find(View.Maps().begin(), View.Maps().end(), e.Layer->Map()) != View.Maps().end())
        View.SetEntryVisible(e.Layer, e.Visible);
    View.BackgroundColor = s->BackgroundColor;
    View.ShowGrid = s->ShowGrid;
    View.GridType = s->GridType;
    View.GridSystem = s->GridSystem;
    View.GridFormat = s->GridFormat;
    View.SetRendering(s->Rendering());
  } else {
    View.BackgroundColor = source.ViewBackgroundColor();
  }
  SetHomeExtent(extent);
  View.SetExtent(extent.West, extent.North, extent.East, extent.South);
  // This runs after the source's visibility is copied, so a layer named "Print Areas" (any letter
  // case) stays hidden even where the source shows it.
  HidePrintAreas();
}

void TMapSectionView::SetHomeExtent(const TMapRect& extent) {
  View.HomeExtent = NormalizeMapRect(extent);
  // Clearing the flag makes the next GroundWidth call measure the new home extent.
  groundWidthKnown_ = false;
}

void TMapSectionView::HidePrintAreas() {
  // The loop walks a copy of the entries, so SetEntryVisible can change the view's list without
  // disturbing it.
  for (const TLayerEntry& e : std::vector<TLayerEntry>(View.LayerEntries()))
    if (e.Layer && e.Layer->Name().compare(QLatin1String("Print Areas"), Qt::CaseInsensitive) == 0)
      View.SetEntryVisible(e.Layer, false);
}

// The width is cached until SetHomeExtent clears the flag. If GroundRectSize throws, 0 is cached
// and is not retried before then.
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

}  // namespace trevanix
