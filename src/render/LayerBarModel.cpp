/*
 * Turns the view's primary map into the rows of a layer bar and carries out what the bar's
 * presses, drags and context-menu commands do to the model. Rows store group and layer
 * identifiers, and LayerOf and GroupOf look them up again through the manager each time they are
 * used. A press records pressedRow_, and every later drag or menu command acts on that row. Each
 * command that changes the model ends in Changed, which rebuilds the view's layer entries for the
 * map, refills the rows and redraws. Name checks are shared with the layer manager through
 * CheckLayerName and CheckGroupName.
 */
#include "render/LayerBarModel.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "geo/CoordSystems.h"
#include "render/MapEdit.h"
#include "store/model/MapList.h"

namespace trevanix {

namespace {

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// Groups that carry gfManualLoad get no row in the bar.
bool Listed(const TMapLayerGroup* g) { return !g->HasFlag(TMapLayerGroup::gfManualLoad); }

// Linear search by pointer, giving -1 when the layer is not in the list; callers treat -1 as
// "cannot move".
int IndexOf(const TMapLayers& list, const TMapLayer* layer) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == layer) return i;
  return -1;
}

int IndexOf(const TMapLayerGroups& list, const TMapLayerGroup* group) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == group) return i;
  return -1;
}

// Clears the flag even when filling throws.
struct Guard {
  bool& flag;
  explicit Guard(bool& f) : flag(f) { flag = true; }
  ~Guard() { flag = false; }
};

}  // namespace

// The name is trimmed before the checks and every layer of the map is compared, unlisted groups
// included. For example, "Roads " clashes with an existing "roads" unless that layer is except, so
// a layer can be renamed to a different case of its own name.
void CheckLayerName(const TMap& map, const QString& name, const TMapLayer* except) {
  const QString n = name.trimmed();
  if (n.isEmpty()) throw EMapError(QStringLiteral("Please supply a new name, or select Cancel..."));
  if (n.contains(QLatin1Char('"'))) throw EMapError(QStringLiteral("A layer name cannot hold a double quote (\")."));
  const QString lowered = n.toLower();
  for (TMapLayerGroup* g : map.LayerGroups())
    for (TMapLayer* l : g->Layers())
      if (l != except && l->Name().trimmed().toLower() == lowered)
        throw EMapError(QStringLiteral("A Layer called ") + Quoted(n) + QStringLiteral(" already exists."));
}

// Works like CheckLayerName, but compares against the map's groups rather than its layers.
void CheckGroupName(const TMap& map, const QString& name, const TMapLayerGroup* except) {
  const QString n = name.trimmed();
  if (n.isEmpty()) throw EMapError(QStringLiteral("Please supply a new name, or select Cancel..."));
  if (n.contains(QLatin1Char('"')))
    throw EMapError(QStringLiteral("A layer group name cannot hold a double quote (\")."));
  const QString lowered = n.toLower();
  for (TMapLayerGroup* g : map.LayerGroups())
    if (g != except && g->Name().trimmed().toLower() == lowered)
      throw EMapError(QStringLiteral("A layer group called ") + Quoted(n) + QStringLiteral(" already exists."));
}

// ---- rows -----------------------------------------------------------------------------------

std::vector<LayerBarRow> LayerBarModel::BuildRows(const TMap* map) {
  std::vector<LayerBarRow> rows;
  if (!map) return rows;
  const TMapLayerGroups& groups = map->LayerGroups();
  // Walks the map's lists from the end, so the last group and the last layer of a group appear at
  // the top of the bar.
  for (int gi = groups.Count() - 1; gi >= 0; --gi) {
    TMapLayerGroup* g = groups[gi];
    if (!Listed(g)) continue;
    const int32_t gid = g->LayerGroupID();
    rows.push_back({true, gid, 0, g->Name()});
    // A collapsed group still gets its own header row; only its layers are left out.
    if (g->Collapsed()) continue;
    const TMapLayers& layers = g->Layers();
    for (int li = layers.Count() - 1; li >= 0; --li)
      rows.push_back({false, gid, layers[li]->LayerID(), layers[li]->Name()});
  }
  return rows;
}

void LayerBarModel::Refresh() {
  // A Refresh called while one is running returns at once instead of refilling rows_ underneath
  // it.
  if (refilling_) return;
  Guard guard(refilling_);
  rows_.clear();
  rows_ = BuildRows(view_.PrimaryMap());
  // A pressed row index past the new end is dropped, so menu commands find no row instead of
  // reading beyond rows_.
  if (pressedRow_ >= RowCount()) pressedRow_ = -1;
}

