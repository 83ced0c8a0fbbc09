/*
 * Draws the layer bar by hand on a scroll area's viewport and passes mouse input to a
 * LayerBarModel, which owns the rows and decides what each press means. Icons are painted once
 * with QPainter into a static table indexed by icon number. setView rebuilds the model and
 * registers the bar with the view's manager; that manager's destroy callbacks queue a deferred
 * refresh. Press, move and release form a drag: a press may arm it, a move past the threshold
 * starts it in the model and tracks a drop row, and the release drops. Changes end in refresh and
 * OnChanged.
 */
#include "ui/LayerBar.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "ui/LayerDialogs.h"
#include "ui/QtPrompts.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <array>

namespace trevanix::ui {

namespace {

// Every icon image has this size; paintEvent clips each image to its kLayerBarSlotWidth-wide slot.
constexpr int kIconWidth = 21, kIconHeight = 19;

void Pencil(QPainter& p, bool struck) {
  p.setPen(QPen(QColor(0x80, 0x50, 0x10), 1));
  p.setBrush(QColor(0xF0, 0xC0, 0x30));
  // Coordinates are in the icon's own 21 x 19 pixel space.
  p.drawPolygon(QPolygonF({QPointF(3, 13), QPointF(11, 3), QPointF(14, 6), QPointF(6, 16), QPointF(2, 17)}));
  if (struck) {
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(2, 3, 14, 16);
  }
}

void Padlock(QPainter& p, bool open) {
  p.setPen(QPen(Qt::black, 1.5));
  p.setBrush(Qt::NoBrush);
  // Both shackles are half-ellipse arcs from 0 to 180 degrees (Qt counts in sixteenths of a
  // degree); the open one is drawn 3 pixels further right.
  if (open)
    p.drawArc(QRectF(7, 1, 7, 10), 0, 180 * 16);
  else
    p.drawArc(QRectF(4, 1, 7, 10), 0, 180 * 16);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(open ? QColor(0x40, 0xA0, 0x40) : QColor(0xC0, 0x90, 0x20));
  p.drawRect(QRectF(2.5, 7.5, 10, 8));
}

void Bulb(QPainter& p, bool lit) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(lit ? QColor(0xFF, 0xE0, 0x20) : QColor(0xB0, 0xB0, 0xB0));
  p.drawEllipse(QRectF(3.5, 1.5, 9, 9));
  p.setBrush(QColor(0x60, 0x60, 0x60));
  p.drawRect(QRectF(5.5, 11.5, 5, 4));
}

void Stack(QPainter& p) {
  p.setPen(QPen(Qt::black, 1));
  // Drawn back to front: i = 2 comes first, so the white front square at i = 0 covers the two
  // tinted squares behind it.
  for (int i = 2; i >= 0; --i) {
    p.setBrush(i == 0 ? QColor(Qt::white) : QColor(0xD8, 0xD8, 0xF0));
    p.drawRect(QRectF(2.5 + 2 * i, 2.5 + 3 * i, 9, 9));
  }
}

void Sign(QPainter& p, bool plus) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(3.5, 4.5, 9, 9));
  p.drawLine(QPointF(5.5, 9), QPointF(10.5, 9));
  if (plus) p.drawLine(QPointF(8, 6.5), QPointF(8, 11.5));
}

// Icon numbers without a case give a fully transparent image.
QImage MakeIcon(int n) {
  QImage image(kIconWidth, kIconHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  switch (n) {
    case liActiveEditable: Pencil(p, false); break;
    case liGroup: Stack(p); break;
    case liHidden: Bulb(p, false); break;
    case liLocked: Padlock(p, false); break;
    case liActiveLocked: Pencil(p, true); break;
    case liEditable: Padlock(p, true); break;
    case liVisible: Bulb(p, true); break;
    case liExpanded: Sign(p, false); break;
    case liCollapsed: Sign(p, true); break;
    default: break;
  }
  return image;
}

}  // namespace

const QImage& LayerBar::Icon(int n) {
  // Built on the first call and shared by every bar; the table holds icons 0 to 9.
  static const std::array<QImage, 10> icons = [] {
    std::array<QImage, 10> a;
    for (int i = 0; i < 10; ++i) a[size_t(i)] = MakeIcon(i);
    return a;
  }();
  // Numbers out of range fall back to icon 0, e.g. Icon(-1) and Icon(12) both return icon 0.
  return icons[size_t(n >= 0 && n < 10 ? n : 0)];
}

LayerBar::LayerBar(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("LayerGrid"));
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(false);
  // One arrow or wheel step scrolls exactly one row.
  verticalScrollBar()->setSingleStep(kLayerBarRowHeight);
  buildMenu();
}

