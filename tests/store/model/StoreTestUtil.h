/*
 * Builds, for each model test, a map manager that runs without a database, with scripted prompts
 * installed for the life of the test, and one map holding group "Farm" with layer "Paddocks".
 * Polygon adds a polygon with the given points, on that layer by default.
 */
#pragma once
// A manager without a database, with scripted prompts, for the model tests.

#include "base/UserPrompts.h"
#include "store/model/MapManager.h"

#include <gtest/gtest.h>

namespace trevanix::test {

struct StoreFixture : ::testing::Test {
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  TMapManager manager;
  TMap* map = nullptr;
  TMapLayerGroup* group = nullptr;
  TMapLayer* layer = nullptr;

  StoreFixture() {
    manager.UseDatabase = false;
    map = TMap::Create(manager);
    group = map->AddLayerGroup("Farm");
    layer = group->AddLayer("Paddocks");
  }

  TMapObject* Polygon(std::initializer_list<TMapPoint> pts, TMapLayer* on = nullptr) {
    TMapObject* o = TMapObject::Create(on ? on : layer, otPolygon);
    for (const TMapPoint& p : pts) o->AddPoint(p.X, p.Y, p.Z);
    return o;
  }
};

}  // namespace trevanix::test
