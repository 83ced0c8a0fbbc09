// The print layout model: a new layout's layers and trimmings, sections made from a view and
// from print areas, scales and scale bars, the title block, and saving, saving as and opening
// layouts in a mapping database.
#include "TempMappingDatabase.h"
#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "print/PrintLayout.h"
#include "store/db/Database.h"
#include "store/db/ViewStore.h"
#include "store/model/LogoPicture.h"
#include "store/model/MapLayers.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <map>

namespace trevanix::test {
namespace {

// A map view reduced to what the saved views and the layout read and set.
struct TestView : TSavedViewHost {
  // The host keeps its maps and extent in these plain fields: ViewMaps and ViewExtent return them
  // and AddViewMap and SetViewExtent write them, so a test can read what the layout put into a
  // page or section view.
  TMapManager* manager;
  std::vector<TMap*> maps;
  TMapRect extent{0, 0, 0, 0};

  explicit TestView(TMapManager* m) : manager(m) {}
  TMapManager* ViewManager() const override { return manager; }
  void ResetForViewChange() override {}
  std::vector<TMap*> ViewMaps() const override { return maps; }
  // Clearing also resets ViewID to UnassignedID and empties ActiveView, so the host no longer
  // carries the identity of a saved view.
  void ClearViewMaps() override {
    maps.clear();
    ViewID = UnassignedID;
    ActiveView.clear();
  }
  void AddViewMap(TMap* map) override { maps.push_back(map); }
  void ClearViewLayerEntries() override {}
  // The visibility goes straight onto the layer, because this host keeps no per-view layer
  // entries; ClearViewLayerEntries and SyncViewLayerOrder do nothing.
  void SetViewLayerVisible(TMapLayer* layer, bool visible) override { layer->SetVisible(visible); }
  void SyncViewLayerOrder() override {}
  TMapRect ViewExtent() const override { return extent; }
  void SetViewExtent(const TMapRect& r) override { extent = r; }
  uint32_t ViewBackgroundColor() const override { return 0xFFFFFF; }
};

// The embedded view behind a map section owns its own TestView, marked vtEmbeddedView, which the
// saved-views code reads through Host().
struct TestEmbedded : TEmbeddedView {
  TestView view;
  explicit TestEmbedded(TMapManager& m) : view(&m) { view.ViewType = vtEmbeddedView; }
  TSavedViewHost& Host() override { return view; }
  void ShowLike(TSavedViewHost& source, const TMapRect& extent) override {
    // Only maps that are neither Work nor of MapType 1 are copied, so a layout map (MapType 1, as
    // the first test checks) never appears inside its own section; the home extent and the shown
    // extent both become the given rectangle.
    for (TMap* m : source.ViewMaps())
      if (!m->Work && m->MapType != 1) view.maps.push_back(m);
    SetHomeExtent(extent);
    view.extent = extent;
  }
  void SetHomeExtent(const TMapRect& extent) override { view.HomeExtent = extent; }
  void HidePrintAreas() override {}
};

// Each call of the returned function makes a fresh TestEmbedded on the given manager; every
// TPrintLayout below is built with it.
TEmbeddedViewFactory Factory() {
  return [](TMapManager& m) { return std::make_unique<TestEmbedded>(m); };
}

// An easting and northing on which the farm's ground coordinates are offset.
constexpr double kE = 500000, kN = 6100000;

// ScopedPrompts refers to prompts, which is declared first and so built first; messages the layout
// shows collect in prompts.messages, which several tests read.
struct Layouts : ::testing::Test {
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  TempMappingDatabase db;
  TMap* farm = nullptr;

