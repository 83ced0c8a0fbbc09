// The tracking feed driven by scripted fixes and a test clock.
#include "GpsTestSupport.h"

#include "base/UserPrompts.h"
#include "geo/CoordSystems.h"
#include "gps/GPSFeed.h"
#include "store/model/MapManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace trevanix {
namespace {

using testing_support::SilentLine;

struct TestClock : TGPSClock {
  double now = 0;
  double Seconds() override { return now; }
};

struct FakeView : TGPSFeedView {
  TMap* map = nullptr;
  TMapLayer* picked = nullptr;
  TMapObject* selected = nullptr;
  std::vector<TStatisticID> stats;
  std::vector<TGPSPanelFix> fixes;
  std::vector<int> beeps;
  bool rawLog = false;
  TMap* CurrentMap() override { return map; }
  bool RawLogRequested() override { return rawLog; }
  void Statistic(TStatisticID id, const TStatisticData& data) override {
    stats.push_back(id);
    if (const TGPSPanelFix* f = std::get_if<TGPSPanelFix>(&data)) fixes.push_back(*f);
  }
  TMapLayer* PickLayer() override { return picked; }
  void SelectObject(TMapObject* o) override { selected = o; }
  void Beep(int hertz, int) override { beeps.push_back(hertz); }
};

// A position east and north of a base, in metres (good to a few millimetres over a few km).
struct Base {
  double lat, lon;
  TMapXY at(double east, double north) const {
    const double r = 6378137.0;
    const double dLat = north / r * 180 / M_PI;
    const double dLon = east / (r * std::cos(lat * M_PI / 180)) * 180 / M_PI;
    return {lon + dLon, lat + dLat};
  }
};

// Far from the feed's built-in start position.
const Base kFarm{-37.80, 145.10};

class GpsFeed : public testing::Test {
protected:
  void SetUp() override {
    testing_support::App();  // the receiver's timer
    manager.UseDatabase = false;
    map = TMap::Create(manager);
    view.map = map;
    layer = map->AddLayerGroup(QStringLiteral("Farm"))->AddLayer(QStringLiteral("Drives"));
    auto c = std::make_unique<TestClock>();
    clock = c.get();
    feed = std::make_unique<TGPSFeed>(&view, std::move(c));
    feed->ConfigureReceiver = [](TGPS& g) {
      g.SetLineFactory([] { return std::make_unique<SilentLine>(); });
      g.SetPortPath(QStringLiteral("/test/line"));
    };
    feed->SetBeep(true);
    feed->SetLimitPath(true);
    feed->SetTracking(true);
    feed->OnFixShown = [this](const TGPSLogPoint& f) { shown.push_back(f); };
    feed->OnPointRecorded = [this](const TGPSLogPoint&, const TMapXY& at) { recorded.push_back(at); };
  }
  void TearDown() override { feed.reset(); }

