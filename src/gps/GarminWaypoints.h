#pragma once
// Waypoints of a map as the Garmin exchange sees them: the points marked as GPS waypoints,
// named by their linked labels, in WGS84 degrees. Downloads are merged into a layer by name
// (ignoring letter case): a name already on the map moves that waypoint, a new name becomes
// a waypoint on the layer.

#include "gps/GarminLink.h"
#include "store/model/MapLayers.h"

#include <vector>

namespace trevanix {

struct TMapWaypoint {
  TMapObject* Object = nullptr;
  QString Name;
  double Latitude = 0;
  double Longitude = 0;
};

// The map's waypoints with at least one point, layer by layer in drawing order; the layers'
// objects are read first.
std::vector<TMapWaypoint> MapWaypoints(TMap& map);
// The same, limited to one layer.
std::vector<TMapWaypoint> LayerWaypoints(TMapLayer& layer);
// Asks (through Prompts, "Select a Layer") which layer of the map receives waypoints from a
// unit; nullptr when the question is cancelled.
TMapLayer* ChooseWaypointLayer(TMap& map);

// What a merge of received waypoints would do.
struct TWaypointMergePlan {
  int Received = 0;
  int New = 0;
  int Existing = 0;
  int OnOtherLayers = 0;  // existing ones that are not on the target layer
  // The question to ask when some names exist already; empty when none do.
  QString Question(const QString& layerName) const;
};
TWaypointMergePlan PlanWaypointMerge(TMap& map, const TMapLayer& target, const std::vector<TGarminWaypoint>& received);

struct TWaypointMergeResult {
  int Added = 0;
  int Updated = 0;
};
// Adds the new names to the layer and moves the existing waypoints (and their labels). The
// map is not saved. A name received twice is added once and then moved to its last position.
TWaypointMergeResult MergeWaypoints(TMap& map, TMapLayer& target, const std::vector<TGarminWaypoint>& received);

// "Waypoint,Longitude,Latitude" and a line per waypoint ("NAME",LON,LAT with 9 decimals).
QString WaypointText(const std::vector<TMapWaypoint>& waypoints);

// Positions between the map's coordinates and WGS84 degrees.
void MapToWgs84(const TMap& map, double x, double y, double& lon, double& lat);
void Wgs84ToMap(const TMap& map, double lon, double lat, double& x, double& y);

}  // namespace trevanix
