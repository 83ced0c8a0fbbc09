// GPS routes in the database, trevanix-cli routes and trevanix-cli waypoints.
#include "ToolRun.h"
#include "base/UserPrompts.h"
#include "gps/GarminWaypoints.h"
#include "store/db/Database.h"
#include "store/db/GpsRouteStore.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trevanix {
namespace {

// Each test gets a fresh temporary farm.db with two maps. "Farm" has waypoints A to D, two plain
// points in Marks and one circle. "Other" has the single waypoint "Far".
struct GpsRoutes : ::testing::Test {
  QTemporaryDir dir;
  QString db;
  // Recorded once the map is saved, so tests can fetch Farm through a later manager.
  int32_t farmID = 0;

  struct Run {
    int code;
    QStringList lines;
    QString err;
  };

  void SetUp() override {
    db = dir.filePath("farm.db");
    WithDatabase([this](TMapManager& manager) {
      for (const char* name : {"Farm", "Other"}) {
        TMap* map = TMap::Create(manager);
        map->Description = name;
        map->SetCoordSystem(mcWGS84);
        TMapLayerGroup* g = map->AddLayerGroup("GPS");
        TMapLayer* w = g->AddLayer("Waypoints");
        if (QString(name) == "Farm") {
          MergeWaypoints(*map, *w, {{"A", -31, 115}, {"B", -31.1, 115.1}, {"C", -31.2, 115.2}, {"D", -31.3, 115.3}});
          TMapLayer* marks = g->AddLayer("Marks");
          // The first coordinate is longitude, as the later check of the unlabelled point at
          // 116.5, -32.5 shows.
          TMapObject::CreatePoint(marks, 116, -32, 0, 0, "Shed", 0, 8, 0);  // with its own label
          TMapObject::CreatePoint(marks, 116.5, -32.5, 0, 0, {}, 0, 8, 0);  // without one
          TMapLayer* circles = g->AddLayer("Circles");
          TMapObject* c = TMapObject::Create(circles, otCircle);
          // Two points define the circle. Its waypoint is later expected at their midpoint, (117 +
          // 117.2) / 2 = 117.1 and (-33 - 33.4) / 2 = -33.2.
          c->AddPoint(117, -33, 0);
          c->AddPoint(117.2, -33.4, 0);
        } else {
          MergeWaypoints(*map, *w, {{"Far", -20, 130}});
        }
        // Saved first so that MapID is read only after the map has been stored.
        map->Save();
        if (QString(name) == "Farm") farmID = map->MapID();
      }
    });
  }

  // Opens the database with a manager of its own for the duration of fn.
  void WithDatabase(const std::function<void(TMapManager&)>& fn) {
    ScriptedPrompts prompts;
    ScopedPrompts scoped(prompts);
    TMapDatabase loader;
    TMapManager manager;
    OpenMappingDatabase(db, manager, loader);
    // Runs between the open and the close, so anything fn changes is written before the database
    // is closed.
    fn(manager);
    CloseMappingDatabase(manager);
  }

