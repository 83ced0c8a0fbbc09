// The main window's commands: every command of the menus is there with its caption and
// shortcut, wired or shown as not available yet; the GPS status panel through the view's
// statistics; the Delete key; the GPS letters once per key release; Revert; the file filters.
#include "render/MapEdit.h"
#include "render/MapViewState.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/MapDatabase.h"
#include "store/db/ViewStore.h"
#include "store/model/MapManager.h"
#include "ui/MainWindow.h"
#include "ui/MapView.h"
#include "ui/QtPrompts.h"
#include "ui/ScreenSettings.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

// Answers message boxes in turn and keeps their texts.
struct Boxes {
  // Each entry is "title: text" of a box that was answered.
  QStringList shown;
  std::deque<QMessageBox::StandardButton> answers;
  // Polls every 20 ms; a modal box blocks in its own event loop, where only this timer can close
  // it, so Boxes must exist before anything opens a box.
  QTimer timer;
  Boxes() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      shown << box->windowTitle() + QStringLiteral(": ") + box->text();
      // With no answers queued, Ok is used.
      const QMessageBox::StandardButton b = answers.empty() ? QMessageBox::Ok : answers.front();
      if (!answers.empty()) answers.pop_front();
      // If the box lacks the wanted button it is accepted instead.
      if (QAbstractButton* button = box->button(b))
        button->click();
      else
        box->accept();
    });
    timer.start(20);
  }
};

// The menu path of an action as captions joined by '/', found by walking the menu bar.
bool InMenus(QMenu* menu, const QString& path, const QString& want, QAction* action) {
  // path is the caption path built from menu titles, e.g. "&File" then "&File/&Views"; a match
  // needs the action at the level whose path equals want, so an action in another submenu does not
  // count.
  for (QAction* a : menu->actions()) {
    if (a == action && path == want) return true;
    if (a->menu() && InMenus(a->menu(), path + QLatin1Char('/') + a->menu()->title(), want, action)) return true;
  }
  return false;
}

