/*
 * Turns the mouse presses, moves, releases and keys of one map view into edits: objects built
 * vertex by vertex, vertices moved, inserted and deleted, whole objects dragged, and distances
 * measured on a work layer. The mode, selection and active layer are kept in the view, and
 * TMapEdit reads and writes them there. It reports back through the view's Statistic and
 * Invalidate and through its own callbacks. Each finished edit goes onto a QUndoStack as a step of
 * object states or snapshots. For a drag, PickUp takes the states at the press and LeftRelease
 * pushes the step. An object under construction is recorded only when Select releases it; if it is
 * still invalid then, it is destroyed with no history.
 */
#include "render/MapEdit.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "base/Progress.h"
#include "base/UserPrompts.h"
#include "geo/CoordText.h"
#include "geo/GeometryTools.h"
#include "store/model/GeometryEdits.h"

#include <QObject>
#include <QPointF>
#include <algorithm>
#include <cmath>

namespace trevanix {

namespace {

// Vertices are hit inside a square of this half-width on each axis; segments are hit by true
// distance.
constexpr int kPickPixels = 9;  // how near the mouse must come to a line or vertex
constexpr double kPi = 3.14159265358979323846;

const char* const kNoLayer = "Please pick a layer to draw onto first...";
const char* const kNotEditable =
    "You cannot manually edit the layer \"%s\".\r\rPlease choose another layer to draw/edit.";
const char* const kNoType = "Please choose the type of object to draw first...";
const char* const kSelectFirst = "You need to select an object first...";

// Work layers such as the measuring layer are never editable, even when flagged lfEdit.
bool Editable(const TMapLayer* layer) { return layer && layer->HasFlag(TMapLayer::lfEdit) && !layer->Work(); }

// The exact pixel distance from p to the segment a-b.
double SegmentDistance(const QPointF& p, const QPointF& a, const QPointF& b) {
  // t is where p's projection falls along a-b, clamped so that the nearest point stays on the
  // segment. A zero-length segment gives t = 0, the distance to a. Example: a = (0,0), b = (10,0),
  // p = (15,3) gives t = 1.5, clamped to 1, and hypot(5, 3) ≈ 5.83.
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x() - (a.x() + t * dx), p.y() - (a.y() + t * dy));
}

double BearingOf(double dx, double dy) {
  // Passing dx first makes the angle run clockwise from the +y axis. Examples: dx = 1, dy = 0
  // gives 90; dx = 0, dy = -1 gives 180; dx = -1, dy = 0 gives -90, which becomes 270.
  double b = std::atan2(dx, dy) * 180 / kPi;
  if (b < 0) b += 360;
  return b;
}

QString ChooserRow(int i, TMapObject& o) {
  // Rows are numbered from 1; ObjectAt reads that number back when a chosen row's text does not
  // match.
  return Format("%d. %s, %d points, layer \"%s\"%s",
                {i + 1, ObjectTypeName(o.ObjectType()), o.PointCount(), o.Layer() ? o.Layer()->Name() : QString(),
                 o.AreaText().isEmpty() ? QString() : QStringLiteral(", ") + o.AreaText()});
}

}  // namespace

TMapEdit::TMapEdit(TMapViewState& view) : view_(view) {
  history_.setUndoLimit(500);  // a step keeps whole vertex lists: the oldest go first
  // New objects start from the manager's default style, with the hatch font and a blank fill
  // character.
  if (TMapManager* m = view.Manager()) {
    CurrentStyle = m->DefaultStyle();
    CurrentStyle.FontID = m->FontIDOf(TMapManager::HatchFontName());
    CurrentStyle.FillChar = ' ';
  }
  // Every push, undo or redo moves the stack's index, so the view is redrawn and the selected
  // object's description is sent again.
  QObject::connect(&history_, &QUndoStack::indexChanged, [this](int) {
    Changed();
    if (TMapObject* o = Selected()) {
      const QString d = o->Description();
      Statistic(siObjectInfo, d);
    }
  });
}

// The lambda captures this, so it is disconnected before the members go and cannot be reached once
// destruction has begun.
TMapEdit::~TMapEdit() { history_.disconnect(); }

TMapObject* TMapEdit::Selected() const { return view_.SelectedObject; }
TMapLayer* TMapEdit::ActiveLayer() const { return view_.ActiveLayer; }
TMapEditMode TMapEdit::Mode() const { return view_.mode_; }

void TMapEdit::Statistic(TStatisticID id, const TStatisticData& data) { view_.Statistic(id, data); }
void TMapEdit::Changed() { view_.Invalidate(); }
void TMapEdit::Overlay() {
  if (view_.OnOverlay) view_.OnOverlay();
}

void TMapEdit::RequireEditable(TMapLayer* layer) const {
  // A null layer fails too, and its name in the message is empty.
  if (!Editable(layer)) throw EMapError(Format(kNotEditable, {layer ? layer->Name() : QString()}));
}

// ---- modes ----------------------------------------------------------------------------------

void TMapEdit::SetMode(TMapEditMode mode) {
  // The listener hears the coming mode before anything changes.
  if (view_.OnEditModeChanging) view_.OnEditModeChanging(mode);
  DragWhole = false;
  PrevMode = view_.mode_;
  // FreshMode records whether nothing was selected at the switch.
  FreshMode = Selected() == nullptr;
  try {
    // Leaving either measuring mode destroys the measuring line.
    if (view_.mode_ == emMeasureDistance || view_.mode_ == emMeasureDistanceGotFirst) ClearMeasuring();
    if (mode == emChooseAnyObject) mode = emChooseObject;
    rubber_.Showing = false;
    Overlay();
    switch (mode) {
      case emNone:
      case emSelectObject: Select(nullptr); break;
      case emCreateObject:
        if (!ActiveLayer()) throw EMapError(QString::fromLatin1(kNoLayer));
        // A finished object that is selected becomes the template: its style and type become the
        // current ones, and its layer's style and last type are set from it.
        if (TMapObject* o = Selected(); o && o != constructing_) {
          CurrentStyle = o->Style();
          if (TMapLayer* l = o->Layer()) {
            l->SetStyle(o->Style());
            l->SetLastObjectType(o->ObjectType());
          }
          SetCreateType(o->ObjectType());
        }
        Select(nullptr);
        break;
      case emMeasureDistance: cumulative_ = 0; break;
      default: break;
    }
    // The mode is stored before Select is called, because Select decides whether to release the
    // object under construction by comparing against emCreateObject.
    view_.mode_ = mode;
    Select(Selected());  // releases an object just finished
  } catch (...) {
    Statistic(siEditMode, int32_t(view_.mode_));
    throw;
  }
  Statistic(siEditMode, int32_t(view_.mode_));
  if (view_.OnEditModeChanged) view_.OnEditModeChanged(view_.mode_);
}

// References are cleared before Destroy, so neither constructing_ nor the view's selection can
// point to the destroyed object. A failed Destroy is shown to the user and not thrown.
void TMapEdit::Discard(TMapObject* o) {
  if (!o) return;
  if (o == constructing_) constructing_ = nullptr;
  if (view_.SelectedObject == o) view_.SelectedObject = nullptr;
  try {
    o->Destroy();
  } catch (const Exception& e) {
    Prompts().information(QStringLiteral("Warning: Unable to dispose of previously active object..continuing (") +
                          e.message() + QLatin1Char(')'));
  }
}

