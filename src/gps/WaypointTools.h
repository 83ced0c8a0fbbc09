#pragma once
// Turning existing objects into GPS waypoints: Point objects become waypoints in place, and
// each Circle gets a new waypoint Point at its centre on a chosen layer. A waypoint without a
// paired Label gets one named by its ObjectID ("000123").

#include "geo/CoordSystems.h"
#include "store/model/MapLayers.h"

#include <optional>
#include <vector>

namespace trevanix {

struct TWaypointConversion {
  int Found = 0;      // objects of the type that were not waypoints yet
  int Converted = 0;  // points marked (or, for circles, created)
  int Skipped = 0;    // circles without a centre
};

// The objects of `objectType` (otPoint or otCircle) on the given layers that are not
// waypoints (Tag != WaypointTag) and, when an area is given, whose extent meets it, turned into
// waypoints. Circles need `target`: the layer the new points go to (EMapError without one).
// The map is not saved.
TWaypointConversion ConvertToWaypoints(const std::vector<TMapLayer*>& layers, int32_t objectType, TMapLayer* target,
                                       const std::optional<TMapRect>& area = std::nullopt);

// The question asked before converting: "Convert existing Point objects which are currently
// visible on the screen into GPS waypoint objects?", for circles with the receiving layer.
QString ConvertQuestion(int32_t objectType, const QString& targetLayerName);
// "%d points were changed." (points) or "%d points were created." (circles).
QString ConvertResultText(int32_t objectType, int count);

}  // namespace trevanix
