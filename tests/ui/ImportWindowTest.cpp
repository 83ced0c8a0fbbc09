// Importing from the main window: a question asked while the progress window is up can be
// answered, a grid shapefile is read and drawn, and a cancel at the question says so.
#include "base/UserPrompts.h"
#include "ui/CoordSelectorDialog.h"
#include "ui/MainWindow.h"
#include "ui/MapView.h"
#include "ui/QtProgress.h"
#include "ui/QtPrompts.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

TEST(ImportWindow, AQuestionAskedUnderAProgressWindowCanBeAnswered) {
  QWidget window;
  window.resize(600, 400);
  window.show();
  ui::QtProgress progress(&window);
  progress.begin("Import", "Importing farm.shp", QString(), 100);
  progress.setPosition(0);
  // The question comes at once, before the progress window shows; the progress window shows
  // while the question is open (after its minimum duration), as it does in an import.
  ui::QtPrompts prompts(&window);
  bool typed = false;
  QTimer::singleShot(800, [&] {
    ASSERT_NE(ui::QtProgress::Front(), nullptr);
    EXPECT_TRUE(ui::QtProgress::Front()->isVisible());
    QInputDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QInputDialog*>(w); d && d->isVisible()) dialog = d;
    ASSERT_NE(dialog, nullptr);
    // Typed as a user types, through the window system: input to a window that the progress
    // window blocks is dropped.
    dialog->findChild<QLineEdit*>()->selectAll();
    QWindow* w = dialog->windowHandle();
    ASSERT_NE(w, nullptr);
    for (char c : std::string("56")) QTest::keyClick(w, c);
    QTest::keyClick(w, Qt::Key_Return);
    typed = true;
  });
  // Should the typing be lost, the question is closed after a while and the test fails.
  QTimer::singleShot(3000, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QInputDialog*>(w); d && d->isVisible()) d->reject();
  });
  const std::optional<QString> zone = prompts.inputText("Coordinate Selector", "Zone:", "50");
  EXPECT_TRUE(typed);
  EXPECT_EQ(zone.value_or("(no answer)"), "56");
  progress.end(true);
  EXPECT_EQ(ui::QtProgress::Front(), nullptr);
}

struct ImportFromWindow : ::testing::Test {
  QTemporaryDir dir;
  QString grid;
  ImportFromWindow() {
    grid = dir.filePath("tracks.shp");
    QProcess ogr;
    ogr.start("ogr2ogr",
              {"-f", "ESRI Shapefile", grid, QStringLiteral(TREVANIX_TEST_DATA "/formats/projected.geojson")});
    EXPECT_TRUE(ogr.waitForFinished(60000));
    EXPECT_EQ(ogr.exitCode(), 0);
  }
};

