// The layer bar widget: its picture, and hiding a layer from it in the main window, offscreen.
#include "base/UserPrompts.h"
#include "render/MapEdit.h"
#include "ui/LayerBar.h"
#include "ui/LayerManagerDialog.h"
#include "ui/MainWindow.h"
#include "ui/MapView.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

// Pixels of the area for which pred holds.
template <class Pred>
int Count(const QImage& image, const QRect& area, Pred pred) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (pred(QColor(image.pixel(x, y)))) ++n;
  return n;
}

bool Yellow(const QColor& c) { return c.red() > 200 && c.green() > 180 && c.blue() < 100; }
bool Grey(const QColor& c) { return c.red() == c.green() && c.green() == c.blue() && c.red() > 120 && c.red() < 200; }
bool Green(const QColor& c) { return c.green() > 120 && c.red() < 100 && c.blue() < 100; }
bool Gold(const QColor& c) { return c.red() > 170 && c.green() > 110 && c.green() < 170 && c.blue() < 60; }
bool White(const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }

QRect Slot(const ui::LayerBar& bar, int row, int slot) {
  const QRect r = bar.rowRect(row);
  return QRect(slot * kLayerBarSlotWidth, r.top(), kLayerBarSlotWidth, kLayerBarRowHeight);
}

QRect TextArea(const ui::LayerBar& bar, int row) {
  const QRect r = bar.rowRect(row);
  return QRect(4 * kLayerBarSlotWidth, r.top(), 120, kLayerBarRowHeight);
}

TEST(LayerBarWidget, PaintsTheIconsOfEachSlotAndTheActiveLayerBold) {
  TMapManager manager;
  manager.UseDatabase = false;
  TMap* map = TMap::Create(manager);
  map->SetCoordSystem(mcWGS84);
  TMapLayerGroup* farm = map->AddLayerGroup("Farm");
  TMapLayer* shown = farm->AddLayer("Paddocks");
  TMapLayer* hidden = farm->AddLayer("Fences");
  TMapLayer* locked = farm->AddLayer("Tracks");
  hidden->SetVisible(false);
  locked->SetFlag(TMapLayer::lfEdit, false);
  TMapLayerGroup* closed = map->AddLayerGroup("Water");
  closed->AddLayer("Dams");
  closed->SetCollapsed(true);
  TMapViewState view(&manager);
  view.AddMap(map);
  view.FillViewLayersFromMap(map);
  view.Edit().SetActiveLayer(shown);

  ui::LayerBar bar;
  bar.resize(260, 200);
  bar.setView(&view);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  // Water (collapsed), Farm, Tracks, Fences, Paddocks
  ASSERT_EQ(bar.model()->RowCount(), 5);
  const int water = 0, farmRow = 1, tracks = 2, fences = 3, paddocks = 4;
  QImage image = bar.viewport()->grab().toImage();
  // the group rows: plus for collapsed, minus for expanded, differing only by the plus's stroke
  const auto dark = [](const QColor& c) { return c.lightness() < 80; };
  EXPECT_GT(Count(image, Slot(bar, water, 0), dark), Count(image, Slot(bar, farmRow, 0), dark));
  EXPECT_GT(Count(image, Slot(bar, farmRow, 0), dark), 0);
  // the bulbs: lit for visible layers, unlit for the hidden one
  EXPECT_GT(Count(image, Slot(bar, paddocks, 2), Yellow), 10);
  EXPECT_EQ(Count(image, Slot(bar, fences, 2), Yellow), 0);
  EXPECT_GT(Count(image, Slot(bar, fences, 2), Grey), 10);
  // the padlocks: open (green) for editable layers, closed (gold) for the locked one
  EXPECT_GT(Count(image, Slot(bar, paddocks, 1), Green), 10);
  EXPECT_EQ(Count(image, Slot(bar, tracks, 1), Green), 0);
  EXPECT_GT(Count(image, Slot(bar, tracks, 1), Gold), 10);
  // the pencil marks the active layer only
  const auto pencil = [](const QColor& c) { return c.red() > 200 && c.green() > 150 && c.blue() < 100; };
  EXPECT_GT(Count(image, Slot(bar, paddocks, 3), pencil), 10);
  EXPECT_EQ(Count(image, Slot(bar, fences, 3), pencil), 0);
  // the active layer's row is the highlighted one, written bold
  const int boldInk = Count(image, TextArea(bar, paddocks), White);
  EXPECT_EQ(Count(image, TextArea(bar, fences), [](const QColor& c) { return c.blue() == 0x80 && c.red() == 0; }), 0);

  // the same row highlighted but not active: the same text in normal weight has less ink
  view.Edit().SetActiveLayer(locked);
  locked->SetFlag(TMapLayer::lfEdit, true);
  bar.refresh();
  QTest::mouseClick(bar.viewport(), Qt::LeftButton, {}, bar.rowRect(paddocks).topLeft() + QPoint(4, 8));
  image = bar.viewport()->grab().toImage();
  const int normalInk = Count(image, TextArea(bar, paddocks), White);
  EXPECT_GT(normalInk, 20);
  EXPECT_GT(boldInk, normalInk + 5);
  EXPECT_EQ(Count(image, Slot(bar, paddocks, 3), pencil), 0);
  EXPECT_GT(Count(image, Slot(bar, tracks, 3), pencil), 10);

  // a layer destroyed elsewhere: the bar refreshes itself and never touches it
  hidden->Destroy();
  QTest::mouseClick(bar.viewport(), Qt::LeftButton, {}, bar.rowRect(fences).topLeft() + QPoint(2 * 16 + 4, 8));
  QApplication::processEvents();
  EXPECT_EQ(bar.model()->RowCount(), 4);
}