// Changes the selection and settles the object being left. An object under construction is
// released when another object is chosen or the mode is no longer emCreateObject; it is recorded
// as a creation, or discarded if invalid. An existing invalid object that is left is deleted only
// if the user agrees, and that deletion goes onto the history.
void TMapEdit::Select(TMapObject* object) {
  TMapObject* old = Selected();
  if (!old && !object) return;
  const bool releasing = old && old == constructing_ && (object != old || view_.mode_ != emCreateObject);
  bool discard = false, deleteStored = false;
  if (releasing && !old->IsValid()) {
    discard = true;  // still being created: it never existed for the user
  } else if (!releasing && old && old != object && old->Layer() && !old->Layer()->Work() && !old->IsValid()) {
    // An object that exists for the user is never dropped behind the user's back.
    deleteStored = Prompts().confirm(Format("The %s on layer \"%s\" is not a valid object.\r\rDelete it?",
                                            {ObjectTypeName(old->ObjectType()), old->Layer()->Name()}));
  }
  if (old && !discard && !deleteStored) {
    // Only the object under construction writes the current style back to its layer.
    if (TMapLayer* l = old->Layer(); l && !l->Work() && old == constructing_) l->SetStyle(CurrentStyle);
    if (releasing) {
      constructing_ = nullptr;
      FreshMode = true;
      bool drop = false;
      // OnNewObject can set drop to refuse the new object, which is then discarded as if invalid.
      if (OnNewObject) OnNewObject(*old, drop);
      if (drop) {
        discard = true;
      } else {
        NewObjects.push_back(old->ObjectID());
        std::vector<ObjectSnapshot> made;
        // The object and its attached objects are snapshotted together. QUndoStack::push runs the
        // step's redo at once.
        for (TMapObject* o : WithAttached(*old)) made.push_back(ObjectSnapshot::of(*o));
        history_.push(new ObjectExistenceStep(
            *view_.Manager(), QStringLiteral("Create ") + ObjectTypeName(old->ObjectType()), std::move(made), true));
      }
    }
    if (!discard && old != object) Statistic(siObjectDeselected, old);
  }
  view_.SelectedObject = object;
  // The vertex index survives only when the same object is selected again and the index is still
  // within its points.
  if (!object || object != old || CurrentPoint >= object->PointCount()) CurrentPoint = -1;
  if (!object) {
    rubber_.Showing = false;
    Overlay();
    Statistic(siObjectInfo);
  }
  if (discard) {
    Discard(old);
    // If the discarded object was also the one asked for, nothing is reported as selected.
    if (object == old) object = nullptr;
  } else if (deleteStored) {
    view_.SelectedObject = object == old ? nullptr : object;
    std::vector<ObjectSnapshot> doomed;
    for (TMapObject* o : WithAttached(*old))
      if (o == old || old->ObjectType() != otLabel) doomed.push_back(ObjectSnapshot::of(*o));
    history_.push(new ObjectExistenceStep(*view_.Manager(), QStringLiteral("Delete Object"), std::move(doomed), false));
    if (object == old) object = nullptr;
  }
  Changed();
  if (OnStyleChanged) OnStyleChanged();
  if (object) {
    Statistic(siObjectSelected, object);
    SetCreateType(object->ObjectType());
  }
}

void TMapEdit::SetActiveLayer(TMapLayer* layer) {
  // Making a layer active shows it and loads it if it was hidden or not in memory. Passing null
  // clears the selection.
  if (!layer && !ActiveLayer()) return;
  if (layer) {
    const bool load = !layer->Visible() || !layer->InMemory();
    view_.SetLayerVisible(layer, true);
    if (load) {
      layer->EnsureLoaded();
      Changed();
    }
  } else {
    Select(nullptr);
  }
  view_.ActiveLayer = layer;
  // Listeners are told null for a work layer.
  TMapLayer* told = layer && !layer->Work() ? layer : nullptr;
  if (OnLayerChange) OnLayerChange(told);
  Statistic(siActiveLayer, told);
}

void TMapEdit::SetCreateType(int32_t type) {
  // A selected object of another type is dropped first, which may release or discard it.
  if (Selected() && Selected()->ObjectType() != type) Select(nullptr);
  CreateType = type;
  TMapManager* m = view_.Manager();
  if (!m || type == otNoObjectType) return;
  TMapLayer* ownerLayer = Selected() ? Selected()->Layer() : nullptr;
  TMapStyle s = ownerLayer ? ownerLayer->Style() : CurrentStyle;
  const int32_t hatch = m->FontIDOf(TMapManager::HatchFontName()), symbols = m->FontIDOf(TMapManager::SymbolFontName());
  // Fill styles 11 and 12 take the hatch font at the manager's hatch size in points.
  if ((s.FillStyle == 11 || s.FillStyle == 12) && s.FontID != hatch) {
    s.FontID = hatch;
    s.FontHeight = m->HatchFontSize;
    s.FontUnits = fuPoints;
    s.FillChar = ' ';
  }
  if (type == otSymbol && s.FontID != symbols) {
    s.FontID = symbols;
    s.FontHeight = 150;
    s.FontUnits = fuMetres;
    s.FillChar = 'G';
  }
  // Labels and notes cannot keep the hatch or symbol font, so they fall back to Arial, 12 points.
  if ((type == otLabel || type == otNote) && (s.FontID == hatch || s.FontID == symbols)) {
    s.FontID = m->FontIDOf(QStringLiteral("Arial"));
    s.FontHeight = 12;
    s.FontUnits = fuPoints;
  }
  // The adjusted style goes to the selected object's layer if there is one, otherwise to
  // CurrentStyle.
  if (ownerLayer)
    ownerLayer->SetStyle(s);
  else
    CurrentStyle = s;
}

void TMapEdit::FinishObject() {
  TMapObject* o = Selected();
  if (Mode() != emCreateObject || !o) return;
  CurrentPoint = -1;
  rubber_.Showing = false;
  Overlay();
  const bool repeat = HasCap(o->GetEditCaps(), ecRepeatCreate);
  // Leaving creation makes SetMode's Select release and record the object. With ecRepeatCreate,
  // entering creation again takes the finished object's style and type and starts with nothing
  // selected.
  SetMode(emMovePoint);
  if (repeat) SetMode(emCreateObject);
  Changed();
}

void TMapEdit::CancelObject() {
  if (!constructing_) return;
  rubber_.Showing = false;
  Overlay();
  // The object is destroyed with no history step.
  Discard(constructing_);
  Statistic(siObjectInfo);
  Changed();
}

// ---- hit testing ------------------------------------------------------------------------------

std::optional<NearestSegment> TMapEdit::GetNearest(TMapObject* object, const TMapXY& p) {
  if (!object) throw ECoordsError(QStringLiteral("No object passed to GetNearest"));
  NearestSegment best;
  const auto pts = object->Points();
  // An object with no points yields a default NearestSegment rather than none.
  if (pts.empty()) return best;
  TMapProjection& proj = view_.Projection();
  QPointF mouse;
  if (!proj.MapToPixelF(mouse, p.X, p.Y)) return std::nullopt;
  const bool closed = HasCap(object->GetEditCaps(), ecClosed);
  const size_t n = pts.size();
  bool found = false;
  // `insertAt` is where a vertex on the segment goes.
  auto consider = [&](size_t from, size_t to, size_t insertAt) {
    // A segment with an end that cannot be projected is skipped.
    QPointF a, b;
    if (!proj.MapToPixelF(a, pts[from].X, pts[from].Y) || !proj.MapToPixelF(b, pts[to].X, pts[to].Y)) return;
    const double d = SegmentDistance(mouse, a, b);
    if (!found || d < best.distance) {
      found = true;
      best = {{pts[from].X, pts[from].Y}, {pts[to].X, pts[to].Y}, int(insertAt), d};
    }
  };
  // Each ring of a polygon on its own. A ring's closing edge inserts at the ring's end (the
  // outline's, as ever, at its start), so that the new vertex stays in that ring.
  const int rings = closed ? object->RingCount() : 1;
  // An open object is one range of all points; a closed object is walked ring by ring. Example: an
  // outline at 0..4 closes 4→0 and inserts at 0; a hole at 5..8 closes 8→5 and inserts at 9.
  for (int r = 0; r < rings; ++r) {
    const auto [first, end] = closed ? object->RingRange(r) : std::pair<int, int>(0, int(n));
    for (size_t i = size_t(first); i + 1 < size_t(end); ++i) consider(i, i + 1, i + 1);
    if (closed && end - first > 2) consider(size_t(end) - 1, size_t(first), r == 0 ? 0 : size_t(end));
  }
  if (!found) return std::nullopt;
  return best;
}