  // An RMC fix (course in degrees; the receiver's longitude is positive west).
  void Rmc(const TMapXY& p, double course = 0, bool warning = false) {
    feed->Receiver().OnMinGPSData(warning, clock->now / 86400.0, p.Y, -p.X, 0, course, 0);
  }
  void Gga(const TMapXY& p, TGPSQuality q = gqGPS) {
    feed->Receiver().OnPosition(clock->now / 86400.0, p.Y, -p.X, q, 8, 0.9, 10, 0);
  }
  void Gll(const TMapXY& p, bool valid = true) { feed->Receiver().OnGeoPosition(valid, 0, p.Y, -p.X); }
  // Two fixes at the start, so that the first position is accepted.
  void Settle(const TMapXY& p) {
    Rmc(p);
    Rmc(p);
    ASSERT_EQ(shown.size(), 1u);
    shown.clear();
  }

  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  TMapManager manager;
  TMap* map = nullptr;
  TMapLayer* layer = nullptr;
  FakeView view;
  TestClock* clock = nullptr;
  std::unique_ptr<TGPSFeed> feed;
  std::vector<TGPSLogPoint> shown;
  std::vector<TMapXY> recorded;
};

TEST_F(GpsFeed, StartingMakesTheTrackLayerAndStoppingLeavesNothingBehind) {
  TMapLayerGroup* group = map->FindLayerGroupByName(QStringLiteral("GPS Data"));
  ASSERT_TRUE(group);
  EXPECT_TRUE(group->HasFlag(TMapLayerGroup::gfWork) && group->HasFlag(TMapLayerGroup::gfManualLoad));
  TMapLayer* track = group->FindLayerByName(QStringLiteral("GPS Track"));
  ASSERT_EQ(track, feed->TrackLayer());
  EXPECT_TRUE(track->Visible() && track->Work());
  EXPECT_FALSE(track->HasFlag(TMapLayer::lfEdit));
  EXPECT_TRUE(feed->Receiver().IsActive());
  EXPECT_EQ(view.stats.front(), siGPSFeedCreated);

  Settle(kFarm.at(0, 0));
  EXPECT_EQ(track->ObjectCount(), 3);  // marker, its label, the path
  EXPECT_EQ(view.fixes.back().Source, "RMC");
  feed.reset();
  EXPECT_EQ(track->ObjectCount(), 0);
  EXPECT_EQ(view.stats.back(), siGPSFeedDestroyed);
  EXPECT_THROW(TGPSFeed(nullptr), EMapError);
}

// Each row: positions (metres from the farm; 1e6 east is a fix hundreds of km away) and
// whether each was shown.
TEST_F(GpsFeed, JumpFilterDropsOutliersAndFollowsARealMove) {
  struct Row {
    const char* what;
    std::vector<double> east;
    std::vector<bool> shownAt;
  };
  const std::vector<Row> rows = {
      {"first fix held, second shown", {0, 10}, {false, true}},
      {"far from the start position every fix counts", {0, 10, 20, 30, 40}, {false, true, true, true, true}},
      {"one outlier dropped, the next good fix kept", {0, 10, 1e6, 20, 30}, {false, true, false, true, true}},
      {"a first fix far off is not taken", {1e6, 0, 10}, {false, false, true}},
      {"a real move is followed after three fixes",
       {0, 10, 1e6, 1e6 + 10, 1e6 + 20, 1e6 + 30},
       {false, true, false, false, true, true}},
      {"two outliers that disagree are both dropped", {0, 10, 1e6, -1e6, 20}, {false, true, false, false, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    feed->SetTracking(false);
    feed->SetTracking(true);
    std::vector<bool> got;
    for (double e : row.east) {
      const size_t before = shown.size();
      Rmc(kFarm.at(e, 0));
      got.push_back(shown.size() > before);
    }
    EXPECT_EQ(got, row.shownAt);
  }
}

TEST_F(GpsFeed, SourceLevelsAndDgpsLoss) {
  const TMapXY p = kFarm.at(0, 0);
  Gga(p, gqNoFix);
  Gga(p, gqNoFix);
  EXPECT_TRUE(shown.empty());  // quality 0 moves nothing
  Gga(p, gqDGPS);
  Gga(p, gqDGPS);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown.back().DGPSLost);
  EXPECT_EQ(shown.back().Source, "GGA");
  Gga(p, gqGPS);  // DGPS was seen: it is lost now, and stays lost
  EXPECT_TRUE(shown.back().DGPSLost);
  Gga(p, gqNoFix);
  Gga(p, gqGPS);
  EXPECT_TRUE(shown.back().DGPSLost);
  EXPECT_TRUE(view.fixes.back().DGPSLost);
  Gga(p, gqDGPS);
  EXPECT_FALSE(shown.back().DGPSLost);
  EXPECT_EQ(feed->SourceLevel(), 2);

  // GGA and GLL both give fixes until the first RMC.
  shown.clear();
  Gll(p);
  Gga(p);
  Gll(p, false);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Source, "GLL");
  EXPECT_EQ(shown[1].Source, "GGA");
  Rmc(p, 0, true);  // a warning is not taken, but it tells that RMC comes
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(feed->SourceLevel(), 3);
  Gll(p);
  Rmc(p);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown.back().Source, "RMC");
}

struct Step {
  double east, north, course, time;
  bool addNow = false;
};
struct ModeRow {
  const char* what;
  int mode, interval;
  std::vector<Step> steps;
  std::vector<int> recordedSteps;  // indices of the steps that added a point
};

