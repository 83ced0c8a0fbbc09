/*
 * Drives the map panel: events run through RunCommand into the view state, and pictures are drawn
 * by a TMapDrawJob that a zero-interval single-shot timer steps in slices. Redraw marks the view
 * dirty, aborts any running job and restarts the timer. DrawSlice ends a stale job, starts a fresh
 * one that paints into an off-screen image, and steps it until a deadline. A finished job moves
 * its image into picture_ along with the extent it was drawn for. paintEvent shows that image,
 * scaled when the extent has changed since, and then draws the rubber bands and the point mark
 * over it.
 */
#include "ui/MapView.h"

#include "images/MapImage.h"
#include "render/MapDraw.h"
#include "render/MapEdit.h"
#include "ui/ImageCommands.h"
#include "ui/QtPrompts.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>

namespace trevanix::ui {

namespace {

// Shift goes into the first field and control into the second; no other modifier is passed on.
TKeyState Keys(Qt::KeyboardModifiers m) { return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier)}; }

// The colour is packed with red in the low byte, green in the next and blue in the third; for
// example 0x0000FF gives pure red and 0xC0C0C0 gives grey (192, 192, 192).
QColor FromColorRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

TMapView::TMapView(TMapManager* manager, QWidget* parent)
    : QWidget(parent), state_(std::make_unique<TMapViewState>(manager)), timer_(new QTimer(this)) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // With a zero interval, each slice runs once the pending events have been handled; DrawSlice
  // restarts the timer while work remains.
  timer_->setSingleShot(true);
  timer_->setInterval(0);
  connect(timer_, &QTimer::timeout, this, [this] { RunCommand([this] { DrawSlice(); }); });
  // State changes that need a new picture go through Redraw; overlay-only changes just repaint
  // over the existing picture.
  state_->OnInvalidate = [this] { Redraw(); };
  state_->OnOverlay = [this] { update(); };
  state_->Resize(width(), height());
}

// The job was built on *painter_, so it goes first; the painter then ends before the image it
// paints on.
TMapView::~TMapView() {
  job_.reset();
  painter_.reset();
}

void TMapView::Redraw() {
  dirty_ = true;
  // This only sets the abort; the stale job is ended in the next DrawSlice, which the timer below
  // schedules.
  if (job_) state_->AbortDrawing();
  timer_->start();
  update();
}

void TMapView::StartJob() {
  dirty_ = false;
  state_->AbortDraw = false;
  // Each side is clamped to at least 1 pixel, so a zero-sized widget still gets a valid image.
  pending_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  pending_.fill(FromColorRef(state_->BackgroundColor));
  painter_ = std::make_unique<QPainter>(&pending_);
  // The extent is recorded at the start, so the finished picture is tagged with the extent it was
  // really drawn for, even if the view moved meanwhile.
  jobExtent_ = state_->Extent();
  job_ = std::make_unique<TMapDrawJob>(*state_, *painter_);
}

void TMapView::EndJob(bool finished) {
  job_.reset();
  painter_.reset();
  if (finished) {
    picture_ = std::move(pending_);
    pictureExtent_ = jobExtent_;
    ++finished_;
    update();
    // Pictures whose files went missing are asked about after the drawing, never inside it.
    if (HasPendingMissingImages())
      QTimer::singleShot(0, this, [this] { RunCommand([this] { AskAboutMissingImages(this, *this); }); });
  } else {
    ++abandoned_;
  }
  pending_ = QImage();
}

void TMapView::DrawSlice() {
  // A stale job gets one more Step, with AbortDraw set and a deadline of now, and is then ended as
  // abandoned before any new one starts.
  if (job_ && (dirty_ || state_->AbortDraw)) {
    state_->AbortDraw = true;
    job_->Step(std::chrono::steady_clock::now());
    EndJob(false);
  }
  if (!job_) {
    if (!dirty_) return;
    StartJob();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SliceMilliseconds);
  bool done = false;
  try {
    done = job_->Step(deadline);
  } catch (...) {
    EndJob(false);
    throw;
  }
  if (done) {
    // A job that completes but reports itself aborted is counted as abandoned, and its image is
    // thrown away.
    EndJob(!job_->Aborted());
    // A request that arrived during the last slice starts the next drawing.
    if (dirty_) timer_->start();
  } else {
    timer_->start();  // the rest after pending events
  }
}

