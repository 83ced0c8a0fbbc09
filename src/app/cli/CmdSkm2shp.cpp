// trevanix-cli skm2shp: convert a folder of SkyMapper files into shapefiles.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "formats/SkyMapperFormat.h"
#include "store/model/MapManager.h"

#include <QDir>
#include <QFileInfo>

namespace trevanix::cli {

const char* const kSkm2shpHelp =
    "Reads every .skm file of SRC_FOLDER (and, with --recursive, of its subfolders; symbolic links are\n"
    "never followed) and writes the polygons of each of its layers as a shapefile (.shp and .shx, no\n"
    "table) at the same place below DST_FOLDER: NAME.shp for a file of one layer, NAME-0.shp, NAME-1.shp\n"
    "... for a file of several. --to SYS[:ZONE] gives the coordinate system of the shapefiles (WGS84\n"
    "unless given; a zoned grid without a zone keeps each position in its own zone). Prints each\n"
    "shapefile written, then the report: 'Completed without errors', or 'N files ok, M had errors...'\n"
    "and the lines 'FILE failed - MESSAGE' (more than four are written to DST_FOLDER/Errors.txt\n"
    "instead). The exit status is 1 when any file failed. The database is not used.";

int RunSkm2shp(const CliContext& ctx) {
  CliArgs args(ctx.args, {{QStringLiteral("recursive"), false}, {QStringLiteral("to"), true}});
  args.expectPositional(2, 2);
  const QString source = args.positional()[0], destination = args.positional()[1];
  // The source must be an existing folder.
  if (!QFileInfo(source).isDir()) throw EMapError(QStringLiteral("no folder %1").arg(source));
  // canonicalFilePath is empty for a path that does not exist. A destination not yet created
  // therefore never matches the existing source.
  if (QFileInfo(source).canonicalFilePath() == QFileInfo(destination).canonicalFilePath())
    throw UsageError(QStringLiteral("DST_FOLDER is a folder of its own, not SRC_FOLDER"));
  int system = mcWGS84, zone = 0;
  if (args.has(QStringLiteral("to"))) {
    const SystemArg to = ParseSystemArg(args.value(QStringLiteral("to")), QStringLiteral("to"));
    system = to.system;
    // Without a zone, 0 is passed, so a zoned grid keeps each position in its own zone.
    zone = to.hasZone ? to.zone : 0;
  }
  // mkpath makes the destination and any missing parent folders, and it also succeeds when they
  // already exist.
  if (!QDir().mkpath(destination)) throw EMapError(QStringLiteral("Unable to create the folder ") + destination);

  // A scratch map in memory: the files pass through it on their way to the shapefiles.
  TMapManager manager;
  // The manager is told not to use the database, as the help text says.
  manager.UseDatabase = false;
  TMap* map = TMap::Create(manager);
  map->Description = QStringLiteral("SkyMapper conversion");
  map->SetCoordSystem(TMapCoordSystem(system));
  map->SetZone(zone);

  TMapFileBatchInfo info;
  // The batch receives absolute folder paths ending in a slash.
  info.SourceFolder = QDir(source).absolutePath() + QLatin1Char('/');
  info.DestinationFolder = QDir(destination).absolutePath() + QLatin1Char('/');
  info.ProcessSubdirectories = args.has(QStringLiteral("recursive"));
  const std::unique_ptr<Progress> progress = MakeCliProgress();
  const SkyMapperBatchReport report = BatchSkyMapperToShape(*map, info, *progress);
  for (const QString& f : report.written) Out(f);
  // The report text uses CRLF line ends, which are turned into LF for the console.
  Out(QString(report.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // The scratch map is destroyed once the conversion is done.
  map->Destroy();
  // Any error line in the report makes the exit status 1.
  return report.errorLines.isEmpty() ? 0 : 1;
}

}  // namespace trevanix::cli