// Where an upright label's text lies on the screen, near enough: it starts at its point and
// is one em high, each character about 0.55 em wide (the drawing's own font metrics are not
// at hand here). Labels turned by an angle are picked at their point only.
bool TMapEdit::LabelHit(TMapObject& o, int x, int y) {
  const TMapStyle& s = o.Style();
  // Any escapement that is not a multiple of 3600 counts as turned, so only the vertex test in
  // HitTest can hit it.
  if (s.FontEscapement % 3600 != 0 || o.PointCount() < 1) return false;
  TMapProjection& proj = view_.Projection();
  const TMapPoint& v = o.Point(0);
  QPointF anchor;
  if (!proj.MapToPixelF(anchor, v.X, v.Y)) return false;
  double em = 0;
  if (s.FontUnits == fuPoints) {
    // 96 pixels per 72 points, so 12 points gives a 16-pixel em.
    em = s.FontHeight * 96.0 / 72.0;
  } else {
    // For map-unit heights the em is measured on screen by projecting a point that far above the
    // anchor.
    const double units = MetresToUnits(view_.CoordSystem(), FontUnitsInMetres(s.FontUnits) * s.FontHeight);
    QPointF above;
    if (!proj.MapToPixelF(above, v.X, v.Y + units)) return false;
    em = std::abs(above.y() - anchor.y());
  }
  // An em that is NaN, under 2 or over 2000 pixels gives no text hit.
  if (!(em >= 2) || em > 2000) return false;
  const QString text = o.PointText(0);
  double left = anchor.x(), top = anchor.y();
  if (o.HasFlag(512)) top -= em / 2;      // centred on its point
  if (o.HasFlag(1024)) left += 1.1 * em;  // indented by "WW"
  // Example: a 16-pixel em and 5 characters give 0.55 × 16 × 5 = 44 pixels of width.
  const double right = left + 0.55 * em * double(text.size());
  // Two pixels of slack are allowed on every side.
  return x >= left - 2 && x <= right + 2 && y >= top - 2 && y <= top + em + 2;
}

bool TMapEdit::HitTest(TMapObject* object, int x, int y) {
  if (!object || !object->Layer()) return false;
  const TMapEditMode m = Mode();
  // Objects on layers that cannot be edited are hit only while choosing or in drag-and-drop mode.
  if (!Editable(object->Layer()) && m != emChooseObject && m != emDragDrop) return false;
  // Objects with unset bounds, or bounds outside the view's extent, are never hit.
  if (!MapRectIsSet(object->Bounds()) || !MapRectsTouch(object->Bounds(), view_.Extent())) return false;
  try {
    TMapXY p;
    if (!view_.MapDPtoLP(x, y, p)) return false;
    TMapProjection& proj = view_.Projection();
    if (object->ObjectType() != otLabel) {  // a label's text reaches beyond its bounds
      // Far from the object's bounds nothing can hit: its vertices are not even read.
      const TMapRect& r = object->Bounds();
      // The minimum and maximum over all four projected corners give the screen box, whichever way
      // the axes run.
      double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
      for (const TMapXY& c :
           {TMapXY{r.West, r.North}, TMapXY{r.East, r.North}, TMapXY{r.West, r.South}, TMapXY{r.East, r.South}}) {
        QPointF q;
        if (!proj.MapToPixelF(q, c.X, c.Y)) return false;
        left = std::min(left, q.x()), right = std::max(right, q.x());
        top = std::min(top, q.y()), bottom = std::max(bottom, q.y());
      }
      if (x < left - kPickPixels || x > right + kPickPixels || y < top - kPickPixels || y > bottom + kPickPixels)
        return false;
    }
    const auto pts = object->Points();
    if (pts.empty()) return false;
    auto nearLine = [&] {
      auto n = GetNearest(object, p);
      return n && n->distance < kPickPixels;
    };
    switch (object->ObjectType()) {
      case otLine: return nearLine();
      // A polygon is hit inside its area or near its outline.
      case otPolygon: return object->Contains(p.X, p.Y) || nearLine();
      case otCircle: {
        if (pts.size() < 2) return false;
        QPointF a, b;
        if (!proj.MapToPixelF(a, pts[0].X, pts[0].Y) || !proj.MapToPixelF(b, pts[1].X, pts[1].Y)) return false;
        // The two points are opposite corners of the circle's box, and each half-axis is at least
        // one pixel. Example: a = (0,0), b = (20,10) gives rx = 10, ry = 5 and centre (10,5). The
        // point (18,5) gives u = 0.8, v = 0 and is a hit.
        const double rx = std::max(std::abs(b.x() - a.x()) / 2, 1.0), ry = std::max(std::abs(b.y() - a.y()) / 2, 1.0);
        const double cx = (a.x() + b.x()) / 2, cy = (a.y() + b.y()) / 2;
        const double u = (x - cx) / rx, v = (y - cy) / ry;
        return u * u + v * v <= 1;
      }
      case otLabel:
        if (LabelHit(*object, x, y)) return true;
        // A label whose text is missed may still be hit at its point.
        [[fallthrough]];
      default: {
        // Other types are hit near any vertex, or inside their bounds when those have width and
        // height.
        for (const TMapPoint& v : pts) {
          QPointF q;
          if (proj.MapToPixelF(q, v.X, v.Y) && std::abs(q.x() - x) <= kPickPixels && std::abs(q.y() - y) <= kPickPixels)
            return true;
        }
        const TMapRect& r = object->Bounds();
        QPointF nw, se;
        if (r.East > r.West && r.North > r.South && proj.MapToPixelF(nw, r.West, r.North) &&
            proj.MapToPixelF(se, r.East, r.South))
          return x >= std::min(nw.x(), se.x()) && x <= std::max(nw.x(), se.x()) && y >= std::min(nw.y(), se.y()) &&
                 y <= std::max(nw.y(), se.y());
        return false;
      }
    }
  } catch (const Exception&) {
    // Any Exception during the test counts as a miss.
    return false;
  }
}

std::vector<TMapObject*> TMapEdit::HitObjects(TMapLayer* layerFilter, TMapObject* objectFilter, int x, int y) {
  std::vector<TMapObject*> hits;
  WaitCursor busy;
  try {
    const auto& entries = view_.LayerEntries();
    // Layers are walked from the last entry, so the objects of later entries come first in the
    // list.
    for (size_t i = entries.size(); i-- > 0;) {
      const TLayerEntry& e = entries[i];
      // Hidden and non-editable layers are skipped here whatever the mode, even though HitTest
      // would allow them when choosing.
      if (!e.Visible || !Editable(e.Layer)) continue;
      if (layerFilter && e.Layer != layerFilter) continue;
      if (objectFilter && objectFilter->Layer() != e.Layer) continue;
      const TMapObjects& objects = e.Layer->Objects();
      // Drawn last is on top: the walk goes from the end of the drawing order.
      for (int k = objects.Count(); k-- > 0;) {
        TMapObject* o = objects[k];
        if (objectFilter && o != objectFilter) continue;
        if (!o->Visible() || o->HasFlag(TMapObject::ofNoSelect)) continue;
        if (HitTest(o, x, y)) hits.push_back(o);
      }
    }
  } catch (const Exception&) {
    // what was found so far stands
  }
  return hits;
}