TEST(MainCommands, EveryCommandIsThereWithItsCaptionAndShortcutWiredOrSaidToComeLater) {
  QTemporaryDir dir;
  // dir is declared first, so the database file outlives the window.
  ui::MainWindow window(dir.filePath("Mapping.db"));
  struct Row {
    const char* menu;
    const char* caption;
    QKeySequence key;
  };
  // Menu paths keep their '&' marks as the titles hold them; an empty QKeySequence means no
  // shortcut.
  const Row rows[] = {
      {"&File", "&Save Map", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {"&File", "&Revert to Last Save", {}},
      {"&File/&Views", "Open View...", QKeySequence(Qt::SHIFT | Qt::Key_F8)},
      {"&File/&Views", "&Update View", QKeySequence(Qt::SHIFT | Qt::Key_F9)},
      {"&File/&Views", "Save View &As...", QKeySequence(Qt::SHIFT | Qt::Key_F10)},
      {"&File/&Print Prepare", "Draw Print Rectangle(s)...", {}},
      {"&File/&Print Prepare", "Layout via current view...", {}},
      {"&File/&Print Prepare", "Layout via \"Print Areas\"...", QKeySequence(Qt::CTRL | Qt::Key_P)},
      {"&File", "&Grab Screen as Bitmap...", {}},
      {"&File", "Import Image...", {}},
      {"&File/&Import", "Aerial Photo Mosaic Import...", {}},
      {"&File/&Import", "Autocad (DXF Files)", {}},
      {"&File/&Import", "ESRI Shape (ArcView / ArcInfo) Files (SHP Files)", {}},
      {"&File/&Import", "Tallorin (TVX Files)", {}},
      {"&File/&Import", "Farmscan (SRC File)", {}},
      {"&File/&Import", "Fugro South Africa (OPE/PTS/TRK Files)", {}},
      {"&File/&Import", "Garmin (GRM/TRK/WPT Files)", {}},
      {"&File/&Import", "Garmin MapSource Text (TXT Files)", {}},
      {"&File/&Import", "Magellan (WPT File)", {}},
      {"&File/&Import", "MapInfo (MIF Files)", {}},
      {"&File/&Import", "Queensland Vegetation (SHP Files)", {}},
      {"&File/&Import", "Rinex (LOG/### Files)", {}},
      {"&File/&Import", "Skymapper (SKM Files)", {}},
      {"&File/&Import", "SoilTrax (SXE Files)", {}},
      {"&File/&Import", "Waypoints/General list of coordinates (TXT, CSV Files)", {}},
      {"&File/&Import", "Windows 3.1 Oakhurst / Harvella Maps", {}},
      {"&File/&Export", "Aerial Photo / Bitmap", {}},
      {"&File/&Export", "AutoCad (DXF File)", {}},
      {"&File/&Export", "ESRI Shape (ArcView / ArcInfo) (SHP File)", {}},
      {"&File/&Export", "Tallorin (TVX File)", {}},
      {"&File/&Export", "Skymapper (SKM File)", {}},
      {"&File/&Export", "Generic List of Points (CSV File)", {}},
      {"&File/Convert", "Skymapper to ArcInfo", {}},
      {"&File/TraxNav Projects", "Import TraxNav Project (PRJ/N01 Files)...", {}},
      {"&File/TraxNav Projects", "Import TraxNav Flight Results... ", {}},
      {"&File/TraxNav Projects", "Import individual TraxNav Ascii Drop Files...", {}},
      {"&File", "Scre&en Settings...", {}},
      {"&File", "Backup Mapping Data...", {}},
      {"&File", "Restore from Backup...", {}},
      {"&File", "E&xit", {}},
      {"&Show", "&Options...", QKeySequence(Qt::SHIFT | Qt::Key_F6)},
      {"&Show", "&View Quick Selector", QKeySequence(Qt::SHIFT | Qt::Key_F4)},
      {"&Show", "&Layer Quick Selector", QKeySequence(Qt::SHIFT | Qt::Key_F5)},
      {"&Show", "L&ayer Manager...", QKeySequence(Qt::Key_F9)},
      {"&Show", "Image Digitiser...", QKeySequence(Qt::Key_F10)},
      {"&Tools", "Convert Line to Polygon", {}},
      {"&Tools", "Create a Point at a Location...", {}},
      {"&Tools", "Delete Visible Objects...", {}},
      {"&Tools", "Grab Screen to Bitmap...", {}},
      {"&Tools/Move Object", "To Another Layer...", {}},
      {"&Tools/Move Object", "To Bottom of Layer", {}},
      {"&Tools/Move Object", "To Front of Layer", {}},
      {"&Tools", "Relocate Map Objects...", {}},
      {"&Tools", "Remove Excess Points...", {}},
      {"&Tools", "Set/Alter Circle Radius...", {}},
      {"&Tools", "Show Polygon Areas Totals...", {}},
      {"&Tools", "Sub Sample...", {}},
      {"&Tools", "Zoom to Layer Boundary...", {}},
      {"&GPS", "Start &Tracking", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T)},
      {"&GPS", "Satellite &Information...", {}},
      {"&GPS", "&Convert Points to Waypoints...", {}},
      {"&GPS", "Create Waypoints at Circle Centres...", {}},
      {"&GPS", "Exchange Waypoints with Garmin GPS...", {}},
      {"&GPS", "Exchange Waypoints with Magellan GPS...", {}},
      {"&GPS", "GPS &Setup...", {}},
      {"&GPS", "GPS &Route Manager", {}},
      {"&Help", "&Contents", QKeySequence(Qt::Key_F1)},
      {"&Help", "About", {}},
      {"Debug", "Auto Create Arable Area's", {}},
      {"Debug", "Cull All Data!", {}},
      {"Debug", "Blah...", {}},
      {"Debug", "Zoom To Visible", {}},
      {"Debug", "Create NZMG Grid", {}},
      {"Debug", "Create MGA94 Grid", {}},
  };
  int wired = 0, later = 0;
  for (const Row& r : rows) {
    const QString menu = QString::fromUtf8(r.menu), caption = QString::fromUtf8(r.caption);
    QAction* a = window.command(menu, caption);
    ASSERT_NE(a, nullptr) << r.menu << " > " << r.caption;
    EXPECT_EQ(a->shortcut(), r.key) << r.caption;
    bool placed = false;
    // Every top-level menu is searched, since the row's path starts at its title.
    for (QAction* top : window.menuBar()->actions())
      if (top->menu() && InMenus(top->menu(), top->menu()->title(), menu, a)) placed = true;
    EXPECT_TRUE(placed) << r.caption << " is not in the menu " << r.menu;
    // These two are enabled or not by the window's state, so they count as neither.
    if (caption == "&Update View" || caption == "&Revert to Last Save") continue;  // enabled by state
    if (a->isEnabled()) {
      ++wired;
    } else {
      ++later;
      // A disabled command must say why in its tool tip.
      EXPECT_TRUE(a->toolTip().startsWith("Not available yet: ")) << r.caption << ": " << a->toolTip().toStdString();
    }
  }
  // Imports whose readers are built are live.
  for (const char* caption : {"Queensland Vegetation (SHP Files)", "Windows 3.1 Oakhurst / Harvella Maps"})
    EXPECT_TRUE(window.command("&File/&Import", caption)->isEnabled()) << caption;
  // One more than the rows, for Open Map, which is not listed.
  EXPECT_EQ(ui::MainWindow::CommandTable().size(), std::size(rows) + 1);  // and Open Map
  // Every command of the menus is built now; one whose part is missing would say so above.
  EXPECT_EQ(later, 0);
  // 74 rows minus the 2 skipped leaves 72, all of them wired.
  EXPECT_GT(wired, 70);
  // The Debug menu is hidden until Help is opened with Shift held.
  for (QAction* top : window.menuBar()->actions())
    if (top->menu() && top->menu()->title() == "Debug") {
      // The action's visibility, not its menu's, hides the Debug menu.
      EXPECT_FALSE(top->isVisible());
    }
}