  Run Cli(const QStringList& args) {
    // Every run names the test database and sets a home environment inside the temporary
    // directory.
    const test::ToolRun r = test::RunCli(QStringList{"--db", db} + args, test::ToolOptions().Env(test::HomeEnvironment(dir.path())));
    return {r.code, r.Lines(), r.err};
  }
};

TEST_F(GpsRoutes, SaveListReplaceAndDeleteThroughTheCommand) {
  EXPECT_EQ(Cli({"routes"}).lines, QStringList{});
  // Names match regardless of case and surrounding spaces: "A,c, b ,A" is stored as A,C,B,A. The
  // repeated A counts, giving 4 waypoints.
  Run r = Cli({"routes", "--save", "North loop", "--map", "Farm", "--waypoints", "A,c, b ,A"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.lines, QStringList{"route 1 \"North loop\" saved with 4 waypoints"});
  r = Cli({"routes", "--save", "South", "--map", "Farm", "--waypoints", "D"});
  EXPECT_EQ(r.lines, QStringList{"route 2 \"South\" saved with 1 waypoints"});
  // Each line is number, tab, name, tab, then the waypoint names joined by commas.
  EXPECT_EQ(Cli({"routes"}).lines, (QStringList{"1\tNorth loop\tA,C,B,A", "2\tSouth\tD"}));

  // Saving under a known name replaces that route's waypoints and keeps its number.
  r = Cli({"routes", "--save", "north LOOP", "--map", "Farm", "--waypoints", "D,C,B,A,B"});
  // The name matched the existing route regardless of case. The message echoes the given name, but
  // the stored name stays "North loop", as the listing shows.
  EXPECT_EQ(r.lines, QStringList{"route 1 \"north LOOP\" saved with 5 waypoints"});
  EXPECT_EQ(Cli({"routes"}).lines, (QStringList{"1\tNorth loop\tD,C,B,A,B", "2\tSouth\tD"}));

  // A name missing from the map stores nothing; so does a waypoint of another map.
  for (const char* list : {"A,Nowhere", "A,Far"}) {
    r = Cli({"routes", "--save", "Broken", "--map", "Farm", "--waypoints", list});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("no waypoint called")) << r.err.toStdString();
  }
  EXPECT_EQ(Cli({"routes"}).lines.size(), 2);

  r = Cli({"routes", "--delete", "North Loop"});
  EXPECT_EQ(r.lines, QStringList{"route 1 \"North loop\" deleted"});
  EXPECT_EQ(Cli({"routes"}).lines, QStringList{"2\tSouth\tD"});
  EXPECT_EQ(Cli({"routes", "--delete", "North Loop"}).code, 1);
  // The waypoints stay on the map.
  WithDatabase([this](TMapManager& m) { EXPECT_EQ(MapWaypoints(*m.GetMap(farmID)).size(), 4u); });

  // A counter that went back does not reuse a number in use.
  WithDatabase([](TMapManager&) { ExecSQL("UPDATE ID SET ID=0 WHERE KeyName='GPS_Route'"); });
  r = Cli({"routes", "--save", "Again", "--map", "Farm", "--waypoints", "B"});
  EXPECT_EQ(r.lines, QStringList{"route 3 \"Again\" saved with 1 waypoints"});
  EXPECT_EQ(Cli({"routes"}).lines, (QStringList{"2\tSouth\tD", "3\tAgain\tB"}));

  // Code 2 is returned for a save without a map or waypoints, a map without an action, and a save
  // combined with a delete.
  EXPECT_EQ(Cli({"routes", "--save", "X"}).code, 2);
  EXPECT_EQ(Cli({"routes", "--map", "Farm"}).code, 2);
  EXPECT_EQ(Cli({"routes", "--save", "X", "--delete", "Y", "--map", "Farm", "--waypoints", "A"}).code, 2);
}

TEST_F(GpsRoutes, StorageRoundTripsAndPrunesOnlyObjectsGoneFromTheDatabase) {
  WithDatabase([this](TMapManager& m) {
    TMap& farm = *m.GetMap(farmID);
    std::vector<int32_t> ids;
    for (const TMapWaypoint& w : MapWaypoints(farm)) ids.push_back(w.Object->ObjectID());
    ASSERT_EQ(ids.size(), 4u);
    const int32_t a = CreateGpsRoute("Empty");
    // The duplicate is kept, and routes are numbered consecutively after the empty one.
    const int32_t b = SaveGpsRouteByName("Full", {ids[3], ids[0], ids[3]});
    EXPECT_EQ(b, a + 1);
    std::vector<TGpsRouteWaypoint> got = ReadGpsRouteWaypoints(b);
    ASSERT_EQ(got.size(), 3u);
    // Orders start at 1 and follow the given sequence. Each label is the waypoint's name on the
    // map.
    EXPECT_EQ(got[0].WaypointOrder, 1);
    EXPECT_EQ(got[0].PointObjectID, ids[3]);
    EXPECT_EQ(got[0].WaypointLabel, "D");
    EXPECT_EQ(got[1].WaypointLabel, "A");
    EXPECT_EQ(got[2].WaypointOrder, 3);
    EXPECT_TRUE(ReadGpsRouteWaypoints(a).empty());
    // Emptying a route stores no waypoint rows for it.
    SaveGpsRoute(b, {});
    EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM gps_waypoint WHERE RouteID=?", {b}).toInt(), 0);
    SaveGpsRoute(b, {ids[0], ids[1], ids[2]});
    // Deleting a waypoint from its map leaves a stale row; the prune removes only that one.
    MapWaypoints(farm)[1].Object->Destroy();
    farm.Save();
  });
  // With no map read at all, rows of objects that still exist are kept.
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  TMapDatabase loader;
  TMapManager manager;
  OpenMappingDatabase(db, manager, loader);
  // The route is found by name regardless of case.
  const auto full = FindGpsRoute("full");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM gps_waypoint WHERE RouteID=?", {full->RouteID}).toInt(), 3);
  // Only B's row is pruned, and a second prune finds nothing left to remove.
  EXPECT_EQ(PruneGpsRouteWaypoints(full->RouteID), 1);
  std::vector<TGpsRouteWaypoint> got = ReadGpsRouteWaypoints(full->RouteID);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].WaypointLabel, "A");
  EXPECT_EQ(got[1].WaypointLabel, "C");
  EXPECT_EQ(PruneGpsRouteWaypoints(full->RouteID), 0);
  DeleteGpsRoute(full->RouteID);
  EXPECT_FALSE(FindGpsRoute("Full").has_value());
  // Deleting the route also removes its waypoint rows.
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM gps_waypoint WHERE RouteID=?", {full->RouteID}).toInt(), 0);
  CloseMappingDatabase(manager);
}