TMapObject* TMapEdit::ObjectAt(TMapLayer* filter, int x, int y) {
  // With one hit there is no prompt; with several, OnChooseObject decides if it is set, otherwise
  // the user picks from a list.
  const std::vector<TMapObject*> hits = HitObjects(filter, nullptr, x, y);
  if (hits.empty()) return nullptr;
  if (hits.size() == 1) return hits.front();
  if (OnChooseObject) return OnChooseObject(hits);
  QStringList rows;
  for (size_t i = 0; i < hits.size(); ++i) rows << ChooserRow(int(i), *hits[i]);
  const auto chosen = Prompts().chooseItems(QStringLiteral("Choose Object"), rows, false);
  if (!chosen || chosen->isEmpty()) return nullptr;
  // A row is known by its text, or by the number it starts with.
  qsizetype i = rows.indexOf(chosen->first());
  // Example: "3. Line, 5 points…" gives 3 - 1 = 2.
  if (i < 0) i = chosen->first().section(QLatin1Char('.'), 0, 0).trimmed().toLongLong() - 1;
  return i >= 0 && size_t(i) < hits.size() ? hits[size_t(i)] : nullptr;
}

int TMapEdit::VertexAt(int x, int y) {
  // The first vertex in point order whose square holds the mouse wins, even if a later one is
  // nearer.
  TMapObject* o = Selected();
  if (!o) return -1;
  const auto pts = o->Points();
  for (size_t i = 0; i < pts.size(); ++i) {
    QPointF q;
    if (view_.Projection().MapToPixelF(q, pts[i].X, pts[i].Y) && std::abs(q.x() - x) <= kPickPixels &&
        std::abs(q.y() - y) <= kPickPixels)
      return int(i);
  }
  return -1;
}

void TMapEdit::MoveObjectBy(TMapObject* object, double dx, double dy) {
  if (!object) return;
  for (TMapObject* o : WithAttached(*object)) {
    const int n = o->PointCount();
    // The offsets are subtracted: callers pass the old position minus the new one.
    for (int i = 0; i < n; ++i) o->SetPointXY(i, o->Point(i).X - dx, o->Point(i).Y - dy);
    o->RecalcBounds();
  }
  Changed();
}

// ---- history helpers ------------------------------------------------------------------------------

std::vector<std::pair<int32_t, ObjectState>> TMapEdit::StatesOf(TMapObject& o) {
  std::vector<std::pair<int32_t, ObjectState>> states;
  // States are keyed by object ID, so PushState can find the objects again after the edit.
  for (TMapObject* each : WithAttached(o)) states.emplace_back(each->ObjectID(), ObjectState::of(*each));
  return states;
}

void TMapEdit::PushState(const QString& text, const std::vector<std::pair<int32_t, ObjectState>>& before) {
  TMapManager* m = view_.Manager();
  // Nothing is recorded without a manager or earlier states.
  if (!m || before.empty()) return;
  auto* step = new ObjectStateStep(*m, text);
  for (const auto& [id, state] : before)
    if (TMapObject* o = m->FindObject(id)) step->add(id, state, ObjectState::of(*o));
  // A step with nothing in it is deleted instead of pushed, so it cannot be undone as a no-op.
  if (step->empty()) {
    delete step;
    return;
  }
  history_.push(step);
}

void TMapEdit::Undo() {
  // An object under construction is discarded, not undone. While a vertex is held, the stack is
  // left alone.
  CancelObject();
  if (CurrentPoint >= 0) return;  // not in the middle of a drag
  history_.undo();
}

void TMapEdit::Redo() {
  CancelObject();
  if (CurrentPoint >= 0) return;
  history_.redo();
}

// ---- the mouse -------------------------------------------------------------------------------------

void TMapEdit::AddVertex(TMapObject& o, const TMapXY& p) {
  // A label is one point with text. A note asks for its text at its second point, starting from
  // the text held on its first point.
  switch (o.ObjectType()) {
    case otLabel: {
      TMapPointText t;
      t.X = p.X, t.Y = p.Y;
      o.AddPoint(t);
      const auto text = AskText(QString(), false);
      if (!text) {
        Select(nullptr);  // no text: not valid, so discarded
        return;
      }
      o.SetPointText(0, *text);
      break;
    }
    case otNote: {
      TMapPointText t;
      t.X = p.X, t.Y = p.Y;
      o.AddPoint(t);
      if (o.PointCount() == 2) {
        const auto text = AskText(o.PointText(0), true);
        o.SetPointText(0, text ? *text : QString());
      }
      break;
    }
    default: o.AddPoint(p.X, p.Y, 0); break;
  }
  o.RecalcBounds();
}

std::optional<QString> TMapEdit::AskText(const QString& current, bool note) {
  // OnAskText, when set, replaces the prompt. Empty text is asked for again, up to 100 times.
  // Cancelling gives none.
  if (OnAskText) return OnAskText(current, note);
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto text = note ? Prompts().inputText(QStringLiteral("Note"), QStringLiteral("Enter your text:"), current)
                     : Prompts().inputText(QStringLiteral("Get Text..."), QStringLiteral("Text:"), current);
    if (!text) return std::nullopt;
    if (!text->isEmpty()) return text;
    Prompts().information(QStringLiteral("No text entered!"));
  }
  return std::nullopt;
}

void TMapEdit::StartRubber(TMapObject& o, const TMapXY& mouse) {
  const int n = o.PointCount();
  if (n == 0) return;
  const TMapXY a{o.Point(0).X, o.Point(0).Y}, b{o.Point(n - 1).X, o.Point(n - 1).Y};
  // Moving is set first, so the default case still holds the mouse position while the band is
  // hidden.
  rubber_.Moving = mouse;
  switch (o.ObjectType()) {
    // A polygon's band ties to its first and last vertices once it has two; a line's band ties to
    // its last vertex; a circle's and a box's tie to the first.
    case otPolygon: rubber_ = {n == 1 ? 1 : 2, mouse, a, b, true}; break;
    case otLine: rubber_ = {1, mouse, b, b, true}; break;
    case otCircle: rubber_ = {3, mouse, a, a, true}; break;
    case otNote:
    case otMapSection:
    case otRectangle:
    case otLegend:
    case otMetafile: rubber_ = {0, mouse, a, a, true}; break;
    default: rubber_.Showing = false; break;
  }
  Overlay();
}

void TMapEdit::PickUp(TMapObject& o) {
  // The states before the press are kept for LeftRelease or Escape. A press with no movement
  // records nothing.
  dragBefore_ = StatesOf(o);
  wasDragged_ = false;
}