TEST(MainCommands, TheGpsStatusPanelFollowsTheFeedsStatistics) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.show();
  TMapViewState& s = window.mapView()->State();
  // Before any feed the position panel sits at index 1; the GPS panel is inserted ahead of it and
  // pushes it to 2.
  EXPECT_EQ(window.positionPanelIndex(), 1);
  s.MapStatistic(siGPSFeedCreated, {});
  ASSERT_NE(window.gpsPanel(), nullptr);
  EXPECT_EQ(window.positionPanelIndex(), 2);
  EXPECT_EQ(window.gpsPanelText(), "No position data");
  s.MapStatistic(siMousePosition, TMapXY{147.1, -35.2});
  // Taken before any fix, as the colour to come back to.
  const QColor normal = window.gpsPanel()->palette().color(QPalette::Window);
  // The third field set gives red with white text; with it clear, the panel goes back to the
  // normal colour.
  s.MapStatistic(siGPSPosition, TGPSPanelFix{{147.5, -35.25}, QStringLiteral("DGPS"), true});
  EXPECT_TRUE(window.gpsPanelText().contains("DGPS")) << window.gpsPanelText().toStdString();
  EXPECT_EQ(window.gpsPanel()->palette().color(QPalette::Window), QColor(Qt::red));
  EXPECT_EQ(window.gpsPanel()->palette().color(QPalette::WindowText), QColor(Qt::white));
  // Taken so a later check can show the GPS colours touch only the GPS panel.
  const QColor objectPanel = window.objectPanel()->palette().color(QPalette::Window);
  s.MapStatistic(siGPSPosition, TGPSPanelFix{{147.5, -35.25}, QStringLiteral("GPS"), false});
  EXPECT_EQ(window.gpsPanel()->palette().color(QPalette::Window), normal);
  EXPECT_EQ(window.objectPanel()->palette().color(QPalette::Window), objectPanel);  // the others never change
  // Losing the position restores the empty text.
  s.MapStatistic(siGPSNoPosition, {});
  EXPECT_EQ(window.gpsPanelText(), "No position data");
  s.MapStatistic(siGPSFeedDestroyed, {});
  EXPECT_EQ(window.gpsPanel(), nullptr);
  EXPECT_EQ(window.positionPanelIndex(), 1);
  // A second destroy with no feed must leave the object panel in place and shown.
  s.MapStatistic(siGPSFeedDestroyed, {});  // unbalanced: nothing else goes
  ASSERT_NE(window.objectPanel(), nullptr);
  EXPECT_TRUE(window.objectPanel()->isVisibleTo(&window));
}

// Records which action each key led to; on sets what tracking() reports.
struct FakeGps : ui::GpsKeyTarget {
  bool on = true;
  QStringList done;
  bool tracking() const override { return on; }
  void addPoint() override { done << "A"; }
  // Line gives "L", Polygon "P", any other shape "N".
  void shape(Shape s) override { done << (s == Shape::Line ? "L" : s == Shape::Polygon ? "P" : "N"); }
  void addWaypoint() override { done << "W"; }
};

