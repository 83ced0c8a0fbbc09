// Tracking from the GPS menu, with the setup's simulation file standing in for a receiver.
#include "../gps/GpsTestSupport.h"

#include "base/UserPrompts.h"
#include "gps/GPSConfig.h"
#include "gps/GPSFeed.h"
#include "gps/GarminWaypoints.h"
#include "gps/NmeaParser.h"
#include "render/MapEdit.h"
#include "render/MapViewState.h"
#include "store/db/ConfigStore.h"
#include "store/db/GpsRouteStore.h"
#include "store/model/MapStyle.h"
#include "ui/GPSPanel.h"
#include "ui/GPSRouteManager.h"
#include "ui/GPSTracking.h"
#include "ui/MainWindow.h"
#include "ui/MapView.h"
#include "ui/StyleDialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace trevanix::test {
namespace {

std::string Sentence(const std::string& body) { return "$" + body + "*" + nmea::Checksum(body) + "\r\n"; }

// A drive east at 5 m a tenth of a second: an RMC and a GGA per fix time.
std::string Drive(int fixes) {
  std::string log;
  for (int i = 0; i < fixes; ++i) {
    char time[32], lon[32], body[160];
    std::snprintf(time, sizeof time, "0100%02d.%d", i / 10, i % 10);
    const double minutes = 6.0 + i * 5.0 / (6378137.0 * std::cos(37.8 * M_PI / 180) * M_PI / 180) * 60;
    std::snprintf(lon, sizeof lon, "145%07.4f", minutes);
    std::snprintf(body, sizeof body, "GPRMC,%s,A,3748.0000,S,%s,E,9.7,90.0,010324,,", time, lon);
    log += Sentence(body);
    std::snprintf(body, sizeof body, "GPGGA,%s,3748.0000,S,%s,E,1,08,0.9,10.0,M,0.0,M,,", time, lon);
    log += Sentence(body);
  }
  return log;
}

// The drive of `fixes` fix times written as a log in the folder; its path.
QString WriteDrive(const QTemporaryDir& dir, int fixes) {
  QFile log(dir.filePath("drive.nmea"));
  EXPECT_TRUE(log.open(QIODevice::WriteOnly));
  log.write(QByteArray::fromStdString(Drive(fixes)));
  return log.fileName();
}

// The first layer of the view that is not a work layer, other than `not`.
TMapLayer* SomeLayer(ui::MainWindow& window, TMapLayer* other = nullptr) {
  for (TMap* m : window.mapView()->State().Maps())
    for (TMapLayerGroup* g : m->LayerGroups())
      for (TMapLayer* l : g->Layers())
        if (l != other && !l->Work() && !g->Work()) return l;
  return nullptr;
}

// Starts tracking from the GPS menu with the log as the receiver, recording to the view's
// edit layer in the stored point mode.
TGPSFeed* StartTracking(ui::MainWindow& window, const QString& log, TMapLayer* editLayer, int pointMode) {
  StoreSimulationFile(log);
  WriteInt("GPS_PointModeUser", pointMode);
  window.mapView()->State().Edit().SetActiveLayer(editLayer);
  window.command("&GPS", "Start &Tracking")->trigger();
  return ui::GpsTrackingFeed(window);
}

QToolBar* DrawingBar(ui::MainWindow& window) { return window.findChild<QToolBar*>("MapDrawToolBar"); }

TEST(GPSTracking, TheMenuStartsAndStopsTrackingAndTheShapeIsKept) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.show();
  const QString log = WriteDrive(dir, 40);
  StoreSimulationFile(log);

