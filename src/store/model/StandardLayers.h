#pragma once
// The standard farm layers every new map gets, and the find-or-create helpers for groups
// and layers by name.

#include "store/model/MapManager.h"

#include <QString>
#include <QStringList>

namespace trevanix {

// "Standard Farm Layers".
QString StandardLayerGroupName();
// The sixteen layers of the standard group, in the order they are created.
const QStringList& StandardLayerNames();

// The map's group of that name, or a new group of the map given that name.
TMapLayerGroup* EnsureLayerGroup(TMap& map, const QString& name);
// The group's layer of that name, else the map's layer of that name in another group (names
// are unique within a map), else a new layer of the group given that name.
TMapLayer* EnsureLayer(TMapLayerGroup& group, const QString& name);
// Ensures the standard group and each of its layers; existing ones stay unchanged.
void AddStandardLayers(TMap& map);

// "Aerial Photos".
QString AerialPhotoLayerName();
// The map's layer "Aerial Photos" (created in the standard group when missing, the group too),
// moved to the start of its group's layers so that pictures lie under everything else.
TMapLayer* AerialPhotoLayer(TMap& map);

// The two ways of dropping one layer onto another (the Move or Merge choice).
enum class TLayerDropChoice { Move = 0, Merge = 1 };
// Puts the layer just above the target: into the target's group (when another) at the place
// after it, so that it is drawn over it.
void MoveLayerAbove(TMapLayer& layer, TMapLayer& target);
// Every object of the layer joins the target, in their order, and the layer goes. Objects not
// read yet are read first (their vertices stay where they are stored until needed); a layer
// whose objects cannot be read is refused with EMapError and nothing changes.
void MergeLayerInto(TMapLayer& layer, TMapLayer& target);
// As MergeLayerInto, but the emptied layer stays; returns how many objects moved.
int MoveLayerObjects(TMapLayer& layer, TMapLayer& target);

// The name itself when no layer of any loaded map of the manager has it (ignoring case), else
// name + " (n)" for the first free n = 2, 3, ... A layer passed as except does not count.
QString UniqueLayerName(const TMapManager& manager, const QString& name, const TMapLayer* except = nullptr);
// The same over the layer groups of the loaded maps.
QString UniqueGroupName(const TMapManager& manager, const QString& name);

}  // namespace trevanix
