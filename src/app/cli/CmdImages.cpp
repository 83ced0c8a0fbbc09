// trevanix-cli images: the registered images, and registering a georeferenced picture placed
// on a map.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "app/cli/ZonePrompts.h"
#include "base/Errors.h"
#include "base/Numbers.h"
#include "images/MapImage.h"
#include "images/PlaceImage.h"
#include "images/RasterSource.h"
#include "store/db/Database.h"
#include "store/db/ImageStore.h"
#include "store/model/StandardLayers.h"

#include <QFileInfo>

namespace trevanix::cli {

const char* const kImagesHelp =
    "Without options: the registered images, by descending description, as\n"
    "'id description coordsys west north east south file' (tab-separated; bounds to 9 decimals in\n"
    "geographic systems, 3 in grids; file is '<In DB>' for a picture kept in the database).\n"
    "\n"
    "--add FILE --map NAME   register the picture with its georeference (as 'georef' reads it) and place\n"
    "                        it on the map's layer \"Aerial Photos\" (created first in the standard group,\n"
    "                        a missing map is created with the standard farm layers), then save. A picture\n"
    "                        already registered under that path is placed again from its row. A large\n"
    "                        picture without overviews gets them beside it first (FILE.ovr).\n"
    "--zone N                the zone of grid positions whose file does not give it\n"
    "--description TEXT      the image's title (default: the file's name)\n"
    "Prints the line of the image added. A picture without a georeference is an error (exit 1).";

namespace {

QString Coordinate(double v, int system) { return FloatToStrF(v, IsGeogCoordSystem(system) ? 9 : 3); }

// The system name is turned into a code only to choose the number of decimals; an unknown name
// falls back to mcWGS84. Unset bounds give four empty columns, so every row keeps eight columns.
QString Line(int32_t id, const QString& description, const QString& system, const TMapRect& b, const QString& file) {
  int code = mcWGS84;
  try {
    code = CoordSystemFromName(system);
  } catch (const Exception&) {
  }
  QStringList cols{QString::number(id), OneLine(description), system};
  if (MapRectIsSet(b))
    cols << Coordinate(b.West, code) << Coordinate(b.North, code) << Coordinate(b.East, code)
         << Coordinate(b.South, code);
  else
    cols << QString() << QString() << QString() << QString();
  cols << file;
  return cols.join(QLatin1Char('\t'));
}

const QString kHeader = QStringLiteral("id\tdescription\tcoordsys\twest\tnorth\teast\tsouth\tfile");

}  // namespace

// Without --add, this lists the registered images; with --add, it registers one picture and places
// it on a map.
int RunImages(const CliContext& ctx) {
  const CliArgs a(ctx.args, {{"add", true}, {"map", true}, {"zone", true}, {"description", true}});
  a.expectPositional(0, 0);
  if (!a.has("add")) {
    // These options are refused without --add rather than ignored.
    if (a.has("map") || a.has("zone") || a.has("description"))
      throw UsageError(QStringLiteral("--map, --zone and --description go with --add"));
    CliMessageSession session(ctx);
    Out(kHeader);
    for (const TImageRow& r : ListImageRows())
      Out(Line(r.ImageID, r.Description, r.CoordSystem, r.Bounds,
               r.ImageInMemo ? QStringLiteral("<In DB>") : r.ImagePath));
    return 0;
  }
  const QString mapName = a.required("map");
  ZonePrompts prompts;
  if (a.has("zone")) {
    const auto z = TryStrToInt(QStringView(a.value("zone")));
    if (!z || *z < 1 || *z > 60) throw UsageError(QStringLiteral("--zone needs a zone from 1 to 60"));
    prompts.zone = int(*z);
  }
  // Made absolute, so the stored path, and any match against a path already registered, does not
  // depend on the working directory.
  const QString file = QFileInfo(a.value("add")).absoluteFilePath();
  if (!QFileInfo(file).isFile()) throw EMapError(QStringLiteral("no file %1").arg(a.value("add")));
  prompts.file = file;
  ScopedPrompts scoped(prompts);
  CliSession session(ctx);
  TMapManager& manager = session.manager();
  auto image = std::make_unique<TMapImage>();
  const GeorefResult r = image->LoadFromFile(manager, file, prompts.zone);
  // IsPlaced, not r, decides success; when r gives no error text, a generic message is used.
  if (!image->IsPlaced())
    throw EMapError(file + QStringLiteral(": ") +
                    (r.error.isEmpty() ? QStringLiteral("the picture has no georeference") : r.error));
  if (image->WantsOverviews()) {
    const std::unique_ptr<Progress> progress = MakeCliProgress();
    // Failing to build overviews only warns, but a SilentAbort is rethrown and ends the command.
    try {
      BuildOverviews(file, *progress);
    } catch (const SilentAbort&) {
      throw;
    } catch (const Exception& e) {
      Err(e.message() + QStringLiteral(" (the picture is drawn without them, more slowly)"));
    }
  }
  if (a.has("description")) image->Description = a.value("description");
  if (image->Description.isEmpty()) image->Description = QFileInfo(file).fileName();
  // The image save, any map creation, the placing and the map save all happen before Commit; an
  // exception skips Commit.
  TTransaction tx;
  image->Save(manager);
  TMap* map = session.findMap(mapName);
  if (!map) {
    map = TMap::Create(manager);
    map->Description = mapName;
    AddStandardLayers(*map);
  }
  TMapLayer* layer = AerialPhotoLayer(*map);
  // The layer is made visible so the new picture shows on the map.
  layer->SetVisible(true);
  // The id and the output line are taken before image is moved into AddImageObject.
  const int32_t id = image->ImageID;
  const QString line = Line(id, image->Description, CoordSystemName(image->CoordSystem), image->Bounds, file);
  AddImageObject(*layer, std::move(image));
  map->Save();
  tx.Commit();
  Out(kHeader);
  Out(line);
  return 0;
}

}  // namespace trevanix::cli