TEST_F(GpsFeed, PointModes) {
  const std::vector<ModeRow> rows = {
      {"distance 20 m", 0, 20, {{0, 0, 0, 0}, {10, 0, 0, 1}, {25, 0, 0, 2}, {40, 0, 0, 3}, {50, 0, 0, 4}}, {0, 2, 4}},
      {"distance 0 m: every fix", 0, 0, {{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 2}}, {0, 1, 2}},
      {"every 5 s",
       1,
       5,
       {{0, 0, 0, 0}, {1, 0, 0, 2}, {2, 0, 0, 5}, {3, 0, 0, 6}, {4, 0, 0, 9.5}, {5, 0, 0, 11}},
       {0, 2, 5}},
      {"a long silence adds one point, not a burst",
       1,
       5,
       {{0, 0, 0, 0}, {1, 0, 0, 31}, {2, 0, 0, 32}, {3, 0, 0, 35}},
       {0, 1, 3}},
      // 20 m and 3 degrees: 25 m adds by distance; 358 -> 2 wraps to 4 degrees and adds;
      // 2 -> 3 is one degree; 2 -> 5 is three against the course of the last course point.
      {"course change with wrap-around at north",
       2,
       20,
       {{0, 0, 358, 0}, {25, 0, 358, 1}, {30, 0, 2, 2}, {35, 0, 3, 3}, {38, 0, 5, 4}},
       {0, 1, 2, 4}},
      {"a distance point keeps the course reference",
       2,
       20,
       {{0, 0, 10, 0}, {25, 0, 12, 1}, {30, 0, 13, 2}},
       {0, 1, 2}},
      {"manual: only when asked", 4, 20, {{0, 0, 0, 0}, {100, 0, 0, 1}, {200, 0, 0, 2, true}, {300, 0, 0, 3}}, {0, 2}},
      // The receiver moves 30 km: the feed follows after three fixes, recording does not.
      {"far jumps are not recorded",
       0,
       20,
       {{0, 0, 0, 0}, {30, 0, 0, 1}, {30e3, 0, 0, 2}, {30e3, 0, 0, 3}, {30e3, 0, 0, 4}, {30e3 + 30, 0, 0, 5}},
       {0, 1}},
  };
  for (const ModeRow& row : rows) {
    SCOPED_TRACE(row.what);
    feed->FinishRecording();
    feed->SetTracking(false);
    feed->SetTracking(true);
    clock->now = -10;
    shown.clear();
    Settle(kFarm.at(0, 0));
    clock->now = 0;
    feed->SetRecordLayer(layer);
    feed->SetPointMode(row.mode);
    feed->SetInterval(row.interval);
    feed->SetBearingDelta(3);
    feed->StartRecording(otLine);
    recorded.clear();
    std::vector<int> got;
    for (size_t i = 0; i < row.steps.size(); ++i) {
      const Step& s = row.steps[i];
      clock->now = s.time;
      const size_t before = recorded.size();
      Rmc(kFarm.at(s.east, s.north), s.course);
      if (s.addNow) feed->AddPointNow();
      if (recorded.size() > before) got.push_back(int(i));
    }
    EXPECT_EQ(got, row.recordedSteps);
    ASSERT_TRUE(feed->RecordObject());
    EXPECT_EQ(feed->RecordObject()->PointCount(), int(row.recordedSteps.size()));
  }
}

// GGA carries no course: between RMC fixes with the same course, GGA fixes add nothing.
TEST_F(GpsFeed, CourseModeIgnoresFixesWithoutCourse) {
  Settle(kFarm.at(0, 0));
  feed->SetRecordLayer(layer);
  feed->SetPointMode(2);
  feed->SetInterval(1000);
  feed->SetBearingDelta(3);
  feed->StartRecording(otLine);
  for (int i = 0; i < 10; ++i) {
    Rmc(kFarm.at(i, 0), 90);
    Gga(kFarm.at(i + 0.5, 0));
  }
  EXPECT_EQ(recorded.size(), 1u);  // only the first point
}

