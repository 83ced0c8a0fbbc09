// The view options window: what it sets on the view, the keys it writes and the view reading
// them at the next start; the status bar after a zoom made without the mouse.
#include "base/UserPrompts.h"
#include "render/MapEdit.h"
#include "render/MapViewState.h"
#include "store/db/ConfigStore.h"
#include "ui/MainWindow.h"
#include "ui/MapView.h"
#include "ui/ViewOptionsDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace trevanix {
namespace {

// Answers the options window once it shows.
void WhenOptionsShow(QWidget* owner, const std::function<void(ui::ViewOptionsForm&)>& act) {
  // Polls every 50 ms for a visible options form; the timer is parented to owner, so it goes with
  // the window. The count sits behind a shared pointer because the lambda's by-value captures are
  // const. After 100 empty ticks, about five seconds, polling stops.
  auto* poll = new QTimer(owner);
  auto tries = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [=] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<ui::ViewOptionsForm*>(w); form && form->isVisible()) {
        // Stopped before act runs, so the timer cannot fire again while the form is being
        // answered.
        poll->stop();
        poll->deleteLater();
        act(*form);
        return;
      }
    if (++*tries > 100) poll->stop();
  });
  poll->start(50);
}

TEST(ViewOptions, TheWindowWritesItsKeysAndTheNextStartReadsThem) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Mapping.db");
  {
    ui::MainWindow window(path);
    window.show();
    // The window is made active so the key clicks below reach it.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TMapViewState& s = window.mapView()->State();
    // The defaults read at start: crosses, positions in latitude and longitude, circle centres.
    EXPECT_EQ(s.GridType, 2);
    EXPECT_EQ(s.GridSystem, mcWGS84);
    EXPECT_TRUE(s.Rendering().drawCircleCentres);
    EXPECT_TRUE(s.Rendering().smooth);

    bool shown = false;
    WhenOptionsShow(&window, [&](ui::ViewOptionsForm& form) {
      shown = true;
      EXPECT_TRUE(form.latLong->isChecked());
      form.gridLines->button(1)->click();  // full lines
      form.eastNorth->setChecked(true);
      form.gridName->setCurrentIndex(2);     // NZMG
      form.angleFormat->setCurrentIndex(2);  // decimal degrees
      form.background->button(0)->click();   // grey
      form.circleCentres->setChecked(false);
      form.smoothBox->setChecked(false);
      form.flickerFreeBox->setChecked(false);
      form.snap->button(2)->click();  // medium
      form.accept();
    });
    // Shift+F6 opens the options; the poll answers the form inside its modal loop, so shown is
    // true once the call returns.
    QTest::keyClick(&window, Qt::Key_F6, Qt::ShiftModifier);
    ASSERT_TRUE(shown);
    EXPECT_EQ(s.GridType, 1);
    EXPECT_EQ(s.GridSystem, mcNZMG);
    // Angle format index 2 is stored as GridFormat 1; snap button 2 gives SnapMode 2 with SnapKind
    // 1.
    EXPECT_EQ(s.GridFormat, 1);
    EXPECT_EQ(s.BackgroundColor, 0xC0C0C0u);
    EXPECT_FALSE(s.Rendering().drawCircleCentres);
    EXPECT_FALSE(s.Rendering().smooth);
    EXPECT_EQ(s.SnapMode, 2);
    EXPECT_EQ(s.SnapKind, 1);
    const std::pair<const char*, int> keys[] = {
        {"MA_GridType", 1},    {"MA_GridSystem", mcNZMG}, {"MA_GridDispType", 1},      {"MA_BGColor", 0xC0C0C0},
        {"MA_GridVisible", 1}, {"MA_FlickerFree", 0},     {"MA_DrawCircleCentres", 0}, {"MA_Smooth", 0}};
    // A default of -1 makes a missing key fail the check; the key name is added to any failure.
    for (const auto& [key, value] : keys) EXPECT_EQ(ReadInt(QString::fromLatin1(key), -1), value) << key;

    // Cancel changes nothing.
    WhenOptionsShow(&window, [](ui::ViewOptionsForm& form) {
      form.gridLines->button(0)->click();
      form.reject();
    });
    QTest::keyClick(&window, Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(s.GridType, 1);
    EXPECT_EQ(ReadInt("MA_GridType", -1), 1);
  }
  // A new window, started after the first one is gone, must read the same values back from the
  // keys.
  ui::MainWindow again(path);
  const TMapViewState& s = again.mapView()->State();
  EXPECT_EQ(s.GridType, 1);
  EXPECT_EQ(s.GridSystem, mcNZMG);
  EXPECT_EQ(s.GridFormat, 1);
  EXPECT_EQ(s.BackgroundColor, 0xC0C0C0u);
  EXPECT_FALSE(s.Rendering().drawCircleCentres);
  EXPECT_FALSE(s.Rendering().smooth);
}