TEST(MainCommands, KeysDeleteAskAndGpsLettersActOncePerRelease) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.show();
  // Key events need the window active, so the test waits until it is.
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  TMapViewState& s = window.mapView()->State();
  // Relies on a fresh window's primary map holding at least one group with a layer.
  TMapLayer* layer = s.PrimaryMap()->LayerGroups().First()->Layers().First();
  // Each call adds one point to the layer and selects it.
  auto select = [&] {
    TMapObject* o = TMapObject::Create(layer, otPoint);
    o->AddPoint(147, -35, 0);
    o->RecalcBounds();
    s.SelectedObject = o;
    return o;
  };
  // Built before the first Delete, which opens a confirming box.
  Boxes boxes;
  select();
  boxes.answers = {QMessageBox::No};
  QTest::keyClick(window.mapView(), Qt::Key_Delete);
  EXPECT_EQ(layer->ObjectCount(), 1);
  // The box's title is "Confirm"; the text is as shown.
  EXPECT_EQ(boxes.shown.value(0), "Confirm: Delete the currently select object?");
  boxes.answers = {QMessageBox::Yes};
  QTest::keyClick(window.mapView(), Qt::Key_Delete);
  EXPECT_EQ(layer->ObjectCount(), 0);
  select();
  // Shift deletes with no box: the count stays at two.
  QTest::keyClick(window.mapView(), Qt::Key_Delete, Qt::ShiftModifier);  // Shift: no question
  EXPECT_EQ(layer->ObjectCount(), 0);
  EXPECT_EQ(boxes.shown.size(), 2);

  // The GPS letters: on release only, never on auto-repeat, never with Ctrl or Alt.
  FakeGps gps;
  window.setGpsKeyTarget(&gps);
  // A press alone does nothing; the letters act on release.
  QTest::keyPress(window.mapView(), Qt::Key_L);
  EXPECT_TRUE(gps.done.isEmpty());
  QTest::keyRelease(window.mapView(), Qt::Key_L);
  EXPECT_EQ(gps.done, QStringList{"L"});
  // The last argument marks the release as auto-repeat, which must be ignored.
  QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"), true);
  QApplication::sendEvent(window.mapView(), &repeat);
  QTest::keyClick(window.mapView(), Qt::Key_L, Qt::ControlModifier);
  QTest::keyClick(window.mapView(), Qt::Key_P, Qt::AltModifier);
  EXPECT_EQ(gps.done, QStringList{"L"});
  // Shift does not block the letters; only Ctrl and Alt do. A adds a point, W a waypoint, N the
  // other shape.
  for (Qt::Key k : {Qt::Key_A, Qt::Key_P, Qt::Key_N, Qt::Key_W})
    QTest::keyClick(window.mapView(), k, Qt::ShiftModifier);
  EXPECT_EQ(gps.done, (QStringList{"L", "A", "P", "N", "W"}));
  // While tracking, Delete leaves the selection alone; without tracking the letters do nothing.
  select();
  QTest::keyClick(window.mapView(), Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(layer->ObjectCount(), 1);
  gps.on = false;
  QTest::keyClick(window.mapView(), Qt::Key_W);
  EXPECT_EQ(gps.done.size(), 5);
  // gps is destroyed before window, so the window's pointer to it is cleared first.
  window.setGpsKeyTarget(nullptr);
}

// Resetting the view of a map with nothing on it yet leaves the view where it is (it once
// zoomed out to the whole world).
TEST(MainCommands, ResettingAnEmptyMapKeepsTheView) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.show();
  // Taken so the two reset commands can be shown to leave it as it was.
  const TMapRect before = window.mapView()->State().Extent();
  int triggered = 0;
  for (QAction* a : window.findChildren<QAction*>())
    if (a->toolTip() == "Reset current view" || a->text() == "Show &entire map") {
      a->trigger();
      ++triggered;
    }
  // Exactly two actions match, so both reset commands are hit.
  EXPECT_EQ(triggered, 2);
  const TMapRect after = window.mapView()->State().Extent();
  EXPECT_DOUBLE_EQ(after.West, before.West);
  EXPECT_DOUBLE_EQ(after.North, before.North);
  EXPECT_DOUBLE_EQ(after.East, before.East);
  EXPECT_DOUBLE_EQ(after.South, before.South);
}