int32_t LayerBarModel::ActiveLayerID() const {
  TMapLayer* a = view_.ActiveLayer;
  return a ? a->RawLayerID() : 0;
}

int LayerBarModel::ActiveRow() const {
  const int32_t id = ActiveLayerID();
  // Both 0 (no active layer) and UnassignedID have no row.
  if (!id || id == UnassignedID) return -1;
  for (int i = 0; i < RowCount(); ++i)
    if (!rows_[size_t(i)].isGroup && rows_[size_t(i)].layerID == id) return i;
  return -1;
}

int LayerBarModel::RowAt(int y) const {
  if (y < 0) return -1;
  // Rows all have the same height. For example, y = 40 gives 40 / 17 = 2, which is the third row
  // when at least three rows exist.
  const int row = y / kLayerBarRowHeight;
  return row < RowCount() ? row : -1;
}

TMapLayer* LayerBarModel::LayerOf(int row) const {
  // Group rows and vanished layers both give nullptr, as does a view without a manager.
  if (row < 0 || row >= RowCount() || rows_[size_t(row)].isGroup || !view_.Manager()) return nullptr;
  return view_.Manager()->FindLayer(rows_[size_t(row)].layerID);
}

TMapLayerGroup* LayerBarModel::GroupOf(int row) const {
  if (row < 0 || row >= RowCount() || !view_.Manager()) return nullptr;
  // Uses the row's groupID, which on a layer row is the layer's group. That lets menu commands on
  // a layer row reach its group.
  return view_.Manager()->FindLayerGroup(rows_[size_t(row)].groupID);
}

std::array<int, 4> LayerBarModel::Icons(int row) const {
  // The slot order matches Press: a group shows collapse state then the group icon, and a layer
  // shows blank, lock state, visibility, then the active marker.
  std::array<int, 4> icons{liBlank, liBlank, liBlank, liBlank};
  if (row < 0 || row >= RowCount()) return icons;
  if (rows_[size_t(row)].isGroup) {
    TMapLayerGroup* g = GroupOf(row);
    if (!g) return icons;
    icons[0] = g->Collapsed() ? liCollapsed : liExpanded;
    icons[1] = liGroup;
    return icons;
  }
  TMapLayer* l = LayerOf(row);
  if (!l) return icons;
  const bool edit = l->HasFlag(TMapLayer::lfEdit);
  icons[1] = edit ? liEditable : liLocked;
  icons[2] = l->Visible() ? liVisible : liHidden;
  if (l == view_.ActiveLayer) icons[3] = edit ? liActiveEditable : liActiveLocked;
  return icons;
}

bool LayerBarModel::Bold(int row) const {
  TMapLayer* l = LayerOf(row);
  return l && l == view_.ActiveLayer;
}

void LayerBarModel::Changed(TMap* map) {
  // A null map skips rebuilding the view's layer entries but still refills the rows and redraws.
  if (map) view_.FillViewLayersFromMap(map);
  Refresh();
  view_.Invalidate();
}

// ---- presses --------------------------------------------------------------------------------

LayerBarPress LayerBarModel::Press(int row, int x, TMouseButton button) {
  if (row < 0 || row >= RowCount()) {
    // A press outside the rows also clears the menu's row.
    pressedRow_ = -1;
    return LayerBarPress::Nothing;
  }
  pressedRow_ = row;
  // The right button only chooses the row; the menu commands then read pressedRow_.
  if (button == TMouseButton::Right) return LayerBarPress::Menu;
  // For example, x = 35 gives 35 / 16 = slot 2, the visibility slot. A negative x gives slot -1,
  // which arms a drag on a group row and does nothing on a layer row.
  const int slot = x < 0 ? -1 : x / kLayerBarSlotWidth;
  if (rows_[size_t(row)].isGroup) {
    TMapLayerGroup* g = GroupOf(row);
    if (!g) return LayerBarPress::Nothing;
    if (slot == 0) {
      g->SetCollapsed(!g->Collapsed());
      Refresh();
      return LayerBarPress::Collapsed;
    }
    return LayerBarPress::DragArmed;
  }
  TMapLayer* l = LayerOf(row);
  // On layer rows only the left button acts.
  if (!l || button != TMouseButton::Left) return LayerBarPress::Nothing;
  switch (slot) {
    case 0: return LayerBarPress::DragArmed;
    case 1: {
      const bool edit = !l->HasFlag(TMapLayer::lfEdit);
      l->SetFlag(TMapLayer::lfEdit, edit);
      // A layer that becomes locked stops being the active layer.
      if (!edit && view_.ActiveLayer == l) view_.Edit().SetActiveLayer(nullptr);
      view_.Invalidate();
      return LayerBarPress::EditToggled;
    }
    case 2: {
      const bool visible = !l->Visible();
      l->SetVisible(visible);
      // The view keeps its own layer entries, so they are refilled after the visibility flag
      // changes.
      view_.FillViewLayersFromMap(l->Map());
      if (!visible && view_.ActiveLayer == l) view_.Edit().SetActiveLayer(nullptr);
      view_.Invalidate();
      return LayerBarPress::VisibleToggled;
    }
    default:
      // Slots 0 to 2 are handled above, so this slot < 3 test only catches the negative slot. A
      // locked layer cannot be made active.
      if (slot < 3 || !l->HasFlag(TMapLayer::lfEdit)) return LayerBarPress::Nothing;
      view_.Edit().SetActiveLayer(l);
      view_.Invalidate();
      return LayerBarPress::Activated;
  }
}