  QAction* start = window.command("&GPS", "Start &Tracking");
  ASSERT_TRUE(start && start->isEnabled());
  QToolBar* drawing = DrawingBar(window);
  ASSERT_TRUE(drawing && drawing->isVisible());
  TMapLayer* layer = SomeLayer(window);
  ASSERT_TRUE(layer);
  WriteInt("GPS_Interval", 10);
  // No dialog: the panel docks at once and the view's edit layer is where the feed records.
  TGPSFeed* feed = StartTracking(window, log, layer, 0);
  ASSERT_TRUE(feed);
  EXPECT_TRUE(feed->Tracking());
  EXPECT_EQ(start->text(), "Stop &Tracking");
  ASSERT_NE(window.gpsPanel(), nullptr);
  auto* panel = window.findChild<ui::GPSPanel*>("GPSPanel");
  ASSERT_TRUE(panel && panel->isVisible());
  EXPECT_FALSE(drawing->isVisible());  // the panel takes the drawing tool bar's place
  EXPECT_EQ(feed->RecordLayer(), layer);
  EXPECT_EQ(feed->PointMode(), 0);
  EXPECT_EQ(feed->Interval(), 10);
  panel->LineButton->click();  // a line from the start
  EXPECT_EQ(feed->RecordType(), otLine);

  // Every fix time comes 0.1 s after the one before: 40 of them over 195 m in about 4 s, a
  // point every 10 m or (as the log rounds the positions) 15 m.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return feed->Receiver().LineAtEnd(); }, 15000));
  ASSERT_TRUE(feed->RecordObject());
  EXPECT_GE(feed->RecordObject()->PointCount(), 195 / 15);
  EXPECT_LE(feed->RecordObject()->PointCount(), 195 / 10 + 1);
  EXPECT_TRUE(window.gpsPanelText().contains("RMC") || window.gpsPanelText().contains("GGA"))
      << window.gpsPanelText().toStdString();
  const int points = feed->RecordObject()->PointCount();
  const int before = layer->ObjectCount();

  start->trigger();  // stop: the line is finished and kept
  EXPECT_EQ(ui::GpsTrackingFeed(window), nullptr);
  EXPECT_EQ(start->text(), "Start &Tracking");
  EXPECT_EQ(window.gpsPanel(), nullptr);
  EXPECT_EQ(window.findChild<ui::GPSPanel*>("GPSPanel"), nullptr);
  EXPECT_TRUE(drawing->isVisible());
  ASSERT_EQ(layer->ObjectCount(), before);
  TMapObject* line = layer->Objects()[layer->ObjectCount() - 1];
  EXPECT_EQ(line->ObjectType(), otLine);
  EXPECT_EQ(line->PointCount(), points);
  StoreSimulationFile(QString());
}

// The window's letter keys reach the feed while it tracks: L starts a line, A adds a point
// in the manual mode, N finishes the shape, W adds a waypoint.
TEST(GPSTracking, LetterKeysDriveTheFeed) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.show();
  const QString log = WriteDrive(dir, 20);
  WriteBool("GPS_NameWayPoints", false);
  TGPSFeed* feed = StartTracking(window, log, SomeLayer(window), 4);  // manual
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->PointMode(), 4);
  EXPECT_EQ(feed->RecordType(), 0);
  QTest::keyClick(window.mapView(), Qt::Key_L);
  EXPECT_EQ(feed->RecordType(), otLine);
  // The first fix after the start of a shape gives its first point; A adds the next ones.
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return feed->RecordObject() && feed->RecordObject()->PointCount() == 1; }, 10000));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return feed->Receiver().LineAtEnd(); }, 10000));
  EXPECT_EQ(feed->RecordObject()->PointCount(), 1);  // manual: fixes add nothing more
  QTest::keyClick(window.mapView(), Qt::Key_A);
  EXPECT_EQ(feed->RecordObject()->PointCount(), 2);
  TMapObject* line = feed->RecordObject();
  TMapLayer* layer = feed->RecordLayer();
  QTest::keyClick(window.mapView(), Qt::Key_N);
  EXPECT_EQ(feed->RecordType(), 0);
  EXPECT_EQ(feed->RecordObject(), nullptr);
  EXPECT_EQ(layer->Objects()[layer->ObjectCount() - 1], line);  // kept: two points make a line
  QTest::keyClick(window.mapView(), Qt::Key_W);
  ASSERT_EQ(feed->Waypoints().size(), 1u);
  EXPECT_EQ(feed->Waypoints()[0].Name, "WPT1");
  window.command("&GPS", "Start &Tracking")->trigger();
  EXPECT_EQ(ui::GpsTrackingFeed(window), nullptr);
  StoreSimulationFile(QString());
  WriteBool("GPS_NameWayPoints", true);
}