TEST(ViewOptions, LatitudeAndLongitudeFollowAGeographicMapsOwnSystem) {
  TMapManager manager;
  manager.UseDatabase = false;
  TMap* map = TMap::Create(manager);
  map->SetCoordSystem(mcGDA94);
  TMapViewState view(&manager);
  view.AddMap(map);
  view.GridSystem = mcMGA94;
  // The view's grid is in eastings and northings, so that button starts checked.
  ui::ViewOptionsForm form(view, true);
  EXPECT_TRUE(form.eastNorth->isChecked());
  form.latLong->setChecked(true);
  form.applyTo(view);
  // Latitude and longitude follow the map's geographic mcGDA94, not the mcWGS84 default.
  EXPECT_EQ(view.GridSystem, mcGDA94);
}

TEST(ViewOptions, TheStatusBarFollowsAKeyboardZoom) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.resize(900, 700);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const QStringList before = window.statusTexts();
  EXPECT_FALSE(before.value(1).isEmpty());
  // Status text 2 is a scale such as "1:5000"; mid(2) strips the "1:" before comparing.
  EXPECT_TRUE(before.value(2).startsWith("1:")) << before.value(2).toStdString();
  QTest::keyClick(&window, Qt::Key_PageUp);  // zoom in, the mouse never moves
  const QStringList after = window.statusTexts();
  EXPECT_NE(after.value(1), before.value(1));
  EXPECT_NE(after.value(2), before.value(2));
  // Zooming in makes the scale number smaller, and texts 0 and 1 are filled without any mouse
  // movement.
  EXPECT_LT(after.value(2).mid(2).toLongLong(), before.value(2).mid(2).toLongLong());
  EXPECT_FALSE(after.value(0).isEmpty());
}

// A place marked after "Go to Coordinates" shows as a red ring over the picture, then goes.
TEST(MapViewMark, AMarkShowsThenGoes) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ui::TMapView* view = window.mapView();
  TMapViewState& s = view->State();
  const TMapXY centre{(s.Extent().West + s.Extent().East) / 2, (s.Extent().North + s.Extent().South) / 2};
  // A 400 ms wait is later used to outlast the 150 passed here.
  view->MarkPoint(centre, 150);
  EXPECT_TRUE(view->Marking());
  const QImage shot = view->grab().toImage();
  QPointF at;
  ASSERT_TRUE(s.Projection().MapToPixelF(at, centre.X, centre.Y));
  int red = 0;
  // Counts strongly red pixels along a 41-pixel horizontal line through the mark's pixel position.
  for (int dx = -20; dx <= 20; ++dx) {
    const QColor c = shot.pixelColor(int(at.x()) + dx, int(at.y()));
    if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++red;
  }
  EXPECT_GT(red, 10);
  QTest::qWait(400);
  EXPECT_FALSE(view->Marking());
}

// The title names the map once and marks unsaved changes until they are saved.
TEST(MainWindowTitle, NamesTheMapOnceAndMarksUnsavedChanges) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  TMapViewState& s = window.mapView()->State();
  TMap* map = s.PrimaryMap();
  ASSERT_TRUE(map);
  // The map's description appears once; the "[*]" placeholder is where Qt shows the modified mark.
  EXPECT_EQ(window.windowTitle(), "Trevanix - " + map->Description + "[*]");
  EXPECT_EQ(window.windowTitle().count(map->Description), 1);
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);  // Save Map
  EXPECT_FALSE(window.isWindowModified());
  TMapLayer* layer = map->LayerGroups()[0]->Layers()[0];
  s.Edit().SetActiveLayer(layer);
  s.Edit().SetCreateType(otPoint);
  s.SetEditMode(emCreateObject);
  // In create mode, the click adds a point to the active layer and marks the window modified;
  // saving again clears the mark, and "Map saved." is the first message.
  QTest::mouseClick(window.mapView(), Qt::LeftButton, {}, QPoint(200, 200));
  EXPECT_TRUE(window.isWindowModified());
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(window.isWindowModified());
  EXPECT_EQ(prompts.messages.value(0), "Map saved.");
}

}  // namespace
}  // namespace trevanix
