// trevanix-cli digitise: registers a picture without georeference, places it from its control
// points and puts it on a map.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "base/Numbers.h"
#include "images/GeorefReaders.h"
#include "images/ImageDigitise.h"
#include "images/MapImage.h"
#include "images/PlaceImage.h"
#include "store/db/Database.h"
#include "store/db/ImageStore.h"
#include "store/model/StandardLayers.h"

#include <QFileInfo>

namespace trevanix::cli {

const char* const kDigitiseHelp =
    "Registers the picture FILE (which must not be registered yet) and places it from two to five\n"
    "control points, as the image digitiser does: --point PX,PY,LON,LAT gives the pixel column from the\n"
    "left, the pixel row counted from the BOTTOM of the picture, and the point's WGS84 longitude and\n"
    "latitude. The ground size of a pixel comes from pairs of points more than 10 m apart; the\n"
    "rectangle is rounded to whole MGA94 metres in the zone of the first point. Georeference files\n"
    "beside the picture are not read. The image is saved with its points and put on the map's layer\n"
    "\"Aerial Photos\" (a missing map is created with the standard farm layers), then the map is saved.\n"
    "--description TEXT      the image's title (default: the file's name)\n"
    "--tvm                   also write the header file beside the picture (FILE with .tvm), so that\n"
    "                        'georef' and 'images --add' place it too; refused when one exists\n"
    "Prints 'id description coordsys west north east south zone mga_west mga_north mga_east\n"
    "mga_south mpp_h mpp_v angle'. Warnings about aligned points and rotation go to stderr; points\n"
    "that give no rectangle are an error (exit 1).";

namespace {

// Exactly four comma-separated fields; pixels must be whole numbers from 0 to 1000000.
// "120,45,147.5,-35.2" gives x 120, y 45, longitude 147.5, latitude -35.2, while
// "1.5,45,147.5,-35.2" fails the integer parse.
ControlPoint ParsePoint(const QString& text) {
  const QStringList f = text.split(QLatin1Char(','));
  const auto bad = [&] {
    return UsageError(QStringLiteral("--point must be PX,PY,LON,LAT (whole pixels, decimal degrees): ") + text);
  };
  if (f.size() != 4) throw bad();
  const auto x = TryStrToInt(QStringView(f[0])), y = TryStrToInt(QStringView(f[1]));
  const auto lon = TryStrToFloat(QStringView(f[2])), lat = TryStrToFloat(QStringView(f[3]));
  if (!x || !y || !lon || !lat || *x < 0 || *y < 0 || *x > 1000000 || *y > 1000000) throw bad();
  return ControlPoint{int(*x), int(*y), *lon, *lat, 0};
}

}  // namespace

int RunDigitise(const CliContext& ctx) {
  // The third true makes --point repeatable; each occurrence is one control point.
  const CliArgs a(ctx.args, {{"map", true}, {"point", true, true}, {"description", true}, {"tvm", false}});
  a.expectPositional(1, 1);
  const QString mapName = a.required("map");
  std::vector<ControlPoint> points;
  for (const QString& p : a.values("point")) points.push_back(ParsePoint(p));
  // Two points are the least; the upper limit is kMaxControlPoints.
  if (points.size() < 2 || points.size() > size_t(kMaxControlPoints))
    throw UsageError(QStringLiteral("give from 2 to 5 --point options"));
  const QString file = QFileInfo(a.positional().front()).absoluteFilePath();
  // Checked before the session opens, so a missing file opens and creates no database.
  if (!QFileInfo(file).isFile()) throw EMapError(QStringLiteral("no file %1").arg(a.positional().front()));

  // Companion returns a non-empty path when a .tvm beside the picture exists; that is refused
  // before any database work.
  if (a.has("tvm") && !Companion(file, QStringLiteral("tvm")).isEmpty())
    throw EMapError(QStringLiteral("%1 has a header file already").arg(file));

  CliMessageSession session(ctx);
  TMapManager& manager = session.manager();
  // A path already registered is refused, naming the image id it has.
  if (const std::optional<int32_t> id = FindImageByPath(file))
    throw EMapError(QStringLiteral("%1 is already registered as image %2").arg(file).arg(*id));
  auto image = std::make_unique<TMapImage>();
  image->LoadPicture(file);
  image->ImagePath = file;
  const int width = image->PixelWidth(), height = image->PixelHeight();
  // Points may lie up to 100 pixels beyond the picture: for 1000 x 800 pixels, x up to 1100 and y
  // up to 900 pass.
  for (const ControlPoint& p : points)
    if (p.x > width + 100 || p.y > height + 100)
      throw EMapError(QStringLiteral("the point %1,%2 lies beyond the picture of %3 x %4 pixels")
                          .arg(p.x)
                          .arg(p.y)
                          .arg(width)
                          .arg(height));
  // No computed rectangle is an error; points left unused only give a warning on stderr.
  const DigitisedCorners corners = ComputeCorners(points, width, height);
  if (!corners.computed) throw EMapError(kPointsAlignedText);
  if (corners.someUnused) Err(kSomePointsAlignedText);
  image->Description = a.has("description") ? a.value("description") : QFileInfo(file).fileName();

  // Commit is reached only after the image, any new map, the layer object and the map save have
  // all succeeded.
  TTransaction tx;
  SaveDigitised(manager, *image, corners, points);
  TMap* map = session.db.findMap(mapName);
  if (!map) {
    // A map missing by that name is created with the standard farm layers, so the aerial photo
    // layer below can be found.
    map = TMap::Create(manager);
    map->Description = mapName;
    AddStandardLayers(*map);
  }
  TMapLayer* layer = AerialPhotoLayer(*map);
  // The layer is made visible so the placed picture shows on the map.
  layer->SetVisible(true);
  // These values are read before the image is moved into the layer, because the unique_ptr is
  // empty after the move.
  const TMapRect b = image->Bounds;
  const int32_t id = image->ImageID;
  const QString description = image->Description, system = CoordSystemName(image->CoordSystem);
  // Geographic systems print 9 decimals for degrees; grid systems print 3 for metres.
  const int decimals = IsGeogCoordSystem(image->CoordSystem) ? 9 : 3;
  // A copy kept for writing the header file after the image itself has been handed to the layer.
  const TMapImage saved = *image;
  AddImageObject(*layer, std::move(image));
  map->Save();
  tx.Commit();
  // The header file is written after the commit, so a failure there leaves the registration in the
  // database.
  if (a.has("tvm")) saved.WriteHeaderFile(file);
  Out(
      QStringLiteral("id\tdescription\tcoordsys\twest\tnorth\teast\tsouth\tzone\tmga_west\tmga_north\tmga_east\t"
                     "mga_south\tmpp_h\tmpp_v\tangle"));
  // MGA corners print as whole metres; pixel sizes and angle use 6 decimals.
  Out(QStringList{QString::number(id), OneLine(description), system, FloatToStrF(b.West, decimals),
                  FloatToStrF(b.North, decimals), FloatToStrF(b.East, decimals), FloatToStrF(b.South, decimals),
                  QString::number(corners.zone), FloatToStrF(corners.mga.West, 0), FloatToStrF(corners.mga.North, 0),
                  FloatToStrF(corners.mga.East, 0), FloatToStrF(corners.mga.South, 0), FloatToStrF(corners.mppH, 6),
                  FloatToStrF(corners.mppV, 6), FloatToStrF(corners.angle, 6)}
          .join(QLatin1Char('\t')));
  return 0;
}

}  // namespace trevanix::cli