TEST(LayerBarWidget, HidingALayerFromTheBarHidesItInTheMap) {
  QTemporaryDir dir;
  ui::MainWindow window(dir.filePath("Mapping.db"));
  window.resize(1000, 700);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  ui::TMapView* view = window.mapView();
  TMapViewState& s = view->State();
  TMap* map = s.PrimaryMap();
  ASSERT_TRUE(map);
  ui::LayerBar* bar = window.layerBar();
  ASSERT_TRUE(bar && bar->isVisible());
  ASSERT_GT(bar->model()->RowCount(), 0);
  int row = -1;
  for (int i = 0; i < bar->model()->RowCount() && row < 0; ++i)
    if (TMapLayer* l = bar->model()->LayerOf(i); l && l->Visible()) row = i;
  ASSERT_GE(row, 0);
  TMapLayer* layer = bar->model()->LayerOf(row);

  // a solid red square in the middle of the view
  const TMapRect e = s.Extent();
  const double cx = (e.West + e.East) / 2, cy = (e.North + e.South) / 2;
  const double dx = (e.East - e.West) / 8, dy = (e.North - e.South) / 8;
  TMapObject* square = TMapObject::Create(layer, otPolygon);
  TMapStyle style = square->Style();
  style.FillColor = 0x0000FF;
  style.FillStyle = 0;
  style.FillChar = '!';
  style.LineColor = 0x0000FF;
  square->SetStyle(style);
  for (const auto& [x, y] : {std::pair{cx - dx, cy - dy}, {cx + dx, cy - dy}, {cx + dx, cy + dy}, {cx - dx, cy + dy}})
    square->AddPoint(x, y, 0);
  square->RecalcBounds();
  s.Invalidate();
  view->FinishDrawing();
  QApplication::processEvents();
  const QPoint middle(view->width() / 2, view->height() / 2);
  EXPECT_EQ(QColor(view->Picture().pixel(middle)), QColor(Qt::red));

  // bar.scrollTo: the row must be on screen
  bar->verticalScrollBar()->setValue(std::max(0, row * kLayerBarRowHeight - 20));
  QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, bar->rowRect(row).topLeft() + QPoint(2 * 16 + 5, 8));
  EXPECT_FALSE(layer->Visible());
  EXPECT_FALSE(s.LayerEntries()[size_t(s.LayerEntryIndex(layer))].Visible);
  view->FinishDrawing();
  QApplication::processEvents();
  EXPECT_NE(QColor(view->Picture().pixel(middle)), QColor(Qt::red));
  // and back
  QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, bar->rowRect(row).topLeft() + QPoint(2 * 16 + 5, 8));
  view->FinishDrawing();
  QApplication::processEvents();
  EXPECT_EQ(QColor(view->Picture().pixel(middle)), QColor(Qt::red));

  // clicking slot 1 of the active layer locks it; the current-layer panel says so
  s.Edit().SetActiveLayer(layer);
  EXPECT_NE(window.layerPanelText(), "(No layer selected)");
  QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, bar->rowRect(row).topLeft() + QPoint(16 + 5, 8));
  EXPECT_EQ(window.layerPanelText(), "(No layer selected)");

  // the menu through scripted prompts: a new group shows at the top of the bar
  QTest::mousePress(bar->viewport(), Qt::RightButton, {}, bar->rowRect(row).topLeft() + QPoint(80, 8));
  QMenu* menu = bar->layerMenu();
  QAction* addGroup = nullptr;
  for (QAction* a : menu->actions())
    if (a->menu())
      for (QAction* b : a->menu()->actions())
        if (b->text() == "Layer Group") addGroup = b;
  ASSERT_TRUE(addGroup);
  menu->hide();
  prompts.reply(QString("Orchard"));
  addGroup->trigger();
  EXPECT_EQ(bar->model()->Rows().front().text, "Orchard");
  EXPECT_TRUE(bar->model()->Rows().front().isGroup);
}

