/*
 * Keeps the state of a layer-manager dialog for one map: a selected group and layer of that map,
 * held as identifiers and looked up through the manager on each use. The constructor fixes the map
 * and an initial selection. Commands on layers and groups act on the current selection and end in
 * Change, which sets changed_, marks the map's structure changed and broadcasts siMapsChanged.
 * Dragging a layer moves it, merges its objects into another layer, or moves it into another
 * group. Ok requires both a group and a layer, refills the view's layer entries of every map and
 * returns the chosen layer.
 */
#include "render/LayerManagerModel.h"

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "render/LayerBarModel.h"
#include "render/MapEdit.h"

namespace trevanix {

namespace {

constexpr uint8_t kUnlistedGroupFlags = 0x08 | 0x10;

template <class List, class T>
int IndexIn(const List& list, const T* item) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == item) return i;
  return -1;
}

}  // namespace

LayerManagerModel::LayerManagerModel(TMapViewState& view, TMap* map, TMapLayer* layer) : view_(view) {
  // The view's layer order is synchronised before any list is read.
  view_.SyncLayerOrder();
  if (!map) map = view_.PrimaryMap();
  // Without a map from the caller or the view, construction fails with EMapError.
  if (!map) throw EMapError(QStringLiteral("No maps for current view!"));
  mapID_ = map->MapID();
  // A given layer is selected only when it belongs to this map. Otherwise the first listed group
  // is selected, which is the last group in the map's list.
  if (layer && layer->Map() == map) {
    groupID_ = layer->Group()->LayerGroupID();
    layerID_ = layer->LayerID();
  } else {
    const std::vector<TMapLayerGroup*> groups = Groups();
    if (!groups.empty()) groupID_ = groups.front()->LayerGroupID();
  }
}

TMap* LayerManagerModel::Map() const { return view_.Manager() ? view_.Manager()->FindMap(mapID_) : nullptr; }

std::vector<TMapLayerGroup*> LayerManagerModel::Groups() const {
  std::vector<TMapLayerGroup*> out;
  TMap* map = Map();
  if (!map) return out;
  // Walks the map's list from the end, leaving out groups with any flag bit of
  // kUnlistedGroupFlags.
  for (int i = map->LayerGroups().Count() - 1; i >= 0; --i) {
    TMapLayerGroup* g = map->LayerGroups()[i];
    if (!(g->Flags() & kUnlistedGroupFlags)) out.push_back(g);
  }
  return out;
}

std::vector<TMapLayer*> LayerManagerModel::Layers() const {
  std::vector<TMapLayer*> out;
  if (TMapLayerGroup* g = SelectedGroup())
    for (int i = g->Layers().Count() - 1; i >= 0; --i) out.push_back(g->Layers()[i]);
  return out;
}

TMapLayerGroup* LayerManagerModel::SelectedGroup() const {
  TMapLayerGroup* g = groupID_ && view_.Manager() ? view_.Manager()->FindLayerGroup(groupID_) : nullptr;
  // A group of another map, or one that no longer exists, counts as no selection.
  return g && g->Map() == Map() ? g : nullptr;
}

TMapLayer* LayerManagerModel::SelectedLayer() const {
  TMapLayer* l = layerID_ && view_.Manager() ? view_.Manager()->FindLayer(layerID_) : nullptr;
  // A layer counts as selected only while it is in the selected group.
  return l && l->Group() == SelectedGroup() ? l : nullptr;
}

void LayerManagerModel::SelectGroup(TMapLayerGroup* group) {
  groupID_ = group ? group->LayerGroupID() : 0;
  // Changing the group drops a selected layer that is not in the new group.
  if (!SelectedLayer()) layerID_ = 0;
}

void LayerManagerModel::SelectLayer(TMapLayer* layer) {
  // SelectGroup comes first; it may clear layerID_, which is then set here.
  if (layer) SelectGroup(layer->Group());
  layerID_ = layer ? layer->LayerID() : 0;
}

QString LayerManagerModel::SelectionText() const {
  TMapLayerGroup* g = SelectedGroup();
  TMapLayer* l = SelectedLayer();
  // Missing parts are empty. For example, with a group and no layer the text is "Name - ".
  return (g ? g->Name() : QString()) + QStringLiteral(" - ") + (l ? l->Name() : QString());
}

