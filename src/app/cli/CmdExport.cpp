// trevanix-cli export: write a map's layers to exchange files.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "formats/Registry.h"

namespace trevanix::cli {

// The command's own text followed by the format list from FormatHelp.
QString ExportHelp() {
  return QStringLiteral(
             "Writes the visible layers of the map called NAME (or the layers named with --layer, in that order)\n"
             "to PATH and prints each file written. Without --map the database's only map is exported.\n"
             "--extent W,N,E,S writes only the objects inside that rectangle (in the map's coordinates);\n"
             "--partial include also writes those partly inside it (the default: exclude).\n"
             "--to SYS[:ZONE] (dxf) writes the positions in that coordinate system and zone, one for the whole\n"
             "file (the default: the map's own; a grid without a zone takes the map's zone, else the zone of the\n"
             "middle of what is written).\n"
             "gpkg writes the map's own system with its CRS; geojson, kml and gpx write WGS84 longitude and\n"
             "latitude (gpx: points, labels and notes as waypoints, GPS Track lines as tracks, other lines as\n"
             "routes; areas are not written and counted on stderr).\n"
             "skm writes every position in AMG, in the one zone the objects lie in; objects of several zones are\n"
             "refused (export them a zone at a time). points-csv writes the Point objects as 'latitude,longitude,\n"
             "\"label\"' lines (grid maps: northing, easting), the header naming the columns.\n"
             "FMT:\n") +
         FormatHelp(false);
}

int RunExport(const CliContext& ctx) {
  CliArgs args(ctx.args, {{QStringLiteral("format"), true},
                          {QStringLiteral("map"), true},
                          {QStringLiteral("layer"), true, true},
                          {QStringLiteral("out"), true},
                          {QStringLiteral("extent"), true},
                          {QStringLiteral("partial"), true},
                          {QStringLiteral("to"), true}});
  args.expectPositional(0, 0);
  const QString key = args.required(QStringLiteral("format"));
  const QString out = args.required(QStringLiteral("out"));
  std::optional<TMapRect> extent;
  // The extent is normalized after parsing, so corners given in either order describe the same
  // rectangle.
  if (args.has(QStringLiteral("extent"))) extent = NormalizeMapRect(ParseExtent(args.value(QStringLiteral("extent"))));
  // Without --partial the value is "exclude"; only the two words are accepted.
  const QString partial = args.value(QStringLiteral("partial"), QStringLiteral("exclude"));
  if (partial != QLatin1String("include") && partial != QLatin1String("exclude"))
    throw UsageError(QStringLiteral("--partial is include or exclude"));
  // An explicit --partial needs --extent, even though a default value exists without it.
  if (args.has(QStringLiteral("partial")) && !extent) throw UsageError(QStringLiteral("--partial goes with --extent"));
  const FormatEntry* format = FindFormat(key);
  // The key must name a registered format that has an exporter; import-only formats are refused
  // here.
  if (!format || !format->makeExporter) throw UsageError(QStringLiteral("no exporter for format \"%1\"").arg(key));
  std::optional<std::pair<int, int>> system;
  if (args.has(QStringLiteral("to"))) {
    // Only formats with exportChoosesSystem accept --to; a value without a zone is stored with
    // zone 0.
    if (!format->exportChoosesSystem)
      throw UsageError(QStringLiteral("--to goes with formats that convert positions (dxf)"));
    const SystemArg to = ParseSystemArg(args.value(QStringLiteral("to")), QStringLiteral("to"));
    system = std::pair<int, int>(to.system, to.hasZone ? to.zone : 0);
  }

  // OptionPrompts answers questions from the options; its fields are left unset here, so a
  // question during the session or export is an error naming the option.
  OptionPrompts prompts;
  ScopedPrompts scoped(prompts);
  // A plain CliSession, since the prompts installed above are the option-based ones, not
  // CliPrompts.
  CliSession session(ctx);
  const std::optional<QString> mapName =
      args.has(QStringLiteral("map")) ? std::optional<QString>(args.value(QStringLiteral("map"))) : std::nullopt;
  // With no name this gives the database's only map, or an EMapError when several maps need a name
  // to choose between.
  TMap* map = session.findMap(mapName);
  if (!map)
    throw EMapError(mapName ? QStringLiteral("no map called \"%1\"").arg(*mapName)
                            : QStringLiteral("the database holds no map"));

  ExportRequest request;
  request.map = map;
  request.restrictTo = extent;
  request.includePartial = partial == QLatin1String("include");
  request.coordSystem = system;
  // Layers are taken in the order of the options; the first unknown name aborts before anything is
  // written.
  if (args.has(QStringLiteral("layer"))) {
    for (const QString& name : args.values(QStringLiteral("layer"))) {
      TMapLayer* layer = map->FindLayerByName(name);
      if (!layer)
        throw EMapError(QStringLiteral("no layer called \"%1\" in the map \"%2\"").arg(name, map->Description));
      request.layers.push_back(layer);
    }
  } else {
    // Without --layer the map's visible layers are exported.
    request.layers = VisibleExportLayers(*map);
  }
  const std::unique_ptr<Progress> progress = MakeCliProgress();
  // A new exporter is made for this single write.
  const ExportSummary summary = format->makeExporter()->write(out, request, *progress);
  for (const QString& f : summary.files) Out(f);
  // What was left out goes to stderr, as the messages of the other commands do.
  if (summary.message.contains(QLatin1String("not written"))) Err(QStringLiteral("trevanix-cli: ") + summary.message);
  return 0;
}

}  // namespace trevanix::cli