// Closing the window while tracking: the feed stops before the maps go (the sanitizers
// watch the order), and the tracker goes with the window.
TEST(GPSTracking, ClosingTheWindowWhileTrackingStopsTheFeedFirst) {
  QTemporaryDir dir;
  const QString log = WriteDrive(dir, 40);
  QPointer<QObject> tracker;
  {
    ui::MainWindow window(dir.filePath("Mapping.db"));
    window.show();
    TGPSFeed* feed = StartTracking(window, log, SomeLayer(window), 0);
    ASSERT_TRUE(feed);
    QTest::keyClick(window.mapView(), Qt::Key_P);  // a polygon
    ASSERT_EQ(feed->RecordType(), otPolygon);
    tracker = window.findChild<QObject*>("GpsTracker");
    ASSERT_TRUE(tracker);
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] { return feed->RecordObject() && feed->RecordObject()->PointCount() >= 3; }, 15000));
    StoreSimulationFile(QString());
  }
  EXPECT_TRUE(tracker.isNull());
}

// The docked panel drives the feed: its shape buttons follow what is recorded, the options
// menu switches the point mode, and Stop ends tracking and the panel.
TEST(GPSTracking, ThePanelDockedBesideTheMapDrivesTheFeed) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.show();
  const QString log = WriteDrive(dir, 40);
  TGPSFeed* feed = StartTracking(window, log, SomeLayer(window), 0);
  auto* panel = window.findChild<ui::GPSPanel*>("GPSPanel");
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(window.dockWidgetArea(panel), Qt::RightDockWidgetArea);
  EXPECT_TRUE(panel->NoneButton->isChecked());
  EXPECT_FALSE(panel->AddPointButton->isEnabled());

  panel->LineButton->click();
  EXPECT_EQ(feed->RecordType(), otLine);
  EXPECT_TRUE(panel->LineButton->isChecked() && !panel->NoneButton->isChecked());
  panel->PolygonButton->click();
  EXPECT_EQ(feed->RecordType(), otPolygon);
  EXPECT_TRUE(panel->PolygonButton->isChecked() && !panel->LineButton->isChecked());
  panel->PolygonButton->click();  // the shape being recorded: ends it
  EXPECT_EQ(feed->RecordType(), 0);
  EXPECT_TRUE(panel->NoneButton->isChecked() && !panel->PolygonButton->isChecked());
  QTest::keyClick(window.mapView(), Qt::Key_L);  // the window's keys show on the panel too
  EXPECT_TRUE(panel->LineButton->isChecked());
  panel->NoneButton->click();
  EXPECT_EQ(feed->RecordType(), 0);

  // The edit layer chosen in the view is where the feed records.
  TMapLayer* other = SomeLayer(window, feed->RecordLayer());
  ASSERT_TRUE(other);
  window.mapView()->State().Edit().SetActiveLayer(other);
  EXPECT_EQ(feed->RecordLayer(), other);

  panel->ManualItem->trigger();
  EXPECT_EQ(feed->PointMode(), 4);
  EXPECT_TRUE(panel->AddPointButton->isEnabled());
  EXPECT_EQ(ReadInt("GPS_PointModeUser", -1), 4);
  panel->AutomaticItem->trigger();
  EXPECT_EQ(feed->PointMode(), 0);
  panel->ZoomShapeButton->click();
  EXPECT_EQ(feed->FollowMode, 1);
  EXPECT_TRUE(panel->ZoomShapeButton->isChecked() && !panel->CentreButton->isChecked());
  panel->ShowPositionItem->trigger();
  EXPECT_FALSE(feed->ShowMarker);
  EXPECT_FALSE(panel->ShowLabelItem->isEnabled());
  ASSERT_TRUE(testing_support::WaitUntil([&] { return !panel->StatusLabel->text().isEmpty(); }, 10000));

  QPointer<ui::GPSPanel> alive(panel);
  panel->StopButton->click();
  ASSERT_TRUE(testing_support::WaitUntil([&] { return alive.isNull(); }, 5000));
  EXPECT_EQ(ui::GpsTrackingFeed(window), nullptr);
  EXPECT_EQ(window.command("&GPS", "Start &Tracking")->text(), "Start &Tracking");
  EXPECT_TRUE(DrawingBar(window)->isVisible());     // back when the panel goes
  EXPECT_EQ(ReadBool("GPS_ShowPos", true), false);  // the switches are kept when the panel goes
  WriteBool("GPS_ShowPos", true);
  StoreSimulationFile(QString());
}