void TMapEdit::LeftPress(const TMapXY& p, int x, int y) {
  PressPoint = p;
  TMapObject* o = Selected();
  switch (Mode()) {
    case emSelectObject: {
      TMapObject* hit = ObjectAt(nullptr, x, y);
      Select(hit);
      // An object that can be moved switches to vertex moving only if its layer is editable, but
      // its layer becomes active either way.
      if (hit && (HasCap(hit->GetEditCaps(), ecMovePoints) || HasCap(hit->GetEditCaps(), ecDragObject))) {
        if (Editable(hit->Layer())) SetMode(emMovePoint);
        SetActiveLayer(hit->Layer());
      }
      break;
    }
    case emCreateObject: {
      // The first press creates the object on the active layer, after the layer and type checks.
      if (!o) {
        if (!ActiveLayer()) throw EMapError(QString::fromLatin1(kNoLayer));
        RequireEditable(ActiveLayer());
        if (CreateType == otNoObjectType) throw EMapError(QString::fromLatin1(kNoType));
        o = TMapObject::Create(ActiveLayer(), CreateType);
        constructing_ = o;
        Select(o);
      }
      // The style is set again at every press, so style changes made during creation apply.
      o->SetStyle(CurrentStyle);
      AddVertex(*o, p);
      if (Selected() != o) break;  // a label without text went again
      Changed();
      const QString d = o->Description();
      Statistic(siObjectInfo, d);
      const TEditCaps caps = o->GetEditCaps();
      // One-point objects finish at once, two-point objects at their second vertex; others show a
      // rubber band to the mouse.
      if (HasCap(caps, ecOnePoint) || (HasCap(caps, ecTwoPoints) && o->PointCount() >= 2))
        FinishObject();
      else if (HasCap(caps, ecRubberBand))
        StartRubber(*o, p);
      break;
    }
    case emInsertPoint: {
      // Without a selected object that takes inserts, the press only selects one under the mouse.
      if (!o || !HasCap(o->GetEditCaps(), ecInsertPoints)) {
        if (ActiveLayer() && !Editable(ActiveLayer())) RequireEditable(ActiveLayer());
        TMapObject* hit = ObjectAt(ActiveLayer(), x, y);
        if (hit && HasCap(hit->GetEditCaps(), ecInsertPoints)) Select(hit);
        break;
      }
      RequireEditable(o->Layer());
      const auto nearest = GetNearest(o, p);
      if (!nearest) break;
      // The states are taken before the insert, so undo removes the new vertex.
      PickUp(*o);
      TMapPointText v;
      v.X = p.X, v.Y = p.Y;
      // The mode is switched before CurrentPoint is set, because SetMode's Select can reset the
      // index. wasDragged_ makes the release record an insert even without movement.
      const int at = std::clamp(nearest->index, 0, o->PointCount());
      o->InsertPoint(at, v);
      o->RecalcBounds();
      SetMode(emMoveNewPoint);
      CurrentPoint = at;
      wasDragged_ = true;
      Changed();
      if (HasCap(o->GetEditCaps(), ecRubberBand)) {
        const int n = o->PointCount();
        // With fewer than three points the band runs from the segment's first end only.
        if (n < 3) {
          rubber_ = {1, p, nearest->a, nearest->a, true};
        } else {
          // The neighbours within the new vertex's ring.
          const auto [first, end] = o->RingRange(o->RingOfPoint(at));
          // Neighbours wrap around within the ring: the vertex at a ring's start links to that
          // ring's last point, and the one at its end to its first.
          const TMapPoint& before = o->Point(at == first ? end - 1 : at - 1);
          const TMapPoint& after = o->Point(at + 1 == end ? first : at + 1);
          rubber_ = {2, p, {before.X, before.Y}, {after.X, after.Y}, true};
        }
        Overlay();
      }
      break;
    }
    case emMovePoint: {
      if (!o) {
        if (ActiveLayer() && !Editable(ActiveLayer())) RequireEditable(ActiveLayer());
        Select(ObjectAt(ActiveLayer(), x, y));
        break;
      }
      DragWhole = false;
      const TEditCaps caps = o->GetEditCaps();
      const bool editable = Editable(o->Layer());
      // Pressing on a draggable object grabs the vertex under the mouse if points can move;
      // otherwise it grabs the whole object, at vertex 0.
      if (editable && HasCap(caps, ecDragObject) && o->PointCount() > 0 && HitTest(o, x, y)) {
        // An object of one vertex moves as a whole, so that what is attached to it comes along.
        const int v = HasCap(caps, ecMovePoints) && o->PointCount() > 1 ? VertexAt(x, y) : -1;
        if (v >= 0) {
          CurrentPoint = v;
        } else {
          DragWhole = true;
          CurrentPoint = 0;
        }
        PickUp(*o);
      } else if (int v = editable && HasCap(caps, ecMovePoints) ? VertexAt(x, y) : -1; v >= 0) {
        CurrentPoint = v;
        SetActiveLayer(o->Layer());
        PickUp(*o);
      } else {
        // A miss selects whatever lies under the mouse on the active layer, possibly nothing.
        Select(ObjectAt(ActiveLayer(), x, y));
      }
      break;
    }
    case emDeletePoint: {
      if (!o) {
        if (!ActiveLayer() || Editable(ActiveLayer()))
          Select(ObjectAt(ActiveLayer(), x, y));
        else
          RequireEditable(ActiveLayer());
        break;
      }
      const int v = VertexAt(x, y);
      if (v < 0) {
        Select(ObjectAt(ActiveLayer(), x, y));
        break;
      }
      RequireEditable(o->Layer());
      const TEditCaps caps = o->GetEditCaps();
      const int ring = o->RingOfPoint(v);
      // A hole counts its own points. The outline (ring 0) counts every point of the object.
      const int n = ring > 0 ? o->RingRange(ring).second - o->RingRange(ring).first : o->PointCount();
      if (ring > 0 && n <= 3) {
        // A hole cannot keep fewer than three points: it goes as a whole, if the user agrees.
        if (!Prompts().confirm(QStringLiteral("A hole can't have less than three points.\r\rDelete this hole?"))) break;
        const auto before = StatesOf(*o);
        if (!o->DeleteRing(ring)) break;
        o->RecalcBounds();
        PushState(QStringLiteral("Delete Hole"), before);
        Changed();
        break;
      }
      const QString hint = QStringLiteral(
          "Point not deleted - You can't have less than %1 points!\r\rHint: use the delete object button if you want "
          "to totally remove the it.");
      if (HasCap(caps, ecMinTwoPoints) && n <= 2) {
        Prompts().information(hint.arg(QStringLiteral("two")));
        break;
      }
      if (HasCap(caps, ecMinThreePoints) && n <= 3) {
        Prompts().information(hint.arg(QStringLiteral("three")));
        break;
      }
      // The object and its attached objects are deleted through a history step; for a label, the
      // label alone.
      if (n == 1) {  // the last vertex goes with the object
        std::vector<ObjectSnapshot> doomed;
        for (TMapObject* each : WithAttached(*o))
          if (each == o || o->ObjectType() != otLabel) doomed.push_back(ObjectSnapshot::of(*each));
        view_.SelectedObject = nullptr;
        history_.push(
            new ObjectExistenceStep(*view_.Manager(), QStringLiteral("Delete Point"), std::move(doomed), false));
        Statistic(siObjectInfo);
        break;
      }
      const auto before = StatesOf(*o);
      if (!o->DeletePoint(v)) break;
      o->RecalcBounds();
      PushState(QStringLiteral("Delete Point"), before);
      Changed();
      break;
    }
    case emMeasureDistance: {
      // The first press clears any old measuring line and starts a new one on the work layer,
      // which becomes the selection.
      view_.mode_ = emMeasureDistanceGotFirst;
      Select(nullptr);
      ClearMeasuring();
      TMapLayer* work = MeasureLayer();
      TMapStyle ls = work->Style();
      ls.LineColor = 0x0000FF;
      work->SetStyle(ls);
      TMapObject* line = TMapObject::Create(work, otLine);
      line->SetFlag(TMapObject::ofNoPrint | TMapObject::ofNoSave, true);
      TMapStyle s = line->Style();
      s.LineColor = 0x0000FF;
      line->SetStyle(s);
      line->AddPoint(p.X, p.Y, 0);
      view_.SelectedObject = line;
      cumulative_ = 0;
      Changed();
      rubber_ = {1, p, p, p, true};
      Overlay();
      Statistic(siEditMode, int32_t(view_.mode_));
      break;
    }
    case emMeasureDistanceGotFirst: {
      if (!o || o->PointCount() == 0) break;
      const TMapXY a{o->Point(o->PointCount() - 1).X, o->Point(o->PointCount() - 1).Y};
      o->AddPoint(p.X, p.Y, 0);
      Changed();
      rubber_ = {1, p, p, p, true};
      Overlay();
      // Each segment's ground distance is added to the running total; Measure then reports the
      // last segment together with that total.
      cumulative_ += GroundDistance(view_.CoordSystem(), a, p);
      Measure(a, p);
      break;
    }
    default: break;
  }
}

