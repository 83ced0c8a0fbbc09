/*
 * Keeps what a map view shows: the map extent, the pixel draw rectangle, the projection between
 * them, the maps in view and the view's own ordered layer entries with per-view visibility. The
 * zooms, centring, panning and saved views all end in SetExtent, which orders the corners, picks
 * or keeps a projection, clips to Limits, hands the view to the projection and reports
 * siExtentChanged. Mouse events become world points through ScreenToWorld and go to the owned
 * TMapEdit, except the zoom box and map dragging, which the view runs itself. The manager calls
 * back when maps, layers, groups or objects are destroyed, and the view drops its pointers into
 * them.
 */
#include "render/MapViewState.h"

#include "render/MapEdit.h"

#include "base/Errors.h"
#include "base/Numbers.h"
#include "base/Progress.h"
#include "base/UserSettings.h"

#include <algorithm>
#include <cmath>

namespace trevanix {

// Starts from the defaults and overrides only the settings that are present; any nonzero
// DrawBoundingRects turns bounding rectangles on.
RenderSettings RenderSettings::FromUserSettings() {
  RenderSettings r;
  if (const std::optional<int> n = ReadUserSettingInt(QStringLiteral("DrawBoundingRects")))
    r.drawBoundingRects = *n != 0;
  if (const std::optional<int> n = ReadUserSettingInt(QStringLiteral("PreferredZone"))) r.preferredZone = *n;
  return r;
}

// Starts with a linear projection until a coordinate system arrives; the editor gets a reference
// to this view, and the view registers only when there is a manager.
TMapViewState::TMapViewState(TMapManager* manager)
    : manager_(manager), projection_(std::make_unique<TMapLinear>()), edit_(std::make_unique<TMapEdit>(*this)) {
  if (manager_) manager_->RegisterView(this);
}

// Unregisters first so the manager makes no further callbacks; the editor is then destroyed while
// every other member of the view still exists.
TMapViewState::~TMapViewState() {
  if (manager_) manager_->UnregisterView(this);
  edit_.reset();
}

void TMapViewState::SetProjection(std::unique_ptr<TMapProjection> projection) { projection_ = std::move(projection); }

// Grid and page views get a projection in their own units once; geographic views choose one
// for every extent in SetExtent.
void TMapViewState::EnsureProjection() {
  // Geographic systems get their projection per extent in SetExtent, and mcNone has nothing to
  // project.
  if (IsGeogCoordSystem(coordSystem_) || coordSystem_ == mcNone) return;
  if (coordSystem_ == mcLoMetric) {
    // An existing TMapMetric is kept; any other projection is replaced.
    if (!dynamic_cast<TMapMetric*>(projection_.get())) projection_ = std::make_unique<TMapMetric>();
    return;
  }
  auto* linear = dynamic_cast<TMapLinear*>(projection_.get());
  // Every other system uses a linear projection in grid units; one already in grid units is kept,
  // so repeated extent changes do not rebuild it.
  if (!linear || !linear->GridUnits()) projection_ = std::make_unique<TMapLinear>(true);
}

bool TMapViewState::SetExtent(double West, double North, double East, double South) {
  if (!manager_ || coordSystem_ == mcNone) return false;
  // Corners may come in any order: (10, 0, 0, 5) becomes West 0, North 5, East 10, South 0.
  if (West > East) std::swap(West, East);
  if (North < South) std::swap(North, South);
  // The geographic projection is chosen from the requested extent, before any clipping to Limits.
  if (IsGeogCoordSystem(coordSystem_))
    projection_ = ChooseProjection(coordSystem_, {West, North, East, South}, rendering_.preferredZone);
  else
    EnsureProjection();
  // Each edge is pulled in to Limits, so a limited view never shows beyond them.
  if (Limited) {
    West = std::max(West, Limits.West);
    East = std::min(East, Limits.East);
    North = std::min(North, Limits.North);
    South = std::max(South, Limits.South);
  }
  // The projection is told the new view only while maps are present; without maps the extent is
  // still stored.
  if (!maps_.empty())
    projection_->SetView(coordSystem_, West, North, East, South, drawRect_.Left, drawRect_.Top, drawRect_.Right,
                         drawRect_.Bottom);
  extent_ = NormalizeMapRect({West, North, East, South});
  if (IsGeogCoordSystem(coordSystem_)) {
    // The zone comes from the centre longitude: centre 151 gives (151 + 186) / 6 = 56.17,
    // truncated to 56. When truncation fails, displayZone_ keeps its last value.
    if (auto zone = TryTrunc(((extent_.West + extent_.East) / 2 + 186.0) / 6.0)) displayZone_ = double(*zone);
  }
  Statistic(siExtentChanged);
  return true;
}

void TMapViewState::SetDrawRect(int Left, int Top, int Right, int Bottom) {
  if (!manager_) return;
  if (Left > Right) std::swap(Left, Right);
  if (Top > Bottom) std::swap(Top, Bottom);
  drawRect_ = {Left, Top, Right, Bottom};
  // Re-applies the current extent so the projection maps it onto the new pixels.
  SetExtent(extent_.West, extent_.North, extent_.East, extent_.South);
}

// An 800 by 600 widget gives (0, 0, 799, 599); corners are inclusive, as TDrawRect::Contains
// tests.
void TMapViewState::Resize(int width, int height) { SetDrawRect(0, 0, width - 1, height - 1); }

void TMapViewState::ZoomBy(double percent) {
  Zoomed(true);
  // The percent is added on every side, so the span changes by twice it: ZoomBy(20) on a width of
  // 100 gives 140, and ZoomBy(-10) gives 80.
  const double f = percent / 100, h = f * (extent_.North - extent_.South), w = f * (extent_.East - extent_.West);
  SetExtent(extent_.West - w, extent_.North + h, extent_.East + w, extent_.South - h);
  Zoomed(false);
}

void TMapViewState::ZoomIn(TKeyState keys) {
  // Ctrl gives the finest step and takes precedence over Shift; Shift -25 halves the width.
  ZoomBy(keys.Ctrl ? -1 : keys.Shift ? -25 : -10);
  Invalidate();
}

void TMapViewState::ZoomOut(TKeyState keys) {
  // Ctrl widens by 2 % a side, Shift by 50 %, otherwise 20 %.
  ZoomBy(keys.Ctrl ? 2 : keys.Shift ? 50 : 20);
  Invalidate();
}

bool TMapViewState::CentreOn(double X, double Y) {
  Zoomed(true);
  if (!manager_) return false;
  // Width and height stay; only the centre moves to (X, Y).
  const double w = extent_.East - extent_.West, h = extent_.North - extent_.South;
  const bool ok = SetExtent(X - w / 2, Y + h / 2, X + w / 2, Y - h / 2);
  Zoomed(false);
  return ok;
}

void TMapViewState::ZoomTo(TMapLayerGroup* group) {
  if (!group || !MapRectIsSet(group->Bounds())) return;
  const TMapRect& r = group->Bounds();
  SetExtent(r.West, r.North, r.East, r.South);
}

void TMapViewState::ZoomTo(TMapLayer* layer) {
  if (!layer || !MapRectIsSet(layer->Bounds())) return;
  // The layer is made visible in its own flag and in this view's entry, and becomes the active
  // layer before the extent changes.
  layer->SetVisible(true);
  SetLayerVisible(layer, true);
  ActiveLayer = layer;
  Statistic(siActiveLayer, layer);
  const TMapRect& r = layer->Bounds();
  SetExtent(r.West, r.North, r.East, r.South);
}

void TMapViewState::ZoomTo(TMapObject* object) {
  if (!object || !MapRectIsSet(object->Bounds())) return;
  const TMapRect& r = object->Bounds();
  // A 10 % margin a side: an object 50 wide shows in 60. An object with no width gets no margin on
  // that axis.
  const double dx = (r.East - r.West) * 0.1, dy = (r.North - r.South) * 0.1;
  SetExtent(r.West - dx, r.North + dy, r.East + dx, r.South - dy);
}

bool TMapViewState::ZoomToData(const TMapRect& r) {
  if (!MapRectIsSet(r)) return false;
  const bool geographic = IsGeogCoordSystem(coordSystem_);
  // A rectangle with no width or height gets a fixed margin instead: a single grid point at X 1000
  // shows from 500 to 1500.
  const double dx = r.East > r.West ? (r.East - r.West) * 0.05 : (geographic ? 0.005 : 500);
  const double dy = r.North > r.South ? (r.North - r.South) * 0.05 : (geographic ? 0.005 : 500);
  return SetExtent(r.West - dx, r.North + dy, r.East + dx, r.South - dy);
}

void TMapViewState::ZoomToVisibleObjects() {
  TMapRect all = EmptyMapRect();
  // Every layer entry is searched, visible or not, but only objects touching the current extent
  // count.
  for (const TLayerEntry& e : entries_) {
    // Loads the layer first so that Objects() holds its objects.
    e.Layer->EnsureLoaded();
    for (TMapObject* o : e.Layer->Objects())
      if (MapRectIsSet(o->Bounds()) && MapRectsTouch(o->Bounds(), extent_)) UnionMapRect(all, o->Bounds());
  }
  if (!MapRectIsSet(all)) return;
  SetExtent(all.West, all.North, all.East, all.South);
  // After fitting the union, widens it by 10 % a side.
  ZoomBy(10);
}

void TMapViewState::ZoomToGeoRect(int system, int zone, double West, double North, double East, double South) {
  Zoomed(true);
  TMapRect out;
  int outZone = zone;
  // Converts the rectangle from the given system and zone into the view's coordinate system before
  // applying it.
  ConvertRect(system, {West, North, East, South}, coordSystem_, zone, out, outZone);
  SetExtent(out.West, out.North, out.East, out.South);
  Zoomed(false);
}

// ---- placing points -----------------------------------------------------------------------

bool TMapViewState::MapLPtoDP(double X, double Y, QPoint& p) {
  int x, y;
  if (!projection_->MapToPixel(x, y, X, Y)) {
    // On failure both coordinates are set to the int maximum as a marker, besides returning false.
    p = QPoint(2147483647, 2147483647);
    return false;
  }
  p = QPoint(x, y);
  return true;
}

bool TMapViewState::MapLPtoDPChecked(double X, double Y, QPoint& p) {
  // Rejects pixels outside the 16-bit range even when the projection succeeded.
  return MapLPtoDP(X, Y, p) && std::abs(p.x()) <= 32767 && std::abs(p.y()) <= 32767;
}

bool TMapViewState::MapDPtoLP(int x, int y, TMapXY& p) {
  if (!projection_->PixelToMap(x, y, p.X, p.Y)) {
    p = {2147483647.0, 2147483647.0};
    return false;
  }
  return true;
}

bool TMapViewState::SnapToVertex(int x, int y, TMapXY& p) {
  // The tolerance is the diagonal of the snap steps, compared against pixel distances: steps of 5
  // and 5 give about 7.07.
  const double tolerance = std::hypot(SnapStepX, SnapStepY);
  double best = tolerance;
  bool found = false;
  for (const TLayerEntry& e : entries_) {
    if (!e.Visible) continue;
    for (TMapObject* o : e.Layer->Objects()) {
      // The selected object cannot snap to itself, and objects outside the extent are skipped
      // before any vertex is projected.
      if (o == SelectedObject || o->HasFlag(TMapObject::ofNoSelect)) continue;
      if (!MapRectIsSet(o->Bounds()) || !MapRectsTouch(o->Bounds(), extent_)) continue;
      for (const TMapPoint& v : o->Points()) {
        QPoint q;
        if (!MapLPtoDP(v.X, v.Y, q)) continue;
        const double d = std::hypot(double(q.x() - x), double(q.y() - y));
        // Strictly closer only, so of equally near vertices the first found wins; p is untouched
        // when none is within tolerance.
        if (d < best) {
          best = d;
          p = {v.X, v.Y};
          found = true;
        }
      }
    }
  }
  return found;
}

bool TMapViewState::ScreenToWorld(int x, int y, TMapXY& p) {
  if (!drawRect_.Contains(x, y)) return false;
  if (!MapDPtoLP(x, y, p)) return false;
  // Grid snapping returns at once, so vertex snapping and the isotropic constraint do not apply.
  if (SnapMode == 2) {
    // Step 5: X 12.3 gives Trunc(17.3 / 5) = 3, so 15; X 10 also gives 15; X -3 gives Trunc(0.4) =
    // 0, so 0.
    if (SnapStepX > 0) p.X = double(Trunc((p.X + SnapStepX) / SnapStepX)) * SnapStepX;
    if (SnapStepY > 0) p.Y = double(Trunc((p.Y + SnapStepY) / SnapStepY)) * SnapStepY;
    return true;
  }
  // Vertex snapping applies only while placing or moving points; without a near vertex p stays
  // unsnapped.
  if (SnapMode == 1 &&
      (mode_ == emCreateObject || mode_ == emInsertPoint || mode_ == emMovePoint || mode_ == emMoveNewPoint))
    SnapToVertex(x, y, p);
  // While creating an isotropic object that has a first point, the cursor pixel is constrained
  // against that point's pixel by SnapDiagonal and converted back, replacing any vertex snap.
  if (mode_ == emCreateObject && SelectedObject && HasCap(SelectedObject->GetEditCaps(), ecIsotropic) &&
      SelectedObject->PointCount() > 0) {
    QPoint a;
    if (MapLPtoDP(SelectedObject->Point(0).X, SelectedObject->Point(0).Y, a)) {
      double px = x, py = y;
      projection_->SnapDiagonal(px, py, a.x(), a.y(), x, y);
      if (auto ix = TryTrunc(px), iy = TryTrunc(py); ix && iy) MapDPtoLP(int(*ix), int(*iy), p);
    }
  }
  // True even when snapping or the constraint could not be applied; p then holds the last point
  // reached.
  return true;
}

void TMapViewState::SetSnapKind(uint8_t kind) {
  SnapKind = kind;
  // Kind 0 gives steps of 5, kind 1 gives 20, and any other kind 40, on both axes.
  SnapStepX = SnapStepY = kind == 0 ? 5 : kind == 1 ? 20 : 40;
  Statistic(siSnapChanged, int32_t(SnapKind));
}

void TMapViewState::SetShowSnapPoints(bool on) {
  ShowSnapPoints = on;
  Statistic(siSnapChanged, ShowSnapPoints);
}

// ---- maps and layer entries -----------------------------------------------------------------

void TMapViewState::AddMap(TMap* map) {
  // Null and already present maps are ignored; each added map sets the view's coordinate system to
  // its own, so the last added decides.
  if (!map || std::find(maps_.begin(), maps_.end(), map) != maps_.end()) return;
  coordSystem_ = map->CoordSystem();
  maps_.push_back(map);
  FillViewLayersFromMap(map);
}

void TMapViewState::RemoveMap(TMap* map) {
  // Drops the map, its layer entries, the active and selected pointers into it and an object under
  // construction from it.
  maps_.erase(std::remove(maps_.begin(), maps_.end(), map), maps_.end());
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const TLayerEntry& e) { return e.Layer->Map() == map; }),
                 entries_.end());
  if (ActiveLayer && ActiveLayer->Map() == map) ActiveLayer = nullptr;
  if (SelectedObject && SelectedObject->Map() == map) SelectedObject = nullptr;
  if (TMapObject* o = edit_->UnderConstruction(); o && o->Map() == map) edit_->ObjectDestroying(*o);
  edit_->History().clear();  // its steps name objects of the map that left
}