// Stopping while the shape is too short to keep drops it without asking about it.
TEST(GPSTracking, StoppingDropsAShapeTooShortToKeepWithoutAQuestion) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.show();
  const QString log = WriteDrive(dir, 4);  // 15 m: one point of a polygon
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  TGPSFeed* feed = StartTracking(window, log, SomeLayer(window), 0);
  ASSERT_TRUE(feed);
  TMapLayer* layer = feed->RecordLayer();
  const int before = layer->ObjectCount();
  QTest::keyClick(window.mapView(), Qt::Key_P);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return feed->Receiver().LineAtEnd(); }, 10000));
  ASSERT_TRUE(feed->RecordObject());
  EXPECT_LT(feed->RecordObject()->PointCount(), 3);
  window.command("&GPS", "Start &Tracking")->trigger();
  EXPECT_EQ(ui::GpsTrackingFeed(window), nullptr);
  EXPECT_TRUE(prompts.questions.isEmpty()) << prompts.questions.join(" | ").toStdString();
  EXPECT_EQ(layer->ObjectCount(), before);
  EXPECT_EQ(window.mapView()->State().SelectedObject, nullptr);
  StoreSimulationFile(QString());
}

// A route chosen in the manager while not tracking shows in the navigation panel once the
// panel docks; one chosen while tracking shows at once.
TEST(GPSTracking, TheRouteManagerFillsTheNavigationPanel) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.show();
  const QString log = WriteDrive(dir, 10);
  TMap* map = window.mapView()->State().PrimaryMap();
  ASSERT_TRUE(map);
  TMapLayer* waypoints = SomeLayer(window);
  MergeWaypoints(*map, *waypoints, {{"Gate", -37.8, 145.1}, {"Dam", -37.81, 145.11}, {"Shed", -37.82, 145.12}});
  map->Save();
  std::map<QString, int32_t> ids;
  for (const TMapWaypoint& w : MapWaypoints(*map)) ids[w.Name] = w.Object->ObjectID();
  ASSERT_EQ(ids.size(), 3u);
  SaveGpsRouteByName("Other", {ids["Gate"]});
  SaveGpsRouteByName("Loop", {ids["Shed"], ids["Gate"], ids["Dam"]});

  QAction* manager = window.command("&GPS", "GPS &Route Manager");
  ASSERT_TRUE(manager && manager->isEnabled());
  QTimer::singleShot(0, [] {
    auto* form = qobject_cast<ui::GPSRouteManagerForm*>(QApplication::activeModalWidget());
    ASSERT_TRUE(form);
    const auto found = form->RouteList->findItems("Loop", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    form->RouteList->setCurrentItem(found[0]);
    form->accept();
  });
  manager->trigger();
  EXPECT_EQ(window.findChild<ui::GPSPanel*>("GPSPanel"), nullptr);  // nothing docks yet

  TGPSFeed* feed = StartTracking(window, log, waypoints, 0);
  ASSERT_TRUE(feed);
  auto* panel = window.findChild<ui::GPSPanel*>("GPSPanel");
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->NavigationButton->isChecked());
  EXPECT_TRUE(panel->NavigationPanel->isVisible());
  EXPECT_EQ(panel->RouteLabel->text(), "Loop");
  QStringList names;
  for (int i = 0; i < panel->WaypointList->count(); ++i) names << panel->WaypointList->item(i)->text();
  EXPECT_EQ(names, (QStringList{"Shed", "Gate", "Dam"}));

  // Its close button hides the navigation panel and releases the toggle.
  panel->NavigationCloseButton->click();
  EXPECT_FALSE(panel->NavigationButton->isChecked());
  EXPECT_FALSE(panel->NavigationPanel->isVisible());
  // While tracking, the chosen route shows at once.
  QTimer::singleShot(0, [] {
    auto* form = qobject_cast<ui::GPSRouteManagerForm*>(QApplication::activeModalWidget());
    ASSERT_TRUE(form);
    const auto found = form->RouteList->findItems("Other", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    form->RouteList->setCurrentItem(found[0]);
    form->accept();
  });
  manager->trigger();
  EXPECT_TRUE(panel->NavigationButton->isChecked());
  EXPECT_TRUE(panel->NavigationPanel->isVisible());
  EXPECT_EQ(panel->RouteLabel->text(), "Other");
  ASSERT_EQ(panel->WaypointList->count(), 1);
  EXPECT_EQ(panel->WaypointList->item(0)->text(), "Gate");
  window.command("&GPS", "Start &Tracking")->trigger();
  StoreSimulationFile(QString());
}