TEST_F(GpsRoutes, PointsAndCircleCentresBecomeWaypoints) {
  // Both points in Marks become waypoints: the labelled one and the unlabelled one.
  Run r = Cli({"waypoints", "--map", "Farm", "--layer", "Marks", "--from-points"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.lines, QStringList{"2 points were changed."});
  // Waypoints already are left alone.
  EXPECT_EQ(Cli({"waypoints", "--map", "Farm", "--from-points"}).lines, QStringList{"0 points were changed."});
  // A circle gets a new point at its centre in the named layer.
  r = Cli({"waypoints", "--map", "Farm", "--layer", "Waypoints", "--from-circles"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.lines, QStringList{"1 points were created."});
  // --from-circles without a layer is a usage error (2). An unknown layer is a failure (1).
  EXPECT_EQ(Cli({"waypoints", "--map", "Farm", "--from-circles"}).code, 2);
  EXPECT_EQ(Cli({"waypoints", "--map", "Farm", "--layer", "Nope", "--from-points"}).code, 1);

  WithDatabase([this](TMapManager& m) {
    QStringList names;
    for (const TMapWaypoint& w : MapWaypoints(*m.GetMap(farmID))) {
      names << w.Name;
      // Six-digit numeric names mark the waypoints named after their object number.
      if (w.Name.size() == 6 && w.Name.toInt() > 0) {
        // A point without a label is named by its object number.
        EXPECT_EQ(w.Name.toInt(), w.Object->ObjectID());
        // The point in Waypoints is the circle centre, and the other is the unlabelled mark.
        const bool circle = w.Object->Layer()->Name() == "Waypoints";
        EXPECT_NEAR(w.Longitude, circle ? 117.1 : 116.5, 1e-9);
        EXPECT_NEAR(w.Latitude, circle ? -33.2 : -32.5, 1e-9);
      }
    }
    // 4 original waypoints, plus 2 converted points, plus 1 circle centre, makes 7.
    EXPECT_EQ(names.size(), 7);
    EXPECT_TRUE(names.contains("Shed"));
    // Exactly two names are numbers: the unlabelled point and the circle centre. "Shed" keeps its
    // label.
    EXPECT_EQ(names.filter(QRegularExpression("^\\d{6}$")).size(), 2) << names.join(',').toStdString();
  });
}

}  // namespace
}  // namespace trevanix
