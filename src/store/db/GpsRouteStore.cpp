/*
 * Reads and writes GPS routes and their waypoint rows through FetchSQL, FetchValue, ExecSQL and
 * DeleteRows on a named connection. A new route number comes from AllocateID on the GPS_Route key
 * and is pushed past MAX(RouteID) when the counter lags; NextGpsRouteNumber predicts a number the
 * same way but allocates nothing. Waypoint rows are rewritten whole: the route's rows are deleted,
 * then inserted at positions 1, 2, .... Creating, saving and deleting routes run inside a
 * TTransaction that is committed after the last statement.
 */
#include "store/db/GpsRouteStore.h"

#include "base/Errors.h"
#include "store/db/MapDatabase.h"

#include <QSqlQuery>

#include <limits>

namespace trevanix {

std::vector<TGpsRoute> ReadGpsRoutes(const QString& connection) {
  std::vector<TGpsRoute> out;
  QSqlQuery q = FetchSQL(QStringLiteral("SELECT RouteID, Description FROM gps_route ORDER BY rowid"), {}, connection);
  while (q.next()) out.push_back({q.value(0).toInt(), q.value(1).toString()});
  return out;
}

std::optional<TGpsRoute> FindGpsRoute(const QString& name, const QString& connection) {
  // Compares in code over every route, so when names differ only in case, the first in rowid order
  // wins.
  for (const TGpsRoute& r : ReadGpsRoutes(connection))
    if (r.Description.compare(name, Qt::CaseInsensitive) == 0) return r;
  return std::nullopt;
}

std::vector<TGpsRouteWaypoint> ReadGpsRouteWaypoints(int32_t routeID, const QString& connection) {
  std::vector<TGpsRouteWaypoint> out;
  // A waypoint's ObjectID is matched to an Objects row's ExtraID, and the label is the
  // Points3dText row of that Objects row; inner joins drop waypoints that lack either.
  QSqlQuery q = FetchSQL(QStringLiteral("SELECT a.WayPointID AS WaypointOrder, b.ExtraID AS PointObjectID, "
                                        "c.Text AS WaypointLabel FROM gps_waypoint a, Objects b, Points3dText c "
                                        "WHERE b.ExtraID=a.ObjectID AND c.ObjectID=b.ObjectID AND a.RouteID=? "
                                        "ORDER BY a.WayPointID"),
                         {routeID}, connection);
  while (q.next()) out.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()});
  return out;
}

namespace {

int32_t NewRouteRow(const QString& name, const QString& connection) {
  int32_t id = AllocateID(QStringLiteral("GPS_Route"), connection);
  const QVariant top = FetchValue(QStringLiteral("SELECT MAX(RouteID) FROM gps_route"), {}, connection);
  // If a stored route already has the allocated number or higher, the number moves past it: the
  // counter gives 5 and MAX is 7, so the id becomes 8.
  if (top.isValid() && !top.isNull() && top.toLongLong() >= id) {
    // Stops before top + 1 would overflow int32_t.
    if (top.toLongLong() >= std::numeric_limits<int32_t>::max())
      throw EMapError(QStringLiteral("Identifier counter GPS_Route is exhausted"));
    id = int32_t(top.toLongLong() + 1);
    // Moves the counter to the number taken, so the next allocation continues from there.
    ExecSQL(QStringLiteral("UPDATE ID SET ID=? WHERE KeyName=?"), {id, QStringLiteral("GPS_Route")}, connection);
  }
  ExecSQL(QStringLiteral("INSERT INTO gps_route (RouteID, Description) VALUES (?, ?)"), {id, name}, connection);
  return id;
}

void WriteWaypoints(int32_t routeID, const std::vector<int32_t>& ids, const QString& connection) {
  // Old rows go first, so positions restart at 1 and a shorter list leaves no stale rows behind.
  DeleteRows(QStringLiteral("gps_waypoint"), QStringLiteral("RouteID=?"), {routeID}, connection);
  int32_t position = 0;
  for (int32_t objectID : ids)
    ExecSQL(QStringLiteral("INSERT INTO gps_waypoint (RouteID, WayPointID, ObjectID) VALUES (?, ?, ?)"),
            {routeID, ++position, objectID}, connection);
}

}  // namespace