TEST_F(ImportFromWindow, AGridShapefileIsReadAndDrawnOrCancelledAtTheQuestion) {
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.resize(800, 600);
  window.show();
  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  TMapViewState& view = window.mapView()->State();
  TMap* map = view.PrimaryMap();
  ASSERT_NE(map, nullptr);

  auto layerCount = [&] {
    int n = 0;
    for (TMapLayerGroup* g : map->LayerGroups()) n += g->Layers().Count();
    return n;
  };
  // The coordinate question is the window's own form: answered as a user answers it.
  auto answer = [&](const std::function<void(ui::TMapPickCoordsForm1&)>& act) {
    auto* poll = new QTimer(&window);
    int tries = 0;
    QObject::connect(poll, &QTimer::timeout, [=, &tries] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<ui::TMapPickCoordsForm1*>(w); form && form->isVisible()) {
          poll->stop();
          poll->deleteLater();
          act(*form);
          return;
        }
      if (++tries > 100) poll->stop();
    });
    poll->start(50);
  };
  // Cancelled at the coordinate question: nothing is added and the user is told.
  answer([](ui::TMapPickCoordsForm1& form) { form.reject(); });
  const int layersBefore = layerCount();
  window.importFiles("shp", {grid});
  EXPECT_EQ(prompts.messages.value(0), "Import cancelled");
  EXPECT_EQ(layerCount(), layersBefore);

  // Answered: MGA94 zone 55; the lines are read, the view moves to them and draws them.
  prompts.messages.clear();
  int offered = 0;
  answer([&](ui::TMapPickCoordsForm1& form) {
    offered = form.zoneSpin->value();
    form.systemBox->setCurrentIndex(form.systemBox->findText("MGA94"));
    form.zoneSpin->setValue(55);
    form.accept();
  });
  window.importFiles("shp", {grid, dir.filePath("missing.shp")});
  EXPECT_EQ(offered, 50);  // the map is not a grid map: the zone of the west coast
  TMapLayer* tracks = map->FindLayerByName("tracks");
  ASSERT_NE(tracks, nullptr);
  EXPECT_EQ(tracks->ObjectCount(), 2);
  // The file that could not be read is named, after what was read.
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(prompts.messages[0].contains("missing.shp: ")) << prompts.messages[0].toStdString();
  // The view shows what was read with a margin of 5 % on every side (or more, for the window's shape).
  const TMapRect& read = tracks->Bounds();
  const TMapRect& shown = view.Extent();
  const double mx = (read.East - read.West) * 0.05, my = (read.North - read.South) * 0.05;
  EXPECT_LE(shown.West, read.West - mx * 0.999);
  EXPECT_GE(shown.East, read.East + mx * 0.999);
  EXPECT_LE(shown.South, read.South - my * 0.999);
  EXPECT_GE(shown.North, read.North + my * 0.999);
  window.mapView()->FinishDrawing();
  const QImage picture = window.mapView()->Picture();
  ASSERT_FALSE(picture.isNull());
  // The middle of the first line is drawn (within a pixel of where it falls).
  TMapObject* line = tracks->Objects()[0];
  const TMapPoint a = line->Point(0), b = line->Point(1);
  QPoint mid;
  ASSERT_TRUE(view.MapLPtoDP((a.X + b.X) / 2, (a.Y + b.Y) / 2, mid));
  const QRgb background = picture.pixel(picture.width() - 1, picture.height() / 2);
  bool drawn = false;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (picture.valid(mid.x() + dx, mid.y() + dy) && picture.pixel(mid.x() + dx, mid.y() + dy) != background)
        drawn = true;
  EXPECT_TRUE(drawn) << mid.x() << "," << mid.y();
}

TEST(CoordSelector, OffersTheGridChosenLastTimeAndTheZoneOnlyForZonedGrids) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));  // opens the settings
  {
    ui::TMapPickCoordsForm1 form(56);
    EXPECT_EQ(form.windowTitle(), "Coordinate Selector");
    EXPECT_EQ(form.systemBox->currentText(), "MGA94");  // nothing chosen before
    EXPECT_EQ(form.zoneSpin->value(), 56);
    EXPECT_FALSE(form.zoneSpin->isHidden());
    form.systemBox->setCurrentIndex(form.systemBox->findText("NZMG"));
    EXPECT_TRUE(form.zoneSpin->isHidden());
    EXPECT_TRUE(form.pickZoneButton->isHidden());
    EXPECT_EQ(form.Choice(), std::make_pair(int(mcNZMG), 0));
    form.systemBox->setCurrentIndex(form.systemBox->findText("AMG84"));
    EXPECT_EQ(form.Choice(), std::make_pair(int(mcAMG84), 56));
  }
  ui::TMapPickCoordsForm1 again(50);
  EXPECT_EQ(again.systemBox->currentText(), "AMG84");
}

// The export's coordinate system: the map's own when the form offers it (with its zone), else
// MGA94 in the zone of the middle of the data; the zone only for the grids.
TEST(ExportCoordSystem, OffersTheMapsSystemAndAZoneForGridsOnly) {
  {
    ui::TMapPickExportCoordsForm form(mcAMG84, 54);
    EXPECT_EQ(form.windowTitle(), "Pick Coord System");
    EXPECT_TRUE(form.rbAMG84->isChecked());
    EXPECT_EQ(form.Choice(), std::make_pair(int(mcAMG84), 54));
    form.rbWGS84->setChecked(true);
    EXPECT_FALSE(form.zoneSpin->isEnabled());
    EXPECT_EQ(form.Choice(), std::make_pair(int(mcWGS84), 0));
  }
  for (const int system : {int(mcWGS84), int(mcNZMG)}) {
    ui::TMapPickExportCoordsForm form(system, 0);
    const bool wgs = system == mcWGS84;
    EXPECT_EQ(form.rbWGS84->isChecked(), wgs) << system;
    EXPECT_EQ(form.rbMGA94->isChecked(), !wgs) << system;
    form.rbMGA94->setChecked(true);
    EXPECT_TRUE(form.zoneSpin->isEnabled());
    EXPECT_EQ(form.Choice(), std::make_pair(int(mcMGA94), 0)) << "zone 0: the middle of the data";
  }
}

}  // namespace
}  // namespace trevanix::test
