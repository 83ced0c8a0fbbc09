// Editing on the map view widget and in the main window, driven by synthetic mouse and key
// events, offscreen.
#include "base/UserPrompts.h"
#include "render/MapEdit.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/MapDatabase.h"
#include "ui/EditDialogs.h"
#include "ui/MainWindow.h"
#include "ui/MapView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

// Opaque black as QImage::pixel returns it, with the alpha byte set.
constexpr QRgb kBlack = 0xFF000000;

// The picture is finished first, then pending events are processed, so paints have reached the
// widget before pixels are read.
void Draw(ui::TMapView* view) {
  view->FinishDrawing();
  QApplication::processEvents();
}

TEST(EditView, TheRubberBandIsPaintedOverThePictureNeverIntoIt) {
  TMapManager manager;
  manager.UseDatabase = false;
  TMap* map = TMap::Create(manager);
  map->SetCoordSystem(mcMGA94);
  TMapLayer* layer = map->AddLayerGroup("Farm")->AddLayer("Paddocks");
  ui::TMapView view(&manager);
  view.resize(640, 480);
  view.show();
  view.State().AddMap(map);
  // An extent of 6400 by 4800 units over a 640 by 480 widget makes each pixel ten map units.
  view.State().SetExtent(0, 4800, 6400, 0);
  view.State().Edit().SetActiveLayer(layer);
  view.State().Edit().SetCreateType(otPolygon);
  view.State().SetEditMode(emCreateObject);
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(300, 100));
  Draw(&view);
  // The count of finished pictures is taken before the moves, so it can show that moving the band
  // repaints only the overlay.
  const int pictures = view.PicturesFinished();
  for (int y = 120; y <= 300; y += 20) QTest::mouseMove(&view, QPoint(300, y));
  Draw(&view);
  EXPECT_EQ(view.PicturesFinished(), pictures) << "moving the rubber band redraws no picture";
  // Kind 2: first vertex - mouse - last vertex; (200, 200) lies halfway from (100,100) to the mouse.
  const QImage shown = view.grab().toImage();
  // grab() includes the band drawn over the widget, while Picture() is the stored map image. The
  // band's pixels appear only in the first. (300, 200) lies on the segment from the vertex at
  // (300, 100) to the mouse at (300, 300).
  EXPECT_EQ(shown.pixel(200, 200), kBlack);
  EXPECT_EQ(shown.pixel(300, 200), kBlack);
  EXPECT_NE(view.Picture().pixel(200, 200), kBlack);
  EXPECT_NE(view.Picture().pixel(300, 200), kBlack);

  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(300, 300));
  // The third left click adds the last vertex, and the right click ends the polygon with three
  // points and switches to moving points.
  QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(300, 300));
  ASSERT_EQ(layer->ObjectCount(), 1);
  TMapObject* poly = layer->Objects()[0];
  EXPECT_EQ(poly->PointCount(), 3);
  EXPECT_EQ(view.State().EditMode(), emMovePoint);
  EXPECT_FALSE(view.State().Edit().Rubber().Showing);

  // Drag a vertex with the mouse; Escape afterwards deselects.
  const TMapPoint before = poly->Point(2);
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(300, 300));
  QTest::mouseMove(&view, QPoint(330, 320));
  QTest::mouseMove(&view, QPoint(360, 340));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(360, 340));
  TMapXY moved;
  // The dragged vertex lands on the map position of the release pixel, found with the view's own
  // device-to-map conversion.
  ASSERT_TRUE(view.State().MapDPtoLP(360, 340, moved));
  EXPECT_EQ(poly->Point(2).X, moved.X);
  EXPECT_EQ(poly->Point(2).Y, moved.Y);
  view.State().Edit().Undo();
  EXPECT_EQ(poly->Point(2).X, before.X);
  EXPECT_EQ(poly->Point(2).Y, before.Y);
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_EQ(view.State().SelectedObject, nullptr);

  // A double-click on a label opens its text; its second press does nothing more.
  TMapXY at;
  ASSERT_TRUE(view.State().MapDPtoLP(500, 400, at));
  TMapObject* label = TMapObject::Create(layer, otLabel);
  TMapPointText t;
  t.X = at.X, t.Y = at.Y, t.Text = "Dam";
  label->AddPoint(t);
  label->RecalcBounds();
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  // The queued reply answers the label's text prompt, which is asked once, with "Text:".
  prompts.reply(QString("Top dam"));
  view.State().SetEditMode(emSelectObject);
  // The system sends press, release, double-click, release; QTest's double-click is the last two.
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(500, 400));
  QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(500, 400));
  EXPECT_EQ(prompts.questions, QStringList{"Text:"});  // the label dialog's prompt
  EXPECT_EQ(label->PointText(0), "Top dam");
  EXPECT_EQ(label->Point(0).X, at.X);  // not dragged by the swallowed press
}