TEST(MainCommands, RevertReadsTheModelAgainAndShowsTheSameView) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Mapping.db");
  int32_t viewID = 0;
  {
    TMapManager manager;
    TMapDatabase loader;
    OpenMappingDatabase(path, manager, loader);
    TMap* map = TMap::Create(manager);
    map->Description = QStringLiteral("Home");
    TMapObject* o = TMapObject::Create(map->AddLayerGroup("Farm")->AddLayer("Paddocks"), otPoint);
    o->AddPoint(1, 1, 0);
    o->RecalcBounds();
    map->Save();
    TMapViewState view(&manager);
    view.AddMap(map);
    view.SetExtent(0, 10, 10, 0);
    // Saving assigns ViewID, kept to check revert shows the same view.
    ASSERT_TRUE(SaveViewAs(view, QStringLiteral("Home view")));
    viewID = view.ViewID;
    CloseMappingDatabase(manager);
  }
  // Built before the window and the revert questions it must answer.
  Boxes boxes;
  ui::MainWindow window(path);
  // Looks the layer up each time, since after revert an earlier pointer cannot be relied on.
  auto paddocks = [&] { return window.mapView()->State().PrimaryMap()->FindLayerByName("Paddocks"); };
  paddocks()->EnsureLoaded();  // the view reads it when drawn; this test draws nothing
  TMapObject* added = TMapObject::Create(paddocks(), otPoint);
  added->AddPoint(2, 2, 0);
  added->RecalcBounds();
  // One saved object plus one added and not saved.
  ASSERT_EQ(paddocks()->ObjectCount(), 2);
  QAction* revert = window.command("&File", "&Revert to Last Save");
  boxes.answers = {QMessageBox::No};
  revert->trigger();
  EXPECT_EQ(paddocks()->ObjectCount(), 2);  // No keeps everything
  boxes.answers = {QMessageBox::Yes};
  revert->trigger();
  // The second box shown; 26 characters cover its title and the colon Boxes adds.
  EXPECT_EQ(boxes.shown.value(1).left(26), "Revert To Last Saved Map?:");
  EXPECT_EQ(window.mapView()->State().ViewID, viewID);
  ASSERT_NE(paddocks(), nullptr);
  paddocks()->EnsureLoaded();
  // Only the saved object comes back from the database.
  EXPECT_EQ(paddocks()->ObjectCount(), 1);  // read again from the database
  EXPECT_FALSE(window.mapView()->State().IsModified());
}

// Every colour scheme keeps greyed entries (commands still to come) visibly greyed.
TEST(MainCommands, ColourSchemesGreyDisabledText) {
  // Each scheme is checked in both its flat and normal forms.
  for (const QString& name : ui::ColourSchemeNames())
    for (bool flat : {false, true}) {
      const QPalette p = ui::ColourSchemePalette(name, flat);
      EXPECT_NE(p.color(QPalette::Disabled, QPalette::ButtonText), p.color(QPalette::Active, QPalette::ButtonText))
          << name.toStdString();
      EXPECT_NE(p.color(QPalette::Disabled, QPalette::WindowText), p.color(QPalette::Active, QPalette::WindowText))
          << name.toStdString();
    }
}

TEST(MainCommands, FileFiltersMatchNamesInAnyCase) {
  // Each pair is a '|' filter and its Qt form: each letter becomes a bracket of both cases, digits
  // and '?' stay, a trailing ';' is dropped, ';'-joined patterns become space-joined, several
  // filters join with ";;", and a description's own parenthesised pattern is replaced.
  const std::pair<const char*, const char*> cases[] = {
      {"Farmscan files (*.src)|*.src", "Farmscan files (*.[sS][rR][cC])"},
      {"Fugro|*.pts;*.ope", "Fugro (*.[pP][tT][sS] *.[oO][pP][eE])"},
      {"Magellan Waypoint files|*.wpt;", "Magellan Waypoint files (*.[wW][pP][tT])"},
      {"MapSource files|*txt", "MapSource files (*[tT][xX][tT])"},
      {"Queensland Veg Files (*.SHP)|*.SHP", "Queensland Veg Files (*.[sS][hH][pP])"},
      {"Rinex|*.log;*.1?o|All Files (*.*)|*.*", "Rinex (*.[lL][oO][gG] *.1?[oO]);;All Files (*.*)"},
  };
  for (const auto& [filter, qt] : cases) EXPECT_EQ(ui::QtFileFilter(filter), qt) << filter;
}

}  // namespace
}  // namespace trevanix::test