// ---- drag and drop --------------------------------------------------------------------------

bool LayerBarModel::BeginDrag() {
  // Clears any earlier drag so a failed start leaves Dragging() false.
  EndDrag();
  if (pressedRow_ < 0 || pressedRow_ >= RowCount()) return false;
  const LayerBarRow& r = rows_[size_t(pressedRow_)];
  if (r.isGroup) {
    if (!GroupOf(pressedRow_)) return false;
    draggedGroup_ = r.groupID;
  } else {
    TMapLayer* l = LayerOf(pressedRow_);
    if (!l) return false;
    draggedLayer_ = r.layerID;
    // A dragged layer also records its group; CanDrop compares that group with a group row it is
    // dropped on.
    draggedGroup_ = l->Group()->LayerGroupID();
  }
  return true;
}

bool LayerBarModel::CanDrop(int row) const {
  if (!Dragging() || row < 0 || row >= RowCount()) return false;
  const LayerBarRow& r = rows_[size_t(row)];
  TMapLayerGroup* target = GroupOf(row);
  // A non-null group also means the manager exists, so the Manager() call below is not null.
  if (!target) return false;
  if (draggedLayer_) {
    if (!view_.Manager()->FindLayer(draggedLayer_)) return false;
    // A layer dropped on a group row moves into that group, which must be a different one. Dropped
    // on a layer row, it lands by any other layer that still exists.
    if (r.isGroup) return r.groupID != draggedGroup_;
    return r.layerID != draggedLayer_ && LayerOf(row);
  }
  // A dragged group may land on any row of another group, whether a header row or one of its layer
  // rows.
  return target->LayerGroupID() != draggedGroup_;
}

bool LayerBarModel::Drop(int row) {
  // The destructor ends the drag on every return and on exceptions, whether the drop succeeds or
  // not.
  struct End {
    LayerBarModel& m;
    ~End() { m.EndDrag(); }
  } end{*this};
  if (!CanDrop(row)) return false;
  TMapManager* manager = view_.Manager();
  TMapLayerGroup* g = GroupOf(row);
  TMapLayer* t = rows_[size_t(row)].isGroup ? nullptr : LayerOf(row);
  if (draggedLayer_) {
    TMapLayer* l = manager->FindLayer(draggedLayer_);
    if (!l) return false;
    if (l->Group() == g) {
      // Lands directly before the target in the list: directly below its row in the bar.
      const int a = IndexOf(g->Layers(), l), b = IndexOf(g->Layers(), t);
      if (a < 0 || b < 0) return false;
      // With layers A, B, C, D and A dropped on C, a = 0 and b = 2, so A goes to index 1, the slot
      // before C once A has left index 0.
      g->MoveLayer(l, a < b ? b - 1 : b);
    } else {
      // Layers never move between maps.
      if (l->Map() != g->Map()) return false;
      l->SetGroup(g);
      // The target's index is taken after the layer has joined the group. A drop on a group header
      // leaves the layer wherever SetGroup puts it.
      if (t) g->MoveLayer(l, IndexOf(g->Layers(), t));
    }
  } else {
    TMap* map = view_.PrimaryMap();
    TMapLayerGroup* dragged = manager->FindLayerGroup(draggedGroup_);
    if (!map || !dragged) return false;
    const int a = IndexOf(map->LayerGroups(), dragged), b = IndexOf(map->LayerGroups(), g);
    if (a < 0 || b < 0) return false;
    // The dragged group takes the target group's index in the map's list.
    map->MoveLayerGroup(dragged, b);
  }
  Changed(g->Map());
  return true;
}

// ---- the menu -------------------------------------------------------------------------------

TMapLayerGroup* LayerBarModel::MenuGroup() const { return GroupOf(pressedRow_); }

