// The geometry tool dialogs driven as a user would, offscreen: what they show and what OK,
// Apply and Cancel do to the map.
#include "base/UserPrompts.h"
#include "ui/GeometryDialogs.h"
#include "ui/MapView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

// Fixture: a map with no database, in MGA94 zone 55, with layer "Paddocks" shown in a 640×480
// view. The view's extent is one kilometre each way: eastings 500000–501000, northings
// 6100000–6101000.
struct GeometryDialogs : ::testing::Test {
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  TMapManager manager;
  TMap* map = nullptr;
  TMapLayer* layer = nullptr;
  std::unique_ptr<ui::TMapView> view;

  GeometryDialogs() {
    manager.UseDatabase = false;
    map = TMap::Create(manager);
    map->SetCoordSystem(mcMGA94);
    map->SetZone(55);
    layer = map->AddLayerGroup("Farm")->AddLayer("Paddocks");
    view = std::make_unique<ui::TMapView>(&manager);
    view->resize(640, 480);
    view->State().AddMap(map);
    view->State().FillViewLayersFromMap(map);
    view->State().SetExtent(500000, 6101000, 501000, 6100000);
  }
  // Creates an object of `type` on the layer, with each given point at elevation 0.
  TMapObject* Make(int32_t type, std::initializer_list<TMapXY> pts) {
    TMapObject* o = TMapObject::Create(layer, type);
    for (const TMapXY& p : pts) o->AddPoint(p.X, p.Y, 0);
    return o;
  }
  // Runs `work` on the dialog the tool opens, once it shows.
  static void OnDialog(const std::function<void(QDialog&)>& work) {
    QTimer::singleShot(0, [work] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      work(*d);
    });
  }
  // Clicks the `which` button of the dialog's button box.
  static void Press(QDialog& d, QDialogButtonBox::StandardButton which) {
    d.findChild<QDialogButtonBox*>()->button(which)->click();
  }
};

TEST_F(GeometryDialogs, ExcessPointsArePreviewedAndOnlyOkOrApplyChangeTheMap) {
  // The first three points lie on one straight line and the fourth turns east. A 5° bearing
  // threshold removes the middle point of the straight run, leaving 3.
  TMapObject* fence = Make(otLine, {{500100, 6100100}, {500200, 6100200}, {500300, 6100300}, {500400, 6100300}});
  // The first pass cancels, the second accepts.
  for (bool accept : {false, true}) {
    OnDialog([&](QDialog& d) {
      EXPECT_EQ(d.windowTitle(), "Remove Excess Points");
      d.findChild<QSpinBox*>("edBearingChange")->setValue(5);
      EXPECT_EQ(fence->PointCount(), 4);  // only the preview changed
      Press(d, accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    });
    ui::RemoveExcessPoints(nullptr, *view);
    EXPECT_EQ(fence->PointCount(), accept ? 3 : 4);
  }
  // The preview's working map is gone with the dialog.
  EXPECT_EQ(manager.Maps().Count(), 1);
  view->State().SelectedObject = Make(otRectangle, {{500000, 6100000}, {500010, 6100010}});
  ui::RemoveExcessPoints(nullptr, *view);
  EXPECT_EQ(prompts.messages.value(0), "This function only works with lines and polygons.");
}

TEST_F(GeometryDialogs, RelocationAppliesAsValuesChangeAndCancelPutsEverythingBack) {
  TMapObject* bore = Make(otPoint, {{500500, 6100500}});
  TMapObject* shed = Make(otPolygon, {{500400, 6100400}, {500450, 6100400}, {500450, 6100450}});
  // The selected rectangle covers both the bore and the shed, so both move.
  view->State().SelectedObject = Make(otRectangle, {{500300, 6100700}, {500700, 6100300}});
  for (bool accept : {false, true}) {
    prompts.reply(true);
    OnDialog([&](QDialog& d) {
      // An easting shift of 100 moves the bore from 500500 to 500600.
      d.findChild<QDoubleSpinBox*>("Edit1")->setValue(100);  // applied at once
      EXPECT_EQ(bore->Point(0).X, 500600);
      d.findChild<QDoubleSpinBox*>("Edit3")->setValue(90);
      // The shed first moves 100 east, so its pivot is (500500, 6100400) and its vertex is at
      // (500550, 6100400). Turning 90° clockwise sends that vertex to (500500, 6100350).
      EXPECT_NEAR(shed->Point(1).X, 500500, 1e-6);  // turned clockwise about the westernmost vertex
      EXPECT_NEAR(shed->Point(1).Y, 6100350, 1e-6);
      Press(d, accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    });
    ui::RelocateObjects(nullptr, *view);
    // After Cancel the bore is back at 500500; after OK it stays moved.
    EXPECT_EQ(bore->Point(0).X, accept ? 500600 : 500500);
  }
  // Declining the introduction ends the tool.
  prompts.reply(false);
  ui::RelocateObjects(nullptr, *view);
  EXPECT_TRUE(prompts.questions.last().endsWith("Ok to proceed?"));
}

// Checks the area table: one row per layer holding areas, with a total that follows the view
// restriction.
TEST_F(GeometryDialogs, AreasListEachLayerWithAreaAndFollowTheRestriction) {
  Make(otPolygon, {{500100, 6100100}, {500200, 6100100}, {500200, 6100200}, {500100, 6100200}});
  Make(otPolygon, {{499000, 6100100}, {499100, 6100100}, {499100, 6100200}});  // outside the view
  map->AddLayerGroup("Other")->AddLayer("Empty");
  view->State().FillViewLayersFromMap(map);
  OnDialog([&](QDialog& d) {
    auto* grid = d.findChild<QTableWidget*>();
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), "Paddocks");
    // The 100 m square inside the view is 10000 m², which is 1.00 Ha.
    EXPECT_EQ(grid->item(0, 1)->text(), "1.00 Ha");
    d.findChild<QCheckBox*>("cbRestrict")->setChecked(false);
    // Unrestricted, the triangle outside the view adds 100×100/2 = 5000 m², giving 1.50 Ha. The
    // empty layer never gets a row.
    EXPECT_EQ(grid->item(0, 1)->text(), "1.50 Ha");
    d.reject();
  });
  ui::ShowObjectAreas(nullptr, *view);
}

}  // namespace
}  // namespace trevanix::test