// Clears what RemoveMap clears for all maps; the extent and coordinate system stay.
void TMapViewState::ClearView() {
  ViewID = UnassignedID;  // an anonymous view again
  ActiveView.clear();
  maps_.clear();
  entries_.clear();
  ActiveLayer = nullptr;
  SelectedObject = nullptr;
  if (TMapObject* o = edit_->UnderConstruction()) edit_->ObjectDestroying(*o);
  edit_->History().clear();
}

TMap* TMapViewState::PrimaryMap() const {
  // The first map without Work set; null when there is none.
  for (TMap* m : maps_)
    if (!m->Work) return m;
  return nullptr;
}

void TMapViewState::FillViewLayersFromMap(TMap* map) {
  // Null means the primary map, and an EMapError is thrown when there is none.
  if (!map) map = PrimaryMap();
  if (!map) throw EMapError(QStringLiteral("No map set in FVLFM"));
  // The map's entries are removed and appended again in group and layer order with each layer's
  // own visibility; other maps' entries keep their places ahead of them.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const TLayerEntry& e) { return e.Layer->Map() == map; }),
                 entries_.end());
  for (TMapLayerGroup* g : map->LayerGroups())
    for (TMapLayer* l : g->Layers()) entries_.push_back({l, l->Visible()});
  // The active layer is dropped when it has no entry or cannot be edited.
  if (ActiveLayer && (LayerEntryIndex(ActiveLayer) < 0 || !ActiveLayer->HasFlag(TMapLayer::lfEdit))) ActiveLayer = nullptr;
}