void TMapEdit::RightPress(const TMapXY&, int, int) {
  TMapObject* o = Selected();
  switch (Mode()) {
    case emCreateObject: {
      if (!o) return;
      const int n = o->PointCount();
      const int32_t t = o->ObjectType();
      // Right-clicking a circle or rectangle always discards it. A line needs two points and a
      // polygon three to be kept.
      if (t == otCircle || t == otRectangle || (t == otLine && n <= 1) || (t == otPolygon && n < 3))
        Select(nullptr);  // abandoned: not valid, so discarded
      else
        FinishObject();
      break;
    }
    case emMeasureDistance:
    case emMeasureDistanceGotFirst:
      // Leaving measuring clears the line, and re-entering it resets the total.
      SetMode(emNone);
      SetMode(emMeasureDistance);
      break;
    default: break;
  }
}

void TMapEdit::Drag(const TMapXY& p) {
  TMapObject* o = Selected();
  // Nothing is held unless CurrentPoint is a valid vertex.
  if (!o || CurrentPoint < 0 || CurrentPoint >= o->PointCount()) return;
  wasDragged_ = true;
  const TEditCaps caps = o->GetEditCaps();
  if (DragWhole && HasCap(caps, ecDragObject)) {
    // The step is the old position minus the new one. Example: press at (100,200), mouse at
    // (103,198) gives step (-3,2), and MoveObjectBy moves the object by (+3,-2). PressPoint then
    // follows, so each call moves only by the increment.
    const TMapXY step{PressPoint.X - p.X, PressPoint.Y - p.Y};
    MoveObjectBy(o, step.X, step.Y);
    PressPoint = p;
    Statistic(siObjectDragged, step);
  } else {
    TMapXY q = p;
    // For isotropic objects KeepOnLine adjusts the mouse position using the other defining point
    // and the held vertex.
    if (HasCap(caps, ecIsotropic) && o->PointCount() >= 2) {
      const TMapPoint& other = o->Point(CurrentPoint == 0 ? 1 : 0);
      const TMapPoint& cur = o->Point(CurrentPoint);
      view_.Projection().KeepOnLine(q.X, q.Y, other.X, other.Y, cur.X, cur.Y);
    }
    const TMapXY step{PressPoint.X - q.X, PressPoint.Y - q.Y};
    Statistic(siPointDragged, step);
    o->SetPointXY(CurrentPoint, q.X, q.Y);
    PressPoint = q;
    o->RecalcBounds();
    Changed();
  }
  const QString d = o->Description();
  Statistic(siObjectInfo, d);
}

void TMapEdit::MouseMove(const TMapXY& p, int, int) {
  TMapObject* o = Selected();
  switch (Mode()) {
    // During creation the band follows the mouse, and the shape's statistics are shown as if the
    // mouse were the next vertex.
    case emCreateObject: {
      if (rubber_.Showing) {
        rubber_.Moving = p;
        Overlay();
      }
      if (!o || !view_.OnStatistics) break;
      const int32_t t = o->ObjectType();
      if (t != otPolygon && t != otLine && t != otCircle && t != otRectangle) break;
      // Live length and area with the mouse as the next vertex, measured on a copy in the
      // work layer: the object itself and the bounds of its layer stay as they are.
      TMapObject* copy = TMapObject::Create(MeasureLayer(), t);
      // The copy is destroyed both on success and when an exception passes through.
      QString d;
      try {
        copy->AddPoints(o->Points());
        copy->AddPoint(p.X, p.Y, 0);
        d = copy->Description();
      } catch (...) {
        copy->Destroy();
        throw;
      }
      copy->Destroy();
      Statistic(siObjectInfo, d);
      break;
    }
    case emMovePoint:
    case emMoveNewPoint:
      if (CurrentPoint >= 0) {
        Drag(p);
        if (rubber_.Showing) {
          rubber_.Moving = p;
          Overlay();
        }
      }
      break;
    case emMeasureDistanceGotFirst:
      if (o && o->PointCount() > 0) {
        rubber_.Moving = p;
        Overlay();
        Measure({o->Point(o->PointCount() - 1).X, o->Point(o->PointCount() - 1).Y}, p);
      }
      break;
    default: break;
  }
}

void TMapEdit::LeftRelease(const TMapXY& p, int, int) {
  TMapObject* o = Selected();
  if (!o || CurrentPoint < 0) return;
  // A release away from the last position applies one final drag.
  if (p.X != PressPoint.X || p.Y != PressPoint.Y) Drag(p);
  const bool inserting = Mode() == emMoveNewPoint;
  const bool whole = DragWhole;
  CurrentPoint = -1;
  DragWhole = false;
  rubber_.Showing = false;
  Overlay();
  // The step's name follows what was held: a newly inserted vertex, the whole object or one
  // vertex.
  if (wasDragged_)
    PushState(inserting ? QStringLiteral("Insert Point")
              : whole   ? QStringLiteral("Move Object")
                        : QStringLiteral("Move Point"),
              dragBefore_);
  dragBefore_.clear();
  wasDragged_ = false;
  // After an insert the mode returns to inserting, ready for the next vertex.
  if (inserting) SetMode(emInsertPoint);
  Changed();
  if (Selected()) Statistic(siObjectSelected, Selected());
  if (OnStyleChanged) OnStyleChanged();
}

bool TMapEdit::Key(int qtKey) {
  switch (qtKey) {
    case 0x01000000:  // Escape
      // Escape first takes back a drag, then cancels creation, then clears the selection. If none
      // applies, the key is left to others.
      if (CurrentPoint >= 0 && !dragBefore_.empty()) {
        // A drag in progress is taken back: the object is as it was before the press.
        for (const auto& [id, state] : dragBefore_)
          if (TMapObject* o = view_.Manager()->FindObject(id)) state.applyTo(*o);
        dragBefore_.clear();
        wasDragged_ = false;
        CurrentPoint = -1;
        DragWhole = false;
        rubber_.Showing = false;
        Overlay();
        // The restored states are applied directly, with no history step.
        if (Mode() == emMoveNewPoint) SetMode(emInsertPoint);
        Changed();
      } else if (constructing_) {
        CancelObject();
      } else if (Selected() && CurrentPoint < 0) {
        Select(nullptr);
      } else {
        return false;
      }
      return true;
    case 0x01000007:  // Delete
      // Delete is left to others while an object is under construction.
      if (!Selected() || constructing_) return false;
      DeleteSelected();
      return true;
    default: return false;
  }
}

Qt::CursorShape TMapEdit::CursorAt(int x, int y) {
  const TMapEditMode m = Mode();
  switch (m) {
    case emDragMap: return Qt::OpenHandCursor;
    case emDraggingMap: return Qt::ClosedHandCursor;
    case emSelectObject:
    case emEditObject: return Qt::ArrowCursor;
    default: break;
  }
  if (m == emCreateObject || m == emMeasureDistance || m == emMeasureDistanceGotFirst) return Qt::CrossCursor;
  // Only modes whose values lie between emDragMap and emMoveNewPoint go on to look at the selected
  // object.
  if (m < emDragMap || m > emMoveNewPoint) return Qt::ArrowCursor;
  TMapObject* o = Selected();
  if (!o) return Qt::ArrowCursor;
  const TEditCaps caps = o->GetEditCaps();
  if (m == emMovePoint) {
    // When moving, a vertex under the mouse shows a cross, and otherwise a draggable hit shows a
    // hand.
    if (HasCap(caps, ecMovePoints) && VertexAt(x, y) >= 0) return Qt::CrossCursor;
    if (HasCap(caps, ecDragObject) && HitTest(o, x, y)) return Qt::OpenHandCursor;
    return Qt::ArrowCursor;
  }
  return VertexAt(x, y) >= 0 ? Qt::CrossCursor : Qt::ArrowCursor;
}