QString LayerManagerModel::LayerCell(const TMapLayer& layer, int column) {
  switch (column) {
    // Column 0 shows "*" for a layer whose Flags() value is 128 or more.
    case 0: return layer.Flags() >= 128 ? QStringLiteral("*") : QString();
    case 1: return layer.Name();
    case 2: return layer.Visible() ? QStringLiteral("Show") : QStringLiteral("Hide");
    case 3: return layer.HasFlag(TMapLayer::lfEdit) ? QStringLiteral("Edit") : QStringLiteral("Locked");
    default: return {};
  }
}

void LayerManagerModel::Change() {
  changed_ = true;
  if (TMap* map = Map()) map->StructureChanged = 1;
  if (view_.Manager()) view_.Manager()->Broadcast(siMapsChanged);
}

TMapLayerGroup* LayerManagerModel::RequireGroup() const {
  TMapLayerGroup* g = SelectedGroup();
  if (!g) throw EMapError(QStringLiteral("No Layer Group is selected"));
  return g;
}

TMapLayer* LayerManagerModel::RequireLayer() const {
  TMapLayer* l = SelectedLayer();
  if (!l) throw EMapError(QStringLiteral("No Layer selected"));
  return l;
}

// ---- layers ---------------------------------------------------------------------------------

void LayerManagerModel::ToggleVisible(TMapLayer* layer) {
  if (!layer) return;
  layer->SetVisible(!layer->Visible());
  Change();
}

void LayerManagerModel::ToggleEdit(TMapLayer* layer) {
  if (!layer) return;
  layer->SetFlag(TMapLayer::lfEdit, !layer->HasFlag(TMapLayer::lfEdit));
  Change();
}

void LayerManagerModel::LayerAdded(TMapLayer* layer) {
  if (!layer) return;
  SelectLayer(layer);
  Change();
}

void LayerManagerModel::DeleteLayer() {
  // The active layer is cleared before the selection is checked, so it is cleared even when
  // RequireLayer throws.
  view_.Edit().SetActiveLayer(nullptr);
  TMapLayer* l = RequireLayer();
  if (l->HasFlag(TMapLayer::lfFixed)) {
    Prompts().information(QStringLiteral("This is a required layer which cannot be deleted."));
    return;
  }
  if (!Prompts().confirm(QStringLiteral("Delete the Layer \"%1?\"").arg(l->Name()))) return;
  // The group is taken before Destroy so its bounds can be recalculated afterwards.
  TMapLayerGroup* g = l->Group();
  l->Destroy();
  layerID_ = 0;
  if (view_.OnStatistics) view_.OnStatistics(siMapsChanged, {});
  g->RecalcBounds();
  Change();
}

void LayerManagerModel::MoveLayer(int step) {
  TMapLayer* l = RequireLayer();
  TMapLayerGroup* g = RequireGroup();
  // Layers() lists the group in reverse, so step +1 moves the layer up in the display. A target
  // outside the list does nothing.
  const int to = IndexIn(g->Layers(), l) + step;
  if (to < 0 || to >= g->Layers().Count()) return;
  g->MoveLayer(l, to);
  Change();
}

void LayerManagerModel::AllVisible(bool visible) {
  for (TMapLayer* l : Layers()) l->SetVisible(visible);
  Change();
}

void LayerManagerModel::RenameLayer(const QString& name) {
  TMapLayer* l = RequireLayer();
  CheckLayerName(*l->Map(), name, l);
  l->SetName(name.trimmed());
  Change();
}

// ---- groups ---------------------------------------------------------------------------------

TMapLayerGroup* LayerManagerModel::NewGroup() {
  TMap* map = Map();
  if (!map) return nullptr;
  QString name = QStringLiteral("Group ") + QString::number(view_.Manager()->NewID(QStringLiteral("UsrGroupID")));
  // Same prompt loop as the layer bar's AddLayerGroup, but the new group also becomes the
  // selection.
  for (int tries = 0; tries < 1000; ++tries) {
    const std::optional<QString> answer = Prompts().inputText(
        QStringLiteral("New Layer Group"), QStringLiteral("Enter a name for this layer group :"), name);
    if (!answer || answer->trimmed().isEmpty()) return nullptr;
    name = answer->trimmed();
    try {
      CheckGroupName(*map, name, nullptr);
    } catch (const EMapError& e) {
      Prompts().information(e.message());
      continue;
    }
    TMapLayerGroup* g = map->AddLayerGroup(name);
    SelectGroup(g);
    Change();
    return g;
  }
  return nullptr;
}