// Unregistering here means the manager has no pointer to the bar once it is destroyed.
LayerBar::~LayerBar() { setView(nullptr); }

void LayerBar::setView(TMapViewState* view) {
  // The old manager is released before the new view is taken, so the bar is registered with at
  // most one manager.
  if (listening_) listening_->UnregisterView(this);
  listening_ = nullptr;
  view_ = view;
  // Row numbers from the old model mean nothing in the new one, so the highlight, the drop row and
  // any armed drag are cleared.
  model_.reset();
  current_ = dropRow_ = -1;
  armed_ = false;
  if (view_) {
    model_ = std::make_unique<LayerBarModel>(*view_);
    listening_ = view_->Manager();
    if (listening_) listening_->RegisterView(this);
  }
  refresh();
}

void LayerBar::refreshLater() {
  // Several destroy notifications in one pass of the event loop collapse into a single refresh.
  if (refreshQueued_) return;
  refreshQueued_ = true;
  // The zero-delay timer rebuilds the rows after the current event, outside the manager's destroy
  // notification. Because the timer is tied to this object, Qt drops it if the bar is deleted
  // first.
  QTimer::singleShot(0, this, [this] {
    refreshQueued_ = false;
    RunCommand([this] { refresh(); });
  });
}

void LayerBar::refresh() {
  // The scroll position is saved because setRange in updateScrollBar may clamp it; it is restored
  // only if it is still in range.
  const int top = verticalScrollBar()->value();
  if (model_) {
    model_->Refresh();
    current_ = model_->ActiveRow();
  }
  updateScrollBar();
  if (top <= verticalScrollBar()->maximum()) verticalScrollBar()->setValue(top);
  viewport()->update();
}

void LayerBar::updateScrollBar() {
  const int rows = model_ ? model_->RowCount() : 0;
  verticalScrollBar()->setPageStep(viewport()->height());
  // The range is in pixels: 12 rows 20 pixels high in a 100-pixel viewport give a maximum of 140;
  // when all rows fit, the maximum is 0.
  verticalScrollBar()->setRange(0, std::max(0, rows * kLayerBarRowHeight - viewport()->height()));
}

void LayerBar::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBar();
}

QRect LayerBar::rowRect(int row) const {
  // A row's top is its content offset minus the scroll value, so rows above the view get negative
  // tops.
  return QRect(0, row * kLayerBarRowHeight - verticalScrollBar()->value(), viewport()->width(), kLayerBarRowHeight);
}

int LayerBar::rowAt(const QPoint& p) const {
  if (!model_ || p.x() < 0 || p.x() >= viewport()->width()) return -1;
  // Points beside the viewport give -1; y is turned into a content coordinate before the model
  // resolves it.
  return model_->RowAt(p.y() + verticalScrollBar()->value());
}

void LayerBar::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QColor grid = palette().color(QPalette::Base);
  p.fillRect(viewport()->rect(), grid);
  if (!model_) return;
  // Painting starts at the first row that is at least partly visible and stops once a row starts
  // below the viewport.
  const int first = std::max(0, verticalScrollBar()->value() / kLayerBarRowHeight);
  for (int row = first; row < model_->RowCount(); ++row) {
    const QRect r = rowRect(row);
    if (r.top() > viewport()->height()) break;
    const LayerBarRow& data = model_->Rows()[size_t(row)];
    const std::array<int, 4> icons = model_->Icons(row);
    // Groups show two icon slots and layers four, so the text of a group starts further left.
    const int slotCount = data.isGroup ? 2 : 4;
    for (int s = 0; s < slotCount; ++s) {
      const QRect slot(s * kLayerBarSlotWidth, r.top(), kLayerBarSlotWidth, kLayerBarRowHeight);
      p.fillRect(slot, grid);
      p.save();
      p.setClipRect(slot);
      p.drawImage(slot.topLeft(), Icon(icons[size_t(s)]));
      p.restore();
    }
    const QRect text(slotCount * kLayerBarSlotWidth, r.top(), r.width() - slotCount * kLayerBarSlotWidth, r.height());
    // The current row and the drop target share the dark blue highlight.
    const bool selected = row == current_ || row == dropRow_;
    p.fillRect(text, selected ? QColor(0, 0, 0x80) : QColor(Qt::white));
    QFont f = font();
    f.setBold(model_->Bold(row));
    p.setFont(f);
    p.setPen(selected ? Qt::white : Qt::black);
    p.setClipRect(text);
    p.drawText(text.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, data.text);
    p.setClipping(false);
  }
}