void TMapViewState::SetLayerVisible(TMapLayer* layer, bool visible) {
  // Unlike SetEntryVisible, this changes the layer's own flag too, and a null layer throws.
  if (!layer) throw EMapError(QStringLiteral("AVL"));
  layer->SetVisible(visible);
  const int i = LayerEntryIndex(layer);
  if (i >= 0)
    entries_[size_t(i)].Visible = visible;
  else
    entries_.push_back({layer, visible});
}

void TMapViewState::SetEntryVisible(TMapLayer* layer, bool visible) {
  if (!layer) return;
  const int i = LayerEntryIndex(layer);
  if (i >= 0)
    entries_[size_t(i)].Visible = visible;
  else
    entries_.push_back({layer, visible});
}

void TMapViewState::RemoveLayerEntry(TMapLayer* layer) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const TLayerEntry& e) { return e.Layer == layer; }),
                 entries_.end());
}

int TMapViewState::LayerEntryIndex(const TMapLayer* layer) const {
  // Linear search; the first matching entry, or -1.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Layer == layer) return int(i);
  return -1;
}

// Writes the view's order and visibility back to the layers. lfVisible is cleared on every layer
// first, so layers without an entry end up hidden.
void TMapViewState::SyncLayerOrder() {
  for (TMap* m : maps_)
    for (TMapLayerGroup* g : m->LayerGroups())
      for (TMapLayer* l : g->Layers()) l->AssignFlags(uint16_t(l->Flags() & ~TMapLayer::lfVisible));
  // Walks backwards, moving each layer to position 0: entries A, B, C of one group end in order A,
  // B, C. Erasing at i does not move entries still to be visited.
  for (size_t i = entries_.size(); i-- > 0;) {
    try {
      TMapLayer* l = entries_[i].Layer;
      // Entries whose layer has no group are dropped.
      if (!l->Group()) {
        entries_.erase(entries_.begin() + long(i));
        continue;
      }
      l->Group()->MoveLayer(l, 0);
      l->AssignFlags(uint16_t(entries_[i].Visible ? (l->Flags() | TMapLayer::lfVisible)
                                                  : (l->Flags() & ~TMapLayer::lfVisible)));
    } catch (const Exception&) {
      Prompts().information(QStringLiteral("Visible Layer error on item ") + QString::number(i));
    }
  }
}

