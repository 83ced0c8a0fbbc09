// The map view widget driven by synthetic mouse, wheel and key events, offscreen.
#include "render/MapDraw.h"
#include "ui/MapView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

// Builds an in-memory map with one layer and a 640 by 480 view of it; the 6400 by 4800 extent has
// the window's 4:3 shape, so it fits at 10 world units per pixel.
struct ViewFixture : ::testing::Test {
  TMapManager manager;
  TMap* map = nullptr;
  TMapLayer* layer = nullptr;
  std::unique_ptr<ui::TMapView> view;

  ViewFixture() {
    // The fixture opens no mapping database, so the manager is told not to use one before any map
    // is created.
    manager.UseDatabase = false;
    map = TMap::Create(manager);
    map->SetCoordSystem(mcMGA94);
    layer = map->AddLayerGroup("Farm")->AddLayer("Paddocks");
    view = std::make_unique<ui::TMapView>(&manager);
    view->resize(640, 480);
    view->show();
    view->State().AddMap(map);
    view->State().SetExtent(0, 4800, 6400, 0);
    // Lets the shown view lay itself out and handle its first events before a test sends any
    // input.
    QApplication::processEvents();
  }
  // Lays out 15-unit squares on a 20-unit grid, 300 to a row: square 301 starts at (20, 20), and
  // 60000 squares fill 200 rows over about 6000 by 4000 units.
  void AddSquares(int count) {
    for (int i = 0; i < count; ++i) {
      const double x = (i % 300) * 20.0, y = (i / 300) * 20.0;
      TMapObject* o = TMapObject::Create(layer, otPolygon);
      o->AddPoint(x, y, 0);
      o->AddPoint(x + 15, y, 0);
      o->AddPoint(x + 15, y + 15, 0);
      o->AddPoint(x, y + 15, 0);
      o->RecalcBounds();
    }
  }
  // Turns a window pixel into world coordinates; a point the view cannot map fails the calling
  // test.
  TMapXY WorldAt(int x, int y) {
    TMapXY p;
    EXPECT_TRUE(view->State().MapDPtoLP(x, y, p));
    return p;
  }
};

// A right-button drag draws a zoom box, and on release the extent becomes that box.
TEST_F(ViewFixture, ZoomBoxDrawnWithTheMouse) {
  const TMapXY a = WorldAt(100, 80), b = WorldAt(300, 230);
  std::vector<int> seen;
  TMapXY lastPosition{};
  // Keeps every statistic the view reports, in order; only a mouse position is read out of the
  // data.
  view->State().OnStatistics = [&](TStatisticID id, const TStatisticData& data) {
    seen.push_back(id);
    if (id == siMousePosition) lastPosition = std::get<TMapXY>(data);
  };
  QTest::mousePress(view.get(), Qt::RightButton, {}, QPoint(100, 80));
  QTest::mouseMove(view.get(), QPoint(200, 150));
  QTest::mouseMove(view.get(), QPoint(300, 230));
  EXPECT_NEAR(lastPosition.X, b.X, 1e-6);  // the position under the cursor
  EXPECT_NEAR(lastPosition.Y, b.Y, 1e-6);
  QTest::mouseRelease(view.get(), Qt::RightButton, {}, QPoint(300, 230));
  const TMapRect& e = view->State().Extent();
  // One pixel in world units, used as the tolerance on the box's west and east edges.
  const double pixel = view->State().Projection().ScaleX;  // the fit to the window may add a pixel
  EXPECT_NEAR(e.West, a.X, pixel);
  EXPECT_NEAR(e.East, b.X, pixel);
  // North and south are only checked to contain the box, since fitting the extent to the window
  // may make it taller.
  EXPECT_GE(e.North, a.Y - 1e-6);
  EXPECT_LE(e.South, b.Y + 1e-6);
  // the mode, the positions, then the new extent
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.front(), siEditMode);
  EXPECT_EQ(seen[1], siMousePosition);
  const auto extentAt = std::find(seen.begin(), seen.end(), int(siExtentChanged));
  ASSERT_NE(extentAt, seen.end());
  // Between the first report and the extent change, only mouse positions may be reported.
  EXPECT_TRUE(std::all_of(seen.begin() + 1, extentAt, [](int id) { return id == siMousePosition; }));
}

