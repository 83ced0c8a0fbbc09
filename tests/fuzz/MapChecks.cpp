/*
 * Checks what a map import left behind, and gives the import harnesses one shared map manager and
 * a prompts object with fixed answers. FuzzManager builds its manager on the first call only and
 * hands out that same object afterwards. CheckImportedLayers works bottom up: the points of each
 * object in the given layers, then each layer's bounds against the union of its objects' bounds,
 * then every group of the map against its layers, then the map against its groups. Every broken
 * rule goes to FUZZ_CHECK or Fail under the harness name.
 */
#include "MapChecks.h"

#include "formats/Format.h"
#include "geo/CoordSystems.h"
#include "base/Errors.h"

#include <algorithm>
#include <cmath>

namespace trevanix::fuzz {

TMapManager& FuzzManager() {
  // A function-local static, so the lambda runs once and every later call returns the same
  // manager.
  static TMapManager* manager = [] {
    ScratchDir();  // settings are read from the scratch place
    auto* m = new TMapManager;  // lives as long as the process
    m->UseDatabase = false;
    return m;
  }();
  return *manager;
}

// Only the coordinate system question gets a fixed reply: no answer when cancel is set, otherwise
// a one-item list holding the system field. Any other question gets back every item it offered.
std::optional<QStringList> FuzzPrompts::chooseItems(const QString& caption, const QStringList& items, bool) {
  if (caption == kCoordSelectorCaption) {
    if (cancel) return std::nullopt;
    return QStringList{system};
  }
  return items;  // every text field of a table becomes labels
}

namespace {

// Two unset rectangles count as equal and a set one never equals an unset one; two set ones must
// match on all four edges exactly, with no tolerance.
bool SameRect(const TMapRect& a, const TMapRect& b) {
  if (!MapRectIsSet(a) || !MapRectIsSet(b)) return MapRectIsSet(a) == MapRectIsSet(b);
  return a.West == b.West && a.North == b.North && a.East == b.East && a.South == b.South;
}

// Edges are printed in the order west, north, east, south.
std::string RectText(const TMapRect& r) {
  if (!MapRectIsSet(r)) return "(unset)";
  return "(" + std::to_string(r.West) + " " + std::to_string(r.North) + " " + std::to_string(r.East) + " " +
         std::to_string(r.South) + ")";
}

}  // namespace

int CheckImportedLayers(const char* harness, TMap& map, const std::vector<TMapLayer*>& layers, bool gridRange) {
  const int system = map.CoordSystem();
  const bool geographic = IsGeogCoordSystem(system);
  // The zone check runs only when the caller asks for grid ranges, the map is MGA94 or AMG84, and
  // its zone is above 0.
  const bool zonedGrid = gridRange && (system == mcMGA94 || system == mcAMG84) && map.Zone() > 0;
  int count = 0;
  for (TMapLayer* layer : layers) {
    TMapRect all = EmptyMapRect();
    for (TMapObject* o : layer->Objects()) {
      ++count;
      const std::string what = "object " + std::to_string(o->RawObjectID()) + " of layer " + Text(layer->Name());
      FUZZ_CHECK(harness, o->IsValid(), what);
      const TMapRect& b = o->Bounds();
      for (const TMapPoint& p : o->Points()) {
        FUZZ_CHECK(harness, std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z), what);
        if (geographic)
          FUZZ_CHECK(harness, p.X >= -180.1 && p.X <= 180.1 && p.Y >= -90.1 && p.Y <= 90.1,
                     what + " at " + std::to_string(p.X) + " " + std::to_string(p.Y));
        // Labels are left out of the zone check.
        if (zonedGrid && o->ObjectType() != otLabel) {
          try {
            ValidatePosition(system, p.X, p.Y, map.Zone());
          } catch (const Exception& e) {
            // An Exception from ValidatePosition becomes a failure that carries its message.
            Fail(harness, what + ": " + Text(e.message()));
          }
        }
        // Inclusive on all four edges, so a vertex lying on the edge of its bounds passes.
        FUZZ_CHECK(harness, p.X >= b.West && p.X <= b.East && p.Y >= b.South && p.Y <= b.North,
                   what + " has a vertex outside its bounds " + RectText(b));
      }
      if (o->ObjectType() == otPolygon && o->RingCount() > 1) {
        // Holes lie within the reach of their outline.
        TMapRect outline = EmptyMapRect();
        // Ring 0 is the outline; every point from its end up to PointCount is taken as belonging
        // to a hole.
        const auto [first, end] = o->RingRange(0);
        for (int i = first; i < end; ++i) ExtendMapRect(outline, o->Point(i).X, o->Point(i).Y);
        // The tolerance grows with the size of the coordinates and never falls below 1e-9. For
        // example, an outline whose largest edge is 500000 allows holes to reach 0.0005 past it.
        const double slack = 1e-9 * std::max({1.0, std::fabs(outline.West), std::fabs(outline.East),
                                              std::fabs(outline.North), std::fabs(outline.South)});
        for (int i = end; i < o->PointCount(); ++i) {
          const TMapPoint& p = o->Point(i);
          FUZZ_CHECK(harness,
                     p.X >= outline.West - slack && p.X <= outline.East + slack && p.Y >= outline.South - slack &&
                         p.Y <= outline.North + slack,
                     what + " has a hole reaching outside its outline " + RectText(outline));
        }
      }
      // Object bounds are collected here so the layer's own bounds can be compared with them
      // afterwards.
      UnionMapRect(all, b);
    }
    FUZZ_CHECK(harness, SameRect(layer->Bounds(), all),
               "layer " + Text(layer->Name()) + " bounds " + RectText(layer->Bounds()) + ", its objects " + RectText(all));
  }
  // Every group of the map is checked here, including groups holding none of the given layers.
  for (TMapLayerGroup* g : map.LayerGroups()) {
    TMapRect all = EmptyMapRect();
    for (TMapLayer* l : g->Layers()) UnionMapRect(all, l->Bounds());
    FUZZ_CHECK(harness, SameRect(g->Bounds(), all),
               "group " + Text(g->Name()) + " bounds " + RectText(g->Bounds()) + ", its layers " + RectText(all));
  }
  TMapRect all = EmptyMapRect();
  for (TMapLayerGroup* g : map.LayerGroups()) UnionMapRect(all, g->Bounds());
  FUZZ_CHECK(harness, SameRect(map.Bounds(), all), "map bounds " + RectText(map.Bounds()) + ", its groups " + RectText(all));
  // The count covers only objects in the given layers.
  return count;
}

}  // namespace trevanix::fuzz