// ---- notifications from the manager -----------------------------------------------------------

void TMapViewState::MapObjectDestroying(TMapObject& object) {
  // Clears the selection before the editor hears of the object.
  if (SelectedObject == &object) SelectedObject = nullptr;
  edit_->ObjectDestroying(object);
}

void TMapViewState::MapLayerDestroying(TMapLayer& layer) {
  // The editor is told first; then the entry and any active or selected pointer into the layer go.
  edit_->LayerDestroying(layer);
  RemoveLayerEntry(&layer);
  if (ActiveLayer == &layer) ActiveLayer = nullptr;
  if (SelectedObject && SelectedObject->Layer() == &layer) SelectedObject = nullptr;
}

void TMapViewState::MapLayerGroupDestroying(TMapLayerGroup& group) {
  // Each layer of the group is handled as if destroyed alone.
  for (TMapLayer* l : group.Layers()) MapLayerDestroying(*l);
}

void TMapViewState::MapDestroying(TMap& map) { RemoveMap(&map); }

// ---- modes and the mouse ------------------------------------------------------------------------

void TMapViewState::SetEditMode(TMapEditMode mode) {
  if (mode != emZoom && mode != emEndZoom) {
    edit_->SetMode(mode);
    return;
  }
  // The zoom box interrupts a mode and returns to it without running its entry actions
  // again (which would deselect, or drop an object being created).
  if (mode == emEndZoom) mode = previousMode_;
  // The changing callback sees the new mode while mode_ still holds the old one.
  if (OnEditModeChanging) OnEditModeChanging(mode);
  // Saved only when entering the zoom box from another mode: from emCreateObject, emZoom saves
  // emCreateObject and emEndZoom restores it; a repeated emZoom does not overwrite it.
  if (mode == emZoom && mode_ != emZoom) previousMode_ = mode_;
  mode_ = mode;
  if (OnEditModeChanged) OnEditModeChanged(mode_);
  Statistic(siEditMode, int32_t(mode_));
}

