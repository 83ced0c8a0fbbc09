// Map sections: the embedded view of a map drawn into its rectangle on a page.

#include "render/MapDrawContext.h"

#include "base/Errors.h"

namespace trevanix {

using namespace mapdraw;

namespace {

constexpr int kMaxSectionDepth = 4;  // sections inside sections, at most

}  // namespace

void TMapDrawJob::Context::drawMapSection(TMapObject& o) {
  auto* embedded = dynamic_cast<TMapSectionView*>(o.Picture());
  if (!embedded || o.PointCount() < 2 || depth >= kMaxSectionDepth) return;
  QPoint a, b;
  if (!place(o.Point(0).X, o.Point(0).Y, a) || !place(o.Point(1).X, o.Point(1).Y, b)) return;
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
