/*
 * Reads a map's waypoints, converts positions between map coordinates and WGS84, and merges
 * waypoints received from a unit into a layer. A waypoint is a point object tagged WaypointTag,
 * named by the label whose id its ExtraID holds. PlanWaypointMerge counts what MergeWaypoints will
 * do with the same case-folded name lookup, so the user can be asked before the map changes.
 * WaypointText writes the list as comma-separated lines.
 */
#include "gps/GarminWaypoints.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/UserPrompts.h"
#include "geo/CoordSystems.h"
#include "store/model/MapManager.h"

#include <QHash>
#include <QSet>

namespace trevanix {

namespace {

constexpr uint32_t kWaypointColour = 0xFF0000;  // blue
constexpr uint32_t kWaypointLabelColour = 0x0000FF;
constexpr int32_t kWaypointLabelHeight = 8;

TMapObject* LinkedLabel(TMapObject& o) {
  // An ExtraID of zero or less means no linked label. A failed lookup is also treated as no label.
  if (o.ExtraID() <= 0 || !o.Manager()) return nullptr;
  TMapObject* label = nullptr;
  try {
    label = o.Manager()->GetObject(o.ExtraID());
  } catch (const Exception&) {
    return nullptr;
  }
  // The label must be a label object with a point, because MergeWaypoints moves its point 0.
  if (!label || label->ObjectType() != otLabel || label->PointCount() == 0) return nullptr;
  return label;
}

void AddLayerWaypoints(const TMap& map, TMapLayer& layer, std::vector<TMapWaypoint>& out) {
  layer.EnsureLoaded();
  for (TMapObject* o : layer.Objects()) {
    // Points without coordinates are skipped, since the position is read from point 0.
    if (o->ObjectType() != otPoint || o->Tag() != WaypointTag || o->PointCount() < 1) continue;
    TMapWaypoint w;
    w.Object = o;
    if (TMapObject* label = LinkedLabel(*o)) w.Name = label->PointText(0);
    MapToWgs84(map, o->Point(0).X, o->Point(0).Y, w.Longitude, w.Latitude);
    out.push_back(std::move(w));
  }
}

// Case folding makes, for example, "Camp" and "CAMP" the same key.
QString Key(const QString& name) { return name.toCaseFolded(); }

}  // namespace

TMapLayer* ChooseWaypointLayer(TMap& map) {
  QStringList names;
  std::vector<TMapLayer*> layers;
  for (TMapLayerGroup* g : map.LayerGroups())
    for (TMapLayer* l : g->Layers()) {
      names << g->Name() + QStringLiteral(" / ") + l->Name();
      layers.push_back(l);
    }
  const auto chosen = Prompts().chooseItems(QStringLiteral("Select a Layer"), names, false);
  if (!chosen || chosen->isEmpty()) return nullptr;
  // The chosen text is matched back to its layer by position. If two entries have the same text,
  // the first one wins.
  const qsizetype at = names.indexOf(chosen->first());
  return at < 0 ? nullptr : layers[size_t(at)];
}

void MapToWgs84(const TMap& map, double x, double y, double& lon, double& lat) {
  const int system = map.CoordSystem();
  if (system == mcWGS84) {
    lon = x;
    lat = y;
    return;
  }
  int zone = 0;
  // The map's zone is passed as the source zone of the grid position; the zone output is not used.
  ConvertCoords(system, mcWGS84, lon, lat, zone, x, y, map.Zone());
}

void Wgs84ToMap(const TMap& map, double lon, double lat, double& x, double& y) {
  const int system = map.CoordSystem();
  if (system == mcWGS84) {
    x = lon;
    y = lat;
    return;
  }
  int zone = 0;
  ConvertCoords(mcWGS84, system, x, y, zone, lon, lat, 0);
  // When the zone ConvertCoords reports differs from the map's own, the grid position is moved
  // into the map's zone.
  if (CoordSystemHasZone(system) && map.Zone() > 0 && zone != map.Zone()) GridToZone(system, x, y, zone, map.Zone());
}

std::vector<TMapWaypoint> LayerWaypoints(TMapLayer& layer) {
  std::vector<TMapWaypoint> out;
  if (layer.Map()) AddLayerWaypoints(*layer.Map(), layer, out);
  return out;
}

std::vector<TMapWaypoint> MapWaypoints(TMap& map) {
  std::vector<TMapWaypoint> out;
  for (TMapLayerGroup* g : map.LayerGroups())
    for (TMapLayer* l : g->Layers()) AddLayerWaypoints(map, *l, out);
  return out;
}

QString TWaypointMergePlan::Question(const QString& layerName) const {
  if (Existing == 0) return {};
  QString text = Format(
      "Out of the %d waypoints received, there are:\r\n\r\n%d point(s) that will be added to layer "
      "\"%s\", \r\n\r\n%d point(s) already exist",
      {Received, New, layerName, Existing});
  if (OnOtherLayers > 0) text += Format(" (%d are on a different layer)", {OnOtherLayers});
  text += QStringLiteral(" and will have their coordinates updated.") + QStringLiteral("\r\n\r\n");
  if (OnOtherLayers > 0)
    text += QStringLiteral(
        "If you want all the waypoints to be added to the one layer, ensure that other layers "
        "\r\nwith waypoints of the same name are hidden before importing these waypoints.\r\n\r\n");
  text += QStringLiteral("Proceed?\r\n\r\n");
  return text;
}

TWaypointMergePlan PlanWaypointMerge(TMap& map, const TMapLayer& target, const std::vector<TGarminWaypoint>& received) {
  QHash<QString, const TMapWaypoint*> listed;
  const std::vector<TMapWaypoint> list = MapWaypoints(map);
  // If the map holds two waypoints whose names fold to the same key, insert keeps the later one.
  // The pointers stay valid because list outlives listed.
  for (const TMapWaypoint& w : list) listed.insert(Key(w.Name), &w);
  TWaypointMergePlan plan;
  plan.Received = int(received.size());
  QSet<QString> added;
  for (const TGarminWaypoint& r : received) {
    const QString key = Key(r.Name);
    if (const TMapWaypoint* w = listed.value(key)) {
      ++plan.Existing;
      // Existing waypoints are counted as on another layer by comparing their owning layer with
      // the target.
      if (w->Object->Layer() != &target) ++plan.OnOtherLayers;
    } else if (added.contains(key)) {
      ++plan.Existing;
    } else {
      added.insert(key);
      ++plan.New;
    }
  }
  return plan;
}

TWaypointMergeResult MergeWaypoints(TMap& map, TMapLayer& target, const std::vector<TGarminWaypoint>& received) {
  QHash<QString, TMapObject*> listed;
  for (const TMapWaypoint& w : MapWaypoints(map)) listed.insert(Key(w.Name), w.Object);
  TWaypointMergeResult result;
  for (const TGarminWaypoint& r : received) {
    double x = 0, y = 0;
    Wgs84ToMap(map, r.Longitude, r.Latitude, x, y);
    const QString key = Key(r.Name);
    if (TMapObject* o = listed.value(key)) {
      o->SetPointXY(0, x, y);
      if (TMapObject* label = LinkedLabel(*o)) label->SetPointXY(0, x, y);
      ++result.Updated;
      continue;
    }
    TMapObject* p = TMapObject::CreatePoint(&target, x, y, 0, kWaypointColour, r.Name, kWaypointLabelColour,
                                            kWaypointLabelHeight, 0);
    p->SetTag(WaypointTag);
    // Listing the new point means a later repeat of its name moves it instead of adding a second
    // one.
    listed.insert(key, p);
    ++result.Added;
  }
  return result;
}

QString WaypointText(const std::vector<TMapWaypoint>& waypoints) {
  QString text = QStringLiteral("Waypoint,Longitude,Latitude\n");
  for (const TMapWaypoint& w : waypoints)
    text += Format("\"%s\",%.9f,%.9f", {w.Name, w.Longitude, w.Latitude}) + QLatin1Char('\n');
  return text;
}

}  // namespace trevanix
