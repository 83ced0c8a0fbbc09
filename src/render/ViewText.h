#pragma once
// The status texts of a view: the position under the mouse, the size of the extent and the
// scale.

#include "render/MapViewState.h"

#include <QString>

namespace trevanix {

// The position in the view's grid system (its projection's system when the grid is automatic).
// With zoneFromView the zone shown is the view's
// display zone. Never shows a message: a position that cannot be converted is shown in the
// view's own system.
QString PositionText(TMapViewState& view, const TMapXY& point, bool zoneFromView = false);
// "2.17 km x 1.43 km": the ground width and height of the extent, both in kilometres when
// either reaches one, else both in metres ("850 m x 560 m").
QString ExtentText(TMapViewState& view);
// "1:25000": the ground width of the extent against the width of the draw rectangle on a
// screen of `pixelsPerInch`; empty while the view has no size.
QString ScaleText(TMapViewState& view, double pixelsPerInch);
// What the object panel shows of a selected object: its type, its layer, its text (a
// Point's or Symbol's label) and its area in hectares or its length, e.g.
// "Polygon - Paddocks - 12.5000 ha, Perimeter:1412.00 Metres".
QString ObjectPanelText(TMapObject& object);

}  // namespace trevanix
