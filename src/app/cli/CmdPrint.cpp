// trevanix-cli print: prints a saved print layout, or a saved view laid out as one map
// section at a scale, to a PDF file.
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"
#include "app/cli/CliSession.h"
#include "app/cli/Commands.h"
#include "base/Errors.h"
#include "base/Numbers.h"
#include "print/PrintLayout.h"
#include "render/MapDraw.h"
#include "render/MapFonts.h"
#include "store/db/Database.h"
#include "store/db/ViewOptions.h"
#include "store/db/ViewStore.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace trevanix::cli {

namespace {

// The PDF's resolution: a printer's in high resolution.
constexpr int kPdfDotsPerInch = 600;

// Writes the page view to a PDF whose page is the paper the page settings were made from:
// the printable area is the whole sheet, and the page (W x H, 1 mm smaller) sits centred on it.
void WritePdf(TMapViewState& page, const TPrintInfo& info, const QString& path) {
  // W and H are the page in tenths of a millimetre, and the paper is 1 mm larger on each side. For
  // example, W=2090 and H=2960 give a 210 x 297 mm sheet.
  const int32_t W = info.PrintableWidth, H = info.PrintableHeight;
  // A page without a size is refused before the output file is opened, so no file is started.
  if (W <= 0 || H <= 0) throw Exception(QStringLiteral("the layout has no page size"));
  // QSaveFile writes to a temporary file and only replaces the file at path on commit. Any
  // exception before the commit leaves an existing file untouched.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw Exception(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
  {
    // The writer and painter live in this inner block so the PDF is finished in the save file
    // before it is committed below.
    QPdfWriter pdf(&file);
    pdf.setResolution(kPdfDotsPerInch);
    pdf.setCreator(QStringLiteral("Trevanix"));
    pdf.setTitle(QStringLiteral("Mapping"));
    // Page sizes are given upright and turned by the orientation.
    const QSizeF paperMm((W + 10) / 10.0, (H + 10) / 10.0);
    // The page size is given upright and the orientation turns it. For example, W=2960 and H=2090
    // give a 297 x 210 mm paper, which becomes a 210 x 297 mm size printed in landscape.
    const bool wide = paperMm.width() > paperMm.height();
    // FuzzyMatch lets a size close to a standard sheet be taken as that standard size.
    const QPageSize size(wide ? paperMm.transposed() : paperMm, QPageSize::Millimeter, QString(),
                         QPageSize::FuzzyMatch);
    pdf.setPageLayout(
        QPageLayout(size, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    // With zero margins, the full rectangle is the whole turned sheet in 600-dpi dots.
    const QRectF full = pdf.pageLayout().fullRectPixels(kPdfDotsPerInch);
    // 600 / 25.4 comes to about 23.62 dots per millimetre.
    const double dotsPerMm = kPdfDotsPerInch / 25.4;
    // The page is centred on the sheet. On A4 the sheet is about 4961 dots wide and a 209 mm page
    // is about 4937 dots, so the page starts about 12 dots (0.5 mm) in.
    const QPointF origin((full.width() - W / 10.0 * dotsPerMm) / 2, (full.height() - H / 10.0 * dotsPerMm) / 2);
    QPainter painter;
    if (!painter.begin(&pdf)) throw Exception(QStringLiteral("cannot start a PDF in %1").arg(path));
    // The same dots-per-millimetre value is passed for both axes, so a section at 1:N keeps its
    // scale in both directions.
    PrintPage(page, painter, W, H, dotsPerMm, dotsPerMm, origin);
    painter.end();
  }
  // The commit renames the finished temporary file over path; a failure here still leaves the old
  // file in place.
  if (!file.commit()) throw Exception(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

}  // namespace

int RunPrint(const CliContext& ctx) {
  // The flag after each option name tells whether it takes a value: --landscape and --border are
  // switches.
  CliArgs args(ctx.args, {{QStringLiteral("layout"), true},
                          {QStringLiteral("view"), true},
                          {QStringLiteral("scale"), true},
                          {QStringLiteral("out"), true},
                          {QStringLiteral("paper"), true},
                          {QStringLiteral("landscape"), false},
                          {QStringLiteral("border"), false}});
  // The command takes no positional arguments.
  args.expectPositional(0, 0);
  const bool byLayout = args.has(QStringLiteral("layout")), byView = args.has(QStringLiteral("view"));
  // Exactly one of --layout and --view must be given: both or neither is a usage error.
  if (byLayout == byView) throw UsageError(QStringLiteral("give either --layout NAME or --view NAME --scale N"));
  if (byLayout && args.has(QStringLiteral("scale"))) throw UsageError(QStringLiteral("--scale goes with --view"));
  double scale = 0;
  if (byView) {
    // The scale must be an integer from 1 to 100000000. Text that does not parse gives no value
    // and fails the same check.
    const std::optional<int64_t> s = TryStrToInt(QStringView(args.required(QStringLiteral("scale"))));
    if (!s || *s < 1 || *s > 100000000) throw UsageError(QStringLiteral("--scale must be a whole number from 1 to 100000000"));
    scale = double(*s);
  }
  const QString out = args.required(QStringLiteral("out"));
  // The suffix is compared in lower case, so "OUT.PDF" is accepted.
  if (QFileInfo(out).suffix().toLower() != QLatin1String("pdf")) throw UsageError(QStringLiteral("--out must name a .pdf file"));
  const bool paperGiven = args.has(QStringLiteral("paper")), landscape = args.has(QStringLiteral("landscape"));
  // A4 is the default, but a layout only uses the paper when --paper or --landscape was given.
  const QString paper = paperGiven ? args.value(QStringLiteral("paper")) : QStringLiteral("A4");
  // Paper names are compared without regard to letter case. The spelling as given is what
  // PdfPageInfo receives.
  if (paper.compare(QLatin1String("A4"), Qt::CaseInsensitive) != 0 &&
      paper.compare(QLatin1String("A3"), Qt::CaseInsensitive) != 0 &&
      paper.compare(QLatin1String("Letter"), Qt::CaseInsensitive) != 0)
    throw UsageError(QStringLiteral("--paper must be A4, A3 or Letter"));
  // Painting a PDF needs a QGuiApplication. This is checked before any database session is opened.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw Exception(QStringLiteral("printing needs the graphical application object"));

  CliMessageSession session(ctx);
  LoadMapFonts(MapFontDir());
  TMapViewState page(&session.manager());
  // Both the page and the source view take the drawing settings stored in the database.
  ViewOptions::Read().applyTo(page);
  page.ShowGrid = false;  // the page has its own grid layer
  TMapViewState source(&session.manager());
  ViewOptions::Read().applyTo(source);
  TPrintLayout layout(page, TMapSectionView::Make);
  layout.BorderAndTitleVisible = args.has(QStringLiteral("border"));
  // No shadow is drawn around the page in the PDF.
  layout.ShadowVisible = false;

  if (byLayout) {
    const QString name = args.value(QStringLiteral("layout"));
    const std::optional<int32_t> id = FindViewID(name, vtPrintLayout);
    if (!id) throw EMapError(QStringLiteral("no print layout called \"%1\"").arg(name));
    // Opening the layout loads its saved objects and page settings into page.
    layout.Open(*id);
    // Without --paper or --landscape the page the layout was saved with.
    if (paperGiven || landscape) layout.SetPage(PdfPageInfo(paper, landscape));
    else layout.UpdateTrimmings();
  } else {
    const QString name = args.value(QStringLiteral("view"));
    const std::optional<int32_t> id = FindViewID(name, vtUserView);
    if (!id) throw EMapError(QStringLiteral("no view called \"%1\"").arg(name));
    // LoadView reports its own failure, so only the exit status is returned here.
    if (!LoadView(source, *id)) return 1;  // the reason is on stderr
    if (source.Maps().empty()) throw EMapError(QStringLiteral("view \"%1\" shows no map that exists").arg(name));
    // WritePdf later takes the sheet size from page.PrintInfo, so this sets the PDF's paper too.
    page.PrintInfo = PdfPageInfo(paper, landscape);
    layout.NewLayout();
    // The single section copies what the source view shows. It is then set to 1:scale and centred
    // on the page.
    TMapObject* section = layout.AddFromCurrentView(source);
    layout.SetScale(*section, scale);
    layout.CentreSection(*section);
  }
  QString paintError;
  // Painting errors arrive as window-text statistics. The last one is kept and fails the command
  // after writing.
  page.OnStatistics = [&](TStatisticID id, const TStatisticData& data) {
    if (const QString* text = std::get_if<QString>(&data); id == siWindowText && text) paintError = *text;
  };
  {
    // The drawing only reads from the database, so the transaction is rolled back rather than
    // committed.
    TTransaction reading(dbnames::MappingLocal);
    WritePdf(page, page.PrintInfo, out);
    reading.Rollback();
  }
  // When painting reported an error, the command fails and the output path is not printed.
  if (!paintError.isEmpty()) throw Exception(paintError);
  // On success, the absolute path of the PDF is the command's only output.
  Out(QFileInfo(out).absoluteFilePath());
  return 0;
}

const char* const kPrintHelp =
    "Prints to a PDF file, as the print designer prints on paper: one page unit is a tenth of a\n"
    "millimetre on the sheet, so a map section at 1:N measures 1:N on paper.\n"
    "--layout NAME prints the saved print layout of that name (in any letter case) on the paper it was\n"
    "saved with, or on --paper / --landscape when given.\n"
    "--view NAME --scale N lays out the saved user view NAME as one map section at 1:N, centred on the\n"
    "page, with a scale bar and the north arrow.\n"
    "--paper A4|A3|Letter (default A4), --landscape turns the sheet. The whole sheet is printable; the\n"
    "page is 1 mm smaller and centred on it. --border draws the border and the title block.";

}  // namespace trevanix::cli