TEST_F(GpsFeed, AntennaOffsetMovesWhatIsRecordedOnly) {
  feed->OffsetDistance = 10;
  feed->OffsetDirection = 90;  // to the right of the course
  const TMapXY p = kFarm.at(0, 0);
  Settle(p);
  feed->SetRecordLayer(layer);
  feed->StartRecording(otLine);
  feed->FollowMode = 0;
  Rmc(p, 0);  // heading north: right is east
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_NEAR(GroundDistance(mcWGS84, p, recorded[0]), 10, 0.05);
  EXPECT_NEAR(recorded[0].Y, p.Y, 1e-7);
  EXPECT_GT(recorded[0].X, p.X);
  const TMapPoint stored = feed->RecordObject()->Point(0);
  EXPECT_DOUBLE_EQ(stored.X, recorded[0].X);
  const TMapPoint marker = feed->MarkerObject()->Point(0);
  EXPECT_DOUBLE_EQ(marker.X, p.X);
  EXPECT_DOUBLE_EQ(marker.Y, p.Y);
  // Heading east: right is south, true south, though the farm's grid north is a degree off.
  Rmc(kFarm.at(100, 0), 90);
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_NEAR(GroundDistance(mcWGS84, kFarm.at(100, -10), recorded[1]), 0, 0.05);
}

TEST_F(GpsFeed, PathLimitAndMarkerColours) {
  std::vector<uint32_t> colours;
  Settle(kFarm.at(0, 0));
  for (int i = 0; i < 600; ++i) {
    Rmc(kFarm.at(i, 0));
    if (i < 5) colours.push_back(feed->MarkerObject()->Style().LineColor);
    ASSERT_LE(feed->PathObject()->PointCount(), TGPSFeed::kPathLimit);
  }
  EXPECT_EQ(feed->PathObject()->PointCount(), TGPSFeed::kPathLimit);
  EXPECT_DOUBLE_EQ(feed->PathObject()->Points().back().X, kFarm.at(599, 0).X);
  // The settling fix drew the first (blue) marker.
  EXPECT_EQ(colours, (std::vector<uint32_t>{0x008000, 0x0000FF, 0x000000, 0xFF0000, 0x008000}));
  feed->SetLimitPath(false);
  for (int i = 0; i < 10; ++i) Rmc(kFarm.at(600 + i, 0));
  EXPECT_EQ(feed->PathObject()->PointCount(), TGPSFeed::kPathLimit + 10);
}

TEST_F(GpsFeed, WaypointNamesAndDuplicates) {
  Settle(kFarm.at(0, 0));
  feed->SetRecordLayer(layer);
  feed->NameWaypoints = false;
  feed->AddWaypoint();
  feed->AddWaypoint();
  ASSERT_EQ(feed->Waypoints().size(), 2u);
  EXPECT_EQ(feed->Waypoints()[0].Name, "WPT1");
  EXPECT_EQ(feed->Waypoints()[1].Name, "WPT2");
  EXPECT_EQ(view.beeps, (std::vector<int>{880, 880}));
  TMapObject* wp = manager.FindObject(feed->Waypoints()[0].ObjectID);
  ASSERT_TRUE(wp);
  EXPECT_EQ(wp->Tag(), WaypointTag);
  EXPECT_EQ(wp->Style().LineColor, 0xFF0000u);

  // Deleting the first and adding again does not repeat WPT2.
  const int32_t wpID = wp->ObjectID();
  feed->SelectWaypoint(0);
  feed->DeleteWaypoint();
  EXPECT_EQ(manager.FindObject(wpID), nullptr);
  feed->AddWaypoint();
  EXPECT_EQ(feed->Waypoints().back().Name, "WPT3");

  // Asked names: empty and taken ones (in any case) are refused until a free one comes.
  feed->NameWaypoints = true;
  prompts.reply(QString()).reply(QStringLiteral("wpt2")).reply(QStringLiteral("Gate"));
  feed->AddWaypoint();
  EXPECT_EQ(prompts.messages, (QStringList{"Waypoint name already used", "Waypoint name already used"}));
  EXPECT_EQ(feed->Waypoints().back().Name, "Gate");
  EXPECT_EQ(feed->SelectedWaypoint(), 2);
  prompts.reply(ScriptedPrompts::Cancelled{});
  feed->AddWaypoint();
  EXPECT_EQ(feed->Waypoints().size(), 3u);

  // Renaming may keep its own name; the object is replaced by one with the new label.
  prompts.reply(QStringLiteral("Dam"));
  feed->RenameWaypoint(2);
  EXPECT_EQ(feed->Waypoints()[2].Name, "Dam");
  // The list is rebuilt from the layer's waypoints and their labels.
  feed->RefreshWaypoints();
  QStringList names;
  for (const TGPSWaypointEntry& e : feed->Waypoints()) names << e.Name;
  names.sort();
  EXPECT_EQ(names, (QStringList{"Dam", "WPT2", "WPT3"}));

  // Deleting the last selects the new last; clearing deletes their objects.
  feed->SelectWaypoint(2);
  feed->DeleteWaypoint();
  EXPECT_EQ(feed->SelectedWaypoint(), 1);
  const int before = layer->ObjectCount();
  feed->ClearWaypoints();
  EXPECT_TRUE(feed->Waypoints().empty());
  EXPECT_EQ(layer->ObjectCount(), before - 4);  // two points with their labels
}