QString LayerBarModel::MenuName() const {
  if (TMapLayer* l = LayerOf(pressedRow_)) return l->Name();
  if (TMapLayerGroup* g = GroupOf(pressedRow_)) return g->Name();
  return {};
}

void LayerBarModel::LayerAdded(TMapLayer* layer) {
  if (!layer) return;
  view_.Edit().SetActiveLayer(layer);
  Changed(layer->Map());
}

TMapLayerGroup* LayerBarModel::AddLayerGroup() {
  TMapLayerGroup* row = MenuGroup();
  if (!row) return nullptr;
  TMap* map = row->Map();
  // The default offered is "Group" followed by a fresh identifier from the manager's UsrGroupID
  // counter.
  QString name = QStringLiteral("Group ") + QString::number(view_.Manager()->NewID(QStringLiteral("UsrGroupID")));
  // Each clashing name is reported and asked for again with the rejected text as the default.
  // Cancel or an empty answer ends with nullptr, and so does running out of tries.
  for (int tries = 0; tries < 1000; ++tries) {
    const std::optional<QString> answer = Prompts().inputText(
        QStringLiteral("New Layer Group"), QStringLiteral("Enter a name for this layer group :"), name);
    if (!answer) return nullptr;
    name = answer->trimmed();
    if (name.isEmpty()) return nullptr;
    try {
      CheckGroupName(*map, name, nullptr);
    } catch (const EMapError& e) {
      Prompts().information(e.message());
      continue;
    }
    TMapLayerGroup* g = map->AddLayerGroup(name);
    Changed(map);
    return g;
  }
  return nullptr;
}

void LayerBarModel::Rename(const QString& name) {
  const QString n = name.trimmed();
  // A layer row is tried first; group rows, where LayerOf gives nullptr, fall through to the
  // group.
  if (TMapLayer* l = LayerOf(pressedRow_)) {
    CheckLayerName(*l->Map(), n, l);
    l->SetName(n);
    Changed(l->Map());
  } else if (TMapLayerGroup* g = GroupOf(pressedRow_)) {
    CheckGroupName(*g->Map(), n, g);
    g->SetName(n);
    // Renaming a group also marks the map's structure changed.
    g->Map()->StructureChanged = 1;
    Changed(g->Map());
  }
}

void LayerBarModel::Delete() {
  TMapLayerGroup* g = GroupOf(pressedRow_);
  if (!g) return;
  // The map is taken before anything is destroyed, because Changed needs it after the group may be
  // gone.
  TMap* map = g->Map();
  if (!rows_[size_t(pressedRow_)].isGroup) {
    TMapLayer* l = LayerOf(pressedRow_);
    if (!l) return;
    // A layer with lfFixed is never destroyed; only its objects are removed.
    if (l->HasFlag(TMapLayer::lfFixed)) {
      if (!Prompts().confirm(QStringLiteral("This is a standard layer, which cannot be deleted.  Do you want to delete "
                                            "all the objects on the layer?")))
        return;
      view_.Edit().SetActiveLayer(nullptr);
      try {
        l->EnsureLoaded();
        while (TMapObject* o = l->Objects().First()) o->Destroy();
        l->SetModified(true);
      } catch (...) {
        // Bounds are recalculated for whatever was removed before the exception passes on.
        g->RecalcBounds();
        throw;
      }
      g->RecalcBounds();
    } else {
      if (!Prompts().confirm(QStringLiteral("Delete the Layer ") + Quoted(l->Name() + QLatin1Char('?')))) return;
      view_.Edit().SetActiveLayer(nullptr);
      l->Destroy();
      map->StructureChanged = 1;
      if (view_.OnStatistics) view_.OnStatistics(siMapsChanged, {});
    }
  } else {
    bool fixed = g->HasFlag(TMapLayerGroup::gfFixed);
    // One fixed layer is enough to refuse the whole group, and the refusal comes before the user
    // is asked.
    for (TMapLayer* l : g->Layers()) fixed = fixed || l->HasFlag(TMapLayer::lfFixed);
    if (fixed)
      throw EMapError(QStringLiteral("Layer Group ") + Quoted(g->Name()) +
                      QStringLiteral(" contains standard layers, which cannot be deleted\r\rIf nescessary to delete "
                                     "this group, move the layers to another group"));
    if (!Prompts().confirm(QStringLiteral("Delete the Layer Group ") + Quoted(g->Name() + QLatin1Char('?')) +
                           QStringLiteral("\r\rBeware, this will delete all the layers in the group also!")))
      return;
    view_.Edit().SetActiveLayer(nullptr);
    g->Destroy();
    map->StructureChanged = 1;
    if (view_.OnStatistics) view_.OnStatistics(siMapsChanged, {});
  }
  Changed(map);
}

