// trevanix-cli render: draws a map to a PNG, JPEG or PDF file as the map view shows it.
#include "app/cli/CmdRender.h"
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "base/Errors.h"
#include "base/Numbers.h"
#include "base/UserPrompts.h"
#include "render/MapDraw.h"
#include "render/MapFonts.h"
#include "render/PictureFile.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/MapCatalogue.h"
#include "store/db/MapDatabase.h"
#include "store/db/ViewOptions.h"
#include "store/db/ViewStore.h"
#include "store/model/MapManager.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>

namespace trevanix::cli {

namespace {

// The resolution of pictures written: that of a common screen, so that text given in points
// comes out as the map view shows it.
constexpr int kDotsPerInch = 96;

enum class OutType { Png, Jpeg, Pdf };

// The output type comes from the file suffix, in any letter case. An unknown suffix fails before
// anything is opened or drawn.
OutType OutputType(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("png")) return OutType::Png;
  if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return OutType::Jpeg;
  if (suffix == QLatin1String("pdf")) return OutType::Pdf;
  throw UsageError(QStringLiteral("--out must name a .png, .jpg, .jpeg or .pdf file"));
}

}  // namespace

QSize ParseSize(const QString& text) {
  // The regex takes 1 to 5 digits, an x or X, and 1 to 5 digits, matched against the whole trimmed
  // text; "800x600" matches.
  static const QRegularExpression re(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
  const auto m = re.match(text.trimmed());
  // A text that does not match gives 0 for both sides, so the range check below reports it with
  // the same message. For example, "1x5" fails because the width is below 2.
  const int w = m.hasMatch() ? m.captured(1).toInt() : 0, h = m.hasMatch() ? m.captured(2).toInt() : 0;
  if (w < 2 || h < 2 || w > 20000 || h > 20000)
    throw UsageError(QStringLiteral("--size must be WIDTHxHEIGHT in pixels, each from 2 to 20000"));
  return QSize(w, h);
}

void ApplyViewSettings(TMapViewState& view) { ViewOptions::Read().applyTo(view); }

QImage DrawViewPicture(TMapViewState& view, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  // 96 dots per inch divided by 0.0254 m is about 3779.5, stored as 3780 dots per metre.
  const int dpm = int(std::lround(kDotsPerInch / 0.0254));
  image.setDotsPerMeterX(dpm);
  image.setDotsPerMeterY(dpm);
  // A new RGB32 image holds undefined pixels, so it is filled white before the map is drawn over
  // it.
  image.fill(Qt::white);
  {
    // The painter lives in its own block so it ends before the image is returned.
    QPainter painter(&image);
    DrawMap(view, painter);
  }
  return image;
}

namespace {

// Draws into the file; a drawing that failed leaves no file behind.
void Write(TMapViewState& view, const QString& path, OutType type, QSize size, const QString& paintError) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw Exception(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
  if (type == OutType::Pdf) {
    QPdfWriter pdf(&file);
    // At 96 dpi one PDF device pixel matches one picture pixel of the view resized to size.
    pdf.setResolution(kDotsPerInch);
    pdf.setCreator(QStringLiteral("Trevanix"));
    // The page size is the picture's size in points (pixels x 72 / 96), so 800x600 gives 600 x 450
    // pt. ExactMatch keeps that size instead of snapping it to a standard sheet.
    const QPageSize page(QSizeF(size.width() * 72.0 / kDotsPerInch, size.height() * 72.0 / kDotsPerInch),
                         QPageSize::Point, QString(), QPageSize::ExactMatch);
    pdf.setPageLayout(QPageLayout(page, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&pdf)) throw Exception(QStringLiteral("cannot start a PDF in %1").arg(path));
    DrawMap(view, painter);
    painter.end();
  } else {
    const QImage image = DrawViewPicture(view, size);
    // JPEG files are saved at quality 90.
    const bool written = type == OutType::Png ? WritePng(image, file) : image.save(&file, "JPEG", 90);
    if (!written)
      throw Exception(QStringLiteral("cannot write the picture to %1").arg(path));
  }
  // paintError refers to RunRender's string, which the statistics handler fills while DrawMap
  // runs. It is checked after drawing and before the commit, so a failed drawing never replaces
  // the file.
  if (!paintError.isEmpty()) throw Exception(paintError);
  // The commit renames the temporary file over path; an exception thrown earlier discards it.
  if (!file.commit()) throw Exception(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

}  // namespace

int RunRender(const CliContext& ctx) {
  CliArgs args(ctx.args, {{QStringLiteral("view"), true},
                          {QStringLiteral("map"), true},
                          {QStringLiteral("extent"), true},
                          {QStringLiteral("size"), true},
                          {QStringLiteral("out"), true},
                          {QStringLiteral("crisp"), false}});
  // The command takes no positional arguments.
  args.expectPositional(0, 0);
  const bool byView = args.has(QStringLiteral("view")), byMap = args.has(QStringLiteral("map"));
  // Exactly one of --view and --map must be given.
  if (byView == byMap) throw UsageError(QStringLiteral("give either --view NAME or --map NAME"));
  if (byView && args.has(QStringLiteral("extent"))) throw UsageError(QStringLiteral("--extent goes with --map"));
  // Size, output type and extent are all checked before the database session opens, so bad
  // arguments fail fast.
  const QSize size = ParseSize(args.required(QStringLiteral("size")));
  const QString out = args.required(QStringLiteral("out"));
  const OutType type = OutputType(out);
  std::optional<TMapRect> extent;
  if (args.has(QStringLiteral("extent"))) extent = ParseExtent(args.value(QStringLiteral("extent")));
  // Drawing with QPainter needs a QGuiApplication. CommandNeedsGui below decides when one is made.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw Exception(QStringLiteral("drawing needs the graphical application object"));

  CliMessageSession session(ctx);
  // The drawing only reads: pages come straight from the mapped file instead of being
  // copied into the page cache one read at a time.
  const MapCatalogue catalogue;
  catalogue.mapFileForReading();
  LoadMapFonts(MapFontDir());
  TMapViewState view(&session.manager());
  ApplyViewSettings(view);
  // --crisp only turns off smoothing and keeps the other rendering settings from the view options.
  if (args.has(QStringLiteral("crisp"))) {
    RenderSettings rendering = view.Rendering();
    rendering.smooth = false;
    view.SetRendering(rendering);
  }

  if (byView) {
    // The saved view's maps, layer order, visibility and extent, drawn as --map draws a map.
    const QString name = args.value(QStringLiteral("view"));
    const std::optional<int32_t> id = FindViewID(name, vtUserView);
    if (!id) throw EMapError(QStringLiteral("no view called \"%1\"").arg(name));
    if (!LoadView(view, *id)) return 1;  // the reason is on stderr
    if (view.Maps().empty()) throw EMapError(QStringLiteral("view \"%1\" shows no map that exists").arg(name));
    // The view takes the picture's size before the extent is set, so the extent is fitted to that
    // picture.
    view.Resize(size.width(), size.height());
    const TMapRect r = view.HomeExtent;
    // A false result is reported as the view lacking a coordinate system to draw in.
    if (!view.SetExtent(r.West, r.North, r.East, r.South))
      throw EMapError(QStringLiteral("view \"%1\" has no coordinate system to draw in").arg(name));
  } else {
    const QString name = args.value(QStringLiteral("map"));
    const std::optional<int32_t> id = catalogue.mapNamed(name);
    if (!id) throw EMapError(QStringLiteral("no map called \"%1\"").arg(name));
    // The map is loaded into the session's manager and becomes the view's only map.
    TMap* map = TMap::Create(session.manager());
    map->Load(*id);
    view.AddMap(map);
    view.Resize(size.width(), size.height());
    TMapRect r = extent ? *extent : map->Bounds();
    // An unset rectangle means the map has no bounds and no --extent was given, so there is
    // nothing to draw.
    if (!MapRectIsSet(r))
      throw EMapError(QStringLiteral("map \"%1\" has nothing to draw; give --extent W,N,E,S").arg(name));
    // A given extent is set as it stands. Without one, ZoomToData fits the map's bounds with the
    // margin the help describes.
    if (!(extent ? view.SetExtent(r.West, r.North, r.East, r.South) : view.ZoomToData(r)))
      throw EMapError(QStringLiteral("map \"%1\" has no coordinate system to draw in").arg(name));
    // The read window is only set for a linear projection with a given extent. The size test
    // guards the divisions below.
    if (extent && dynamic_cast<TMapLinear*>(&view.Projection()) && size.width() > 0 && size.height() > 0) {
      // A part of the map: lines and polygons that cannot reach the picture are not read.
      const TMapRect& e = view.Extent();
      session.db.loader().SetReadWindow(
          e, std::max(std::fabs(e.East - e.West) / size.width(), std::fabs(e.North - e.South) / size.height()));
    }
  }
  QString paintError;
  // The handler keeps the last window-text message as text. Write checks it after drawing.
  view.OnStatistics = [&](TStatisticID id, const TStatisticData& data) {
    if (const QString* text = std::get_if<QString>(&data); id == siWindowText && text) paintError = *text;
  };
  {
    // One read transaction over the whole drawing: the vertices of every object are read
    // without taking and releasing the file lock per object. Nothing is written.
    TTransaction reading(dbnames::MappingLocal);
    Write(view, out, type, size, paintError);
    // Nothing was written, so the read transaction is rolled back.
    reading.Rollback();
  }
  // On success, the absolute path of the picture is the command's only output.
  Out(QFileInfo(out).absoluteFilePath());
  return 0;
}

}  // namespace trevanix::cli

namespace trevanix::cli {

const char* const kRenderHelp =
    "Draws the map NAME (the first map of that name), or the saved view NAME, as the map view shows it:\n"
    "its visible layers, the grid and the background as set in the view options kept in the database.\n"
    "Without --extent the map's\n"
    "bounds with a margin of 5% are fitted into the picture; --extent W,N,E,S gives the rectangle in the\n"
    "map's coordinates.\n"
    "--size WxH is the picture in pixels (at 96 pixels per inch, which sets the size of text given in\n"
    "points); a PDF gets one page of that size. The type follows the file name: .png, .jpg/.jpeg, .pdf.\n"
    "--view NAME draws the saved user view of that name (in any letter case): its maps, the order and\n"
    "visibility of their layers and its extent, fitted into the picture as --extent is.\n"
    "Lines, fills and text are smooth (antialiased) unless the view options turn that off; --crisp\n"
    "draws every shape on whole pixels whatever the options say.";

// The first argument that is not an option names the command. "--db" skips its value and other
// dash words are passed over, so "--db x.db render" gives true. An empty list gives false.
bool CommandNeedsGui(const QStringList& arguments) {
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--db")) {
      ++i;
      continue;
    }
    if (a.startsWith(QLatin1Char('-'))) continue;
    return a == QLatin1String("render") || a == QLatin1String("print") || a == QLatin1String("export-image");
  }
  return false;
}

}  // namespace trevanix::cli
