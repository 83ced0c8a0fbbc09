// trevanix-cli export-image: a view of a map written as a picture with its georeference and
// registered as an image.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/CmdRender.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "images/ExportImage.h"
#include "render/MapDraw.h"
#include "render/MapFonts.h"
#include "render/MapViewState.h"
#include "store/db/Database.h"
#include "store/db/MapCatalogue.h"
#include "store/model/MapManager.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace trevanix::cli {

const char* const kExportImageHelp =
    "Draws the map NAME over the rectangle --extent W,N,E,S (in the map's coordinates) into a picture of\n"
    "--size WxH pixels, as render draws it, writes it to --out and registers it as an image whose\n"
    "rectangle is that extent, in the map's coordinate system and zone. A name ending in .jpg (any case)\n"
    "gets a JPEG of quality 100; any other name gets a Windows bitmap with the extension .bmp.\n"
    "--tvm                  also write the header file (.tvm) beside the picture\n"
    "--description TEXT     the image's title (default: the picture's file name)\n"
    "A description or file already registered (ignoring letter case) is refused, so no registered\n"
    "picture is overwritten. Prints the files written, one a line.";

int RunExportImage(const CliContext& ctx) {
  const CliArgs a(
      ctx.args,
      {{"map", true}, {"extent", true}, {"size", true}, {"out", true}, {"tvm", false}, {"description", true}});
  a.expectPositional(0, 0);
  const QString mapName = a.required("map");
  const TMapRect extent = ParseExtent(a.required("extent"));
  const QSize size = ParseSize(a.required("size"));
  ImageExportRequest request;
  request.filePath = QFileInfo(a.required("out")).absoluteFilePath();
  request.writeHeader = a.has("tvm");
  // The default title is the file name of the picture path PicturePathFor derives, so a non-JPEG
  // name shows its .bmp form rather than --out as typed.
  request.description =
      a.has("description") ? a.value("description") : QFileInfo(PicturePathFor(request.filePath)).fileName();
  // A description of only spaces is refused as empty.
  if (request.description.trimmed().isEmpty()) throw UsageError(QStringLiteral("--description may not be empty"));
  // Drawing needs a QGuiApplication; this is checked before the database is opened.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw Exception(QStringLiteral("drawing needs the graphical application object"));

  CliMessageSession session(ctx);
  const MapCatalogue catalogue;
  // The map is found by name in the catalogue and loaded by its id into a new TMap for the view.
  const std::optional<int32_t> id = catalogue.mapNamed(mapName);
  if (!id) throw EMapError(QStringLiteral("no map called \"%1\"").arg(mapName));
  // Fonts are loaded before any drawing so map labels can use them.
  LoadMapFonts(MapFontDir());
  TMapViewState view(&session.manager());
  ApplyViewSettings(view);
  TMap* map = TMap::Create(session.manager());
  map->Load(*id);
  view.AddMap(map);
  view.Resize(size.width(), size.height());
  // SetExtent returning false means the map has no coordinate system to draw in.
  if (!view.SetExtent(extent.West, extent.North, extent.East, extent.South))
    throw EMapError(QStringLiteral("map \"%1\" has no coordinate system to draw in").arg(mapName));
  QString paintError;
  // Window text reported while drawing is kept as the paint error; a later message replaces an
  // earlier one.
  view.OnStatistics = [&](TStatisticID sid, const TStatisticData& data) {
    if (const QString* text = std::get_if<QString>(&data); sid == siWindowText && text) paintError = *text;
  };
  QImage picture;
  {
    // Drawing reads inside a transaction that is always rolled back, so it leaves nothing in the
    // database.
    TTransaction reading(dbnames::MappingLocal);
    picture = DrawViewPicture(view, size);
    reading.Rollback();
  }
  // A paint error stops the command before the picture is saved or registered.
  if (!paintError.isEmpty()) throw Exception(paintError);
  const ScreenGrabResult r =
      SaveScreenGrab(session.manager(), picture, view.Extent(), map->CoordSystem(), int(map->Zone()), request);
  Out(r.picturePath);
  if (!r.headerPath.isEmpty()) Out(r.headerPath);
  return 0;
}

}  // namespace trevanix::cli
