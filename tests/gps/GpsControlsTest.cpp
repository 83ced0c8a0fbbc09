// The GPS panel's logic: shape buttons, point modes, settings, keys and route loading.
#include "GpsTestSupport.h"

#include "base/UserPrompts.h"
#include "gps/GPSControls.h"
#include "gps/GarminWaypoints.h"
#include "store/db/GpsRouteStore.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"

#include <QTemporaryDir>

namespace trevanix {
namespace {

using testing_support::SilentLine;

// Hands out a fixed map and records each layer it is asked to show.
struct PanelView : TGPSFeedView {
  TMap* map = nullptr;
  std::vector<TMapLayer*> shown;
  TMap* CurrentMap() override { return map; }
  void ShowLayer(TMapLayer* l) override { shown.push_back(l); }
};

using Values = std::map<QString, int>;

// The prompts are scripted and installed for the whole test, so any question or message a panel
// raises is caught in prompts.
struct GpsControls : ::testing::Test {
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  TMapManager manager;
  PanelView view;
  TMapLayer* layer = nullptr;
  // Shared by the test and by each panel's memory settings store, so the test can seed values
  // before Make and read what a panel wrote after it is destroyed.
  std::shared_ptr<Values> values = std::make_shared<Values>();

  void SetUp() override {
    testing_support::App();
    manager.UseDatabase = false;
    view.map = TMap::Create(manager);
    layer = view.map->AddLayerGroup("Farm")->AddLayer("Fences");
  }

