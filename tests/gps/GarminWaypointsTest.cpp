// Waypoints of a map for the Garmin exchange: merged by name, placed in the map's system.
#include "gps/GarminWaypoints.h"
#include "store/model/MapManager.h"

#include <gtest/gtest.h>

namespace trevanix {
namespace {

TEST(GarminWaypoints, MergeByNameAcrossLayersInAGridMap) {
  TMapManager manager;
  manager.UseDatabase = false;
  TMap* map = TMap::Create(manager);
  map->SetCoordSystem(mcMGA94);
  map->SetZone(55);
  TMapLayerGroup* g = map->AddLayerGroup("GPS");
  TMapLayer* target = g->AddLayer("New");
  TMapLayer* other = g->AddLayer("Old");
  TMapObject* old = TMapObject::CreatePoint(other, 400000, 6000000, 0, 0xFF0000, "Tank", 0x0000FF, 8, 0);
  old->SetTag(WaypointTag);

  const std::vector<TGarminWaypoint> received = {
      {"tank", -35, 147}, {"Gate", -35.001, 147.002}, {"GATE", -35.002, 147.003}};
  const TWaypointMergePlan plan = PlanWaypointMerge(*map, *target, received);
  EXPECT_EQ(plan.New, 1);
  EXPECT_EQ(plan.Existing, 2);
  EXPECT_EQ(plan.OnOtherLayers, 1);
  EXPECT_TRUE(plan.Question("New").contains(" (1 are on a different layer) and will have their coordinates updated."));

  const TWaypointMergeResult r = MergeWaypoints(*map, *target, received);
  EXPECT_EQ(r.Added, 1);
  EXPECT_EQ(r.Updated, 2);
  // The existing waypoint moved, in grid metres of zone 55 (checked against the convert command).
  EXPECT_NEAR(old->Point(0).X, 500000.000, 0.002);
  EXPECT_NEAR(old->Point(0).Y, 6126956.935, 0.002);
  EXPECT_EQ(old->Layer(), other);
  const std::vector<TMapWaypoint> onTarget = LayerWaypoints(*target);
  ASSERT_EQ(onTarget.size(), 1u);
  EXPECT_EQ(onTarget[0].Name, "Gate");
  EXPECT_NEAR(onTarget[0].Latitude, -35.002, 1e-8);  // the last position received for the name
  EXPECT_NEAR(onTarget[0].Longitude, 147.003, 1e-8);
  EXPECT_EQ(MapWaypoints(*map).size(), 2u);
}

}  // namespace
}  // namespace trevanix
