/*
 * Creates a map's standard group and layers through find-or-create helpers that look in the group,
 * then the whole map, before adding, so repeated calls add nothing twice. Layers are placed by
 * moving them within their group's ordered list. Objects move between layers only after both are
 * loaded. Free layer and group names are found across every loaded map of a manager by appending "
 * (n)".
 */
#include "store/model/StandardLayers.h"

#include "base/Errors.h"

namespace trevanix {

QString StandardLayerGroupName() { return QStringLiteral("Standard Farm Layers"); }

const QStringList& StandardLayerNames() {
  // A function-local static built on the first call; its order is the creation order
  // AddStandardLayers follows.
  static const QStringList names = {
      QStringLiteral("Farm"),
      QStringLiteral("Paddocks"),
      QStringLiteral("Arable Areas"),
      QStringLiteral("Pipe Lines"),
      QStringLiteral("Sub Areas"),
      QStringLiteral("Note Positions"),
      QStringLiteral("Roads and Tracks"),
      QStringLiteral("Power Lines"),
      QStringLiteral("Cables"),
      QStringLiteral("Areas of Bush"),
      QStringLiteral("Areas of Salt"),
      QStringLiteral("Water Courses"),
      QStringLiteral("Contours"),
      QStringLiteral("Soil Types"),
      QStringLiteral("Symbols"),
      QStringLiteral("Print Areas"),
  };
  return names;
}

TMapLayerGroup* EnsureLayerGroup(TMap& map, const QString& name) {
  // Lookup comes first, so a second call returns the same group instead of adding another.
  if (TMapLayerGroup* g = map.FindLayerGroupByName(name)) return g;
  return map.AddLayerGroup(name);
}

TMapLayer* EnsureLayer(TMapLayerGroup& group, const QString& name) {
  if (TMapLayer* l = group.FindLayerByName(name)) return l;
  // Layer names are unique within a map: a layer of that name in another group is the one
  // meant (a new one would be renamed "NAME (2)", and again on every call).
  if (TMapLayer* l = group.Map()->FindLayerByName(name)) return l;
  return group.AddLayer(name);
}

// A layer that already exists in another group is reused and left there, so the standard group can
// end up with fewer than sixteen layers.
void AddStandardLayers(TMap& map) {
  TMapLayerGroup* group = EnsureLayerGroup(map, StandardLayerGroupName());
  for (const QString& name : StandardLayerNames()) EnsureLayer(*group, name);
}

QString AerialPhotoLayerName() { return QStringLiteral("Aerial Photos"); }

// An existing layer of that name is used in whatever group holds it, and only a missing one is
// created in the standard group; either way it goes to index 0 of its own group on every call.
TMapLayer* AerialPhotoLayer(TMap& map) {
  TMapLayer* layer = map.FindLayerByName(AerialPhotoLayerName());
  if (!layer) layer = EnsureLayerGroup(map, StandardLayerGroupName())->AddLayer(AerialPhotoLayerName());
  layer->Group()->MoveLayer(layer, 0);
  return layer;
}

void MoveLayerAbove(TMapLayer& layer, TMapLayer& target) {
  // A layer dropped on itself stays where it is.
  if (&layer == &target) return;
  TMapLayerGroup* group = target.Group();
  if (layer.Group() != group) layer.SetGroup(group);
  // The place the layer is taken out of shifts the target down by one when it lies before it.
  const int from = group->Layers().IndexOf(&layer), at = group->Layers().IndexOf(&target);
  // For [L, A, T], from is 0 and at is 2, so L goes to index 2 and the result is [A, T, L]. For
  // [T, A, L], the index is at + 1 = 1, giving [T, L, A].
  group->MoveLayer(&layer, from < at ? at : at + 1);
  layer.SetModified(true);
}

// Objects move first so that destroying the layer does not take them with it; if MoveLayerObjects
// throws, the layer is not destroyed.
void MergeLayerInto(TMapLayer& layer, TMapLayer& target) {
  if (&layer == &target) return;
  MoveLayerObjects(layer, target);
  layer.Destroy();
}

// Returns 0 for the same layer, so a self-merge never empties it.
int MoveLayerObjects(TMapLayer& layer, TMapLayer& target) {
  if (&layer == &target) return 0;
  // Both checks run before anything is loaded or moved, so a refusal leaves both layers untouched.
  if (layer.Manager() != target.Manager()) throw EMapError(QStringLiteral("The layer belongs to another manager"));
  // A stored layer whose objects cannot be read would lose them with its row.
  if (!layer.InMemory() && layer.RawLayerID() != UnassignedID && !layer.Manager()->CanRead())
    throw EMapError(QStringLiteral("The objects of layer \"") + layer.Name() +
                    QStringLiteral("\" cannot be read; nothing was merged"));
  layer.EnsureLoaded();
  target.EnsureLoaded();
  int moved = 0;
  // First() is taken afresh each pass because SetLayer takes the object out of this layer's list;
  // the loop ends when the layer is empty.
  while (TMapObject* o = layer.Objects().First()) {
    o->SetLayer(&target);
    o->SetModified(true);
    target.UniteBounds(o->Bounds());  // from the stored bounds: no vertices are read
    ++moved;
  }
  // The target is marked modified even when no object moved.
  target.SetModified(true);
  return moved;
}

namespace {

// Names are compared lowered, so "Farm" and "FARM" clash; the except layer lets a layer being
// renamed keep its own name.
bool LayerNameTaken(const TMapManager& manager, const QString& lowered, const TMapLayer* except) {
  for (TMap* map : manager.Maps())
    for (TMapLayerGroup* g : map->LayerGroups())
      for (TMapLayer* l : g->Layers())
        if (l != except && l->Name().toLower() == lowered) return true;
  return false;
}

bool GroupNameTaken(const TMapManager& manager, const QString& lowered) {
  for (TMap* map : manager.Maps())
    for (TMapLayerGroup* g : map->LayerGroups())
      if (g->Name().toLower() == lowered) return true;
  return false;
}

// Tries the name itself, then " (2)", " (3)" and so on: with "Farm" and "Farm (2)" taken, the
// result is "Farm (3)". Each candidate rescans every map.
template <class Taken>
QString FirstFree(const QString& name, Taken taken) {
  if (!taken(name.toLower())) return name;
  constexpr int kMaxTries = 1000000;
  for (int n = 2; n < kMaxTries; ++n) {
    const QString candidate = name + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    if (!taken(candidate.toLower())) return candidate;
  }
  throw EMapError(QStringLiteral("No free name for \"%1\"").arg(name));
}

}  // namespace

QString UniqueLayerName(const TMapManager& manager, const QString& name, const TMapLayer* except) {
  return FirstFree(name, [&](const QString& lowered) { return LayerNameTaken(manager, lowered, except); });
}

// No group can be excluded here, so asking for the current name of an existing group gives "Name
// (2)".
QString UniqueGroupName(const TMapManager& manager, const QString& name) {
  return FirstFree(name, [&](const QString& lowered) { return GroupNameTaken(manager, lowered); });
}

}  // namespace trevanix
