// The view state without a display: extents, zooms, pans, the zoom box, snapping, notifications.
#include "base/UserPrompts.h"
#include "render/MapViewState.h"
#include "render/ViewText.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace trevanix;

namespace {

struct Fixture {
  TMapManager manager;
  TMap* map = nullptr;
  TMapLayer* layer = nullptr;
  std::unique_ptr<TMapViewState> view;

  explicit Fixture(TMapCoordSystem system, int zone = 0) {
    manager.UseDatabase = false;
    map = TMap::Create(manager);
    map->SetCoordSystem(system);
    map->SetZone(zone);
    layer = map->AddLayerGroup("Farm")->AddLayer("Paddocks");
    view = std::make_unique<TMapViewState>(&manager);
    view->Resize(801, 601);
    view->AddMap(map);
  }
  TMapObject* Polygon(std::initializer_list<TMapXY> pts) {
    TMapObject* o = TMapObject::Create(layer, otPolygon);
    for (const auto& p : pts) o->AddPoint(p.X, p.Y, 0);
    o->RecalcBounds();
    return o;
  }
};

double Width(const TMapRect& r) { return r.East - r.West; }
double Height(const TMapRect& r) { return r.North - r.South; }

TEST(ViewState, FreshViewAndSwappedCorners) {
  TMapManager manager;
  TMapViewState view(&manager);
  EXPECT_EQ(view.Extent().West, 0);
  EXPECT_EQ(view.Extent().North, 0);
  EXPECT_FALSE(view.SetExtent(0, 10, 10, 0));  // no coordinate system yet

  Fixture f(mcWGS84);
  ASSERT_TRUE(f.view->SetExtent(147.1, -35.0, 147.0, -35.1));  // both pairs swapped
  EXPECT_LT(f.view->Extent().West, f.view->Extent().East);
  EXPECT_GT(f.view->Extent().North, f.view->Extent().South);
  // the fit happens on the MGA grid, so the geographic centre moves by a few metres at most
  EXPECT_NEAR((f.view->Extent().West + f.view->Extent().East) / 2, 147.05, 1e-4);
}

TEST(ViewState, ZoomInAndOutOnGeographicAndGridMaps) {
  const struct {
    TMapCoordSystem system;
    TMapRect start;
  } cases[] = {
      {mcWGS84, {147.0, -35.0, 147.04, -35.03}},          // a farm: MGA grid projection
      {mcGDA94, {140, -25, 150, -35}},                    // a region: linear projection
      {mcMGA94, {690000, 6100000, 694000, 6097000}},      // a grid map in metres
      {mcAMG84, {400000, 7000000, 700000, 6700000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CoordSystemName(c.system).toStdString());
    Fixture f(c.system);
    ASSERT_TRUE(f.view->SetExtent(c.start.West, c.start.North, c.start.East, c.start.South));
    const TMapRect e0 = f.view->Extent();
    if (IsGridCoordSystem(c.system)) {  // metres are kept, never clamped to degrees
      EXPECT_LE(e0.West, c.start.West + 1e-6);
      EXPECT_GE(e0.North, c.start.North - 1e-6);
    }
    f.view->ZoomIn();
    f.view->ZoomOut();
    EXPECT_NEAR(Height(f.view->Extent()) / Height(e0), 0.8 * 1.4, 1e-6);
    f.view->SetExtent(e0.West, e0.North, e0.East, e0.South);
    const TMapRect e1 = f.view->Extent();
    f.view->ZoomIn({true, false});   // Shift: half the span
    EXPECT_NEAR(Height(f.view->Extent()) / Height(e1), 0.5, 1e-6);
    f.view->ZoomOut({true, false});  // Shift: twice the span
    EXPECT_NEAR(Height(f.view->Extent()), Height(e1), Height(e1) * 1e-6);
    EXPECT_NEAR(f.view->Extent().West, e1.West, Width(e1) * 1e-6);
  }
}

TEST(ViewState, ZoomToLayerFitsItsBoundsAndResizeKeepsTheCentre) {
  Fixture f(mcWGS84);
  f.Polygon({{147.0, -35.0}, {147.02, -35.0}, {147.02, -35.01}, {147.0, -35.01}});
  f.view->SetExtent(140, -30, 150, -40);
  f.view->ZoomTo(f.layer);
  const TMapRect& b = f.layer->Bounds();
  const TMapRect e = f.view->Extent();
  EXPECT_LE(e.West, b.West + 1e-9);
  EXPECT_GE(e.East, b.East - 1e-9);
  EXPECT_GE(e.North, b.North - 1e-9);
  EXPECT_LE(e.South, b.South + 1e-9);
  EXPECT_TRUE(Width(e) < Width(b) * 1.5 || Height(e) < Height(b) * 1.5);  // one side fits tightly
  EXPECT_EQ(f.view->ActiveLayer, f.layer);

  const double cx = (e.West + e.East) / 2, cy = (e.North + e.South) / 2;
  f.view->Resize(400, 900);
  EXPECT_NEAR((f.view->Extent().West + f.view->Extent().East) / 2, cx, 1e-5);  // about a metre
  EXPECT_NEAR((f.view->Extent().North + f.view->Extent().South) / 2, cy, 1e-5);
}

TEST(ViewState, PanStopsAtTheLimits) {
  Fixture f(mcMGA94);
  f.view->SetExtent(1000, 2000, 2000, 1000);
  const TMapRect e = f.view->Extent();
  f.view->Limits = {e.West, e.North + 5000, e.East + 5000, e.South - 5000};
  f.view->SetLimited(true);
  f.view->SetEditMode(emDragMap);
  QPoint a;
  ASSERT_TRUE(f.view->MapLPtoDP(1500, 1500, a));
  f.view->MousePress(TMouseButton::Left, a.x(), a.y(), {});
  EXPECT_EQ(f.view->EditMode(), emDraggingMap);
  f.view->MouseMove(a.x() + 100, a.y() + 50, {});  // drag east and south: the map moves east (west edge at the limit)
  EXPECT_DOUBLE_EQ(f.view->Extent().West, e.West);  // no move along X
  EXPECT_GT(f.view->Extent().North, e.North);       // but it pans along Y
  f.view->MouseRelease(TMouseButton::Left, a.x() + 100, a.y() + 50, {});
  EXPECT_EQ(f.view->EditMode(), emDragMap);

  // without limits the grabbed point stays under the mouse
  f.view->SetLimited(false);
  const TMapRect before = f.view->Extent();
  ASSERT_TRUE(f.view->MapLPtoDP(1500, 1500, a));
  f.view->MousePress(TMouseButton::Left, a.x(), a.y(), {});
  f.view->MouseMove(a.x() - 40, a.y(), {});
  f.view->MouseMove(a.x() - 80, a.y(), {});
  QPoint now;
  ASSERT_TRUE(f.view->MapLPtoDP(1500, 1500, now));
  EXPECT_EQ(now.x(), a.x() - 80);
  EXPECT_EQ(now.y(), a.y());
  EXPECT_GT(f.view->Extent().West, before.West);
}

TEST(ViewState, ZoomBoxAndRightClick) {
  Fixture f(mcMGA94);
  f.view->SetExtent(0, 8000, 8000, 0);
  f.view->SetEditMode(emSelectObject);
  std::vector<std::pair<TStatisticID, TMapXY>> seen;
  f.view->OnStatistics = [&](TStatisticID id, const TStatisticData& data) {
    seen.push_back({id, id == siMousePosition ? std::get<TMapXY>(data) : TMapXY{}});
  };
  int popups = 0;
  f.view->OnPopupMenu = [&](int, int) { return ++popups, true; };

  // a right click without dragging opens the menu and never zooms
  const TMapRect e = f.view->Extent();
  f.view->MousePress(TMouseButton::Right, 100, 100, {});
  EXPECT_EQ(f.view->EditMode(), emZoom);
  f.view->MouseMove(105, 103, {});
  f.view->MouseRelease(TMouseButton::Right, 105, 103, {});
  EXPECT_EQ(popups, 1);
  EXPECT_DOUBLE_EQ(f.view->Extent().West, e.West);
  EXPECT_EQ(f.view->EditMode(), emSelectObject);  // back to the mode before the zoom box

  // a box drawn with the right button zooms to it
  TMapXY p1, p2;
  f.view->MapDPtoLP(200, 150, p1);
  f.view->MapDPtoLP(400, 300, p2);
  seen.clear();
  f.view->MousePress(TMouseButton::Right, 200, 150, {});
  f.view->MouseMove(300, 220, {});
  f.view->MouseMove(400, 300, {});
  EXPECT_TRUE(f.view->Rubber().Showing);
  f.view->MouseRelease(TMouseButton::Right, 400, 300, {});
  EXPECT_FALSE(f.view->Rubber().Showing);
  EXPECT_NEAR(f.view->Extent().West, p1.X, 1e-6);
  EXPECT_NEAR(f.view->Extent().East, p2.X, 1e-6);
  EXPECT_GE(f.view->Extent().North, p1.Y - 1e-6);
  // notifications: the mode, then positions under the mouse, then the new extent, then the mode again
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen[0].first, siEditMode);
  EXPECT_EQ(seen[1].first, siMousePosition);
  EXPECT_EQ(seen[2].first, siMousePosition);
  EXPECT_NEAR(seen[2].second.X, p2.X, 1e-6);
  EXPECT_EQ(seen[3].first, siExtentChanged);
  EXPECT_EQ(seen.back().first, siEditMode);

  // Shift + right button zooms out to twice the span
  const double h = Height(f.view->Extent());
  f.view->MousePress(TMouseButton::Right, 100, 100, {true, false});
  EXPECT_NEAR(Height(f.view->Extent()), 2 * h, h * 1e-6);
}

TEST(ViewState, Snapping) {
  Fixture f(mcLoMetric);
  f.view->SetExtent(-1000, 1000, 1000, -1000);
  f.view->SnapMode = 2;
  f.view->SnapStepX = f.view->SnapStepY = 50;
  for (auto [in, out] : {std::pair{49.0, 50.0}, {50.0, 100.0}, {-49.0, 0.0}, {0.0, 50.0}}) {
    QPoint px;
    ASSERT_TRUE(f.view->MapLPtoDP(in, in, px));
    TMapXY p;
    ASSERT_TRUE(f.view->ScreenToWorld(px.x(), px.y(), p));
    TMapXY exact;
    f.view->MapDPtoLP(px.x(), px.y(), exact);
    EXPECT_EQ(p.X, std::trunc((exact.X + 50) / 50) * 50) << in;
    if (std::fabs(exact.X - in) < 1e-9) {
      EXPECT_EQ(p.X, out) << in;
    }
  }
  TMapXY outside;
  EXPECT_FALSE(f.view->ScreenToWorld(-5, 10, outside));

  // vertex snapping: strictly closer than the tolerance (fine = 7.07 px)
  Fixture g(mcMGA94);
  g.view->SetExtent(0, 800, 800, 0);  // one metre a pixel, roughly
  TMapObject* o = g.Polygon({{100, 100}, {200, 100}, {200, 200}});
  (void)o;
  g.view->SnapMode = 1;
  g.view->SetSnapKind(0);
  g.view->SetEditMode(emInsertPoint);
  QPoint v;
  ASSERT_TRUE(g.view->MapLPtoDP(100, 100, v));
  TMapXY p;
  ASSERT_TRUE(g.view->ScreenToWorld(v.x() + 5, v.y() - 4, p));  // 6.4 px away: snapped
  EXPECT_EQ(p.X, 100);
  EXPECT_EQ(p.Y, 100);
  ASSERT_TRUE(g.view->ScreenToWorld(v.x() + 6, v.y() - 5, p));  // 7.8 px away: not snapped
  EXPECT_NE(p.X, 100);
  g.view->SetEditMode(emSelectObject);  // other modes never snap to vertices
  ASSERT_TRUE(g.view->ScreenToWorld(v.x() + 1, v.y(), p));
  EXPECT_NE(p.X, 100);
}

TEST(ViewState, DestroyedLayersAndMapsLeaveTheView) {
  Fixture f(mcWGS84);
  TMapLayer* second = f.map->LayerGroups().First()->AddLayer("Fences");
  f.view->FillViewLayersFromMap(f.map);
  ASSERT_EQ(f.view->LayerEntries().size(), 2u);
  f.view->ActiveLayer = second;
  second->Destroy();
  EXPECT_EQ(f.view->LayerEntries().size(), 1u);
  EXPECT_EQ(f.view->ActiveLayer, nullptr);
  f.map->Destroy();
  EXPECT_TRUE(f.view->Maps().empty());
  EXPECT_TRUE(f.view->LayerEntries().empty());
  EXPECT_THROW(f.view->FillViewLayersFromMap(nullptr), EMapError);
}

TEST(ViewState, SyncLayerOrderFollowsTheEntries) {
  Fixture f(mcWGS84);
  TMapLayerGroup* g = f.map->LayerGroups().First();
  TMapLayer* b = g->AddLayer("B");
  TMapLayer* c = g->AddLayer("C");
  f.view->FillViewLayersFromMap(f.map);
  f.view->RemoveLayerEntry(f.layer);
  f.view->SetLayerVisible(f.layer, false);  // appended last, hidden
  f.view->SyncLayerOrder();
  ASSERT_EQ(g->Layers().Count(), 3);
  EXPECT_EQ(g->Layers()[0], b);
  EXPECT_EQ(g->Layers()[1], c);
  EXPECT_EQ(g->Layers()[2], f.layer);
  EXPECT_FALSE(f.layer->Visible());
  EXPECT_TRUE(b->Visible());
}

TEST(ViewState, AskSaveChanges) {
  Fixture f(mcWGS84);
  f.Polygon({{147, -35}, {147.1, -35}, {147.1, -35.1}});
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  prompts.reply(Answer::Cancel);
  EXPECT_EQ(f.view->AskSaveChanges(), Answer::Cancel);
  EXPECT_EQ(prompts.questions, QStringList{"Save changes?"});
}

}  // namespace

