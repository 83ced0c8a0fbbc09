// The "Magellan Interface" dialog against a unit played by the test on a pseudo-terminal, and
// the GPS menu's conversion of points and circles into waypoints.
#include "../gps/GpsTestSupport.h"
#include "TempMappingDatabase.h"

#include "base/UserPrompts.h"
#include "gps/GPSSetup.h"
#include "gps/GarminWaypoints.h"
#include "gps/MagellanLink.h"
#include "ui/GpsWaypointCommands.h"
#include "ui/MagellanExchangeDialog.h"
#include "ui/MapView.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using testing_support::WaitUntil;

// Frames a sentence body with the same magellan::Sentence the exchange uses, so what the test
// writes and looks for matches the wire bytes exactly.
std::string Framed(const std::string& body) { return magellan::Sentence(QString::fromStdString(body)).toStdString(); }

// Fixture: a temporary database, a WGS84 map with group "GPS" and layer "Waypoints", a view
// showing that map with the layer active, and a pseudo-terminal whose other end the test reads and
// writes as the GPS unit.
struct MagellanDialog : ::testing::Test {
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  TempMappingDatabase database;
  TMap* map = nullptr;
  TMapLayer* layer = nullptr;
  // Declared after database, so the view is destroyed before the manager it points at.
  std::unique_ptr<ui::TMapView> view;
  testing_support::Pty pty;

  MagellanDialog() {
    map = TMap::Create(*database.manager);
    map->Description = "Farm";
    map->SetCoordSystem(mcWGS84);
    layer = map->AddLayerGroup("GPS")->AddLayer("Waypoints");
    view = std::make_unique<ui::TMapView>(database.manager.get());
    view->State().AddMap(map);
    view->State().ActiveLayer = layer;
  }
};

TEST_F(MagellanDialog, StoredLineSettingsDownloadCutOffAndUpload) {
  // The dialog takes the stored line from the start.
  TtlIOConfig stored;
  stored.Port = 3;
  stored.Baud = 9600;
  ASSERT_TRUE(stored.Save());
  ui::MagellanExchangeForm form(*view);
  EXPECT_EQ(form.windowTitle(), "Magellan GPS Waypoint Exchange");
  EXPECT_EQ(form.lineConfig().Port, 3);
  EXPECT_EQ(form.lineConfig().Baud, 9600);

  ASSERT_TRUE(pty.ok());
  // The stored port number is only checked as read; the exchange itself goes to the
  // pseudo-terminal path.
  form.setPortPath(QString::fromStdString(pty.path()));
  form.setTimeoutMs(1500);
  // Answers the layer question getFromGPS asks before it starts.
  prompts.reply(Answer::Yes);
  form.getFromGPS();
  // getFromGPS returns while the download runs: busy, Get disabled and Abort enabled until it
  // ends.
  ASSERT_TRUE(form.busy());
  EXPECT_FALSE(form.getButton->isEnabled());
  EXPECT_TRUE(form.abortButton->isEnabled());
  EXPECT_EQ(prompts.questions.value(0), "Place waypoints on Layer 'Waypoints'?");
  // The test waits for the request before answering, so the waypoints are not written before the
  // form listens.
  pty.readUntil(Framed("PMGNCMD,WAYPOINT"), 10000);
  // Degrees and decimal minutes: 3158.362 S is -(31 + 58.362/60) = -31.9727 and 11550.920 E is 115
  // + 50.92/60 = 115.848666667, the figures in the waypoint text below.
  ASSERT_TRUE(pty.write(Framed("PMGNWPL,3158.362,S,11550.920,E,0,M,Tank,,a") +
                        Framed("PMGNWPL,3200.000,S,11600.000,E,0,M,Shed,,a")));
  ASSERT_TRUE(WaitUntil([&] { return form.status->text() == "Got 2 Waypoints"; }, 10000));
  // No END: the time limit ends the download with what arrived, and says so.
  ASSERT_TRUE(WaitUntil([&] { return !form.busy(); }, 10000));
  // One message joins the count and the time-limit note with two "\r".
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_EQ(prompts.messages[0],
            "2 waypoints downloaded.\r\rThe GPS stopped answering: 2 waypoints arrived; the list may be incomplete.");
  ASSERT_EQ(LayerWaypoints(*layer).size(), 2u);
  EXPECT_TRUE(form.getButton->isEnabled());
  EXPECT_TRUE(form.waypointText().contains("\"Tank\",115.848666667,-31.972700000"));

  // Upload: every waypoint goes out, and only then is it reported.
  MergeWaypoints(*map, *layer, {{"Gate, north", -1.5, 2.25}});
  prompts.messages.clear();
  prompts.reply(true);
  form.sendToGPS();
  EXPECT_EQ(prompts.questions.last(), "Upload 3 waypoints to your GPS?");
  // Reads up to the last waypoint, so got also holds Tank, sent again in the same sentence it
  // arrived in.
  const std::string got = pty.readUntil("Gate north,,a", 10000);
  ASSERT_TRUE(WaitUntil([&] { return !form.busy(); }, 10000));
  // The report comes only once the form is idle.
  EXPECT_EQ(prompts.messages, QStringList{"3 Waypoints sent to your Magellan!"});
  EXPECT_NE(got.find(Framed("PMGNWPL,3158.362,S,11550.920,E,0,M,Tank,,a")), std::string::npos);

  // An END before any waypoint ends at once.
  prompts.messages.clear();
  prompts.reply(Answer::Yes);
  form.getFromGPS();
  pty.readUntil(Framed("PMGNCMD,WAYPOINT"), 10000);
  ASSERT_TRUE(pty.write(Framed("PMGNCMD,END")));
  // The wait of 1000 ms is shorter than the 1500 ms limit, so only the END can have ended this
  // download.
  ASSERT_TRUE(WaitUntil([&] { return !form.busy(); }, 1000));
  EXPECT_EQ(prompts.messages, QStringList{"No waypoints downloaded...."});
}