  // Builds and saves a farm map in MGA94 zone 55 with one polygon, a 1000 m square whose
  // south-west corner is at (kE, kN).
  void SetUp() override {
    farm = TMap::Create(*db.manager);
    farm->Description = QStringLiteral("Farm");
    farm->SetCoordSystem(mcMGA94);
    farm->SetZone(55);
    TMapLayer* paddocks = farm->AddLayerGroup(QStringLiteral("Farm"))->AddLayer(QStringLiteral("Paddocks"));
    TMapObject* o = TMapObject::Create(paddocks, otPolygon);
    for (TMapXY p : {TMapXY{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}) o->AddPoint(kE + p.X, kN + p.Y, 0);
    o->RecalcBounds();
    farm->Save();
  }
  // The main view: the farm at 2 km x 1 km.
  TestView MainView() {
    TestView v(db.manager.get());
    v.maps.push_back(farm);
    // The rectangle's fields are West, North, East, South, so the farm square lies 500 to 1500 m
    // across this 2000 m wide extent.
    v.extent = {kE - 500, kN + 1000, kE + 1500, kN};
    return v;
  }
};

TEST_F(Layouts, NewLayoutHasItsLayersTrimmingsAndNorthArrow) {
  TestView page(db.manager.get());
  page.PrintInfo = PdfPageInfo(QStringLiteral("A4"), false);
  // Page units are tenths of a millimetre, so A4 portrait prints 209 x 296 mm.
  EXPECT_EQ(page.PrintInfo.PrintableWidth, 2090);
  EXPECT_EQ(page.PrintInfo.PrintableHeight, 2960);
  TPrintLayout layout(page, Factory());
  layout.NewLayout();
  TMap* map = layout.Map();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->MapType, 1);
  EXPECT_EQ(map->CoordSystem(), mcLoMetric);
  EXPECT_EQ(map->Description, QStringLiteral("Print Layout ") + QString::number(map->MapID()));
  ASSERT_EQ(map->LayerGroups().Count(), 1);
  QStringList names;
  for (TMapLayer* l : map->LayerGroups()[0]->Layers()) names << l->Name();
  EXPECT_EQ(names, (QStringList{"Trimmings", "Grid", "User"}));
  EXPECT_EQ(page.maps, std::vector<TMap*>{map});
  EXPECT_EQ(page.ViewType, vtPrintLayout);

  // Desk, shadow and page; none is printed, saved or selected.
  TMapLayer* trimmings = layout.TrimmingsLayer();
  ASSERT_EQ(trimmings->ObjectCount(), 3);
  for (TMapObject* o : trimmings->Objects())
    EXPECT_TRUE(o->HasFlag(TMapObject::ofNoPrint) && o->HasFlag(TMapObject::ofNoSave) &&
                o->HasFlag(TMapObject::ofNoSelect));
  // Object 1 is the shadow: 50 units is 5 mm.
  EXPECT_EQ(trimmings->Objects()[1]->Bounds().West, 50);  // the shadow, 5 mm right and down
  EXPECT_EQ(trimmings->Objects()[1]->Bounds().South, -50);
  EXPECT_EQ(trimmings->Objects()[2]->Style().FillColor, 0xFFFFFFu);
  // Without the shadow, with border and title block: the border and the block's four lines.
  layout.ShadowVisible = false;
  layout.BorderAndTitleVisible = true;
  layout.UpdateTrimmings();
  // Desk and page remain (2) and the border plus the block's four lines add 5, which makes 7.
  EXPECT_EQ(trimmings->ObjectCount(), 2 + 5);
  layout.GridVisible = true;
  layout.UpdateGrid();
  // One line per 50 units (5 mm) each way, with integer division: 2090 / 50 = 41 and 2960 / 50 =
  // 59, so 100 lines.
  EXPECT_EQ(layout.GridLayer()->ObjectCount(), 2090 / 50 + 2960 / 50);