void LayerBar::mousePressEvent(QMouseEvent* event) {
  RunCommand([&] {
    // A drag left armed by an earlier press is cleared first.
    armed_ = false;
    if (!model_) return;
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at);
    // Any button other than right or left counts as middle.
    const TMouseButton button = event->button() == Qt::RightButton  ? TMouseButton::Right
                                : event->button() == Qt::LeftButton ? TMouseButton::Left
                                                                    : TMouseButton::Middle;
    const LayerBarPress what = model_->Press(row, at.x(), button);
    // A press outside every row leaves the highlight where it was.
    if (row >= 0) current_ = row;
    viewport()->update();
    switch (what) {
      case LayerBarPress::Menu:
        // repaint, unlike update, draws the new highlight at once, before the menu pops up.
        viewport()->repaint();
        menu_->popup(viewport()->mapToGlobal(at));
        break;
      case LayerBarPress::DragArmed:
        armed_ = true;
        pressAt_ = at;
        break;
      case LayerBarPress::Nothing: break;
      // Any other press result counts as a change to the layers, so the rows are rebuilt and the
      // window is told.
      default:
        refresh();
        if (OnChanged) OnChanged();
        break;
    }
  });
}

void LayerBar::mouseMoveEvent(QMouseEvent* event) {
  RunCommand([&] {
    if (!model_) return;
    const QPoint at = event->position().toPoint();
    // A drag starts only once the pointer has moved kLayerBarDragThreshold or more in Manhattan
    // distance; e.g. 3 right and 2 down count as 5. Arming is cleared either way, so BeginDrag is
    // tried at most once per press.
    if (armed_ && (at - pressAt_).manhattanLength() >= kLayerBarDragThreshold) {
      armed_ = false;
      if (model_->BeginDrag()) setCursor(Qt::DragMoveCursor);
    }
    if (!model_->Dragging()) return;
    const int row = rowAt(at);
    const bool ok = model_->CanDrop(row);
    // A row the model refuses is not highlighted, and the cursor turns to forbidden.
    dropRow_ = ok ? row : -1;
    setCursor(ok ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    viewport()->update();
  });
}

void LayerBar::mouseReleaseEvent(QMouseEvent* event) {
  RunCommand([&] {
    armed_ = false;
    // Drag marks and the cursor are reset before the checks, so they end even when there is no
    // model or no drag.
    dropRow_ = -1;
    unsetCursor();
    if (!model_ || !model_->Dragging()) return;
    // Releasing outside every row passes -1; the model decides what that drop does.
    const bool changed = model_->Drop(rowAt(event->position().toPoint()));
    refresh();
    if (changed && OnChanged) OnChanged();
  });
}

void LayerBar::menuCommand(const std::function<void()>& command) {
  RunCommand([&] {
    if (!model_) return;
    command();
    refresh();
    if (OnChanged) OnChanged();
  });
}

void LayerBar::buildMenu() {
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("LayerMenu"));
  QMenu* add = menu_->addMenu(QStringLiteral("Add"));
  // Each item goes through menuCommand, so every item gets the model check, a refresh and
  // OnChanged.
  auto entry = [this](QMenu* m, const char* text, std::function<void()> run) {
    QAction* a = m->addAction(QString::fromUtf8(text));
    connect(a, &QAction::triggered, this, [this, run = std::move(run)] { menuCommand(run); });
  };
  entry(add, "Layer", [this] {
    TMapLayerGroup* g = model_->MenuGroup();
    if (!g) return;
    // NewLayerDialog returns nullptr on Cancel, and LayerAdded receives that as well.
    model_->LayerAdded(NewLayerDialog(g->Map(), g, this));
  });
  entry(add, "Layer Group", [this] { model_->AddLayerGroup(); });
  entry(menu_, "Delete", [this] { model_->Delete(); });
  entry(menu_, "Rename", [this] {
    if (!model_->MenuGroup()) return;
    QString name = model_->MenuName();
    // Each name that Rename refuses with EMapError is reported and the dialog reopens; Cancel ends
    // the loop, which stops after 1000 rounds.
    for (int tries = 0; tries < 1000; ++tries) {
      const std::optional<QString> typed = RenameDialog(name, this);
      if (!typed) return;
      name = *typed;
      try {
        model_->Rename(name);
        return;
      } catch (const EMapError& e) {
        Prompts().information(e.message());  // asked again with the name as typed
      }
    }
  });
  entry(menu_, "Hide All", [this] { model_->ShowAll(false); });
  entry(menu_, "Show All", [this] { model_->ShowAll(true); });
  entry(menu_, "Move Up", [this] { model_->MoveUp(); });
  entry(menu_, "Move Down", [this] { model_->MoveDown(); });
  entry(menu_, "Zoom To", [this] { model_->ZoomTo(); });
}

}  // namespace trevanix::ui