void TMapViewState::MousePress(TMouseButton button, int x, int y, TKeyState keys) {
  TMapXY p;
  if (button == TMouseButton::Left) {
    if (!ScreenToWorld(x, y, p)) return;
    // The anchor Pan measures drags from.
    pressPoint_ = p;
    if (keys.Ctrl) {
      CentreOn(p.X, p.Y);
      Invalidate();
      return;
    }
    if (mode_ == emDragMap)
      SetEditMode(emDraggingMap);
    else
      edit_->LeftPress(p, x, y);
    return;
  }
  // The middle button does nothing.
  if (button != TMouseButton::Right) return;
  if (!drawRect_.Contains(x, y)) return;
  const bool creating = mode_ == emCreateObject && SelectedObject;
  // Right clicks while creating or measuring go to the editor with the unsnapped point.
  if (creating || mode_ == emMeasureDistance || mode_ == emMeasureDistanceGotFirst) {
    if (MapDPtoLP(x, y, p)) edit_->RightPress(p, x, y);
    return;
  }
  // Shift with a right click zooms out by the Shift step unless creating; Ctrl held too takes the
  // Ctrl step.
  if (keys.Shift && mode_ != emCreateObject) {
    ZoomOut(keys);
    return;
  }
  SetEditMode(emZoom);
  // The zoom box starts as one pixel; MouseMove moves its End.
  rubber_ = {true, QPoint(x, y), QPoint(x, y)};
}