int32_t NextGpsRouteNumber(const QString& connection) {
  const QVariant counter =
      FetchValue(QStringLiteral("SELECT ID FROM ID WHERE KeyName=?"), {QStringLiteral("GPS_Route")}, connection);
  const QVariant top = FetchValue(QStringLiteral("SELECT MAX(RouteID) FROM gps_route"), {}, connection);
  // Takes the counter plus one, or 1 when there is no counter row, and raises it to MAX(RouteID) +
  // 1. With a counter of 4 and MAX 9, the result is 10. The result is clamped to the int32_t
  // maximum instead of failing.
  qlonglong next = (counter.isValid() && !counter.isNull() ? counter.toLongLong() : 0) + 1;
  if (top.isValid() && !top.isNull()) next = std::max(next, top.toLongLong() + 1);
  return int32_t(std::min<qlonglong>(next, std::numeric_limits<int32_t>::max()));
}

int32_t CreateGpsRoute(const QString& name, const QString& connection) {
  TTransaction tx(connection);
  const int32_t id = NewRouteRow(name, connection);
  tx.Commit();
  return id;
}

void SaveGpsRoute(int32_t routeID, const std::vector<int32_t>& pointObjectIDs, const QString& connection) {
  TTransaction tx(connection);
  WriteWaypoints(routeID, pointObjectIDs, connection);
  tx.Commit();
}

int32_t SaveGpsRouteByName(const QString& name, const std::vector<int32_t>& pointObjectIDs, const QString& connection) {
  TTransaction tx(connection);
  const std::optional<TGpsRoute> existing = FindGpsRoute(name, connection);
  // A route found by name keeps its number. Only a new name allocates one, inside the same
  // transaction as its waypoints.
  const int32_t id = existing ? existing->RouteID : NewRouteRow(name, connection);
  WriteWaypoints(id, pointObjectIDs, connection);
  tx.Commit();
  return id;
}

void DeleteGpsRoute(int32_t routeID, const QString& connection) {
  TTransaction tx(connection);
  // Waypoint rows are deleted before the route row. The Point objects they name are left alone.
  DeleteRows(QStringLiteral("gps_waypoint"), QStringLiteral("RouteID=?"), {routeID}, connection);
  DeleteRows(QStringLiteral("gps_route"), QStringLiteral("RouteID=?"), {routeID}, connection);
  tx.Commit();
}

std::vector<int32_t> ReadGpsRouteObjectIDs(int32_t routeID, const QString& connection) {
  std::vector<int32_t> ids;
  QSqlQuery q = FetchSQL(QStringLiteral("SELECT ObjectID FROM gps_waypoint WHERE RouteID=? ORDER BY WayPointID"),
                         {routeID}, connection);
  while (q.next()) ids.push_back(q.value(0).toInt());
  return ids;
}

std::optional<int32_t> MapOfStoredObject(int32_t objectID, const QString& connection) {
  const QVariant mapID = FetchValue(
      QStringLiteral("SELECT l.MapID FROM Objects o JOIN Layers l ON l.LayerID=o.LayerID WHERE o.ObjectID=?"),
      {objectID}, connection);
  if (!mapID.isValid() || mapID.isNull()) return std::nullopt;
  return mapID.toInt();
}

int PruneGpsRouteWaypoints(int32_t routeID, const QString& connection) {
  // The correlated subquery deletes only rows whose ObjectID has no Objects row, whatever map it
  // was in.
  return DeleteRows(
      QStringLiteral("gps_waypoint"),
      QStringLiteral("RouteID=? AND NOT EXISTS (SELECT 1 FROM Objects o WHERE o.ObjectID=gps_waypoint.ObjectID)"),
      {routeID}, connection);
}

}  // namespace trevanix
