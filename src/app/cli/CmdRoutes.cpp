// trevanix-cli routes: list, save and delete GPS routes.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "gps/GarminWaypoints.h"
#include "store/db/GpsRouteStore.h"

#include <QHash>

namespace trevanix::cli {

const char* const kRoutesHelp =
    "without options  one line per route: 'id name waypoints', the waypoints' names in route order\n"
    "                 joined by commas\n"
    "--save NAME      store the route NAME (a new one, or the one of that name replaced) with the\n"
    "                 waypoints of --map named by --waypoints NAME,NAME,... (letter case ignored; a\n"
    "                 waypoint may come more than once); one transaction\n"
    "--delete NAME    delete the route; its waypoints stay on their map";

int RunRoutes(const CliContext& ctx) {
  const CliArgs a(ctx.args, {{"save", true}, {"map", true}, {"waypoints", true}, {"delete", true}});
  a.expectPositional(0, 0);
  // --save and --delete exclude each other. --map and --waypoints are needed with --save and
  // refused without it.
  if (a.has("save") && a.has("delete")) throw UsageError(QStringLiteral("give --save or --delete, not both"));
  if (a.has("save") && (!a.has("map") || !a.has("waypoints")))
    throw UsageError(QStringLiteral("--save needs --map NAME and --waypoints NAME,..."));
  if (!a.has("save") && (a.has("map") || a.has("waypoints")))
    throw UsageError(QStringLiteral("--map and --waypoints go with --save"));
  CliMessageSession session(ctx);
  // Every route store call below goes through the same database connection as the session's
  // loader.
  const QString connection = session.db.loader().ConnectionName();

  if (a.has("delete")) {
    const auto route = FindGpsRoute(a.value("delete"), connection);
    // A missing route is reported on stderr and exits with 1 instead of throwing.
    if (!route) {
      Err(QStringLiteral("trevanix-cli routes: no route called \"%1\"").arg(a.value("delete")));
      return 1;
    }
    DeleteGpsRoute(route->RouteID, connection);
    // The message uses the stored description, which may differ in letter case from the name
    // given.
    Out(QStringLiteral("route %1 \"%2\" deleted").arg(route->RouteID).arg(route->Description));
    return 0;
  }

  if (a.has("save")) {
    // Surrounding spaces are dropped, and a name of only spaces is refused.
    const QString name = a.value("save").trimmed();
    if (name.isEmpty()) throw UsageError(QStringLiteral("--save needs a route name"));
    TMap* map = session.db.findMap(a.value("map"));
    if (!map) throw EMapError(QStringLiteral("no map called \"%1\"").arg(a.value("map")));
    QHash<QString, int32_t> byName;
    // Names are case-folded. When two waypoints on the map share a name, the first one listed
    // keeps it.
    for (const TMapWaypoint& w : MapWaypoints(*map))
      if (!byName.contains(w.Name.toCaseFolded())) byName.insert(w.Name.toCaseFolded(), w.Object->ObjectID());
    std::vector<int32_t> ids;
    // Empty parts are skipped and each name is trimmed, so "A, ,b" and "A,b" name the same two
    // waypoints. A name given twice adds its waypoint twice.
    for (const QString& n : a.value("waypoints").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      const auto it = byName.constFind(n.trimmed().toCaseFolded());
      // An unknown name stops the command before anything is saved.
      if (it == byName.constEnd()) {
        Err(QStringLiteral("trevanix-cli routes: no waypoint called \"%1\" on the map \"%2\"")
                .arg(n.trimmed(), map->Description));
        return 1;
      }
      ids.push_back(*it);
    }
    // The route is saved under its name, new or replacing the existing route of that name; the
    // returned id is printed.
    const int32_t id = SaveGpsRouteByName(name, ids, connection);
    Out(QStringLiteral("route %1 \"%2\" saved with %3 waypoints").arg(id).arg(name).arg(ids.size()));
    return 0;
  }

  // Without --save or --delete, each route is listed with its waypoint labels joined by commas, in
  // the order the store returns them.
  for (const TGpsRoute& r : ReadGpsRoutes(connection)) {
    QStringList names;
    for (const TGpsRouteWaypoint& w : ReadGpsRouteWaypoints(r.RouteID, connection)) names << OneLine(w.WaypointLabel);
    Out(QStringLiteral("%1\t%2\t%3").arg(r.RouteID).arg(OneLine(r.Description), names.join(QLatin1Char(','))));
  }
  return 0;
}

}  // namespace trevanix::cli