// Three inputs in turn: a left drag in drag mode, a wheel notch and the minus key, each checked
// against the extent it leaves.
TEST_F(ViewFixture, DragPansAndWheelZoomsAboutTheMouse) {
  view->State().SetEditMode(emDragMap);
  const TMapXY grabbed = WorldAt(200, 200);
  QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(200, 200));
  QTest::mouseMove(view.get(), QPoint(260, 180));
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(260, 180));
  const TMapXY now = WorldAt(260, 180);
  // After the drag, the world point first pressed lies under the release pixel, to within a pixel.
  EXPECT_NEAR(now.X, grabbed.X, view->State().Projection().ScaleX);  // the grabbed point followed the mouse
  EXPECT_NEAR(now.Y, grabbed.Y, view->State().Projection().ScaleY);

  const TMapXY under = WorldAt(500, 100);
  const double height = view->State().Extent().North - view->State().Extent().South;
  // An angle delta of 120 is one notch away from the user, which zooms in about the cursor.
  QWheelEvent wheel(QPointF(500, 100), view->mapToGlobal(QPointF(500, 100)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.get(), &wheel);
  // The extent height shrinks to 0.8 of itself: 4800 becomes 3840.
  EXPECT_NEAR(view->State().Extent().North - view->State().Extent().South, height * 0.8, height * 1e-6);
  const TMapXY after = WorldAt(500, 100);
  EXPECT_NEAR(after.X, under.X, view->State().Projection().ScaleX);
  EXPECT_NEAR(after.Y, under.Y, view->State().Projection().ScaleY);

  QTest::keyClick(view.get(), Qt::Key_Minus);
  // Minus zooms out by 1.4 from there: 3840 becomes 5376.
  EXPECT_NEAR(view->State().Extent().North - view->State().Extent().South, height * 0.8 * 1.4, height * 1e-6);
}

// A slow, sliced redraw of 60000 squares is dropped when a pan changes the extent, and only the
// picture for the final extent gets finished.
TEST_F(ViewFixture, ARedrawOfALargeMapGivesWayToANewPan) {
  AddSquares(60000);
  const int before = view->PicturesFinished();
  // Slices of 2 ms are far too short for 60000 squares, so three rounds of events leave the
  // drawing unfinished.
  view->SliceMilliseconds = 2;
  view->Redraw();
  // a few slices: the drawing is under way, events still get their turn
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  ASSERT_TRUE(view->Drawing());
  EXPECT_EQ(view->PicturesFinished(), before);

  // a pan arrives in the middle of it
  view->State().SetEditMode(emDragMap);
  QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(300, 300));
  QTest::mouseMove(view.get(), QPoint(250, 300));
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(250, 300));
  // The extent after the pan is the one the finished picture must show.
  const TMapRect wanted = view->State().Extent();

  QElapsedTimer t;
  t.start();
  // Runs events until the drawing stops and a new picture is counted, giving up after two minutes.
  while ((view->Drawing() || view->PicturesFinished() == before) && t.elapsed() < 120000)
    QApplication::processEvents();
  EXPECT_GE(view->DrawingsAbandoned(), 1);
  ASSERT_EQ(view->PicturesFinished(), before + 1);  // only the picture of the last extent was finished

  // it matches a picture drawn at once for the same extent
  QImage once(view->Picture().size(), QImage::Format_RGB32);
  once.fill(Qt::white);
  {
    QPainter p(&once);
    DrawMap(view->State(), p);
  }
  EXPECT_TRUE(SameMapRect(view->State().Extent(), wanted));
  EXPECT_EQ(view->Picture(), once);
}

}  // namespace
}  // namespace trevanix::test