// An abort after 200 ms of running, then an upload from a layer with no waypoints.
TEST_F(MagellanDialog, AbortAndNothingToSend) {
  ui::MagellanExchangeForm form(*view);
  ASSERT_TRUE(pty.ok());
  form.setPortPath(QString::fromStdString(pty.path()));
  prompts.reply(Answer::Yes);
  form.getFromGPS();
  ASSERT_TRUE(form.busy());
  testing_support::RunFor(200);
  form.abortButton->click();
  // Abort makes the form idle at once, with no message.
  EXPECT_FALSE(form.busy());
  EXPECT_TRUE(prompts.messages.isEmpty());
  form.sendToGPS();
  EXPECT_EQ(prompts.messages, QStringList{"No waypoints to send!"});
}

TEST_F(MagellanDialog, PointsAndCirclesInTheViewBecomeWaypoints) {
  TMapLayer* marks = map->FindLayerGroupByName("GPS")->AddLayer("Marks");
  // Inside the extent set below (115 to 118 east, -31 to -34); the next point at 140, -10 lies
  // outside it.
  TMapObject::CreatePoint(marks, 116, -32, 0, 0, {}, 0, 8, 0);
  TMapObject::CreatePoint(marks, 140, -10, 0, 0, {}, 0, 8, 0);  // outside the view
  // The waypoint made from this circle has longitude 117.1, halfway between its two points' 117
  // and 117.2.
  TMapObject* c = TMapObject::Create(marks, otCircle);
  c->AddPoint(117, -33, 0);
  c->AddPoint(117.2, -33.4, 0);
  view->State().SetExtent(115, -31, 118, -34);
  // With no active layer the circle conversion refuses before asking anything.
  view->State().ActiveLayer = nullptr;
  ui::ConvertViewToWaypoints(*view, otCircle);
  EXPECT_EQ(prompts.messages.value(0), "You need to select a layer that will receive the newly created waypoints...");
  EXPECT_TRUE(prompts.questions.isEmpty());

  prompts.reply(true);
  // Point conversion works with no active layer: it changes the visible point in place on "Marks",
  // so only one of the two points counts.
  ui::ConvertViewToWaypoints(*view, otPoint);
  EXPECT_EQ(prompts.questions.value(0),
            "Convert existing Point objects which are currently visible on the screen into GPS waypoint objects?");
  EXPECT_EQ(prompts.messages.value(1), "1 points were changed.");
  view->State().ActiveLayer = layer;
  prompts.reply(true);
  // Circles make new waypoints, so they need the active layer, named at the end of the question.
  ui::ConvertViewToWaypoints(*view, otCircle);
  EXPECT_TRUE(prompts.questions.value(1).endsWith("\r\r(New waypoints will be placed on layer 'Waypoints')"));
  EXPECT_EQ(prompts.messages.value(2), "1 points were created.");
  const auto created = LayerWaypoints(*layer);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_NEAR(created[0].Longitude, 117.1, 1e-9);
  // The name is the object ID padded with zeros to six digits, e.g. ID 42 gives "000042".
  EXPECT_EQ(created[0].Name, QStringLiteral("%1").arg(created[0].Object->ObjectID(), 6, 10, QLatin1Char('0')));
  // "Marks" holds just the converted point; the circle and the point outside the view stay as they
  // were.
  EXPECT_EQ(LayerWaypoints(*marks).size(), 1u);
}

}  // namespace
}  // namespace trevanix::test
