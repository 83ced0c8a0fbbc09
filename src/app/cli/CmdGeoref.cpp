// trevanix-cli georef: how each picture would be placed from its georeference, one line per
// picture, and the GeoTIFF tag report.
#include "app/cli/Cli.h"
#include "app/cli/Commands.h"
#include "app/cli/ZonePrompts.h"
#include "base/Errors.h"
#include "base/Numbers.h"
#include "images/GeorefReaders.h"
#include "images/MapImage.h"

namespace trevanix::cli {

const char* const kGeorefHelp =
    "Reads the georeference of each picture as loading it would: a header file (.tvm), an ER Mapper\n"
    "header (.ers) or a grid bitmap file (.gbm) beside it, the world file of a JPEG (.jpw, .jpegw, .jgw)\n"
    "or bitmap (.bpw), the GeoTIFF tags of a TIFF, the position kept inside a scaled bitmap.\n"
    "\n"
    "--zone N   the zone of grid positions whose file does not give it (world files in MGA, scaled\n"
    "           bitmaps, ER Mapper headers without one); without it such a picture is an error\n"
    "--report   after each TIFF's line, the GeoTIFF tag report\n"
    "\n"
    "Output: a header, then per picture 'file source coordsys zone west north east south width height'\n"
    "tab-separated: source is the kind of georeference (tvm ers gbm jpw jpegw jgw bpw geotiff bitmap),\n"
    "coordsys the system of the bounds (the default system, WGS84), zone the zone the georeference gave\n"
    "its positions in (0 for none), the bounds in degrees to 9 decimals, the picture's size in pixels.\n"
    "A picture that is not placed gives 'file<TAB>error: MESSAGE' with the message that refuses it; the\n"
    "exit status is then 1.";

namespace {

// Nine decimals for geographic systems, three for grids.
QString Coordinate(double v, int system) { return FloatToStrF(v, IsGeogCoordSystem(system) ? 9 : 3); }

}  // namespace

// Each file is georeferenced on its own; a failure is reported on its line and the next file is
// still tried.
int RunGeoref(const CliContext& ctx) {
  const CliArgs a(ctx.args, {{"report", false}, {"zone", true}});
  a.expectPositional(1, -1);
  ZonePrompts prompts;
  if (a.has("zone")) {
    const auto z = TryStrToInt(QStringView(a.value("zone")));
    // Zones from 1 to 60 inclusive; anything else, or text that is not an integer, is a usage
    // error.
    if (!z || *z < 1 || *z > 60) throw UsageError(QStringLiteral("--zone needs a zone from 1 to 60"));
    prompts.zone = int(*z);
  }
  ScopedPrompts scope(prompts);
  Out(QStringLiteral("file\tsource\tcoordsys\tzone\twest\tnorth\teast\tsouth\twidth\theight"));
  int status = 0;
  for (const QString& file : a.positional()) {
    // Set before each Georeference call so the prompts refer to the picture being read.
    prompts.file = file;
    TMapImage image;
    QStringList report;
    // report collects the tag report lines for this picture.
    const GeorefResult r = image.Georeference(file, -1, &report);
    if (r.placed()) {
      const int s = image.CoordSystem;
      Out(QStringList{file, r.source, CoordSystemName(s), FloatToStr(image.Zone), Coordinate(image.Bounds.West, s),
                      Coordinate(image.Bounds.North, s), Coordinate(image.Bounds.East, s),
                      Coordinate(image.Bounds.South, s), QString::number(image.PixelWidth()),
                      QString::number(image.PixelHeight())}
              .join(QLatin1Char('\t')));
    } else {
      // Any picture that is not placed sets the exit status to 1; a cancelled zone question gets
      // its own message instead of r.error.
      status = 1;
      Out(file + QStringLiteral("\terror: ") +
          OneLine(r.cancelled ? QStringLiteral("the zone question was cancelled") : r.error));
    }
    // With --report, the collected lines follow the file's line whether or not the picture was
    // placed.
    if (a.has("report"))
      for (const QString& line : report) Out(line);
  }
  return status;
}

}  // namespace trevanix::cli