void LayerBarModel::ShowAll(bool visible) {
  TMapLayerGroup* g = GroupOf(pressedRow_);
  if (!g) return;
  for (TMapLayer* l : g->Layers()) l->SetVisible(visible);
  // Hiding the group's layers also clears the active layer when it belongs to the group.
  if (!visible && view_.ActiveLayer && view_.ActiveLayer->Group() == g) view_.Edit().SetActiveLayer(nullptr);
  Changed(g->Map());
}

void LayerBarModel::MoveBy(int step) {
  TMapLayerGroup* g = GroupOf(pressedRow_);
  if (!g) return;
  try {
    if (TMapLayer* l = LayerOf(pressedRow_)) {
      // List indexes run opposite to the bar's rows, so step +1 (MoveUp) moves the row up in the
      // bar. A target index outside the list is ignored.
      const int to = IndexOf(g->Layers(), l) + step;
      if (to < 0 || to >= g->Layers().Count()) return;
      g->MoveLayer(l, to);
    } else if (rows_[size_t(pressedRow_)].isGroup) {
      TMap* map = g->Map();
      const int to = IndexOf(map->LayerGroups(), g) + step;
      if (to < 0 || to >= map->LayerGroups().Count()) return;
      map->MoveLayerGroup(g, to);
    }
  } catch (const Exception&) {
    // Changed is skipped too, so nothing is redrawn.
    return;  // a move that cannot be made leaves the order as it was
  }
  Changed(g->Map());
}

void LayerBarModel::ZoomTo() {
  TMapLayerGroup* g = GroupOf(pressedRow_);
  if (!g) return;
  view_.SetEditMode(emNone);
  // Wraps SetExtent in the view's optional before-zoom and after-zoom callbacks.
  auto zoom = [this](const TMapRect& r) {
    if (view_.BeforeZoom) view_.BeforeZoom();
    view_.SetExtent(r.West, r.North, r.East, r.South);
    if (view_.AfterZoom) view_.AfterZoom();
  };
  if (rows_[size_t(pressedRow_)].isGroup) {
    if (g->Layers().Count() == 0) {
      Prompts().information(QStringLiteral("The layer group ") + Quoted(g->Name()) +
                            QStringLiteral(" contains no layers, so it can't be zoomed to."));
      return;
    }
    // Only visible layers are loaded, so the group's bounds come from the layers that are drawn.
    for (TMapLayer* l : g->Layers())
      if (l->Visible()) l->EnsureLoaded();
    g->RecalcBounds();
    if (!MapRectIsSet(g->Bounds())) {
      Prompts().information(QStringLiteral("The Layer Group") + Quoted(g->Name()) +
                            QStringLiteral(" doesn't appear to contain any layers with objects."));
      return;
    }
    zoom(g->Bounds());
    bool anyVisible = false;
    for (TMapLayer* l : g->Layers()) anyVisible = anyVisible || l->Visible();
    // When every layer of the group is hidden, the last one in the list (the top row of the group)
    // is shown. It is made active if editable.
    if (!anyVisible) {
      TMapLayer* last = g->Layers()[g->Layers().Count() - 1];
      last->SetVisible(true);
      view_.FillViewLayersFromMap(g->Map());
      if (last->HasFlag(TMapLayer::lfEdit)) view_.Edit().SetActiveLayer(last);
    }
    Changed(g->Map());
    return;
  }
  TMapLayer* l = LayerOf(pressedRow_);
  if (!l) return;
  l->EnsureLoaded();
  l->RecalcBounds();
  const TMapRect b = l->Bounds();
  // The diagonal on the ground, in the layer's own coordinates (a failed measure counts as none).
  const bool set = MapRectIsSet(b);
  const double diagonal = set ? GroundDistance(l->Map()->CoordSystem(), {b.West, b.North}, {b.East, b.South}) : 0;
  // Written as !(diagonal >= 1.0) so that a NaN measure is also refused, as are bounds whose
  // corners are less than 1 apart on the ground.
  if (!(diagonal >= 1.0)) {
    Prompts().information(QStringLiteral("The Layer ") + Quoted(l->Name()) +
                          QStringLiteral(" doesn't appear to contain any objects."));
    return;
  }
  // The layer is drawn: visible in the layer and in the view's entries alike.
  l->SetVisible(true);
  view_.FillViewLayersFromMap(l->Map());
  if (l->HasFlag(TMapLayer::lfEdit)) view_.Edit().SetActiveLayer(l);
  zoom(b);
  Changed(l->Map());
}

}  // namespace trevanix