void LayerManagerModel::DeleteGroup() {
  view_.Edit().SetActiveLayer(nullptr);
  TMapLayerGroup* g = RequireGroup();
  bool fixed = g->HasFlag(TMapLayerGroup::gfFixed);
  for (TMapLayer* l : g->Layers()) fixed = fixed || l->HasFlag(TMapLayer::lfFixed);
  if (fixed)
    throw EMapError(QStringLiteral("Layer Group \"%1\" contains standard layers, which cannot be deleted\r\r"
                                   "If nescessary to delete this group, move the layers to another group")
                        .arg(g->Name()));
  if (!Prompts().confirm(QStringLiteral("Delete the Layer Group \"%1?\"\r\rBeware, this will delete all the layers in "
                                        "the group also!")
                             .arg(g->Name())))
    return;
  g->Destroy();
  groupID_ = layerID_ = 0;
  if (view_.OnStatistics) view_.OnStatistics(siMapsChanged, {});
  // After the group is gone, the first listed group is selected when any remains.
  const std::vector<TMapLayerGroup*> groups = Groups();
  if (!groups.empty()) SelectGroup(groups.front());
  Change();
}

void LayerManagerModel::MoveGroup(int step) {
  TMapLayerGroup* g = RequireGroup();
  TMap* map = g->Map();
  const int to = IndexIn(map->LayerGroups(), g) + step;
  if (to < 0 || to >= map->LayerGroups().Count()) return;
  map->MoveLayerGroup(g, to);
  Change();
}

void LayerManagerModel::RenameGroup(const QString& name) {
  TMapLayerGroup* g = RequireGroup();
  CheckGroupName(*g->Map(), name, g);
  g->SetName(name.trimmed());
  Change();
}

// ---- dragging -------------------------------------------------------------------------------

bool LayerManagerModel::CanDropOnLayer(const TMapLayer* dragged, const TMapLayer* target) const {
  return dragged && target && dragged != target && dragged->Group() == target->Group();
}

bool LayerManagerModel::CanDropOnGroup(const TMapLayer* dragged, const TMapLayerGroup* group) const {
  return dragged && group && dragged->Group() != group && group->Map() == dragged->Map();
}

int LayerManagerModel::DropOnLayer(TMapLayer* dragged, TMapLayer* target, TLayerDropChoice choice) {
  if (!CanDropOnLayer(dragged, target)) return 0;
  // A plain move only reorders the layers and returns 0.
  if (choice == TLayerDropChoice::Move) {
    MoveLayerAbove(*dragged, *target);
    Change();
    return 0;
  }
  view_.Edit().SetActiveLayer(nullptr);
  TMapManager* manager = view_.Manager();
  // The manager's NotifyOff value is saved across EndUpdate and restored on both paths, so the
  // merge leaves it as it found it.
  const bool bulk = manager->NotifyOff;
  manager->EndUpdate();
  int moved = 0;
  try {
    moved = MoveLayerObjects(*dragged, *target);
  } catch (...) {
    manager->NotifyOff = bulk;
    throw;
  }
  manager->NotifyOff = bulk;
  target->RecalcBounds();
  Change();
  const QString name = dragged->Name();
  // The count is shown, and the user then decides whether the dragged layer, now emptied, is
  // destroyed.
  if (Prompts().confirm(QStringLiteral("Merged %1 objects from \"%2\" into \"%3\"\r\rDelete the empty layer \"%4\"?")
                            .arg(moved)
                            .arg(name, target->Name(), name))) {
    dragged->Destroy();
    if (view_.OnStatistics) view_.OnStatistics(siMapsChanged, {});
  }
  // The target is selected even when the dragged layer was kept.
  SelectLayer(target);
  return moved;
}

void LayerManagerModel::DropOnGroup(TMapLayer* dragged, TMapLayerGroup* group) {
  if (!CanDropOnGroup(dragged, group)) return;
  // Only Yes moves the layer; No and Cancel both leave it where it is.
  if (Prompts().confirmCancel(QStringLiteral("Move the layer \" %1 \" into the layer group \" %2 \"?")
                                  .arg(dragged->Name(), group->Name())) != Answer::Yes)
    return;
  dragged->SetGroup(group);
  Change();
}

TMapLayer* LayerManagerModel::Ok() {
  // Throws EMapError unless both a group and a layer are selected, before anything is refilled.
  RequireGroup();
  TMapLayer* l = RequireLayer();
  for (TMap* m : view_.Maps()) view_.FillViewLayersFromMap(m);
  if (view_.Manager()) view_.Manager()->Broadcast(siMapsChanged);
  return l;
}

}  // namespace trevanix