// ---- measuring ------------------------------------------------------------------------------------

TMapLayer* TMapEdit::MeasureLayer() {
  // The measuring layer is found by its remembered ID, then by name in the work group, and
  // otherwise created and flagged as work. Its ID is kept for later calls.
  TMapManager* m = view_.Manager();
  if (!m) throw EMapError(QStringLiteral("No map manager"));
  TMapLayer* l = m->FindLayer(measureLayerID_);
  TMapLayerGroup* g = m->WorkLayerGroup();
  if (!l) l = g->FindLayerByName(QStringLiteral("$Measure"));
  if (!l) {
    l = g->AddLayer(QStringLiteral("$Measure"));
    l->SetFlags(uint16_t(l->Flags() | TMapLayer::lfWork));
  }
  measureLayerID_ = l->LayerID();
  view_.SetLayerVisible(l, true);
  // Lengths and areas of the measuring line are those of the maps it is drawn over.
  if (TMap* work = l->Map(); work && work->CoordSystem() != view_.CoordSystem()) {
    // The work map takes the view's system, and the primary map's zone, so lengths and areas match
    // the maps below.
    work->SetCoordSystem(view_.CoordSystem());
    if (TMap* shown = view_.PrimaryMap()) work->SetZone(shown->Zone());
  }
  return l;
}

void TMapEdit::ClearMeasuring() {
  TMapManager* m = view_.Manager();
  TMapLayer* l = m ? m->FindLayer(measureLayerID_) : nullptr;
  if (!l) return;
  // The selection is cleared before destroying, so it cannot point at a destroyed object.
  if (Selected() && Selected()->Layer() == l) view_.SelectedObject = nullptr;
  while (TMapObject* o = l->Objects().Last()) o->Destroy();
  rubber_.Showing = false;
  Overlay();
  Changed();
}

void TMapEdit::Measure(const TMapXY& a, const TMapXY& b) {
  TMapMeasure m;
  m.CoordSystem = view_.CoordSystem();
  m.PointA = a;
  m.PointB = b;
  m.Cumulative = cumulative_;
  // Area is filled in only when the selection is on a work layer, that is, the measuring line.
  if (TMapObject* line = Selected(); line && line->Layer() && line->Layer()->Work()) m.Area = line->Area();
  TMapProjection& proj = view_.Projection();
  double ax, ay, bx, by;
  proj.ToWorld(ax, ay, a.X, a.Y);
  proj.ToWorld(bx, by, b.X, b.Y);
  // Under an MGA projection distances are taken straight from world coordinates. Otherwise the
  // ground distance of each leg is used. Example: a = (0,0), b = (3,4) in world units gives a
  // distance of 5, east-west 3 and north-south 4.
  if (dynamic_cast<TMapMGA*>(&proj)) {
    m.Distance = std::hypot(bx - ax, by - ay);
    m.EastWest = std::abs(bx - ax);
    m.NorthSouth = std::abs(by - ay);
  } else {
    m.Distance = GroundDistance(m.CoordSystem, a, b);
    m.EastWest = GroundDistance(m.CoordSystem, a, {b.X, a.Y});
    m.NorthSouth = GroundDistance(m.CoordSystem, a, {a.X, b.Y});
  }
  // The bearing is from world coordinates, clockwise from north.
  m.Bearing = BearingOf(bx - ax, by - ay);
  if (OnMeasure) OnMeasure(m);
}

// ---- commands ---------------------------------------------------------------------------------------

void TMapEdit::DeleteSelected(bool ask) {
  TMapObject* o = Selected();
  if (!o) {
    Prompts().information(QStringLiteral("Please choose an object to delete first..."));
    return;
  }
  if (ask && !Prompts().confirm(QStringLiteral("Delete the currently select object?"))) return;
  // An object under construction is discarded without history; any other goes through a deletion
  // step.
  if (o == constructing_) {
    CancelObject();
  } else {
    std::vector<ObjectSnapshot> doomed;
    for (TMapObject* each : WithAttached(*o))
      if (each == o || o->ObjectType() != otLabel) doomed.push_back(ObjectSnapshot::of(*each));
    view_.SelectedObject = nullptr;
    CurrentPoint = -1;
    Statistic(siObjectDeselected, o);
    history_.push(new ObjectExistenceStep(*view_.Manager(), QStringLiteral("Delete Object"), std::move(doomed), false));
  }
  // The edit always ends in selection mode.
  SetMode(emSelectObject);
  Changed();
}

void TMapEdit::Place(TMapObject* o, int to, const QString& text) {
  TMapLayer* layer = o->Layer();
  // The index before the move is recorded, so undo can restore the order. Nothing happens if the
  // object is already there.
  const int from = layer->Objects().IndexOf(o);
  if (from == to) return;
  history_.push(
      new ObjectPlacementStep(*view_.Manager(), text, o->ObjectID(), {layer->LayerID(), from}, {layer->LayerID(), to}));
  layer->MoveObject(o, to);
  o->SetModified(true);
  Changed();
}

void TMapEdit::SendToBack() {
  TMapObject* o = Selected();
  if (!o || !o->Layer()) {
    Prompts().information(QString::fromLatin1(kSelectFirst));
    return;
  }
  o->Layer()->EnsureLoaded();  // the drawing order is the whole layer's
  Place(o, 0, QStringLiteral("To Bottom of Layer"));
}

void TMapEdit::BringToFront() {
  TMapObject* o = Selected();
  if (!o || !o->Layer()) {
    Prompts().information(QString::fromLatin1(kSelectFirst));
    return;
  }
  o->Layer()->EnsureLoaded();  // the drawing order is the whole layer's
  // The last index is the top of the layer's drawing order.
  Place(o, o->Layer()->ObjectCount() - 1, QStringLiteral("To Front of Layer"));
}

void TMapEdit::MoveToLayer() {
  TMapObject* o = Selected();
  if (!o || !o->Layer()) {
    Prompts().information(QString::fromLatin1(kSelectFirst));
    return;
  }
  TMapLayer* target = nullptr;
  if (OnPickLayer) {
    target = OnPickLayer(o->Layer());
  } else {
    QStringList names;
    std::vector<TMapLayer*> layers;
    for (const TLayerEntry& e : view_.LayerEntries())
      if (Editable(e.Layer)) {
        names << e.Layer->Name();
        layers.push_back(e.Layer);
      }
    const auto chosen = Prompts().chooseItems(QStringLiteral("Move to Layer"), names, false);
    if (chosen && !chosen->isEmpty()) {
      // Rows match layers by position, since both lists are filled together.
      const qsizetype i = names.indexOf(chosen->first());
      if (i >= 0) target = layers[size_t(i)];
    }
  }
  MoveToLayer(target);
}

void TMapEdit::MoveToLayer(TMapLayer* target) {
  TMapObject* o = Selected();
  if (!o || !o->Layer()) {
    Prompts().information(QString::fromLatin1(kSelectFirst));
    return;
  }
  if (!target || target == o->Layer()) return;
  RequireEditable(target);
  TMapLayer* from = o->Layer();
  const int fromIndex = from->Objects().IndexOf(o);
  const int32_t id = o->ObjectID();
  // Deselecting may discard an object under construction, so the object is looked up again by ID
  // before it is moved.
  Select(nullptr);
  if (!view_.Manager()->FindObject(id)) return;  // discarded on the way out
  o->SetLayer(target);
  // The target's bounds grow to include the moved object.
  if (MapRectIsSet(o->Bounds())) target->UniteBounds(o->Bounds());
  history_.push(new ObjectPlacementStep(*view_.Manager(), QStringLiteral("Move to Layer"), id,
                                        {from->LayerID(), fromIndex}, {target->LayerID(), target->ObjectCount() - 1}));
  Changed();
}