TEST_F(GpsFeed, RecordLayerChoiceAndFinishing) {
  Settle(kFarm.at(0, 0));
  // No layer: Yes makes the group "GPS" with today's layer.
  prompts.reply(Answer::Yes);
  feed->ChooseRecordLayer();
  ASSERT_TRUE(feed->RecordLayer());
  EXPECT_EQ(feed->RecordLayer()->Group()->Name(), "GPS");
  EXPECT_TRUE(feed->RecordLayer()->Name().startsWith("GPS on "));

  EXPECT_EQ(feed->StatusText(),
            "  Select Line or Polygon to begin recording. (Or press L or P .. N to stop)   Points will be added every "
            "20 metres");
  feed->StartRecording(otPolygon);
  Rmc(kFarm.at(0, 0));
  EXPECT_TRUE(feed->StatusText().startsWith("  Making a Polygon:   Points added every 20 metres.  Recorded 1 points"))
      << feed->StatusText().toStdString();
  EXPECT_EQ(view.selected, feed->RecordObject());
  // A polygon of one point is not kept.
  TMapLayer* rec = feed->RecordLayer();
  feed->FinishRecording();
  EXPECT_EQ(rec->ObjectCount(), 0);
  EXPECT_EQ(feed->RecordType(), 0);

  // A line of three points is kept and named when asked.
  feed->NameObjects = true;
  feed->StartRecording(otLine);
  for (int i = 0; i < 3; ++i) Rmc(kFarm.at(30.0 * i, 0));
  prompts.reply(QStringLiteral("Fence"));
  feed->FinishRecording();
  ASSERT_EQ(rec->ObjectCount(), 2);
  TMapObject* line = rec->Objects()[0];
  EXPECT_EQ(line->PointCount(), 3);
  TMapObject* label = manager.FindObject(line->ExtraID());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->PointText(0), "Fence");

  // Without a layer, StartRecording asks for one and a cancelled picker records nothing.
  feed->SetRecordLayer(nullptr);
  feed->StartRecording(otLine);
  EXPECT_EQ(feed->RecordType(), 0);
  view.picked = layer;
  feed->StartRecording(otLine);
  EXPECT_EQ(feed->RecordLayer(), layer);
  EXPECT_EQ(feed->RecordType(), otLine);
}

// The raw log goes to the user's data folder; when it cannot be written the user hears once.
TEST_F(GpsFeed, RawLogGoesToTheDataFolderAndAFailureIsToldOnce) {
  QTemporaryDir data;
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
  view.rawLog = true;
  feed->SetTracking(false);
  feed->SetTracking(true);
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(prompts.messages[0].startsWith("Raw Kestan will be logged to \"" + data.path()))
      << prompts.messages[0].toStdString();
  const QString file = prompts.messages[0].section('"', 1, 1);
  EXPECT_TRUE(file.contains("/Kestan Log on ") && file.endsWith(".log")) << file.toStdString();
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_TRUE(feed->Receiver().RawLogOpen());

  // A data folder that cannot be made (a file stands in its way).
  QFile blocker(data.filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName() + "/data"));
  for (int i = 0; i < 2; ++i) {
    feed->SetTracking(false);
    feed->SetTracking(true);
  }
  qputenv("XDG_DATA_HOME", saved);
  ASSERT_EQ(prompts.messages.size(), 2);
  EXPECT_TRUE(prompts.messages[1].startsWith("The raw GPS log could not be written to"))
      << prompts.messages[1].toStdString();
  EXPECT_TRUE(feed->Tracking());  // tracking goes on without the log
}

}  // namespace
}  // namespace trevanix