  // The north arrow: 15 mm square, 10 mm above the title block, 50 mm left of its right edge.
  ASSERT_EQ(layout.UserLayer()->ObjectCount(), 1);
  TMapObject* arrow = layout.UserLayer()->Objects()[0];
  EXPECT_EQ(arrow->ObjectType(), otNorthArrow);
  const TMapRect b = arrow->Bounds();
  // West 1590 and East 1740 make the 150-unit (15 mm) square. South 405 puts the block's top at
  // 305, which agrees with the title at 300, half a millimetre below it, in the title block test.
  EXPECT_EQ(b.West, 2090 - 500);
  EXPECT_EQ(b.East, 2090 - 350);
  EXPECT_EQ(b.South, 405);
  EXPECT_EQ(b.North, 555);
}

TEST_F(Layouts, SectionFromTheCurrentViewAtARoundedScaleWithItsScaleBar) {
  TestView main = MainView();
  TestView page(db.manager.get());
  page.PrintInfo = PdfPageInfo(QStringLiteral("A4"), false);
  TPrintLayout layout(page, Factory());
  layout.NewLayout();
  TMapObject* section = layout.AddFromCurrentView(main);
  ASSERT_EQ(section->ObjectType(), otMapSection);
  EXPECT_TRUE(section->HasFlag(kSectionObjectFlag));
  // About 2 km of ground on 0.9 x 2085 units: 1:10658, rounded to 1:11000.
  const double g = layout.GroundWidth(*section);
  EXPECT_NEAR(g, 2000, 2);
  EXPECT_EQ(section->Tag(), 11000);
  EXPECT_NEAR(layout.Scale(*section), 11000, 1e-6);
  const TMapRect r = section->Bounds();
  // Paper width in units is ground metres x 1000 / scale in mm, x 10: 2000 x 1000 / 11000 = 181.8
  // mm, so about 1818 units, narrower than the 1876.5 units the unrounded 1:10658 filled.
  EXPECT_NEAR(r.East - r.West, g * 1000 / 11000 * 10, 1e-6);
  EXPECT_NEAR((r.North - r.South) / (r.East - r.West), 0.5, 0.002);  // the view's shape
  // 0.05 x 2085 = 104.25: the 5 % inset of the unrounded section, kept when the width shrinks.
  EXPECT_NEAR(r.West, 0.05 * 2085, 1e-6);                            // the top-left corner stays

  // The scale bar: tied to the section, its first point on the bottom edge 33 mm left of centre.
  const std::vector<TMapObject*> bars = layout.ScaleBarsOf(*section);
  ASSERT_EQ(bars.size(), 1u);
  // The bar's first point is 330 units (33 mm) left of the section's centre, on its bottom edge.
  EXPECT_EQ(bars[0]->Point(0).X, (r.West + r.East) / 2 - 330);
  EXPECT_EQ(bars[0]->Point(0).Y, r.South);
  // A new scale resizes the section from its top-left corner and the bar follows.
  layout.SetScale(*section, 25000);
  const TMapRect r2 = section->Bounds();
  EXPECT_EQ(r2.West, r.West);
  EXPECT_EQ(r2.North, r.North);
  EXPECT_NEAR(r2.East - r2.West, g * 1000 / 25000 * 10, 1e-6);
  EXPECT_NEAR((r2.North - r2.South) / (r2.East - r2.West), (r.North - r.South) / (r.East - r.West), 1e-9);
  EXPECT_EQ(bars[0]->Point(0).X, (r2.West + r2.East) / 2 - 330);
  EXPECT_EQ(bars[0]->Point(0).Y, r2.South);
  EXPECT_EQ(section->Tag(), 25000);
  // Scale 0 counts as 1; a section with scale bars gets no second one.
  EXPECT_EQ(layout.AddScaleBars(), 0);
}

TEST_F(Layouts, PrintAreasGiveOneSectionEachAndTheViewWithoutThem) {
  TestView main = MainView();
  // Three rectangles on a layer of the farm map: the first two lie inside the main view's extent
  // and the third about 5 km off, so two sections are expected.
  TMapLayer* areas = farm->AddLayerGroup(QStringLiteral("System"))->AddLayer(QStringLiteral("Print Areas"));
  for (TMapRect r : {TMapRect{kE, kN + 600, kE + 600, kN}, TMapRect{kE + 700, kN + 900, kE + 1300, kN + 600},
                     TMapRect{kE + 5000, kN + 5500, kE + 5500, kN + 5000}}) {  // the last lies outside the view
    TMapObject* o = TMapObject::Create(areas, otRectangle);
    o->AddPoint(r.West, r.North, 0);
    o->AddPoint(r.East, r.South, 0);
    o->RecalcBounds();
  }
  TestView page(db.manager.get());
  page.PrintInfo = PdfPageInfo(QStringLiteral("A4"), false);
  TPrintLayout layout(page, Factory());
  layout.NewLayout();
  const std::vector<TMapObject*> sections = layout.AddFromPrintAreas(main);
  ASSERT_EQ(sections.size(), 2u);
  // The first area's section comes first and sits above the second.
  EXPECT_GT(sections[0]->Bounds().South, sections[1]->Bounds().North);  // stacked downward
  for (TMapObject* s : sections) {
    EXPECT_EQ(layout.ScaleBarsOf(*s).size(), 1u);
    EXPECT_NEAR(layout.Scale(*s), s->Tag(), 1e-6);
  }
  // The first area spans kE to kE + 600, so its section shows 600 m of ground.
  EXPECT_NEAR(layout.GroundWidth(*sections[0]), 600, 1);

  // Without rectangles in the view, the view itself.
  main.extent = {kE + 9000, kN + 9500, kE + 9500, kN + 9000};
  const std::vector<TMapObject*> one = layout.AddFromPrintAreas(main);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(layout.GroundWidth(*one[0]), 500, 1);
}

TEST_F(Layouts, TitleBlockLabelsAreWrittenAndReadBack) {
  TestView page(db.manager.get());
  page.PrintInfo = PdfPageInfo(QStringLiteral("A4"), false);
  TPrintLayout layout(page, Factory());
  layout.NewLayout();
  TTitleBlock block{QStringLiteral("Glenrock"),
                    QStringLiteral("14/12/2026"),
                    QStringLiteral("J. Smith"),
                    {QStringLiteral("Paddocks 1-9"), QStringLiteral("Spring spraying")}};
  layout.ApplyTitleBlock(block);
  EXPECT_EQ(layout.ReadTitleBlock(), block);
  // The title 0.5 mm below the block's top, 4 mm in; the date 4 mm above its bottom.
  bool titleFound = false;
  for (TMapObject* o : layout.UserLayer()->Objects())
    if (o->ObjectType() == otLabel && o->PointText(0) == block.Title) {
      titleFound = true;
      // The block's left edge lies 800 units (80 mm) from the page's right edge, and the title
      // sits 40 units (4 mm) in from it.
      EXPECT_EQ(o->Point(0).X, 2090 - 800 + 40);
      EXPECT_EQ(o->Point(0).Y, 300);
    }
  EXPECT_TRUE(titleFound);
  // Emptied texts delete their labels; a changed row keeps its label.
  block.Date.clear();
  block.Rows = QStringList{QStringLiteral("Paddocks 1-12")};
  layout.ApplyTitleBlock(block);
  EXPECT_EQ(layout.ReadTitleBlock(), block);
  // Clearing the date removes its label and the one remaining row reuses a label, leaving the
  // arrow plus three labels.
  EXPECT_EQ(layout.UserLayer()->ObjectCount(), 1 + 3);  // north arrow, title, preparer, row
  block.Rows = QStringList{"1", "2", "3", "4", "5", "6", "7"};
  // Seven rows exceed the limit of six, so ApplyTitleBlock throws EMapError instead of writing
  // labels.
  try {
    layout.ApplyTitleBlock(block);
    FAIL() << "seven rows taken";
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Sorry - maximum of 6 labels"));
  }
}

TEST_F(Layouts, SaveAsThenReopenKeepsSectionsLinksScalesAndScaleBars) {
  TestView main = MainView();
  // IDs of the view saved by Save and of the copy made by SaveAs.
  int32_t firstID = 0, secondID = 0;
  std::vector<std::pair<TMapRect, int32_t>> kept;  // section rectangle, scale
  {
    TestView page(db.manager.get());
    // A3 landscape: after reopening, Orientation reads 1 and the width 4190.
    page.PrintInfo = PdfPageInfo(QStringLiteral("A3"), true);
    TPrintLayout layout(page, Factory());
    layout.NewLayout();
    TMapObject* s1 = layout.AddFromCurrentView(main);
    layout.SetScale(*s1, 15000);
    // A 1000 m square view gives the second section its own shape and scale.
    main.extent = {kE, kN + 1000, kE + 1000, kN};
    layout.AddFromCurrentView(main);
    layout.ApplyTitleBlock({QStringLiteral("First"), {}, {}, {}});
    page.ActiveView = QStringLiteral("Farm layout");
    // Save stores the layout under page.ActiveView; on failure, the collected prompt messages are
    // printed.
    ASSERT_TRUE(layout.Save()) << prompts.messages.join('\n').toStdString();
    firstID = page.ViewID;
    // SaveAs gives the page a new ViewID; the loop below checks that the copy's sections link to
    // views of their own.
    ASSERT_TRUE(layout.SaveAs(QStringLiteral("Farm layout 2")));
    secondID = page.ViewID;
    EXPECT_NE(firstID, secondID);
    // Bounds and scales are recorded in Sections() order, and after reopening they are compared
    // index by index.
    for (TMapObject* s : layout.Sections()) kept.emplace_back(s->Bounds(), s->Tag());
    layout.Close();
  }
  // Reopening means everything checked below is read back from the database and not from memory.
  db.Reopen();
  // The copy must be opened first: it fills the static otherLinks, which the original's links are
  // then checked against.
  for (int32_t id : {secondID, firstID}) {
    TestView page(db.manager.get());
    TPrintLayout layout(page, Factory());
    layout.Open(id);
    EXPECT_TRUE(layout.Loaded());
    EXPECT_EQ(page.PrintInfo.Orientation, 1);
    EXPECT_EQ(layout.W(), 4190);
    const std::vector<TMapObject*> sections = layout.Sections();
    ASSERT_EQ(sections.size(), 2u) << id;
    std::vector<int32_t> links;
    for (size_t i = 0; i < sections.size(); ++i) {
      TMapObject* s = sections[i];
      const TMapRect b = s->Bounds(), k = kept[i].first;
      EXPECT_NEAR(b.West, k.West, 1e-6);
      EXPECT_NEAR(b.North, k.North, 1e-6);
      EXPECT_NEAR(b.East, k.East, 1e-6);
      EXPECT_NEAR(b.South, k.South, 1e-6);
      EXPECT_EQ(s->Tag(), kept[i].second);
      EXPECT_NEAR(layout.Scale(*s), kept[i].second, 1e-3);
      // The link names an embedded view that shows the farm.
      const std::optional<TViewListEntry> view = FindViewByID(s->ExtraID());
      ASSERT_TRUE(view);
      EXPECT_EQ(view->ViewType, vtEmbeddedView);
      TEmbeddedView* ev = layout.EmbeddedView(*s);
      ASSERT_TRUE(ev);
      ASSERT_EQ(ev->Host().ViewMaps().size(), 1u);
      EXPECT_EQ(ev->Host().ViewMaps()[0]->Description, QStringLiteral("Farm"));
      const std::vector<TMapObject*> bars = layout.ScaleBarsOf(*s);
      ASSERT_EQ(bars.size(), 1u);
      EXPECT_EQ(bars[0]->Point(0).Y, s->Bounds().South);
      links.push_back(s->ExtraID());
    }
    EXPECT_EQ(layout.ReadTitleBlock().Title, QStringLiteral("First"));
    // Trimmings are rebuilt, not read back.
    EXPECT_EQ(layout.TrimmingsLayer()->ObjectCount(), 3);
    static std::vector<int32_t> otherLinks;
    if (id == secondID)
      otherLinks = links;
    else
      for (int32_t l : links) EXPECT_EQ(std::count(otherLinks.begin(), otherLinks.end(), l), 0);  // views of their own
    layout.Close();
  }
}

TEST_F(Layouts, LogosComeFromTheDataFolderFittedAndSurviveSaveAsAndReopening) {
  // Logos are keyed by ExtraID; by the checks below, the wide file becomes logo 2 and the tall one
  // logo 4.
  const QString folder = LogoFolder();
  ASSERT_TRUE(QDir().mkpath(folder));
  QImage wide(200, 100, QImage::Format_RGB32);
  wide.fill(Qt::red);
  ASSERT_TRUE(wide.save(folder + "/Company2.PNG"));  // any letter case
  QImage tall(50, 200, QImage::Format_RGB32);
  tall.fill(Qt::blue);
  ASSERT_TRUE(tall.save(folder + "/company4.bmp"));
  {
    QFile wmf(folder + "/company.wmf");
    ASSERT_TRUE(wmf.open(QIODevice::WriteOnly));
    wmf.write("not really a metafile");
  }
  const QString converter = WmfConverter;
  // A converter name that runs nothing makes the metafile fail, giving exactly one message; the
  // old value is restored before reopening.
  WmfConverter = QStringLiteral("no-such-wmf-converter");
  int32_t id = 0;
  {
    TestView page(db.manager.get());
    page.PrintInfo = PdfPageInfo(QStringLiteral("A4"), false);
    TPrintLayout layout(page, Factory());
    layout.NewLayout();
    // The metafile is refused with a message naming the converter's package.
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains("company.wmf") && prompts.messages[0].contains("libwmf-bin"));
    std::map<int32_t, TMapRect> logos;
    for (TMapObject* o : layout.UserLayer()->Objects())
      if (o->ObjectType() == otLogo) logos[o->ExtraID()] = o->Bounds();
    ASSERT_EQ(logos.size(), 2u);
    // Logo 2 (2:1) in its 140 x 85 box: the width decides. Logo 4 (1:4) in 165 x 280: the height.
    EXPECT_EQ(logos[2].West, 205);
    EXPECT_EQ(logos[2].North, 100);
    EXPECT_EQ(logos[2].East, 345);
    EXPECT_EQ(logos[2].South, 30);
    EXPECT_EQ(logos[4].North - logos[4].South, 280);
    EXPECT_EQ(logos[4].East - logos[4].West, 70);
    page.ActiveView = QStringLiteral("With logos");
    ASSERT_TRUE(layout.Save());
    ASSERT_TRUE(layout.SaveAs(QStringLiteral("With logos 2")));
    id = page.ViewID;
    layout.Close();
  }
  WmfConverter = converter;
  db.Reopen();
  TestView page(db.manager.get());
  TPrintLayout layout(page, Factory());
  layout.Open(id);
  int found = 0;
  for (TMapObject* o : layout.UserLayer()->Objects())
    if (o->ObjectType() == otLogo && o->ExtraID() == 2) {
      ++found;
      EXPECT_EQ(o->Bounds().West, 205);
      EXPECT_EQ(o->Bounds().South, 30);
      // The reopened logo keeps a TLogoPicture whose File names the image it was made from.
      auto* picture = dynamic_cast<TLogoPicture*>(o->Picture());
      ASSERT_TRUE(picture);
      EXPECT_TRUE(picture->File.endsWith("Company2.PNG"));
    }
  EXPECT_EQ(found, 1);
}

TEST_F(Layouts, AFailedSaveLeavesTheDatabaseAsItWas) {
  TestView main = MainView();
  TestView page(db.manager.get());
  page.PrintInfo = PdfPageInfo(QStringLiteral("A4"), false);
  TPrintLayout layout(page, Factory());
  layout.NewLayout();
  TMapObject* section = layout.AddFromCurrentView(main);
  page.ActiveView = QStringLiteral("Broken");
  // The count of all views before the save, compared afterwards to show nothing was added.
  const int views = int(ListViews(-1, true).size());
  // A section without its embedded view cannot be saved: nothing of the layout is written.
  section->SetPicture(nullptr);
  EXPECT_FALSE(layout.Save());
  EXPECT_EQ(int(ListViews(-1, true).size()), views);
  EXPECT_FALSE(FindViewID(QStringLiteral("Broken"), vtPrintLayout));
  // The message Save reports for a section without its view.
  EXPECT_TRUE(prompts.messages.join('\n').contains(QStringLiteral("MapView is Nil!")));
}

}  // namespace
}  // namespace trevanix::test