void TMapViewState::Pan(const TMapXY& current) {
  Zoomed(true);
  // How far the grabbed point moved in world units; the extent shifts the opposite way so that
  // point stays under the cursor.
  double dx = current.X - pressPoint_.X, dy = current.Y - pressPoint_.Y;
  if (Limited) {
    // A shift that would push an edge outside Limits is cancelled for that axis, not shortened.
    if (extent_.West - dx < Limits.West || extent_.East - dx > Limits.East) dx = 0;
    if (extent_.South - dy < Limits.South)
      dy = 0;
    else if (extent_.North - dy > Limits.North)
      dy = 0;
  }
  // MGA projections skip the bounds test.
  if (!dynamic_cast<TMapMGA*>(projection_.get())) {
    // A shift that the projection's bounds would have to correct is not made.
    auto clamps = [&](double sx, double sy) {
      double x1 = extent_.West - sx, y1 = extent_.North - sy, x2 = extent_.East - sx, y2 = extent_.South - sy;
      try {
        return projection_->ConstrainExtent(x1, y1, x2, y2);
      } catch (const Exception&) {
        return true;
      }
    };
    // Each axis is tested alone, so a blocked horizontal shift still lets a vertical one through.
    if (dx != 0 && clamps(dx, 0)) dx = 0;
    if (dy != 0 && clamps(0, dy)) dy = 0;
  }
  // An applied shift leaves the anchor where it was; a cancelled one moves it to the cursor, so
  // blocked movement does not build up.
  pressPoint_ = {current.X - dx, current.Y - dy};
  SetExtent(extent_.West - dx, extent_.North - dy, extent_.East - dx, extent_.South - dy);
  Invalidate();
  Zoomed(false);
}