  // Each panel's receiver gets a SilentLine from its line factory and the port path /test/line.
  // The record layer is set so that a shape can start without asking the view for a layer.
  std::unique_ptr<TGPSControls> Make() {
    auto c = std::make_unique<TGPSControls>(&view, std::make_unique<TMemoryGPSControlSettings>(values), nullptr,
                                            [](TGPS& g) {
      g.SetLineFactory([] { return std::make_unique<SilentLine>(); });
      g.SetPortPath("/test/line");
    });
    c->Feed().SetRecordLayer(layer);
    return c;
  }
};

using S = TGPSControls::Shape;

// Pressing the shape that is already down ends it and starts nothing, pressing another shape
// switches to it, and None ends whatever is being recorded.
TEST_F(GpsControls, ShapeButtonsAndKeysFollowWhatIsRecorded) {
  const struct {
    const char* what;
    std::vector<S> presses;
    S down;
  } cases[] = {
      {"line", {S::Line}, S::Line},
      {"line again ends it and starts nothing", {S::Line, S::Line}, S::None},
      {"polygon instead of the line", {S::Line, S::Polygon}, S::Polygon},
      {"none while recording nothing", {S::None}, S::None},
      {"none ends the polygon", {S::Polygon, S::None}, S::None},
      {"polygon, polygon, line", {S::Polygon, S::Polygon, S::Line}, S::Line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto panel = Make();
    for (S s : c.presses) panel->PressShape(s);
    EXPECT_EQ(panel->DownShape(), c.down);
  }

  auto panel = Make();
  // The letters l, p and n act in either case and toggle like the buttons; with Ctrl or Alt held,
  // or for any other letter, the key is not handled and the shape stays.
  const struct {
    QChar key;
    bool ctrl, alt, handled;
    S down;
  } keys[] = {
      {'l', false, false, true, S::Line},     {'L', false, false, true, S::None},
      {'P', false, false, true, S::Polygon},  {'l', false, false, true, S::Line},
      {'p', true, false, false, S::Line},     {'n', false, true, false, S::Line},
      {'x', false, false, false, S::Line},    {'N', false, false, true, S::None},
      {'p', false, false, true, S::Polygon},  {'p', false, false, true, S::None},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(QString(k.key).toStdString());
    EXPECT_EQ(panel->HandleKey(k.key, k.ctrl, k.alt), k.handled);
    EXPECT_EQ(panel->DownShape(), k.down);
  }
}

TEST_F(GpsControls, ManualAndAutomaticPointModes) {
  (*values)["GPS_PointMode"] = 3;
  (*values)["GPS_Interval"] = 15;
  (*values)["GPS_BearingDelta"] = 7;
  // GPS_PointMode holds the automatic mode, but the panel starts from GPS_PointModeUser, which is
  // not stored yet and so reads as 0; interval and bearing delta come from the store.
  auto panel = Make();
  // A first panel starts from GPS_PointModeUser (0).
  EXPECT_EQ(panel->Feed().PointMode(), 0);
  EXPECT_TRUE(panel->AutomaticChecked());
  EXPECT_FALSE(panel->AddPointEnabled());
  EXPECT_EQ(panel->Feed().Interval(), 15);
  EXPECT_EQ(panel->Feed().BearingDelta(), 7);

  // Manual is mode 4, and it is remembered in GPS_PointModeUser.
  panel->ChooseManual();
  EXPECT_EQ(panel->Feed().PointMode(), 4);
  EXPECT_TRUE(panel->ManualChecked() && !panel->AutomaticChecked() && panel->AddPointEnabled());
  EXPECT_EQ(values->at("GPS_PointModeUser"), 4);
  // Settings stored meanwhile do not move a manual panel.
  (*values)["GPS_PointMode"] = 1;
  // While the panel is manual, a changed stored mode is ignored; ChooseAutomatic then reads
  // GPS_PointMode and remembers it as the user's mode.
  panel->AutoSettingsChanged();
  EXPECT_EQ(panel->Feed().PointMode(), 4);
  panel->ChooseAutomatic();
  EXPECT_EQ(panel->Feed().PointMode(), 1);
  EXPECT_EQ(values->at("GPS_PointModeUser"), 1);
  (*values)["GPS_PointMode"] = 2;
  (*values)["GPS_Interval"] = 40;
  // Once the panel is automatic, a settings change takes the stored mode and interval at once.
  panel->AutoSettingsChanged();
  EXPECT_EQ(panel->Feed().PointMode(), 2);
  EXPECT_EQ(panel->Feed().Interval(), 40);
  // A stored mode out of range falls back to 0.
  (*values)["GPS_PointMode"] = 9;
  panel->ChooseAutomatic();
  EXPECT_EQ(panel->Feed().PointMode(), 0);

  // The next panel starts in the mode the user chose last.
  panel->ChooseManual();
  // Destroying the panel leaves 4 in GPS_PointModeUser, and the next panel starts from it.
  panel.reset();
  EXPECT_EQ(Make()->Feed().PointMode(), 4);
}

TEST_F(GpsControls, SettingsCodecAndSwitchesKeptOnClose) {
  const struct {
    int mode;
    bool seconds, course;
  } modes[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  // Seconds and Course act as the bits 1 and 2, so mode 3 sets both, and encoding gives back the
  // same mode.
  for (const auto& m : modes) {
    const TAutoShapeSettings s = DecodeAutoShape(m.mode, 20, 3);
    EXPECT_EQ(s.Seconds, m.seconds) << m.mode;
    EXPECT_EQ(s.Course, m.course) << m.mode;
    EXPECT_EQ(EncodePointMode(s), m.mode);
  }
  // Modes outside 0 to 3 decode to neither switch and encode as 0.
  EXPECT_EQ(EncodePointMode(DecodeAutoShape(4, 20, 3)), 0);
  EXPECT_EQ(EncodePointMode(DecodeAutoShape(-1, 20, 3)), 0);
  const struct {
    const char* text;
    std::optional<int> value;
  } numbers[] = {{"20", 20}, {" 5 ", 5}, {"0", 0}, {"-1", {}}, {"1.5", {}}, {"", {}},
                 {"abc", {}}, {"\u0663", {}}, {"99999999999", {}}};
  // Only a whole number of zero or more that fits an int is accepted, with surrounding spaces
  // trimmed; a sign, a fraction, empty text, other characters and 99999999999 give no value.
  for (const auto& n : numbers) EXPECT_EQ(ParseAutoShapeNumber(QString::fromUtf8(n.text)), n.value) << n.text;
  TMemoryGPSControlSettings store(values);
  // With seconds and course both on, the stored mode is 3.
  WriteAutoShape(store, {true, true, 30, 10});
  EXPECT_EQ(values->at("GPS_PointMode"), 3);
  const TAutoShapeSettings back = ReadAutoShape(store);
  EXPECT_TRUE(back.Seconds && back.Course);
  EXPECT_EQ(back.Interval, 30);
  EXPECT_EQ(back.BearingDelta, 10);

  // Defaults, then the six switches as they were when the panel closed.
  auto panel = Make();
  EXPECT_TRUE(panel->ShowPath() && panel->ShowPosition() && panel->ShowPositionLabel());
  EXPECT_EQ(panel->ButtonSize(), 25);
  panel->SetShowPath(false);
  panel->SetShowPosition(false);
  // With the position hidden, its label switch is disabled, though the label's stored value stays
  // 1.
  EXPECT_FALSE(panel->ShowPositionLabelEnabled());
  panel->SetLargeButtons(true);
  panel->Feed().NameObjects = true;
  // The panel writes its six switches when it is destroyed; waypoint naming, left alone here, is
  // stored as 1.
  panel.reset();
  EXPECT_EQ(values->at("GPS_ShowPath"), 0);
  EXPECT_EQ(values->at("GPS_ShowPos"), 0);
  EXPECT_EQ(values->at("GPS_PosLabel"), 1);
  EXPECT_EQ(values->at("GPS_BtnSize"), 1);
  EXPECT_EQ(values->at("GPS_NameWayPoints"), 1);
  EXPECT_EQ(values->at("GPS_NameObjects"), 1);
  panel = Make();
  EXPECT_FALSE(panel->ShowPath());
  // On the reopened panel, the hidden path shows as FollowMode 0 and the large buttons as size 35.
  EXPECT_EQ(panel->Feed().FollowMode, 0);  // without the path the view centres on the position
  EXPECT_EQ(panel->ButtonSize(), 35);
  EXPECT_TRUE(panel->Feed().NameObjects);
}

TEST_F(GpsControls, YMakesALayerBesideTheEditLayer) {
  auto panel = Make();
  // Without an EditLayer callback, Y is still handled but only shows a message about how to use
  // it.
  EXPECT_TRUE(panel->HandleKey('y', false, false));
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(prompts.messages[0].startsWith("To auto create layers using the \"Y\" key"));
  panel->EditLayer = [this] { return layer; };
  // With the callback, a layer named "Layer ..." is added to the edit layer's group as its second
  // layer and becomes the record layer.
  EXPECT_TRUE(panel->HandleKey('Y', false, false));
  ASSERT_EQ(layer->Group()->Layers().Count(), 2);
  TMapLayer* added = layer->Group()->Layers().Items(1);
  EXPECT_TRUE(added->Name().startsWith("Layer "));
  EXPECT_EQ(panel->Feed().RecordLayer(), added);
}

// The styles of recorded shapes: each is stored under its own name; the shape being recorded
// takes only the style of its own type.
TEST_F(GpsControls, RecordStylesAreStoredAndReachOnlyTheShapeOfTheirType) {
  auto panel = Make();
  TGPSFeed& feed = panel->Feed();
  panel->SetTracking(true);
  ASSERT_TRUE(feed.Tracking());
  panel->PressShape(S::Polygon);
  // Four GGA fixes one second apart, each about 22 metres further south, give the polygon its
  // points, so its object exists.
  for (int i = 0; i < 4; ++i) feed.GGAFix(0.04 + i / 86400.0, -31.95 - i * 0.0002, -115.86, gqGPS);
  TMapObject* polygon = feed.RecordObject();
  ASSERT_TRUE(polygon);
  const TMapStyle before = polygon->Style();

  TMapStyle red = before;
  red.LineColor = 0x0000FF;
  red.LineWidth = 3;
  // Setting the line style while a polygon records leaves both the polygon and the layer
  // unchanged.
  panel->SetRecordStyle(otLine, red);
  EXPECT_EQ(panel->RecordStyle(otLine), red);  // kept under "GPSLine"
  EXPECT_EQ(polygon->Style(), before);         // the polygon keeps its own
  EXPECT_EQ(layer->Style(), before);

  TMapStyle blue = before;
  blue.FillColor = 0xFF0000;
  blue.FillChar = '!';
  panel->SetRecordStyle(otPolygon, blue);
  EXPECT_EQ(panel->RecordStyle(otPolygon), blue);
  EXPECT_EQ(polygon->Style(), blue);
  EXPECT_EQ(layer->Style(), blue);  // and the points that follow
  EXPECT_EQ(panel->RecordStyle(otLine), red);

  // A line started later is drawn in the stored line style.
  panel->PressShape(S::Line);
  EXPECT_EQ(layer->Style(), red);
  panel->SetTracking(false);
}

TEST(GpsControlsRoute, LoadingShowsLoadedWaypointsAndDropsOnlyRowsOfDeletedObjects) {
  testing_support::App();
  QTemporaryDir dir;
  const QString db = dir.filePath("farm.db");
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  // Kept across the reopen below, where the maps and the route are read back from the file.
  int32_t farmID = 0, routeID = 0;
  {
    TMapDatabase loader;
    TMapManager manager;
    OpenMappingDatabase(db, manager, loader);
    std::vector<int32_t> ids;
    // Two maps, each with a GPS waypoints layer: Farm gets A, Gone and C, and Other gets Far.
    for (const char* name : {"Farm", "Other"}) {
      TMap* map = TMap::Create(manager);
      map->Description = name;
      map->SetCoordSystem(mcWGS84);
      TMapLayer* w = map->AddLayerGroup("GPS")->AddLayer("Waypoints");
      if (QString(name) == "Farm") {
        MergeWaypoints(*map, *w, {{"A", -31, 115}, {"Gone", -31.1, 115.1}, {"C", -31.2, 115.2}});
        farmID = map->MapID();
      } else {
        MergeWaypoints(*map, *w, {{"Far", -20, 130}});
      }
      map->Save();
      // ids takes Farm's waypoints in MapWaypoints order and then Other's, so ids[3] is Far.
      for (const TMapWaypoint& wp : MapWaypoints(*map)) ids.push_back(wp.Object->ObjectID());
    }
    // C, Far (another map), Gone, A
    routeID = SaveGpsRouteByName("Loop", {ids[2], ids[3], ids[1], ids[0]}, loader.ConnectionName());
    TMap* farm = manager.GetMap(farmID);
    // Index 1 is Gone; it is destroyed and saved, so the route now names an object that no longer
    // exists.
    MapWaypoints(*farm)[1].Object->Destroy();
    farm->Save();
    // Closed and reopened, so the panel loads the route from the database file.
    CloseMappingDatabase(manager);
  }
  TMapDatabase loader;
  TMapManager manager;
  OpenMappingDatabase(db, manager, loader);
  PanelView view;
  // Only Farm is asked for, as the view's current map.
  view.map = manager.GetMap(farmID);
  {
    // An empty settings store; the panel lives in its own block, so it is destroyed before the
    // rows are read back.
    TGPSControls panel(&view, std::make_unique<TMemoryGPSControlSettings>());
    // No route has the next id, so loading it fails.
    EXPECT_FALSE(panel.LoadRoute(routeID + 1, loader.ConnectionName()));
    ASSERT_TRUE(panel.LoadRoute(routeID, loader.ConnectionName()));
    EXPECT_EQ(panel.RouteName(), "Loop");
    QStringList names;
    for (const TGPSWaypointEntry& e : panel.Feed().Waypoints()) names << e.Name;
    // Far belongs to another map and Gone no longer exists, so only C and A are listed, in route
    // order.
    EXPECT_EQ(names, (QStringList{"C", "A"}));
  }
  // The row of the deleted waypoint is gone; the one of the map that was not loaded stays.
  QStringList stored;
  for (const TGpsRouteWaypoint& w : ReadGpsRouteWaypoints(routeID, loader.ConnectionName())) stored << w.WaypointLabel;
  // The remaining rows keep the route order, with Far still between C and A.
  EXPECT_EQ(stored, (QStringList{"C", "Far", "A"}));
  CloseMappingDatabase(manager);
}

}  // namespace
}  // namespace trevanix