TEST(EditView, TheChooserListsEveryObjectHit) {
  TMapManager manager;
  manager.UseDatabase = false;
  TMap* map = TMap::Create(manager);
  TMapLayerGroup* group = map->AddLayerGroup("Farm");
  TMapObject* a = TMapObject::Create(group->AddLayer("Paddocks"), otPolygon);
  TMapObject* b = TMapObject::Create(group->AddLayer("Fences"), otLine);
  for (TMapObject* o : {a, b}) {
    o->AddPoint(0, 0, 0);
    o->AddPoint(100, 0, 0);
    o->AddPoint(100, 100, 0);
  }
  // The chooser lists the objects in the order given, one row each, with columns for type, point
  // count, layer and area.
  ui::ChooseObjectForm form({a, b});
  ASSERT_EQ(form.grid->rowCount(), 2);
  EXPECT_EQ(form.grid->horizontalHeaderItem(3)->text(), "Area");
  EXPECT_EQ(form.grid->item(0, 0)->text(), "Polygon");
  // Row 1 is the line b, with three points, in the layer "Fences".
  EXPECT_EQ(form.grid->item(1, 1)->text(), "3");
  EXPECT_EQ(form.grid->item(1, 2)->text(), "Fences");
  EXPECT_EQ(form.grid->item(0, 3)->text(), a->AreaText());
  form.grid->selectRow(1);
  // chosen() returns the object behind the selected row.
  EXPECT_EQ(form.chosen(), b);
}