namespace {

// The status position on a geographic, an MGA and an NZMG map for each grid setting: the
// position comes in the system the setting names, or the map's own when the grid cannot
// take it.
TEST(ViewText, PositionFollowsTheGridSetting) {
  struct Case {
    int map, zone;
    TMapRect extent;
    TMapXY at;
    int grid;
    const char* starts;
  };
  const TMapRect nearCanberra{149.0, -35.2, 149.2, -35.4}, nearWellington{174.7, -41.2, 174.9, -41.4};
  const Case cases[] = {
      {mcWGS84,
       0,
       nearCanberra,
       {149.1, -35.3},
       mcWGS84,
       "Latitude: 35\u00B0 18' 0.000\"S  Longitude: 149\u00B0  6' 0.000\"E"},
      {mcWGS84, 0, nearCanberra, {149.1, -35.3}, mcMGA94, "North: 60"},
      {mcWGS84, 0, nearCanberra, {149.1, -35.3}, 0, "North: 60"},  // automatic: the projection's grid
      {mcWGS84, 0, nearWellington, {174.8, -41.3}, mcNZMG, "North: 59"},
      {mcMGA94, 55, {690000, 6100000, 694000, 6097000}, {692000, 6098000}, mcWGS84, "Latitude: 35\u00B0"},
      {mcMGA94,
       55,
       {690000, 6100000, 694000, 6097000},
       {692000, 6098000},
       mcMGA94,
       "North: 6098000.0 East: 692000.0  Zone: 55  Grid: MGA94"},
      {mcMGA94, 55, {690000, 6100000, 694000, 6097000}, {692000, 6098000}, mcAMG84, "North: 6097"},
      {mcNZMG,
       0,
       {2660000, 5990000, 2664000, 5987000},
       {2662000, 5988000},
       mcNZMG,
       "North: 5988000.0 East: 2662000.0  Grid: NZMG"},
      {mcNZMG, 0, {2660000, 5990000, 2664000, 5987000}, {2662000, 5988000}, mcWGS84, "Latitude: 41\u00B0"},
  };
  for (const Case& c : cases) {
    Fixture f(TMapCoordSystem(c.map), c.zone);
    f.view->SetExtent(c.extent.West, c.extent.North, c.extent.East, c.extent.South);
    f.view->GridSystem = c.grid;
    const QString text = PositionText(*f.view, c.at);
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.starts))) << c.map << " " << c.grid << ": " << text.toStdString();
  }
}

