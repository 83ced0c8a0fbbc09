// trevanix-cli waypoints: turn points or circle centres into GPS waypoints, then save.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "gps/WaypointTools.h"
#include "store/model/MapManager.h"

namespace trevanix::cli {

const char* const kWaypointsHelp =
    "--from-points    mark the map's points (of --layer only, when given) as waypoints; a point\n"
    "                 without a label gets one holding its object number (000123)\n"
    "--from-circles   put a waypoint at the centre of each circle of the map, on --layer (needed)\n"
    "Objects that are waypoints already are left alone. Prints '%d points were changed.' or\n"
    "'%d points were created.'";

// Checks the options, finds the map and the optional layer, and gathers the source layers. It then
// converts, saves the map, reports skipped objects on stderr and prints the result line on stdout.
int RunWaypoints(const CliContext& ctx) {
  const CliArgs a(ctx.args, {{"map", true}, {"layer", true}, {"from-points", false}, {"from-circles", false}});
  a.expectPositional(0, 0);
  if (!a.has("map")) throw UsageError(QStringLiteral("give --map NAME"));
  // Exactly one mode must be given: both flags sum to 2 and neither sums to 0, and either case is
  // refused.
  if (int(a.has("from-points")) + int(a.has("from-circles")) != 1)
    throw UsageError(QStringLiteral("give one of --from-points and --from-circles"));
  const bool circles = a.has("from-circles");
  if (circles && !a.has("layer"))
    throw UsageError(QStringLiteral("--from-circles needs --layer NAME: the layer that receives the waypoints"));
  CliMessageSession session(ctx);
  TMap* map = session.db.findMap(a.value("map"));
  if (!map) throw EMapError(QStringLiteral("no map called \"%1\"").arg(a.value("map")));
  TMapLayer* layer = nullptr;
  if (a.has("layer")) {
    layer = map->FindLayerByName(a.value("layer"));
    if (!layer)
      throw EMapError(QStringLiteral("no layer called \"%1\" in the map \"%2\"").arg(a.value("layer"), a.value("map")));
  }
  std::vector<TMapLayer*> sources;
  // With --from-points and --layer, only that layer is read. With --from-circles the layer is the
  // destination, so every layer of every group is searched for circles.
  if (layer && !circles) {
    sources.push_back(layer);
  } else {
    for (TMapLayerGroup* g : map->LayerGroups())
      for (TMapLayer* l : g->Layers()) sources.push_back(l);
  }
  const int32_t type = circles ? otCircle : otPoint;
  // layer is the destination. It is nullptr when --from-points is given without --layer.
  const TWaypointConversion r = ConvertToWaypoints(sources, type, layer);
  // The map is saved even when nothing was converted.
  map->Save();
  // Skipped objects are counted on stderr, so stdout holds only the result line.
  if (r.Skipped > 0)
    Err(QStringLiteral("trevanix-cli waypoints: %1 objects without a position were skipped").arg(r.Skipped));
  Out(ConvertResultText(type, r.Converted));
  return 0;
}

}  // namespace trevanix::cli