// The desktop program's window: draw a polygon, move a vertex, undo with Ctrl+Z and save.
TEST(EditView, DrawMoveUndoAndSaveInTheMainWindow) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Mapping.db");
  int32_t mapID = 0, objectID = 0;
  TMapPoint drawn{};
  {
    // The window lives in an inner block, so it is destroyed before the saved file is opened again
    // below.
    ui::MainWindow window(path);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ScriptedPrompts prompts;  // after the window's own prompts: no dialog opens
    ScopedPrompts scope(prompts);
    ui::TMapView* view = window.mapView();
    TMapViewState& s = view->State();
    TMap* map = s.PrimaryMap();
    ASSERT_TRUE(map);
    mapID = map->MapID();
    TMapLayer* layer = nullptr;
    // The last visible layer with the edit flag is taken as the layer to draw into.
    for (const TLayerEntry& e : s.LayerEntries())
      if (e.Visible && e.Layer->HasFlag(TMapLayer::lfEdit)) layer = e.Layer;
    ASSERT_TRUE(layer);
    const int objectsBefore = layer->ObjectCount();
    s.Edit().SetActiveLayer(layer);
    EXPECT_EQ(window.layerPanelText(), layer->Group()->Name() + " - " + layer->Name());
    window.showDrawingTools();
    ASSERT_TRUE(window.drawingTools());
    window.drawingTools()->objectButtons->button(2001)->click();  // "Polygon": creating starts
    EXPECT_EQ(s.EditMode(), emCreateObject);
    for (const QPoint& p : {QPoint(200, 200), QPoint(400, 210), QPoint(380, 400), QPoint(210, 380)})
      QTest::mouseClick(view, Qt::LeftButton, {}, p);
    // Four left clicks place the vertices, and the right click ends the polygon.
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(210, 380));
    ASSERT_EQ(layer->ObjectCount(), objectsBefore + 1);
    TMapObject* poly = layer->Objects()[layer->ObjectCount() - 1];
    objectID = poly->ObjectID();
    // Vertex 1 is the one clicked at (400, 210). It is kept to check the undo and, later, the
    // reloaded map.
    drawn = poly->Point(1);
    EXPECT_TRUE(window.objectPanelText().startsWith("Polygon - " + layer->Name() + " - "))
        << window.objectPanelText().toStdString();
    EXPECT_TRUE(window.objectPanelText().contains(" ha")) << window.objectPanelText().toStdString();

    // Pressing on vertex 1 and dragging it moves the point, which names the undo action "Move
    // Point".
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(400, 210));
    QTest::mouseMove(view, QPoint(450, 230));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(450, 230));
    EXPECT_NE(poly->Point(1).X, drawn.X);
    EXPECT_EQ(window.undoAction()->text(), "&Undo Move Point");
    // The undo is reached through the window's Ctrl+Z, and it leaves a redo of the same name.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(poly->Point(1).X, drawn.X);
    EXPECT_EQ(poly->Point(1).Y, drawn.Y);
    EXPECT_EQ(window.redoAction()->text(), "&Redo Move Point");

    // The Drawing Tools keys, and the Measuring window.
    QTest::keyClick(&window, Qt::Key_S);
    // The S key puts the view in select mode and checks mode button 99. Key 4 then chooses lines
    // and starts creating.
    EXPECT_EQ(s.EditMode(), emSelectObject);
    EXPECT_TRUE(window.drawingTools()->modeButtons->button(99)->isChecked());
    QTest::keyClick(&window, Qt::Key_4);
    EXPECT_EQ(s.Edit().CreateType, otLine);
    EXPECT_EQ(s.EditMode(), emCreateObject);
    // Two clicks 200 pixels apart on one row measure due east, a bearing of 90°. With a single
    // segment, the distance equals the cumulative total.
    s.SetEditMode(emMeasureDistance);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(100, 500));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(300, 500));
    ASSERT_TRUE(window.measuring() && window.measuring()->isVisible());
    EXPECT_EQ(window.measuring()->bearingText->text(), QString::fromUtf8("E  (90.00\u00B0)"));
    EXPECT_EQ(window.measuring()->distanceText->text(), window.measuring()->cumulativeText->text());
    window.measuring()->hide();
    // Hiding the measuring window returns the view to select mode.
    EXPECT_EQ(s.EditMode(), emSelectObject);
    s.SaveMaps();
  }
  // The saved map as the next run reads it.
  auto loader = std::make_unique<TMapDatabase>();
  // A fresh manager and loader read the file as a new run would, so no object is shared with the
  // closed window.
  auto manager = std::make_unique<TMapManager>();
  OpenMappingDatabase(path, *manager, *loader);
  TMap* map = manager->GetMap(mapID);
  ASSERT_TRUE(map);
  // Every layer is loaded before the object is looked up by its ID.
  for (TMapLayerGroup* g : map->LayerGroups())
    for (TMapLayer* l : g->Layers()) l->EnsureLoaded();
  TMapObject* poly = manager->FindObject(objectID);
  ASSERT_TRUE(poly);
  // The polygon is stored with four points, and vertex 1 is back at its drawn place because the
  // move was undone.
  EXPECT_EQ(poly->PointCount(), 4);
  EXPECT_EQ(poly->Point(1).X, drawn.X);
  EXPECT_EQ(poly->Point(1).Y, drawn.Y);
  // The manager and loader are dropped before the config locations and connections are cleared.
  manager.reset();
  loader.reset();
  ClearConfigLocations();
  CloseAllConnections();
}

}  // namespace
}  // namespace trevanix::test