// "Set Line Style..." while a polygon is recorded keeps the line style for later lines and
// leaves the polygon alone; "Set Polygon Style..." restyles the polygon being recorded.
TEST(GPSTracking, TheOptionsMenuSetsTheStylesOfRecordedShapes) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.show();
  const QString log = WriteDrive(dir, 40);
  TGPSFeed* feed = StartTracking(window, log, SomeLayer(window), 0);
  ASSERT_TRUE(feed);
  auto* panel = window.findChild<ui::GPSPanel*>("GPSPanel");
  ASSERT_TRUE(panel);
  panel->PolygonButton->click();
  TMapLayer* layer = feed->RecordLayer();
  ASSERT_TRUE(layer);
  const TMapStyle polygonStyle = layer->Style();

  // Picks the widest line in the style dialog and confirms it; what the dialog held.
  const auto pickWidest = [](TMapStyle& chosen) {
    QTimer::singleShot(0, [&chosen] {
      auto* form = qobject_cast<ui::StyleSelectorForm*>(QApplication::activeModalWidget());
      ASSERT_TRUE(form);
      form->lineWidth->setCurrentIndex(form->lineWidth->count() - 1);
      chosen = form->editedStyle();
      form->accept();
    });
  };
  TMapStyle line;
  pickWidest(line);
  panel->LineStyleItem->trigger();
  ASSERT_NE(line.LineWidth, polygonStyle.LineWidth);
  EXPECT_EQ(LoadStyle("GPSLine", TMapStyle{}), line);
  EXPECT_EQ(layer->Style(), polygonStyle);

  TMapStyle polygon;
  pickWidest(polygon);
  panel->PolygonStyleItem->trigger();
  EXPECT_EQ(LoadStyle("GPSPolygon", TMapStyle{}), polygon);
  EXPECT_EQ(layer->Style(), polygon);
  // Stopped once the polygon is whole: it is kept in its new style.
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return feed->RecordObject() && feed->RecordObject()->PointCount() >= 3; }, 15000));
  TMapObject* recorded = feed->RecordObject();
  EXPECT_EQ(recorded->Style(), polygon);
  window.command("&GPS", "Start &Tracking")->trigger();
  StoreSimulationFile(QString());
}

}  // namespace
}  // namespace trevanix::test