void TMapViewState::MouseMove(int x, int y, TKeyState) {
  TMapXY p;
  // Outside the draw rectangle nothing happens, not even a rubber band update.
  if (!ScreenToWorld(x, y, p)) return;
  Statistic(siMousePosition, p);
  if (rubber_.Showing) {
    rubber_.End = QPoint(x, y);
    Invalidate();
  }
  if (mode_ == emDraggingMap)
    Pan(p);
  else
    edit_->MouseMove(p, x, y);
}

void TMapViewState::MouseRelease(TMouseButton button, int x, int y, TKeyState) {
  if (button == TMouseButton::Left && (mode_ == emMovePoint || mode_ == emMoveNewPoint)) {
    // A drag ends where the mouse is let go, inside the view or not.
    TMapXY p;
    // Inside the view the release point is snapped; outside it is converted as it is.
    if (!(drawRect_.Contains(x, y) ? ScreenToWorld(x, y, p) : MapDPtoLP(x, y, p))) return;
    edit_->LeftRelease(p, x, y);
    return;
  }
  if (!drawRect_.Contains(x, y)) {
    // A zoom box released outside the view still ends; nothing else happens out there.
    if (mode_ != emZoom) return;
  }
  switch (mode_) {
    case emZoom: {
      const bool showing = rubber_.Showing;
      rubber_.Showing = false;
      const QPoint a = rubber_.Start, b = rubber_.End;
      // A box under 8 pixels wide or 6 high counts as a click: 10 by 4 shows the popup menu, or
      // the circle statistics when no menu was shown and a circle is selected.
      if (showing && std::abs(b.x() - a.x()) >= 8 && std::abs(b.y() - a.y()) >= 6) {
        TMapXY p1, p2;
        if (MapDPtoLP(a.x(), a.y(), p1) && MapDPtoLP(b.x(), b.y(), p2)) {
          Zoomed(true);
          // SetExtent orders the corners, so the box may be dragged in any direction.
          SetExtent(p1.X, p1.Y, p2.X, p2.Y);
          Zoomed(false);
        }
      } else {
        const bool menu = OnPopupMenu && OnPopupMenu(x, y);
        if (!menu && SelectedObject && SelectedObject->ObjectType() == otCircle)
          edit_->ShowCircleStatistics(SelectedObject);
      }
      // Returns to the mode saved when the box began.
      SetEditMode(emEndZoom);
      break;
    }
    case emDraggingMap: SetEditMode(emDragMap); break;
    default: break;
  }
  // Every release that gets this far redraws.
  Invalidate();
}

void TMapViewState::Invalidate() {
  if (OnInvalidate) OnInvalidate();
}

// ---- saving -------------------------------------------------------------------------------------

bool TMapViewState::IsModified() const {
  for (TMap* m : maps_)
    if (m->IsModified()) return true;
  return false;
}

void TMapViewState::ResetForViewChange() {
  // Back to selection with no active layer and no selected object.
  SetEditMode(emSelectObject);
  edit_->SetActiveLayer(nullptr);
  SelectedObject = nullptr;
}

void TMapViewState::SaveMaps() {
  SetEditMode(emSelectObject);
  edit_->SetActiveLayer(nullptr);  // tells the window's current-layer panel
  SelectedObject = nullptr;
  // Each map is saved after the same reset as ResetForViewChange, under a wait cursor.
  WaitCursor busy;
  for (TMap* m : maps_) m->Save();
}

Answer TMapViewState::AskSaveChanges() {
  // With nothing modified, Yes is returned without asking; any answer other than Yes is returned
  // without saving.
  if (!IsModified()) return Answer::Yes;
  const Answer a = Prompts().confirmCancel(QStringLiteral("Save changes?"));
  if (a == Answer::Yes) SaveMaps();
  return a;
}

}  // namespace trevanix