TEST(LayerManagerWindow, GridsClicksAndOk) {
  TMapManager manager;
  manager.UseDatabase = false;
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  TMapViewState empty(&manager);
  TMapLayer* none = nullptr;
  EXPECT_FALSE(ui::ChooseLayer(&empty, nullptr, 0, none));
  EXPECT_EQ(prompts.messages.last(), "No maps for current view!");

  TMap* map = TMap::Create(manager);
  TMapLayerGroup* farm = map->AddLayerGroup("Farm");
  TMapLayer* paddocks = farm->AddLayer("Paddocks");
  TMapLayer* fences = farm->AddLayer("Fences");
  map->AddLayerGroup("Water")->AddLayer("Dams");
  TMapViewState view(&manager);
  view.AddMap(map);
  view.FillViewLayersFromMap(map);
  ui::LayerManagerForm form(view, nullptr, paddocks);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_EQ(form.GroupGrid->rowCount(), 2);
  EXPECT_EQ(form.GroupGrid->item(0, 0)->text(), "Water");
  EXPECT_TRUE(form.GroupGrid->item(1, 0)->font().bold());  // the selected group
  ASSERT_EQ(form.LayerGrid->rowCount(), 2);
  EXPECT_EQ(form.LayerGrid->item(0, 1)->text(), "Fences");
  EXPECT_EQ(form.LayerGrid->item(1, 2)->text(), "Show");
  EXPECT_EQ(form.SelectionLabel->text(), "Farm - Paddocks");
  // a press in the Visible column of Fences hides it; in Editable locks it
  const QRect visible = form.LayerGrid->visualItemRect(form.LayerGrid->item(0, 2));
  QTest::mouseClick(form.LayerGrid->viewport(), Qt::LeftButton, {}, visible.center());
  EXPECT_FALSE(fences->Visible());
  EXPECT_EQ(form.LayerGrid->item(0, 2)->text(), "Hide");
  EXPECT_FALSE(form.LayerGrid->item(0, 1)->font().bold());
  const QRect edit = form.LayerGrid->visualItemRect(form.LayerGrid->item(0, 3));
  QTest::mouseClick(form.LayerGrid->viewport(), Qt::LeftButton, {}, edit.center());
  EXPECT_EQ(form.LayerGrid->item(0, 3)->text(), "Locked");
  // OK with the chosen layer; the view's entries follow the layers' flags
  form.model().SelectLayer(fences);
  form.OkButton->click();
  EXPECT_EQ(form.chosen(), fences);
  EXPECT_FALSE(view.LayerEntries()[size_t(view.LayerEntryIndex(fences))].Visible);
  // dropping a layer on the other group asks, then moves it
  ui::LayerManagerForm again(view, map, paddocks);
  again.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  prompts.reply(Answer::Yes);
  const QRect water = again.GroupGrid->visualItemRect(again.GroupGrid->item(0, 0));
  again.dropLayer(paddocks, again.GroupGrid->viewport()->mapToGlobal(water.center()));
  EXPECT_EQ(paddocks->Group()->Name(), "Water");
}

}  // namespace
}  // namespace trevanix::test