TEST(ViewText, PositionAndExtentTexts) {
  // a farm on a geographic map: automatic grid = the MGA grid of the projection, with its zone
  Fixture farm(mcWGS84);
  farm.view->SetExtent(147.0, -35.0, 147.04, -35.03);
  const QString t = PositionText(*farm.view, {147.0, -35.0});
  EXPECT_EQ(t, "North: 6126956.9 East: 500000.0  Zone: 55  Grid: MGA94");
  // the extent once, in one unit; the scale against the draw rectangle's width
  EXPECT_TRUE(
      QRegularExpression("^[0-9]+\\.[0-9]{2} km x [0-9]+\\.[0-9]{2} km$").match(ExtentText(*farm.view)).hasMatch())
      << ExtentText(*farm.view).toStdString();
  farm.view->SetDrawRect(0, 0, 960, 600);
  farm.view->SetExtent(147.0, -35.0, 147.04, -35.03);
  const double ground = ExtentText(*farm.view).section(' ', 0, 0).toDouble() * 1000;
  const QString scale = ScaleText(*farm.view, 96);  // 960 pixels at 96 per inch: 0.254 m
  EXPECT_NEAR(scale.mid(2).toDouble(), ground / 0.254, ground / 0.254 * 0.002) << scale.toStdString();
  EXPECT_TRUE(ScaleText(*farm.view, 0).isEmpty());
  farm.view->SetExtent(147.0, -35.0, 147.004, -35.003);
  EXPECT_TRUE(QRegularExpression("^[0-9]+ m x [0-9]+ m$").match(ExtentText(*farm.view)).hasMatch())
      << ExtentText(*farm.view).toStdString();
  farm.view->GridSystem = mcNZMG;  // no zone part on the New Zealand grid
  EXPECT_TRUE(PositionText(*farm.view, {174.78, -41.29}).startsWith("North: "));
  EXPECT_FALSE(PositionText(*farm.view, {174.78, -41.29}).contains("Zone:"));

  // a continent: linear projection, geographic texts in the view's format
  Fixture wide(mcGDA94);
  wide.view->SetExtent(113, -10, 154, -44);
  wide.view->GridFormat = 1;
  EXPECT_EQ(PositionText(*wide.view, {147.5, -35.25}), "Latitude: 35.25 S  Longitude: 147.5 E");

  // a grid map whose grid cannot take the position shows it in the map's own system, quietly
  Fixture grid(mcMGA94);
  grid.view->SetExtent(690000, 6100000, 694000, 6097000);
  grid.view->GridSystem = mcNZMG;
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  EXPECT_EQ(PositionText(*grid.view, {692000, 6098000}), "North: 6098000.0  East: 692000.0");
  EXPECT_TRUE(prompts.messages.isEmpty());
}

}  // namespace
