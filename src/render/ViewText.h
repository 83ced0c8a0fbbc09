#pragma once
// The status texts of a view: the position under the mouse and the size of the extent.

#include "render/MapViewState.h"

#include <QString>

namespace trevanix {

// The position in the view's grid system (its projection's system when the grid is automatic)
// followed by the ground size of the extent. With zoneFromView the zone shown is the view's
// display zone. Never shows a message: a position that cannot be converted is shown in the
// view's own system.
QString PositionText(TMapViewState& view, const TMapXY& point, bool zoneFromView = false);
// "W WE, H NS": the ground width and height of the extent.
QString ExtentText(TMapViewState& view);
// What the object panel shows of a selected object: its type, its layer, its text (a
// Point's or Symbol's label) and its area in hectares or its length, e.g.
// "Polygon - Paddocks - 12.5000 ha, Perimeter:1412.00 Metres".
QString ObjectPanelText(TMapObject& object);

}  // namespace trevanix