void TMapView::FinishDrawing() {
  // Runs slices back to back until no request and no job remains; the guard caps this at a million
  // slices.
  for (int guard = 0; guard < 1000000 && (dirty_ || job_); ++guard) DrawSlice();
}

void TMapView::paintEvent(QPaintEvent*) {
  painted_ = true;
  QPainter p(this);
  p.fillRect(rect(), FromColorRef(state_->BackgroundColor));
  if (!picture_.isNull()) {
    // The image is drawn as is only while the view still has the extent it was drawn for.
    if (SameMapRect(pictureExtent_, state_->Extent())) {
      p.drawImage(0, 0, picture_);
    } else {
      // The last picture, moved and scaled to where its extent lies now, until the new one is ready.
      QPointF a, b;
      TMapProjection& proj = state_->Projection();
      // Both corners must project, lie in order, and span less than 1e6 pixels each way; otherwise
      // only the background shows until the new picture arrives.
      if (proj.MapToPixelF(a, pictureExtent_.West, pictureExtent_.North) &&
          proj.MapToPixelF(b, pictureExtent_.East, pictureExtent_.South) && b.x() > a.x() && b.y() > a.y() &&
          b.x() - a.x() < 1e6 && b.y() - a.y() < 1e6)
        p.drawImage(QRectF(a, b), picture_, QRectF(0, 0, picture_.width() - 1, picture_.height() - 1));
    }
  }
  const TRubberBand& r = state_->Rubber();
  if (r.Showing) {
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(r.Start, r.End).normalized());
  }
  PaintRubber(p);
  QPointF at;
  if (mark_ && state_->Projection().MapToPixelF(at, mark_->X, mark_->Y)) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::red, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at, 12, 12);
    p.drawLine(at - QPointF(18, 0), at + QPointF(18, 0));
    p.drawLine(at - QPointF(0, 18), at + QPointF(0, 18));
  }
}

void TMapView::MarkPoint(const TMapXY& point, int milliseconds) {
  mark_ = point;
  // Each mark gets a serial number. With two marks of 2000 ms set 1500 ms apart, the first timer
  // fires at 2000 ms, sees serial 2 rather than 1, and leaves the mark; the second timer clears it
  // at 3500 ms.
  const int serial = ++markSerial_;
  update();
  QTimer::singleShot(milliseconds, this, [this, serial] {
    if (serial != markSerial_) return;  // a later mark is showing
    mark_.reset();
    update();
  });
}

// The editor's rubber band, over the picture and never in it.
void TMapView::PaintRubber(QPainter& p) {
  const TRubber& r = state_->Edit().Rubber();
  if (!r.Showing) return;
  TMapProjection& proj = state_->Projection();
  QPointF a, b, m;
  // If any of the three points fails to project, nothing is drawn.
  if (!proj.MapToPixelF(a, r.AnchorA.X, r.AnchorA.Y) || !proj.MapToPixelF(b, r.AnchorB.X, r.AnchorB.Y) ||
      !proj.MapToPixelF(m, r.Moving.X, r.Moving.Y))
    return;
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  // Kind 0 draws a rectangle, 1 a line, 2 a polyline from anchor A through the moving point to
  // anchor B, and 3 an ellipse; any other kind draws nothing.
  switch (r.Kind) {
    case 0: p.drawRect(QRectF(a, m).normalized()); break;
    case 1: p.drawLine(a, m); break;
    case 2: {
      const QPointF line[3] = {a, m, b};
      p.drawPolyline(line, 3);
      break;
    }
    case 3: p.drawEllipse(QRectF(a, m).normalized()); break;
    default: break;
  }
}

