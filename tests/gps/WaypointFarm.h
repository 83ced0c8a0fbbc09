#pragma once
// The database the waypoint exchange tests start from.
#include "base/UserPrompts.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"

#include <QString>

#include <cstdint>

namespace trevanix::testing_support {

// Makes the database file `path` with the map "Farm" (WGS84), its group "GPS" and the empty
// layers "Waypoints" and "Empty"; the map's id.
inline int32_t MakeWaypointFarm(const QString& path) {
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  TMapDatabase loader;
  TMapManager manager;
  OpenMappingDatabase(path, manager, loader);
  TMap* map = TMap::Create(manager);
  map->Description = "Farm";
  map->SetCoordSystem(mcWGS84);
  TMapLayerGroup* g = map->AddLayerGroup("GPS");
  g->AddLayer("Waypoints");
  g->AddLayer("Empty");
  map->Save();
  const int32_t id = map->MapID();
  CloseMappingDatabase(manager);
  return id;
}

}  // namespace trevanix::testing_support
