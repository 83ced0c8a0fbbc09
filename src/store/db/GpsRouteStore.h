#pragma once
// GPS routes (tables gps_route and gps_waypoint): named, ordered lists of waypoints, each a
// Point object of a map. A waypoint's name is the text of the Label paired with its Point.

#include "store/db/Database.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace trevanix {

struct TGpsRoute {
  int32_t RouteID = 0;
  QString Description;
};

struct TGpsRouteWaypoint {
  int32_t WaypointOrder = 0;  // position in the route, from 1
  int32_t PointObjectID = 0;
  QString WaypointLabel;
};

// Every route in table order.
std::vector<TGpsRoute> ReadGpsRoutes(const QString& connection = dbnames::MappingLocal);
// The first route of a name (any letter case).
std::optional<TGpsRoute> FindGpsRoute(const QString& name, const QString& connection = dbnames::MappingLocal);
// The route's waypoints in order; waypoints whose Label is missing are left out.
std::vector<TGpsRouteWaypoint> ReadGpsRouteWaypoints(int32_t routeID,
                                                     const QString& connection = dbnames::MappingLocal);
// A new route row: its number comes from the `ID` table (key GPS_Route) and is raised past
// every stored route, so a counter that went back never reuses a number.
int32_t CreateGpsRoute(const QString& name, const QString& connection = dbnames::MappingLocal);
// The number CreateGpsRoute would give next (nothing is allocated).
int32_t NextGpsRouteNumber(const QString& connection = dbnames::MappingLocal);
// Replaces the route's waypoint rows with the given Point objects, positions 1, 2, ...; one
// transaction.
void SaveGpsRoute(int32_t routeID, const std::vector<int32_t>& pointObjectIDs,
                  const QString& connection = dbnames::MappingLocal);
// Creates the route (or takes the one of that name) and stores its waypoints, in one
// transaction; the route's number.
int32_t SaveGpsRouteByName(const QString& name, const std::vector<int32_t>& pointObjectIDs,
                           const QString& connection = dbnames::MappingLocal);
// Deletes the route and its waypoint rows; the waypoint objects stay.
void DeleteGpsRoute(int32_t routeID, const QString& connection = dbnames::MappingLocal);
// The Point objects of the route's rows, in route order (whether or not they still exist).
std::vector<int32_t> ReadGpsRouteObjectIDs(int32_t routeID, const QString& connection = dbnames::MappingLocal);
// The map a stored object belongs to; nothing when the object is not stored.
std::optional<int32_t> MapOfStoredObject(int32_t objectID, const QString& connection = dbnames::MappingLocal);
// Deletes the route's waypoint rows whose object no longer exists in the database (whatever
// map it belonged to); the number of rows deleted.
int PruneGpsRouteWaypoints(int32_t routeID, const QString& connection = dbnames::MappingLocal);

}  // namespace trevanix
