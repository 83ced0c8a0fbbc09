#pragma once
// The GPS menu's waypoint tools: points shown in the view become waypoints, or waypoints are
// made at the centres of the circles shown (on the view's edit layer).

#include <cstdint>

class QWidget;

namespace trevanix::ui {

class TMapView;

// type: otPoint or otCircle. Asks first; says how many were changed or created.
void ConvertViewToWaypoints(TMapView& view, int32_t type);

}  // namespace trevanix::ui
