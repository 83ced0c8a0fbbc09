// The "Print Map" designer on a temporary database, offscreen, with scripted answers: a layout
// from the main view, the scale picker and title block dialogs, printing through QPrinter to a
// PDF measured with pdftoppm, and saving as and opening layouts.
#include "TempMappingDatabase.h"
#include "ui/PrintDesigner.h"

#include "base/UserPrompts.h"
#include "render/MapEdit.h"
#include "render/MapViewState.h"
#include "store/db/ViewStore.h"
#include "store/model/MapLayers.h"
#include "ui/MapView.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using ui::PrintDesigner;

// The false origin; the farm's square is placed relative to it.
constexpr double kE = 500000, kN = 6100000;

// Saves a farm map with one 1000 by 1000 square at the origin and gives the main view 400 by 200
// pixels over a 2000 by 1000 extent, with the square in its middle.
struct Designer : ::testing::Test {
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  TempMappingDatabase database;
  std::unique_ptr<TMapViewState> main;

  void SetUp() override {
    TMap* farm = TMap::Create(*database.manager);
    farm->Description = QStringLiteral("Farm");
    farm->SetCoordSystem(mcMGA94);
    farm->SetZone(55);
    TMapLayer* layer = farm->AddLayerGroup(QStringLiteral("Farm"))->AddLayer(QStringLiteral("Paddocks"));
    TMapObject* o = TMapObject::Create(layer, otPolygon);
    for (TMapXY p : {TMapXY{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}) o->AddPoint(kE + p.X, kN + p.Y, 0);
    o->RecalcBounds();
    farm->Save();
    main = std::make_unique<TMapViewState>(database.manager.get());
    main->AddMap(farm);
    main->Resize(400, 200);
    main->SetExtent(kE - 500, kN + 1000, kE + 1500, kN);
  }
};

// Makes a layout from the main view, checks its single map section and scale bar, and prints a 100
// mm ruler to PDF to measure it.
TEST_F(Designer, ALayoutFromTheCurrentViewPrintsToScaleThroughTheDesigner) {
  PrintDesigner designer(*main);
  designer.Printer().setOutputFormat(QPrinter::PdfFormat);
  designer.Printer().setPageSize(QPageSize(QPageSize::A4));
  ASSERT_TRUE(designer.NewLayout(PrintDesigner::smCurrentView));
  EXPECT_EQ(designer.windowTitle(), QStringLiteral("Print Map"));
  ASSERT_EQ(designer.Layout().Sections().size(), 1u);
  TMapObject* section = designer.Layout().Sections()[0];
  EXPECT_EQ(designer.Layout().ScaleBarsOf(*section).size(), 1u);
  // The page is the printer's printable area less 1 mm.
  const QRectF printable = designer.Printer().pageLayout().paintRect(QPageLayout::Millimeter);
  // Layout widths are in tenths of a millimetre: a 200 mm printable width gives 2000 - 10 = 1990.
  EXPECT_NEAR(designer.Layout().W(), printable.width() * 10 - 10, 1);

  // A ruler 100 mm long on the page, printed through QPrinter into a PDF.
  TMapLayer* user = designer.Layout().UserLayer();
  TMapObject* ruler = TMapObject::Create(user, otPolygon);
  // The ruler runs from 100 to 1100, 1000 tenths or 100 mm, and is 50 tenths (5 mm) high.
  for (TMapXY p : {TMapXY{100, 1500}, {1100, 1500}, {1100, 1450}, {100, 1450}}) ruler->AddPoint(p.X, p.Y, 0);
  TMapStyle black = user->Style();
  // The layer's style is copied with its fill colour and fill style set to zero, and the scan
  // below looks for the ruler as a run of dark pixels.
  black.FillColor = 0;
  black.FillStyle = 0;
  ruler->SetStyle(black);
  ruler->RecalcBounds();
  QTemporaryDir dir;
  const QString pdf = dir.filePath("designer.pdf");
  designer.Printer().setOutputFileName(pdf);
  designer.PrintTo(designer.Printer());
  ASSERT_TRUE(QFile::exists(pdf));
  QProcess p;
  // At 254 dots per inch a millimetre is 10 pixels, so the 100 mm ruler should be a 1000-pixel
  // run.
  p.start(QStringLiteral("pdftoppm"), {"-r", "254", "-png", "-singlefile", pdf, dir.filePath("page")});
  ASSERT_TRUE(p.waitForFinished(120000));
  const QImage img = QImage(dir.filePath("page.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(img.isNull());
  // The longest run of black along the ruler's middle row: 1000 pixels within 0.2 mm.
  int best = 0;
  for (int y = 0; y < img.height(); ++y) {
    int run = 0;
    for (int x = 0; x < img.width(); ++x) {
      const QColor c(img.pixel(x, y));
      // A pixel counts as dark only when all three channels are under 100, and any lighter pixel
      // restarts the run.
      run = c.red() < 100 && c.green() < 100 && c.blue() < 100 ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  EXPECT_NEAR(best, 1000, 2);
  // The view was given back its own rectangle and extent.
  EXPECT_GT(designer.PageView()->State().Extent().East, 0);
}

TEST_F(Designer, AScaleBarFollowsItsSectionWhenTheSectionIsDragged) {
  PrintDesigner designer(*main);
  ASSERT_TRUE(designer.NewLayout(PrintDesigner::smCurrentView));
  designer.PageView()->resize(600, 800);
  TMapViewState& page = designer.PageView()->State();
  page.Resize(600, 800);
  // The page view shows the whole layout, so the section's centre maps to a pixel inside it.
  page.SetExtent(0, designer.Layout().H(), designer.Layout().W(), 0);
  TMapObject* section = designer.Layout().Sections()[0];
  TMapObject* bar = designer.Layout().ScaleBarsOf(*section)[0];
  const TMapRect before = section->Bounds();
  QPoint at, to;
  ASSERT_TRUE(page.MapLPtoDP((before.West + before.East) / 2, (before.North + before.South) / 2, at));
  to = at + QPoint(40, 60);
  // Moving: a first click picks the section, a press on it then drags it whole.
  page.Edit().SetActiveLayer(designer.Layout().UserLayer());
  page.SetEditMode(emMovePoint);
  page.MousePress(TMouseButton::Left, at.x(), at.y(), {});
  page.MouseRelease(TMouseButton::Left, at.x(), at.y(), {});
  // A press and release without movement only selects the section; the second press drags it.
  ASSERT_EQ(page.SelectedObject, section);
  page.MousePress(TMouseButton::Left, at.x(), at.y(), {});
  page.MouseMove(at.x() + 20, at.y() + 30, {});
  page.MouseMove(to.x(), to.y(), {});
  page.MouseRelease(TMouseButton::Left, to.x(), to.y(), {});
  QCoreApplication::processEvents();
  const TMapRect after = section->Bounds();
  ASSERT_NE(after.West, before.West) << "the section was not dragged";
  // The bar's first point sits 330 units left of the section's horizontal centre, on its south
  // edge, after the move.
  EXPECT_NEAR(bar->Point(0).X, (after.West + after.East) / 2 - 330, 1e-6);
  EXPECT_NEAR(bar->Point(0).Y, after.South, 1e-6);
}

TEST_F(Designer, ScalePickerAndTitleBlockDialogs) {
  ui::ScalePickerForm picker(2000, 1900, 12345);
  EXPECT_EQ(picker.windowTitle(), QStringLiteral("Scale Picker"));
  // Listed scales step by 1000 from 1:11000, so row 3 is 1:14000; the centimetres match 2000 over
  // the scale, 2000/11000 m being about 18 cm.
  EXPECT_EQ(picker.ScaleList->item(0)->text(), QStringLiteral("1:11000   (18 cm)"));
  // Given 12345, the current row is 1:12000, the listed scale just below it.
  EXPECT_EQ(picker.ScaleList->currentItem()->text(), QStringLiteral("1:12000   (17 cm)"));
  EXPECT_EQ(picker.ScaleEdit->text(), QStringLiteral("12000"));
  picker.ScaleList->setCurrentRow(3);
  EXPECT_EQ(picker.ScaleEdit->text(), QStringLiteral("14000"));
  picker.ScaleEdit->setText(QStringLiteral("14250"));  // the box decides
  picker.OkClick();
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  EXPECT_EQ(picker.Scale(), 14250);
  ui::ScalePickerForm none(2000, 1900, 5000);  // nothing at or below 1:5000: nothing chosen
  none.OkClick();
  EXPECT_EQ(prompts.messages.last(), QStringLiteral("Please pick a scale, or select Cancel..."));
  EXPECT_FALSE(none.Scale());

  ui::TitleBlockForm form({QStringLiteral("Glenrock"),
                           QStringLiteral("today"),
                           QStringLiteral("me"),
                           {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}});
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Title Block"));
  form.RowEdits[1]->clear();  // an emptied row keeps the rows after it in their places
  // The block read back keeps three rows, with the cleared one as an empty string.
  const TTitleBlock b = form.Block();
  EXPECT_EQ(b.Title, QStringLiteral("Glenrock"));
  EXPECT_EQ(b.Rows, (QStringList{"one", "", "three"}));
}

// A layout saved under a name is found again as a print-layout view and reopened with its
// section's scale.
TEST_F(Designer, SaveAsAndOpenInTheDesigner) {
  int32_t id = 0;
  {
    PrintDesigner designer(*main);
    ASSERT_TRUE(designer.NewLayout(PrintDesigner::smCurrentView));
    // The scale 20000 is checked after reopening both as the section's tag and as the measured
    // scale.
    designer.Layout().SetScale(*designer.Layout().Sections()[0], 20000);
    EXPECT_FALSE(designer.SaveAction->isEnabled());  // nothing saved yet
    ASSERT_TRUE(designer.SaveLayoutAs(QStringLiteral("Designer layout")));
    EXPECT_TRUE(designer.SaveAction->isEnabled());
    // The view ID is taken before the designer is destroyed at the end of the scope.
    id = designer.PageView()->State().ViewID;
  }
  ASSERT_EQ(FindViewID(QStringLiteral("Designer layout"), vtPrintLayout), id);
  PrintDesigner designer(*main);
  designer.OpenLayout(id);
  ASSERT_EQ(designer.Layout().Sections().size(), 1u);
  EXPECT_EQ(designer.Layout().Sections()[0]->Tag(), 20000);
  EXPECT_NEAR(designer.Layout().Scale(*designer.Layout().Sections()[0]), 20000, 1);
}

// Making a layout from print areas on a view with no maps asks one question, and a No stops it.
TEST_F(Designer, NoMapSectionAsksWhetherToGoOn) {
  TMapViewState empty(database.manager.get());
  PrintDesigner designer(empty);
  // The answer is queued before NewLayout, which asks the question inside the call.
  prompts.reply(false);
  EXPECT_FALSE(designer.NewLayout(PrintDesigner::smPrintAreas));
  ASSERT_EQ(prompts.questions.size(), 1);
  // The question's parts are separated by carriage returns.
  EXPECT_TRUE(prompts.questions[0].startsWith(QStringLiteral("No print area's found in your map.\r\r")));
  EXPECT_TRUE(prompts.questions[0].endsWith(QStringLiteral("Continue without an image of your map?")));
}

}  // namespace
}  // namespace trevanix::test