void TMapView::resizeEvent(QResizeEvent*) {
  RunCommand([this] {
    const TMapRect chosen = state_->Extent();
    state_->Resize(width(), height());
    // Resize alone would change the extent; before the first paint, the extent chosen at start is
    // put back.
    if (!painted_ && MapRectIsSet(chosen)) state_->SetExtent(chosen.West, chosen.North, chosen.East, chosen.South);
    Redraw();
  });
}

void TMapView::mousePressEvent(QMouseEvent* e) {
  RunCommand([&] {
    // Any button other than right or left is treated as Middle.
    const TMouseButton b = e->button() == Qt::RightButton ? TMouseButton::Right
                           : e->button() == Qt::LeftButton ? TMouseButton::Left
                                                            : TMouseButton::Middle;
    const QPoint pos = e->position().toPoint();
    state_->MousePress(b, pos.x(), pos.y(), Keys(e->modifiers()));
  });
}

void TMapView::mouseMoveEvent(QMouseEvent* e) {
  RunCommand([&] {
    const QPoint pos = e->position().toPoint();
    state_->MouseMove(pos.x(), pos.y(), Keys(e->modifiers()));
    setCursor(state_->Edit().CursorAt(pos.x(), pos.y()));
  });
}

void TMapView::mouseReleaseEvent(QMouseEvent* e) {
  RunCommand([&] {
    const TMouseButton b = e->button() == Qt::RightButton ? TMouseButton::Right
                           : e->button() == Qt::LeftButton ? TMouseButton::Left
                                                            : TMouseButton::Middle;
    const QPoint pos = e->position().toPoint();
    state_->MouseRelease(b, pos.x(), pos.y(), Keys(e->modifiers()));
  });
}

// A double-click opens the selected object's editor; its second press goes no further.
void TMapView::mouseDoubleClickEvent(QMouseEvent* e) {
  // Only left double-clicks are handled; other buttons do nothing here.
  if (e->button() != Qt::LeftButton) return;
  RunCommand([this] { state_->Edit().EditSelected(); });
}

void TMapView::wheelEvent(QWheelEvent* e) {
  RunCommand([&] {
    // There are 120 angle units per wheel notch. A delta of -240 gives -2 steps, and deltas under
    // 120 (as from fine-grained touchpads) give 0 and are ignored.
    const int steps = e->angleDelta().y() / 120;
    if (steps == 0) return;
    // Zoom about the point under the mouse: it stays where it is.
    const QPoint pos = e->position().toPoint();
    TMapXY before;
    const bool anchored = state_->MapDPtoLP(pos.x(), pos.y(), before);
    // Each notch forward calls ZoomBy(-10) and each notch back calls ZoomBy(20).
    for (int i = 0; i < std::abs(steps); ++i) state_->ZoomBy(steps > 0 ? -10 : 20);
    TMapXY after;
    // The map point under the cursor is compared before and after the zoom. If it was X=100 and is
    // now X=90, dx=10 and the extent shifts by 10, so X=100 is under the cursor again.
    if (anchored && state_->MapDPtoLP(pos.x(), pos.y(), after)) {
      const TMapRect& x = state_->Extent();
      const double dx = before.X - after.X, dy = before.Y - after.Y;
      state_->SetExtent(x.West + dx, x.North + dy, x.East + dx, x.South + dy);
    }
    // One invalidation after all the steps, rather than one per notch.
    state_->Invalidate();
  });
}

void TMapView::keyPressEvent(QKeyEvent* e) {
  RunCommand([&] {
    const TKeyState keys = Keys(e->modifiers());
    switch (e->key()) {
      case Qt::Key_Plus:
      case Qt::Key_Equal: state_->ZoomIn(keys); break;
      case Qt::Key_Minus: state_->ZoomOut(keys); break;
      default:
        // Keys that the editor does not take go on to QWidget, so they can reach the parent
        // widgets.
        if (!state_->Edit().Key(e->key())) QWidget::keyPressEvent(e);
    }
  });
}

}  // namespace trevanix::ui