void TMapEdit::EditCircleRadius() {
  TMapObject* o = Selected();
  if (!o || o->ObjectType() != otCircle) {
    Prompts().information(QStringLiteral("You need to select a circle object first..."));
    return;
  }
  if (o->PointCount() < 2) {
    Prompts().information(QStringLiteral("The object is not completely drawn"));
    return;
  }
  const double current = CircleRadiusOf(*o);
  std::optional<double> r;
  if (OnAskRadius) {
    r = OnAskRadius(current);
  } else {
    const auto text = Prompts().inputText(QStringLiteral("Circle Radius"), QStringLiteral("Radius (metres):"),
                                          QString::number(current, 'f', 2));
    if (text) {
      const auto v = TryStrToFloat(text->trimmed());
      // Text that is not a number above zero throws. A cancelled prompt changes nothing.
      if (!v || !(*v > 0)) throw EMapError(Format("'%s' is not a valid radius", {*text}));
      r = *v;
    }
  }
  if (r) SetCircleRadius(o, *r);
}

void TMapEdit::SetCircleRadius(TMapObject* o, double metres) {
  // Calls with a non-circle, an unfinished circle or a radius that is not above zero are ignored.
  if (!o || o->ObjectType() != otCircle || o->PointCount() < 2 || !(metres > 0)) return;
  const auto before = StatesOf(*o);
  ::trevanix::SetCircleRadius(o, metres);
  // The free SetCircleRadius above changes the object, and the states taken before it make the
  // step.
  PushState(QStringLiteral("Set Circle Radius"), before);
  Changed();
}

void TMapEdit::ShowCircleStatistics(TMapObject* o) {
  if (!o || o->ObjectType() != otCircle || o->PointCount() < 2) return;
  const int system = o->Map() ? o->Map()->CoordSystem() : view_.CoordSystem();
  const int zoneIn = o->Map() ? o->Map()->Zone() : 0;
  double x1, y1, x2, y2;
  int z1 = 0, z2 = 0;
  ConvertCoords(system, mcMGA94, x1, y1, z1, o->Point(0).X, o->Point(0).Y, zoneIn);
  ConvertCoords(system, mcMGA94, x2, y2, z2, o->Point(1).X, o->Point(1).Y, zoneIn);
  // If the two points fall in different zones, both are recomputed in the lower zone so they can
  // be averaged. Example: zones 55 and 56 both use 55.
  const int zone = std::min(z1, z2);
  if (z1 != zone) ConvertCoords(system, mcMGA94, x1, y1, z1 = zone, o->Point(0).X, o->Point(0).Y, zoneIn);
  if (z2 != zone) ConvertCoords(system, mcMGA94, x2, y2, z2 = zone, o->Point(1).X, o->Point(1).Y, zoneIn);
  double lon, lat;
  int z = zone;
  // The centre is the midpoint of the two points, converted to WGS84 for display.
  ConvertCoords(mcMGA94, mcWGS84, lon, lat, z, (x1 + x2) / 2, (y1 + y2) / 2, zone);
  Prompts().information(QStringLiteral("Circle Statistics:\rCentre is at ") + FormatCoord(mcWGS84, {lon, lat}, 0) +
                        QStringLiteral("\rRadius is ") + FormatDistance(o->Measure()) + QStringLiteral("\rArea is ") +
                        FormatArea(o->Area()));
}

void TMapEdit::CreatePointAt() {
  if (!ActiveLayer()) {
    Prompts().information(QStringLiteral("Please choose a layer first..."));
    return;
  }
  // The coordinate prompt starts at the centre of the view.
  TMapXY p{(view_.Extent().West + view_.Extent().East) / 2, (view_.Extent().North + view_.Extent().South) / 2};
  if (!OnGetCoords || !OnGetCoords(p)) return;
  CreatePointAt(p.X, p.Y);
}

void TMapEdit::CreatePointAt(double x, double y) {
  TMapLayer* layer = ActiveLayer();
  if (!layer) {
    Prompts().information(QStringLiteral("Please choose a layer first..."));
    return;
  }
  RequireEditable(layer);
  TMapObject* o = TMapObject::Create(layer, otPoint);
  o->AddPoint(x, y, 0);
  o->RecalcBounds();
  const TMapRect& e = view_.Extent();
  // The test is strict, so a point on the view's edge counts as outside. Cancel destroys the point
  // with no history, No keeps it where it is, and Yes also centres the view on it.
  if (!(x > e.West && x < e.East && y > e.South && y < e.North)) {
    const Answer a = Prompts().confirmCancel(QStringLiteral("Point is not within current view!\r\rZoom to point?"));
    if (a == Answer::Cancel) {
      o->Destroy();
      return;
    }
    if (a == Answer::Yes) view_.CentreOn(x, y);
  }
  std::vector<ObjectSnapshot> made{ObjectSnapshot::of(*o)};
  history_.push(new ObjectExistenceStep(*view_.Manager(), QStringLiteral("Create Point"), std::move(made), true));
  Changed();
}

bool TMapEdit::EditText(TMapObject* o) {
  if (!o) return false;
  const bool note = o->ObjectType() == otNote;
  if (o->PointCount() == 0)
    throw EMapError(note ? QStringLiteral("no points in note object") : QStringLiteral("no points in text object"));
  const auto text = AskText(o->PointText(0), note);
  // Nothing is recorded when the prompt is cancelled or the text is unchanged; only a real change
  // returns true.
  if (!text || *text == o->PointText(0)) return false;
  const auto before = StatesOf(*o);
  o->SetPointText(0, *text);
  o->RecalcBounds();
  PushState(QStringLiteral("Edit Text"), before);
  Changed();
  return true;
}

void TMapEdit::EditSelected() {
  TMapObject* o = Selected();
  if (!o || o == constructing_) return;
  switch (o->ObjectType()) {
    case otLabel:
    case otNote: EditText(o); break;
    case otCircle: EditCircleRadius(); break;
    case otSymbol: {
      if (!OnEditStyle) break;
      const TMapStyle before = o->Style();
      // A result above zero from OnEditStyle means the style may have changed; RecordStyle checks
      // whether it did.
      if (OnEditStyle(o) > 0) RecordStyle(o, before);
      break;
    }
    default: break;
  }
}

void TMapEdit::RecordStyle(TMapObject* o, const TMapStyle& before) {
  if (!o || o->Style() == before) return;
  // The step's "before" is the current state with the old style put back, so only the style
  // differs from the state PushState takes now.
  ObjectState old = ObjectState::of(*o);
  old.style = before;
  PushState(QStringLiteral("Change Style"), {{o->ObjectID(), old}});
  Changed();
}

// ---- from the view ------------------------------------------------------------------------------------

void TMapEdit::ObjectDestroying(TMapObject& object) {
  // The view calls this before an object goes, so no reference to it is left in the editor.
  if (constructing_ == &object) constructing_ = nullptr;
  if (view_.SelectedObject == &object) {
    view_.SelectedObject = nullptr;
    CurrentPoint = -1;
    rubber_.Showing = false;
  }
}

void TMapEdit::LayerDestroying(TMapLayer& layer) {
  // Only the object under construction is let go when its layer goes; the selection is left as it
  // is.
  if (constructing_ && constructing_->Layer() == &layer) constructing_ = nullptr;
}

}  // namespace trevanix
