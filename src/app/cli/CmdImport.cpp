// trevanix-cli import: read exchange files into a map and save it.
#include "app/cli/Cli.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "base/Numbers.h"
#include "formats/Registry.h"
#include "geo/CoordSystems.h"
#include "images/PlaceImage.h"
#include "store/db/Database.h"
#include "store/model/StandardLayers.h"

#include <QFileInfo>

namespace trevanix::cli {

namespace {

// Writes what the import has made so far and lets the saved vertices go, so that a large file
// never holds all its vertices in memory; it is all still the command's one transaction.
void SaveAndRelease(TMap& map) {
  // Save runs before the loop so that the points dropped below have already been written; the loop
  // walks every group, layer and object of the map, not only those the current file added.
  map.Save();
  for (TMapLayerGroup* g : map.LayerGroups())
    for (TMapLayer* l : g->Layers())
      for (TMapObject* o : l->Objects()) o->UnloadPoints();
}

}  // namespace

// The fixed text ends with the heading "FMT:", and FormatHelp(true) then supplies the list of
// formats beneath it.
QString ImportHelp() {
  return QStringLiteral(
             "Reads each FILE into the map called NAME and saves the map; a missing map is created with the\n"
             "standard farm layers. Without --map the database's only map is used (a new one named after the\n"
             "first file when the database has none). Prints 'file layers objects' per file. The whole import is\n"
             "one unit: when any file fails, nothing is saved and the exit status is 1.\n"
             "--from SYS[:ZONE] gives the coordinate system of data that is not geographic (AMG84, MGA94 or NZMG,\n"
             "with the zone for the zoned grids); --labels FIELD,... the table fields that become labels when a\n"
             "table has several text fields (--labels= for none). Without them such a question is an error.\n"
             "gpkg, geojson, kml and gpx read every layer of the file into a group named after it, each\n"
             "layer's system from its CRS (--from for a layer without one that is not geographic).\n"
             "flights reads every flight file (n*.t*) of a folder and its subfolders: --timezone H (-12..12,\n"
             "default 8) is added to their GPS times, --every N (1..20) keeps the first and every N-th track\n"
             "position, --csv writes CSV/YYYYMMDD.csv per flight day into the folder, --drop-files takes the\n"
             "drops from the D* text files instead of the records' drop indicator, --utm AMG84|MGA94 places\n"
             "the positions by the records' grid easting and northing in that grid instead of their\n"
             "latitude and longitude.\n"
             "oldfarm reads a farm folder F of the older farm map program (F.LAY, F.BMP, *.USR, *.LAY) into\n"
             "the map; --from AMG84:ZONE gives the AMG zone of its positions (AGD66, shifted onto WGS84 and\n"
             "converted into the map's system). Its picture is copied into the program's Images folder (in\n"
             "the user's data folder) under a name no other file has. vegetation sorts a vegetation shapefile's shapes by\n"
             "their VM_SYMBOL value into status layers of a new group.\n"
             "FMT:\n") +
         FormatHelp(true);
}

// All options are parsed and every named path is checked before the session opens, so a usage
// error or a missing file never touches the database. The files are then read in the order given
// into one map, inside one transaction, and the summary is printed only after the commit.
int RunImport(const CliContext& ctx) {
  CliArgs args(ctx.args, {{QStringLiteral("format"), true},
                          {QStringLiteral("map"), true},
                          {QStringLiteral("from"), true},
                          {QStringLiteral("labels"), true},
                          {QStringLiteral("timezone"), true},
                          {QStringLiteral("every"), true},
                          {QStringLiteral("csv"), false},
                          {QStringLiteral("drop-files"), false},
                          {QStringLiteral("utm"), true}});
  const QString key = args.required(QStringLiteral("format"));
  const FormatEntry* format = FindFormat(key);
  // The check fails both when the key has no entry and when its entry has no makeImporter.
  if (!format || !format->makeImporter) throw UsageError(QStringLiteral("no importer for format \"%1\"").arg(key));
  if (args.positional().isEmpty()) throw UsageError(QStringLiteral("no file to import"));

  OptionPrompts prompts;
  if (args.has(QStringLiteral("from"))) {
    // When --from has no zone, fromZone is left as it was, so a zoned grid given without a zone is
    // still unanswered.
    const SystemArg from = ParseSystemArg(args.value(QStringLiteral("from")), QStringLiteral("from"));
    prompts.fromSystem = from.system;
    if (from.hasZone) prompts.fromZone = from.zone;
  }
  if (args.has(QStringLiteral("labels"))) {
    QStringList labels;
    // Empty pieces and the spaces around each name are dropped, so "a, ,b " gives [a, b], and
    // "--labels=" gives an empty list rather than no answer at all.
    for (const QString& l : args.value(QStringLiteral("labels")).split(QLatin1Char(',')))
      if (!l.trimmed().isEmpty()) labels << l.trimmed();
    prompts.labels = labels;
  }
  for (const QString& file : args.positional()) {
    // Folder formats need a directory and every other format needs a regular file, and the first
    // path that does not fit ends the command.
    if (format->importsFolder && !QFileInfo(file).isDir()) throw EMapError(QStringLiteral("no folder %1").arg(file));
    if (!format->importsFolder && !QFileInfo(file).isFile()) throw EMapError(QStringLiteral("no file %1").arg(file));
  }
  FlightOptions flights;
  // Each file's target gets its own copy of flights below, and this shared pointer makes all those
  // copies count on one int.
  flights.flightCounter = std::make_shared<int>(0);  // flight numbers run on over the folders of one command
  // An absent option leaves `into` at its default. Otherwise the value must be a whole number in
  // [low, high]: --timezone 13 is a usage error, and --every 5 sets everyNth to 5.
  auto intOption = [&](const QString& name, int low, int high, int& into) {
    if (!args.has(name)) return;
    const std::optional<int64_t> v = TryStrToInt(QStringView(args.value(name)));
    if (!v || *v < low || *v > high)
      throw UsageError(QStringLiteral("--%1 takes a whole number from %2 to %3").arg(name).arg(low).arg(high));
    into = int(*v);
  };
  intOption(QStringLiteral("timezone"), -12, 12, flights.timezoneHours);
  intOption(QStringLiteral("every"), 1, 20, flights.everyNth);
  flights.writeCsv = args.has(QStringLiteral("csv"));
  flights.dropsFromFiles = args.has(QStringLiteral("drop-files"));
  if (args.has(QStringLiteral("utm"))) {
    // The name is upper-cased first, so "mga94" is accepted, and every other system is refused
    // here even when CoordSystemFromName knows it.
    const int grid = CoordSystemFromName(args.value(QStringLiteral("utm")).toUpper());
    if (grid != mcAMG84 && grid != mcMGA94) throw UsageError(QStringLiteral("--utm takes AMG84 or MGA94"));
    flights.utmGrid = grid;
  }

  ScopedPrompts scoped(prompts);
  CliSession session(ctx);
  // One unit of work: identifiers, fonts and the map rows are kept only when everything worked.
  TTransaction tx;
  const std::optional<QString> mapName =
      args.has(QStringLiteral("map")) ? std::optional<QString>(args.value(QStringLiteral("map"))) : std::nullopt;
  TMap* map = session.findMap(mapName);
  if (!map) {
    map = TMap::Create(session.manager());
    // A new map takes --map as its name or, failing that, the first file's name up to its last
    // dot; for example, "farm.v2.gpkg" becomes "farm.v2".
    map->Description = mapName ? *mapName : QFileInfo(args.positional().front()).completeBaseName();
    // The standard layers are added before any file is read, so importers can find them in a new
    // map too.
    AddStandardLayers(*map);
  }

  const std::unique_ptr<Progress> progress = MakeCliProgress();
  // The saves along the way bring the spatial index up to date once, at the end.
  session.loader().BeginIndexBatch();
  QStringList lines;
  for (const QString& file : args.positional()) {
    // prompts is also handed to read() below, so the questions asked during this file are told
    // which file they concern.
    prompts.file = file;
    ImportTarget target;
    target.map = map;
    // Importers can call checkpoint part-way through a file to write and unload what they have
    // made so far.
    target.checkpoint = [map] { SaveAndRelease(*map); };
    target.labelFields = prompts.labels;
    target.flights = flights;  // --labels= means none, whatever the table holds
    target.placePicture = [map](const QString& picture, int zone) {
      // The callback places the picture in the map and returns the layer that holds it.
      return PlaceFarmPicture(*map, picture, zone)->Layer();
    };
    const std::unique_ptr<Importer> importer = format->makeImporter();
    try {
      const ImportSummary s = importer->read(file, target, prompts, *progress);
      // Each summary line is held back and printed only after the commit, so a failed run prints
      // no per-file lines.
      lines << file + QLatin1Char('\t') + QString::number(s.layers.size()) + QLatin1Char('\t') + QString::number(s.objects);
    } catch (const SilentAbort&) {
      // SilentAbort passes through unchanged, with no file name added.
      throw;
    } catch (const Exception& e) {
      // The file name is put in front unless the message already contains it; "bad header" from
      // a.kml becomes "a.kml: bad header". Either throw leaves the loop before tx.Commit, so
      // nothing of the run is kept.
      throw EMapError(e.message().contains(file) ? e.message() : file + QStringLiteral(": ") + e.message());
    }
  }
  // This final save writes whatever has been added since the last checkpoint.
  map->Save();
  session.loader().EndIndexBatch();
  tx.Commit();
  Out(QStringLiteral("file\tlayers\tobjects"));
  for (const QString& l : lines) Out(l);
  return 0;
}

}  // namespace trevanix::cli
