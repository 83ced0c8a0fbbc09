// Editing without a display: creating every object type with the mouse, vertex editing with
// undo and redo, picking, the editing commands and measuring.
#include "TempMappingDatabase.h"
#include "base/UserPrompts.h"
#include "geo/GeometryTools.h"
#include "render/MapEdit.h"
#include "render/ViewText.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

using Points = std::vector<std::array<double, 3>>;

// Copies only X, Y and Z of each vertex into plain triples, so whole vertex lists can be compared
// with EXPECT_EQ and kept as snapshots of an object between edits.
Points PointsOf(TMapObject* o) {
  Points out;
  for (const TMapPoint& p : o->Points()) out.push_back({p.X, p.Y, p.Z});
  return out;
}

// A map, a layer and a view of 801 x 601 pixels; grid maps show 1 metre a pixel.
struct Scene {
  // Holds the replies queued with reply() and records every question and message shown; tests read
  // prompts.questions and prompts.messages afterwards.
  ScriptedPrompts prompts;
  // Members are built in declaration order, so prompts exists before this scope installs it and
  // outlives it when the scene is torn down.
  ScopedPrompts scope{prompts};
  // Not owned: the manager passed in must outlive the scene, which is why tests declare OwnManager
  // or the database before the Scene.
  TMapManager& manager;
  TMap* map = nullptr;
  TMapLayer* layer = nullptr;
  std::unique_ptr<TMapViewState> view;

  // The default extent is West 0, North 600, East 800, South 0, so on the 801 x 601 pixel view one
  // pixel is one map unit; other systems pass their own extent.
  explicit Scene(TMapManager& m, TMapCoordSystem system = mcMGA94, TMapRect extent = {0, 600, 800, 0}) : manager(m) {
    map = TMap::Create(manager);
    map->SetCoordSystem(system);
    layer = map->AddLayerGroup("Farm")->AddLayer("Paddocks");
    view = std::make_unique<TMapViewState>(&manager);
    view->Resize(801, 601);
    view->AddMap(map);
    view->SetExtent(extent.West, extent.North, extent.East, extent.South);
  }
  TMapEdit& edit() { return view->Edit(); }
  // Modifiers are always empty; the button defaults to the left one, and only press can send a
  // right click.
  void press(int x, int y, TMouseButton b = TMouseButton::Left) { view->MousePress(b, x, y, {}); }
  void release(int x, int y) { view->MouseRelease(TMouseButton::Left, x, y, {}); }
  void click(int x, int y) {
    press(x, y);
    release(x, y);
  }
  // Sends one move at the integer midpoint and one at the end before releasing, e.g. drag(103,
  // 200, 80, 200) passes through (91, 200) on its way to (80, 200).
  void drag(int x0, int y0, int x1, int y1) {
    press(x0, y0);
    view->MouseMove((x0 + x1) / 2, (y0 + y1) / 2, {});
    view->MouseMove(x1, y1, {});
    release(x1, y1);
  }
  // Map to pixel position; a failed conversion is recorded as a test failure but a default QPoint
  // is still returned.
  QPoint px(double X, double Y) {
    QPoint p;
    EXPECT_TRUE(view->MapLPtoDP(X, Y, p));
    return p;
  }
  // Pixel to map position, the inverse of px; most tests express geometry in pixels and convert
  // through here.
  TMapXY world(int x, int y) {
    TMapXY p;
    EXPECT_TRUE(view->MapDPtoLP(x, y, p));
    return p;
  }
  // Builds the object straight through the model, not through the editing tools, so nothing is
  // recorded in the edit history; every point gets Z 0 and the bounds are recalculated once all
  // points are in.
  TMapObject* add(TMapLayer* l, int32_t type, std::initializer_list<QPoint> pixels) {
    TMapObject* o = TMapObject::Create(l, type);
    for (const QPoint& q : pixels) {
      const TMapXY w = world(q.x(), q.y());
      o->AddPoint(w.X, w.Y, 0);
    }
    o->RecalcBounds();
    return o;
  }
};

// Counts the rows of a table in the local mapping database, or gives -1 when the query returns no
// row.
int64_t TotalRows(const char* table) {
  QSqlQuery q = FetchSQL(QStringLiteral("SELECT count(*) FROM ") + table, {}, dbnames::MappingLocal);
  return q.next() ? q.value(0).toLongLong() : -1;
}

// A manager that does not use the database, for tests that never save or reopen.
struct OwnManager {
  TMapManager manager;
  OwnManager() { manager.UseDatabase = false; }
};

// ---- creating ----------------------------------------------------------------------------------

TEST(Edit, CreationLifecycleOfEveryCreatableType) {
  // How the drawing is ended after the clicks: left as it is, with a right click, or with the
  // Escape key.
  enum End { kNothing, kRight, kEscape };
  // One row per scenario: the replies are consumed in order by the prompts the clicks raise, and
  // after is the edit mode expected once the drawing has ended.
  const struct Case {
    const char* what;
    int32_t type;
    int clicks;
    End end;
    std::vector<ScriptedPrompts::Reply> replies;
    int accepted;  // objects announced through OnNewObject
    int points;    // vertices of each accepted object
    TMapEditMode after;
  } cases[] = {
      {"polygon of three, right click", otPolygon, 3, kRight, {}, 1, 3, emMovePoint},
      {"polygon of two, right click", otPolygon, 2, kRight, {}, 0, 0, emCreateObject},
      {"polygon of four, Escape", otPolygon, 4, kEscape, {}, 0, 0, emCreateObject},
      {"line of two, right click", otLine, 2, kRight, {}, 1, 2, emMovePoint},
      {"line of one, right click", otLine, 1, kRight, {}, 0, 0, emCreateObject},
      {"line of three, Escape", otLine, 3, kEscape, {}, 0, 0, emCreateObject},
      {"circle: the second click completes it", otCircle, 2, kNothing, {}, 1, 2, emMovePoint},
      {"circle of one, right click", otCircle, 1, kRight, {}, 0, 0, emCreateObject},
      {"rectangle: the second click completes it", otRectangle, 2, kNothing, {}, 1, 2, emMovePoint},
      {"rectangle of one, right click", otRectangle, 1, kRight, {}, 0, 0, emCreateObject},
      {"rectangle of one, Escape", otRectangle, 1, kEscape, {}, 0, 0, emCreateObject},
      {"points: one per click, creation goes on", otPoint, 3, kNothing, {}, 3, 1, emCreateObject},
      {"symbol: one click", otSymbol, 1, kNothing, {}, 1, 1, emMovePoint},
      {"label with its text", otLabel, 1, kNothing, {QString("Dam")}, 1, 1, emMovePoint},
      {"label, text cancelled", otLabel, 1, kNothing, {ScriptedPrompts::Cancelled{}}, 0, 0, emCreateObject},
      {"label, empty text asked again", otLabel, 1, kNothing, {QString(), QString("Gate")}, 1, 1, emMovePoint},
      {"note: the second click asks its text", otNote, 2, kNothing, {QString("Check the trough")}, 1, 2, emMovePoint},
      {"note, text cancelled", otNote, 2, kNothing, {ScriptedPrompts::Cancelled{}}, 0, 0, emMovePoint},
  };
  // Each case gets its own manager and scene, so identifiers, history and queued replies never
  // carry over between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnManager m;
    Scene s(m.manager);
    // Replies must be queued before the clicks, since the label and note texts are asked for
    // during them; "empty text asked again" uses two replies for one click.
    for (const auto& r : c.replies) s.prompts.reply(r);
    std::vector<int32_t> announced;
    // Records the identifier of each object the editor announces as created; the bool flag passed
    // in is left untouched.
    s.edit().OnNewObject = [&](TMapObject& o, bool&) { announced.push_back(o.ObjectID()); };
    s.edit().SetActiveLayer(s.layer);
    s.edit().SetCreateType(c.type);
    s.view->SetEditMode(emCreateObject);
    // Clicks fall at (100,100), (250,180), (400,140) and (550,220) for i = 0 to 3, distinct and
    // not on one line, so a three-point polygon has an area.
    for (int i = 0; i < c.clicks; ++i) s.click(100 + 150 * i, 100 + 60 * (i % 2) + 20 * i);
    // The right click lands at (700,500), away from every vertex clicked above.
    if (c.end == kRight) s.press(700, 500, TMouseButton::Right);
    if (c.end == kEscape) {
      // Key reports true when the editor handled the key.
      EXPECT_TRUE(s.edit().Key(Qt::Key_Escape));
    }
    EXPECT_EQ(s.view->EditMode(), c.after);
    // Leaving the mode announces nothing more and keeps what was accepted.
    s.view->SetEditMode(emSelectObject);
    s.view->SetEditMode(emMovePoint);
    EXPECT_EQ(int(announced.size()), c.accepted);
    // A set of the identifiers as large as the list means no object was announced twice.
    EXPECT_EQ(std::set<int32_t>(announced.begin(), announced.end()).size(), announced.size());
    EXPECT_EQ(s.layer->ObjectCount(), c.accepted);
    for (TMapObject* o : s.layer->Objects()) {
      EXPECT_EQ(o->ObjectType(), c.type);
      EXPECT_EQ(o->PointCount(), c.points);
      EXPECT_TRUE(o->IsValid());
    }
    // The editor's own list of new objects must hold the same identifiers in the same order as the
    // announcements.
    EXPECT_EQ(s.edit().NewObjects, announced);
    EXPECT_EQ(s.edit().History().count(), c.accepted);  // each creation is one step
    // Every scripted reply was used; a leftover reply would mean a prompt the case expected never
    // came.
    EXPECT_TRUE(s.prompts.replies.empty());
  }
}

// Entering creation mode with no active layer throws at once, before any click.
TEST(Edit, CreationNeedsAnEditableLayerAndNamesItAsText) {
  OwnManager m;
  Scene s(m.manager);
  s.edit().SetCreateType(otPolygon);
  try {
    s.view->SetEditMode(emCreateObject);
    ADD_FAILURE() << "no active layer";
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), "Please pick a layer to draw onto first...");
  }
  // The format specifiers in the name check that the layer name is put into the message as literal
  // text.
  TMapLayer* locked = s.layer->Group()->AddLayer("Bore %s 100%d");
  s.edit().SetActiveLayer(locked);
  s.view->SetEditMode(emCreateObject);
  // Editing is turned off only after the mode was entered, so the refusal has to come at the
  // click, not at the mode change.
  locked->SetFlag(TMapLayer::lfEdit, false);
  try {
    s.click(100, 100);
    ADD_FAILURE() << "locked layer";
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(),
              "You cannot manually edit the layer \"Bore %s 100%d\".\r\rPlease choose another layer to draw/edit.");
  }
  EXPECT_EQ(locked->ObjectCount(), 0);
}

// While drawing, the object panel hears the length and area with the mouse as the next
// vertex; the object and its layer's bounds are left as they are.
TEST(Edit, LiveMeasuresWhileDrawingLeaveTheObjectAlone) {
  OwnManager m;
  Scene s(m.manager);
  QString info;
  // Keeps only the object-info statistic when it arrives as text; other statistics and data kinds
  // are ignored.
  s.view->OnStatistics = [&](TStatisticID id, const TStatisticData& data) {
    if (id == siObjectInfo && std::holds_alternative<QString>(data)) info = std::get<QString>(data);
  };
  s.edit().SetActiveLayer(s.layer);
  s.edit().SetCreateType(otPolygon);
  s.view->SetEditMode(emCreateObject);
  s.click(100, 100);
  s.click(300, 100);
  // Bounds are taken before the mouse moves, to show that the rubber-band vertex does not widen
  // them.
  const TMapRect bounds = s.layer->Bounds();
  s.view->MouseMove(300, 500, {});
  // With (100,100), (300,100) and the mouse at (300,500), the triangle is 200 m by 400 m: area
  // 40000 m², 4.00 Ha; perimeter 200 + 400 + 447.21 = 1047.21 m.
  EXPECT_EQ(info, "4.00 Ha, Perimeter:1047.21 Metres") << info.toStdString();
  // The object being drawn is the selected one and still has only its two clicked vertices.
  EXPECT_EQ(s.view->SelectedObject->PointCount(), 2);
  EXPECT_TRUE(SameMapRect(s.layer->Bounds(), bounds));
}

// An undone creation takes the object away and a redo brings it back under its identifier.
TEST(Edit, UndoAndRedoOfACreation) {
  OwnManager m;
  Scene s(m.manager);
  s.edit().SetActiveLayer(s.layer);
  s.edit().SetCreateType(otLine);
  s.view->SetEditMode(emCreateObject);
  s.click(100, 100);
  s.click(300, 200);
  // The right click ends the two-point line; its position at (0,0) plays no part.
  s.press(0, 0, TMouseButton::Right);
  ASSERT_EQ(s.layer->ObjectCount(), 1);
  const int32_t id = s.layer->Objects()[0]->ObjectID();
  const Points drawn = PointsOf(s.layer->Objects()[0]);
  EXPECT_EQ(s.edit().History().undoText(), "Create Line");
  s.edit().Undo();
  EXPECT_EQ(s.layer->ObjectCount(), 0);
  // Undoing the creation also clears the selection, so no pointer to the removed object is left
  // behind.
  EXPECT_EQ(s.view->SelectedObject, nullptr);
  s.edit().Redo();
  ASSERT_EQ(s.layer->ObjectCount(), 1);
  // Redo gives the object back its old identifier, not a new one.
  EXPECT_EQ(s.layer->Objects()[0]->ObjectID(), id);
  EXPECT_EQ(PointsOf(s.layer->Objects()[0]), drawn);
}

// ---- vertex editing ------------------------------------------------------------------------------

// Undoes the last steps one by one, checking the vertices against the state before each,
// then redoes them, checking the state after each. states[0] is before the first step.
void UndoRedoExactly(Scene& s, int32_t id, const std::vector<Points>& states) {
  // Preconditions: the object's vertices now equal states.back() and the last states.size() - 1
  // steps in the history are the edits between consecutive states.
  const int steps = int(states.size()) - 1;
  // The post-decrement runs i from steps - 1 down to 0: with three states, steps is 2, the first
  // undo must give states[1] and the second states[0].
  for (int i = steps; i-- > 0;) {
    s.edit().Undo();
    // An ASSERT here only returns from this helper; the calling test carries on.
    ASSERT_TRUE(s.manager.FindObject(id));
    EXPECT_EQ(PointsOf(s.manager.FindObject(id)), states[size_t(i)]) << "after undoing step " << i + 1;
  }
  // Redo then walks forward again, step i giving states[i], ending where it started.
  for (int i = 1; i <= steps; ++i) {
    s.edit().Redo();
    EXPECT_EQ(PointsOf(s.manager.FindObject(id)), states[size_t(i)]) << "after redoing step " << i;
  }
}

// Expected text for a refused delete on a polygon outline, matched word for word; \r\r separates
// its paragraphs.
const char* const kRefusedThree =
    "Point not deleted - You can't have less than three points!\r\rHint: use the delete object button if you want to "
    "totally remove the it.";
// The same refusal for a line, which keeps at least two points.
const char* const kRefusedTwo =
    "Point not deleted - You can't have less than two points!\r\rHint: use the delete object button if you want to "
    "totally remove the it.";

TEST(Edit, VertexEditingOnAPolygonAndALineIsSavedAndUndoneExactly) {
  TempMappingDatabase db;
  int32_t mapID = 0, polyID = 0, lineID = 0;
  Points polyFinal, lineBeforeLastStep;
  {
    Scene s(*db.manager);
    TMapObject* poly = s.add(s.layer, otPolygon, {{100, 100}, {300, 100}, {300, 300}, {100, 300}});
    TMapObject* line = s.add(s.layer, otLine, {{100, 450}, {400, 450}, {700, 450}});
    // Saving first makes the objects unmodified, so the edits below are what mark them modified
    // again.
    s.map->Save();
    mapID = s.map->MapID();
    polyID = poly->ObjectID();
    lineID = line->ObjectID();
    ASSERT_FALSE(poly->Modified());
    s.edit().SetActiveLayer(s.layer);
    s.edit().Select(poly);

    std::vector<Points> states{PointsOf(poly)};
    s.view->SetEditMode(emInsertPoint);
    // Near the closing edge (100,300)-(100,100): the new vertex goes in front.
    s.drag(103, 200, 80, 200);
    ASSERT_EQ(poly->PointCount(), 5);
    EXPECT_EQ(poly->Point(0).X, s.world(80, 200).X);
    EXPECT_EQ(poly->Point(0).Y, s.world(80, 200).Y);
    EXPECT_EQ(PointsOf(poly)[1], states[0][0]);
    EXPECT_EQ(s.view->EditMode(), emInsertPoint);
    states.push_back(PointsOf(poly));
    // Halfway along the edge (100,100)-(300,100), now vertices 1 and 2.
    s.drag(200, 104, 200, 60);
    ASSERT_EQ(poly->PointCount(), 6);
    EXPECT_EQ(poly->Point(2).Y, s.world(200, 60).Y);
    states.push_back(PointsOf(poly));
    s.view->SetEditMode(emMovePoint);
    s.drag(300, 300, 340, 330);
    EXPECT_EQ(poly->Point(4).X, s.world(340, 330).X);
    states.push_back(PointsOf(poly));
    s.view->SetEditMode(emDeletePoint);
    // Each of the three added or moved vertices is deleted with its own click, each one an
    // undoable step with its own snapshot.
    for (const QPoint& v : {QPoint(80, 200), QPoint(200, 60), QPoint(340, 330)}) {
      s.click(v.x(), v.y());
      states.push_back(PointsOf(poly));
    }
    ASSERT_EQ(poly->PointCount(), 3);
    // Only (100,100), (300,100) and (100,300) are left, so this delete is refused with a message
    // and no step is recorded.
    s.click(100, 100);
    EXPECT_EQ(poly->PointCount(), 3);
    ASSERT_EQ(s.prompts.messages.size(), 1);
    EXPECT_EQ(s.prompts.messages.back(), kRefusedThree);
    EXPECT_TRUE(poly->Modified());
    // Six steps: two inserts, one move and three deletes; the refused delete adds none.
    EXPECT_EQ(s.edit().History().count(), 6);
    UndoRedoExactly(s, polyID, states);
    polyFinal = PointsOf(poly);

    s.edit().Select(line);
    s.view->SetEditMode(emInsertPoint);
    states = {PointsOf(line)};
    // The press is 2 pixels below the first segment (100,450)-(400,450), so the new vertex goes in
    // as vertex 1.
    s.drag(250, 452, 250, 420);
    ASSERT_EQ(line->PointCount(), 4);
    EXPECT_EQ(line->Point(1).Y, s.world(250, 420).Y);
    states.push_back(PointsOf(line));
    s.view->SetEditMode(emMovePoint);
    s.drag(700, 450, 720, 480);
    states.push_back(PointsOf(line));
    s.view->SetEditMode(emDeletePoint);
    s.click(250, 420);
    states.push_back(PointsOf(line));
    // After these two deletes the line is back to (100,450) and (400,450), and the third click is
    // refused.
    s.click(720, 480);
    states.push_back(PointsOf(line));
    ASSERT_EQ(line->PointCount(), 2);
    s.click(100, 450);
    EXPECT_EQ(line->PointCount(), 2);
    EXPECT_EQ(s.prompts.messages.back(), kRefusedTwo);
    UndoRedoExactly(s, lineID, states);

    // The line is saved in its final two-point state before the undo below.
    s.map->Save();
    // An undone step that was saved is saved back by the next save.
    s.edit().Undo();
    lineBeforeLastStep = PointsOf(line);
    EXPECT_EQ(lineBeforeLastStep, states[states.size() - 2]);
    EXPECT_TRUE(line->Modified());
    s.map->Save();
  }
  // As the next run of the program reads them.
  db.Reopen();
  TMap* map = db.manager->GetMap(mapID);
  ASSERT_TRUE(map);
  // The layer's objects are loaded before the manager is asked to find them.
  map->FindLayerByName("Paddocks")->EnsureLoaded();
  ASSERT_TRUE(db.manager->FindObject(polyID) && db.manager->FindObject(lineID));
  EXPECT_EQ(PointsOf(db.manager->FindObject(polyID)), polyFinal);
  EXPECT_EQ(PointsOf(db.manager->FindObject(lineID)), lineBeforeLastStep);
}

TEST(Edit, VerticesStayInTheirRingAndATooSmallHoleGoesWhole) {
  OwnManager own;
  Scene s(own.manager);
  // A 400 pixel square with a triangular hole (200,200), (300,200), (250,300) added as a second
  // ring.
  TMapObject* poly = s.add(s.layer, otPolygon, {{100, 100}, {500, 100}, {500, 500}, {100, 500}});
  std::vector<TMapPoint> hole;
  for (const QPoint& q : {QPoint(200, 200), QPoint(300, 200), QPoint(250, 300)}) {
    const TMapXY w = s.world(q.x(), q.y());
    hole.push_back({w.X, w.Y, 0});
  }
  poly->AddRing(hole);
  auto ringSizes = [&] {
    std::vector<int> out;
    // The size of each ring is the difference of its range ends; the outline is ring 0.
    for (int r = 0; r < poly->RingCount(); ++r) out.push_back(poly->RingRange(r).second - poly->RingRange(r).first);
    return out;
  };
  // A click in the hole is outside the polygon.
  s.view->SetEditMode(emMovePoint);
  // At y 240 the hole spans x 220 to 280, so (250,240) lies inside the hole and picks nothing.
  s.click(250, 240);
  EXPECT_EQ(s.edit().Selected(), nullptr);
  s.click(150, 150);
  ASSERT_EQ(s.edit().Selected(), poly);

  std::vector<Points> states{PointsOf(poly)};
  s.view->SetEditMode(emInsertPoint);
  // The closing edge passes x 225.5 at y 251, 1.5 pixels from the press; the vertex joins the end
  // of the hole, index 7 after the outline's 0 to 3.
  s.drag(227, 251, 210, 260);  // on the hole's closing edge (250,300)-(200,200)
  EXPECT_EQ(ringSizes(), (std::vector<int>{4, 4}));
  EXPECT_EQ(poly->Point(7).X, s.world(210, 260).X);  // the hole's new last vertex
  states.push_back(PointsOf(poly));
  // The press is 2 pixels below the hole's first edge, so the vertex goes in after the hole's
  // first vertex, at index 5.
  s.drag(250, 202, 250, 190);  // on the hole's first edge
  EXPECT_EQ(ringSizes(), (std::vector<int>{4, 5}));
  EXPECT_EQ(poly->Point(5).Y, s.world(250, 190).Y);
  states.push_back(PointsOf(poly));

  s.view->SetEditMode(emDeletePoint);
  // Deleting the two added vertices takes the hole back to three without any question.
  s.click(250, 190);
  s.click(210, 260);
  EXPECT_EQ(ringSizes(), (std::vector<int>{4, 3}));
  EXPECT_TRUE(s.prompts.questions.isEmpty());
  // Three left: the hole goes as a whole, only when the user says so.
  s.prompts.reply(false);
  s.click(200, 200);
  EXPECT_EQ(ringSizes(), (std::vector<int>{4, 3}));
  ASSERT_EQ(s.prompts.questions.size(), 1);
  EXPECT_EQ(s.prompts.questions.back(), "A hole can't have less than three points.\r\rDelete this hole?");
  s.prompts.reply(true);
  s.click(200, 200);
  EXPECT_EQ(ringSizes(), (std::vector<int>{4}));
  // With the hole gone, the outline falls from four to three points and refuses any further
  // deletes.
  s.click(100, 100);  // the outline keeps its three-point rule
  EXPECT_EQ(ringSizes(), (std::vector<int>{3}));
  // Undo brings the hole back with its ring.
  s.edit().Undo();
  s.edit().Undo();
  EXPECT_EQ(ringSizes(), (std::vector<int>{4, 3}));
  s.edit().Undo();
  s.edit().Undo();
  EXPECT_EQ(ringSizes(), (std::vector<int>{4, 5}));
  EXPECT_EQ(PointsOf(poly), states[2]);
}

// A deletion that was saved and then undone is written back by the next save, under the
// object's own identifier; so is a creation undone after its save (the rows go again).
TEST(Edit, SavedDeletionsAndCreationsUndoneAreSavedBack) {
  TempMappingDatabase db;
  int32_t mapID = 0, keptID = 0, madeID = 0;
  Points kept;
  {
    Scene s(*db.manager);
    // The polygon is kept by identifier; the line stays untouched as the second saved object.
    TMapObject* o = s.add(s.layer, otPolygon, {{100, 100}, {300, 100}, {300, 300}});
    s.add(s.layer, otLine, {{10, 10}, {50, 50}});
    s.map->Save();
    mapID = s.map->MapID();
    keptID = o->ObjectID();
    kept = PointsOf(o);
    s.edit().SetActiveLayer(s.layer);
    s.edit().Select(o);
    // The reply answers the confirmation that DeleteSelected asks.
    s.prompts.reply(true);
    s.edit().DeleteSelected();
    s.edit().CreatePointAt(s.world(400, 400).X, s.world(400, 400).Y);
    // The newly created point is the last object in the layer.
    madeID = s.layer->Objects()[s.layer->ObjectCount() - 1]->ObjectID();
    s.map->Save();
    // After this save the table holds the line and the new point; the deleted polygon's row is
    // gone.
    EXPECT_EQ(TotalRows("Objects"), 2);
    s.edit().Undo();  // the point goes
    s.edit().Undo();  // the polygon comes back
    // This save must write the polygon back and remove the point's row.
    s.map->Save();
  }
  db.Reopen();
  TMap* map = db.manager->GetMap(mapID);
  ASSERT_TRUE(map);
  TMapLayer* layer = map->FindLayerByName("Paddocks");
  layer->EnsureLoaded();
  EXPECT_EQ(layer->ObjectCount(), 2);
  ASSERT_TRUE(db.manager->FindObject(keptID));
  // The restored polygon comes back first in its layer, ahead of the line, as it was before its
  // deletion.
  EXPECT_EQ(layer->Objects().IndexOf(db.manager->FindObject(keptID)), 0);  // in its old place
  EXPECT_EQ(PointsOf(db.manager->FindObject(keptID)), kept);
  EXPECT_FALSE(db.manager->FindObject(madeID));
}

TEST(Edit, TextAndStyleEditsAreUndone) {
  OwnManager m;
  Scene s(m.manager);
  TMapObject* label = TMapObject::Create(s.layer, otLabel);
  TMapPointText t;
  t.X = 100, t.Y = 100, t.Text = "Dam";
  label->AddPoint(t);
  label->RecalcBounds();
  s.edit().Select(label);
  // The reply is the new text EditSelected asks for.
  s.prompts.reply(QString("Old dam"));
  s.edit().EditSelected();  // what a double-click does
  EXPECT_EQ(label->PointText(0), "Old dam");
  EXPECT_EQ(s.edit().History().undoText(), "Edit Text");
  const TMapStyle before = label->Style();
  TMapStyle red = before;
  red.FontColor = 0x0000FF;
  // The style is applied first and then recorded with the old value, so the undo step holds both
  // before and after.
  label->SetStyle(red);
  s.edit().RecordStyle(label, before);
  // Undo runs newest first: the style change, then the text edit; the two redos reapply them in
  // the same order.
  s.edit().Undo();
  EXPECT_EQ(label->Style(), before);
  s.edit().Undo();
  EXPECT_EQ(label->PointText(0), "Dam");
  s.edit().Redo();
  s.edit().Redo();
  EXPECT_EQ(label->PointText(0), "Old dam");
  EXPECT_EQ(label->Style().FontColor, 0x0000FFu);
}

TEST(Edit, TheObjectPanelNamesTypeLayerTextAndMeasure) {
  OwnManager m;
  Scene s(m.manager);
  // At one metre a pixel the square is 200 m a side: 40000 m², 4.0000 ha, perimeter 800 m; the
  // line is 300 m long.
  TMapObject* poly = s.add(s.layer, otPolygon, {{100, 100}, {300, 100}, {300, 300}, {100, 300}});  // 200 m square
  TMapObject* line = s.add(s.layer, otLine, {{100, 400}, {400, 400}});
  // Creates a point with label text; the panel shows that text in quotes instead of a measure.
  TMapObject* bore =
      TMapObject::CreatePoint(s.layer, s.world(500, 500).X, s.world(500, 500).Y, 0, 0, "East bore", 0, 12, fuPoints);
  EXPECT_EQ(ObjectPanelText(*poly), "Polygon - Paddocks - 4.0000 ha, Perimeter:800.00 Metres");
  EXPECT_EQ(ObjectPanelText(*line), "Line - Paddocks - Length:300.00 Metres");
  EXPECT_EQ(ObjectPanelText(*bore), "Point - Paddocks - \"East bore\"");
}

// Escape in the middle of a drag puts the object back as it was and leaves no step behind.
TEST(Edit, EscapeTakesBackADragInProgress) {
  OwnManager m;
  Scene s(m.manager);
  TMapObject* poly = s.add(s.layer, otPolygon, {{100, 100}, {300, 100}, {300, 300}, {100, 300}});
  const Points before = PointsOf(poly);
  s.edit().SetActiveLayer(s.layer);
  s.edit().Select(poly);
  // The same escape is tried in both modes on one polygon, which must be unchanged after each.
  for (TMapEditMode mode : {emMovePoint, emInsertPoint}) {
    SCOPED_TRACE(int(mode));
    s.view->SetEditMode(mode);
    // (300,300) is a corner to move; (300,200) lies on the edge (300,100)-(300,300), where a
    // vertex is inserted.
    const int y = mode == emMovePoint ? 300 : 200;  // a vertex to move; an edge to insert into
    s.press(300, y);
    s.view->MouseMove(340, 240, {});
    EXPECT_NE(PointsOf(poly), before);
    // Escape arrives while the button is still held; the release after it must not commit the
    // drag.
    EXPECT_TRUE(s.edit().Key(Qt::Key_Escape));
    s.release(340, 240);
    EXPECT_EQ(PointsOf(poly), before);
    // Nothing was recorded, and the mode and selection stay as they were.
    EXPECT_EQ(s.edit().History().count(), 0);
    EXPECT_EQ(s.view->EditMode(), mode);
    EXPECT_EQ(s.view->SelectedObject, poly);
  }
}

// ---- picking ----------------------------------------------------------------------------------------

TEST(Edit, HitsComeTopMostFirstFromVisibleEditableLayersOnly) {
  OwnManager m;
  Scene s(m.manager);
  TMapLayer* upper = s.layer->Group()->AddLayer("Upper");
  TMapLayer* locked = s.layer->Group()->AddLayer("Locked");
  TMapLayer* hidden = s.layer->Group()->AddLayer("Hidden");
  s.view->FillViewLayersFromMap(s.map);
  // Each square covers (200,200); d shifts only the first two corners so the objects differ.
  auto square = [&](TMapLayer* l, int d) {
    return s.add(l, otPolygon, {{100 + d, 100}, {300, 100 + d}, {300, 300}, {100, 300}});
  };
  TMapObject* bottom = square(s.layer, 0);
  TMapObject* under = square(upper, 5);
  TMapObject* over = square(upper, 10);
  square(locked, 0);
  square(hidden, 0);
  // The locked layer is turned off for editing and the hidden one only hidden in the view; objects
  // on neither may be hit.
  locked->SetFlag(TMapLayer::lfEdit, false);
  s.view->SetLayerVisible(hidden, false);
  // Pixel (200,200) hits three objects: later layers come first and, within a layer, later objects
  // first.
  EXPECT_EQ(s.edit().HitObjects(nullptr, nullptr, 200, 200), (std::vector<TMapObject*>{over, under, bottom}));
  // A layer argument keeps only that layer's hits; an object argument tests only that object.
  EXPECT_EQ(s.edit().HitObjects(s.layer, nullptr, 200, 200), (std::vector<TMapObject*>{bottom}));
  EXPECT_EQ(s.edit().HitObjects(nullptr, under, 200, 200), (std::vector<TMapObject*>{under}));
  // Bringing an object to the front of its layer puts it first.
  s.edit().Select(under);
  // Bringing under to the front of its layer puts it ahead of over.
  s.edit().BringToFront();
  EXPECT_EQ(s.edit().HitObjects(nullptr, nullptr, 200, 200).front(), under);
  EXPECT_TRUE(s.edit().HitObjects(nullptr, nullptr, 500, 500).empty());
}

TEST(Edit, ALongSegmentIsPickedAnywhereAlongIt) {
  OwnManager m;
  Scene s(m.manager);
  // One segment 780 pixels long along y 300.
  TMapObject* line = s.add(s.layer, otLine, {{10, 300}, {790, 300}});
  // 780 pixels: samples 52 pixels apart would miss a click 4 pixels off the line between them.
  for (int x : {36, 205, 400, 621, 785}) {
    SCOPED_TRACE(x);
    // Clicks 4 and 8 pixels off the line hit, 10 pixels off misses, at every sample along it.
    EXPECT_TRUE(s.edit().HitTest(line, x, 304));
    EXPECT_TRUE(s.edit().HitTest(line, x, 292));
    EXPECT_FALSE(s.edit().HitTest(line, x, 310));
    // GetNearest takes a map point; at one metre a pixel, 4 pixels off gives a distance of 4 and
    // index 1 on this single segment.
    const auto n = s.edit().GetNearest(line, s.world(x, 304));
    ASSERT_TRUE(n);
    EXPECT_NEAR(n->distance, 4, 0.01);
    EXPECT_EQ(n->index, 1);
  }
  EXPECT_FALSE(s.edit().HitTest(line, 0, 300));  // 10 pixels beyond its end
  // A null object is refused with ECoordsError, not answered with an empty result.
  EXPECT_THROW(s.edit().GetNearest(nullptr, {0, 0}), ECoordsError);
}

// A label is picked on its text, not only at its point.
TEST(Edit, ALabelIsPickedOnItsText) {
  OwnManager m;
  Scene s(m.manager);
  // The label is anchored at pixel (200,200) and its text runs to the right.
  const TMapXY at = s.world(200, 200);
  TMapObject* label = TMapObject::Create(s.layer, otLabel);
  TMapStyle st = label->Style();
  st.FontUnits = fuPoints;
  st.FontHeight = 12;  // 16 pixels a line
  label->SetStyle(st);
  TMapPointText t;
  t.X = at.X, t.Y = at.Y, t.Text = "Top dam paddock";
  label->AddPoint(t);
  label->RecalcBounds();
  // (260,208) is on the text line, (260,240) lies below it and (420,208) beyond the text's end.
  EXPECT_TRUE(s.edit().HitTest(label, 260, 208));   // on the text
  EXPECT_TRUE(s.edit().HitTest(label, 203, 203));   // at its point
  EXPECT_FALSE(s.edit().HitTest(label, 260, 240));  // below the line
  EXPECT_FALSE(s.edit().HitTest(label, 420, 208));  // beyond the text
  st.FontUnits = fuMetres;
  // Font height in metres scales with the map, so 40 m is 40 pixels here: 30 pixels below the
  // point still hits, 50 does not.
  st.FontHeight = 40;  // 40 pixels on this map
  label->SetStyle(st);
  EXPECT_TRUE(s.edit().HitTest(label, 300, 230));
  EXPECT_FALSE(s.edit().HitTest(label, 300, 250));
}

TEST(Edit, SeveralHitsOpenTheChooserAndOneDoesNot) {
  OwnManager m;
  Scene s(m.manager);
  // Squares a and b overlap only within pixels 200 to 300 in both directions.
  TMapObject* a = s.add(s.layer, otPolygon, {{100, 100}, {300, 100}, {300, 300}, {100, 300}});
  TMapObject* b = s.add(s.layer, otPolygon, {{200, 200}, {400, 200}, {400, 400}, {200, 400}});
  s.view->SetEditMode(emSelectObject);
  s.click(150, 150);  // only a: nothing is asked (an unscripted question would raise)
  EXPECT_EQ(s.view->SelectedObject, a);
  EXPECT_TRUE(s.prompts.questions.empty());
  // A selection switches to vertex editing, so the mode is set back to selection before each later
  // click.
  EXPECT_EQ(s.view->EditMode(), emMovePoint);
  s.view->SetEditMode(emSelectObject);
  // The chooser lists hits top-most first, so b is row 1 and a row 2.
  s.prompts.reply(QStringList{"2."});  // the second row: a, under b
  s.click(250, 250);
  EXPECT_EQ(s.prompts.questions, QStringList{"Choose Object"});
  EXPECT_EQ(s.view->SelectedObject, a);
  s.view->SetEditMode(emSelectObject);
  s.prompts.reply(QStringList{"1."});
  s.click(250, 250);
  EXPECT_EQ(s.view->SelectedObject, b);
  s.view->SetEditMode(emSelectObject);
  // Cancelling the chooser leaves nothing selected.
  s.prompts.reply(ScriptedPrompts::Cancelled{});
  s.click(250, 250);
  EXPECT_EQ(s.view->SelectedObject, nullptr);
}

// ---- the commands -------------------------------------------------------------------------------------

TEST(Edit, DeleteMoveAndReorderAreUndone) {
  OwnManager m;
  Scene s(m.manager);
  TMapLayer* other = s.layer->Group()->AddLayer("Dams");
  TMapObject* first = s.add(s.layer, otLine, {{10, 10}, {50, 50}});
  // CreatePoint also makes a label object, reached through the point's ExtraID; the layer then
  // holds first, point, label, last.
  TMapObject* point =
      TMapObject::CreatePoint(s.layer, s.world(200, 200).X, s.world(200, 200).Y, 0, 0, "Bore", 0, 12, fuPoints);
  TMapObject* label = s.layer->FindObject(point->ExtraID());
  ASSERT_TRUE(label);
  TMapObject* last = s.add(s.layer, otLine, {{600, 10}, {650, 50}});
  const int32_t pointID = point->ObjectID(), labelID = label->ObjectID();
  const Points pointAt = PointsOf(point), labelAt = PointsOf(label);

  // Dragging the point takes its label along; one undo puts both back.
  s.edit().SetActiveLayer(s.layer);
  s.edit().Select(point);
  s.view->SetEditMode(emMovePoint);
  // The drag moves 30 pixels right and 40 down, so X rises by 30 and Y falls by 40 at one metre a
  // pixel.
  s.drag(200, 200, 230, 240);
  EXPECT_NEAR(point->Point(0).X - pointAt[0][0], 30, 1e-9);
  EXPECT_NEAR(label->Point(0).Y - labelAt[0][1], -40, 1e-9);
  // Point and label move together as one step, undone by a single Undo.
  EXPECT_EQ(s.edit().History().undoText(), "Move Object");
  s.edit().Undo();
  EXPECT_EQ(PointsOf(point), pointAt);
  EXPECT_EQ(PointsOf(label), labelAt);

  // Reordering.
  s.edit().Select(point);
  // Front is the end of the layer's list: index 0 at the back, index 3 at the front among four
  // objects.
  s.edit().SendToBack();
  EXPECT_EQ(s.layer->Objects().IndexOf(point), 0);
  s.edit().BringToFront();
  EXPECT_EQ(s.layer->Objects().IndexOf(point), 3);
  s.edit().Undo();
  s.edit().Undo();
  EXPECT_EQ(s.layer->Objects().IndexOf(point), 1);

  // Another layer.
  s.edit().MoveToLayer(other);
  EXPECT_EQ(point->Layer(), other);
  EXPECT_EQ(s.view->SelectedObject, nullptr);
  s.edit().Undo();
  EXPECT_EQ(point->Layer(), s.layer);
  EXPECT_EQ(s.layer->Objects().IndexOf(point), 1);

  // Deleting asks first and takes the label; undoing brings both back in their places.
  s.edit().Select(point);
  // A refused confirmation leaves all four objects in place.
  s.prompts.reply(false);
  s.edit().DeleteSelected();
  EXPECT_EQ(s.layer->ObjectCount(), 4);
  s.prompts.reply(true);
  // The confirmed delete takes the point and its label, leaving two objects and the selection
  // mode.
  s.edit().DeleteSelected();
  EXPECT_EQ(s.prompts.questions.back(), "Delete the currently select object?");
  EXPECT_EQ(s.layer->ObjectCount(), 2);
  EXPECT_EQ(s.view->EditMode(), emSelectObject);
  s.edit().Undo();
  ASSERT_EQ(s.layer->ObjectCount(), 4);
  TMapObject* back = m.manager.FindObject(pointID);
  ASSERT_TRUE(back && m.manager.FindObject(labelID));
  EXPECT_EQ(s.layer->Objects().IndexOf(back), 1);
  EXPECT_EQ(s.layer->Objects()[0], first);
  EXPECT_EQ(s.layer->Objects()[3], last);
  EXPECT_EQ(PointsOf(back), pointAt);
  EXPECT_EQ(m.manager.FindObject(labelID)->PointText(0), "Bore");
  // The restored object counts as modified, so a later save writes it again.
  EXPECT_TRUE(back->Modified());
  s.edit().Redo();
  EXPECT_EQ(s.layer->ObjectCount(), 2);
  // After the redo nothing is selected; the queued reply is not consumed because a message is
  // shown instead of a question.
  s.prompts.reply(QStringList{"unused"});  // nothing selected: a message, no question
  s.edit().DeleteSelected();
  EXPECT_EQ(s.prompts.messages.back(), "Please choose an object to delete first...");
}

// A stored object that fails the validity test is not dropped behind the user's back.
TEST(Edit, DeselectingAnInvalidStoredObjectAsksFirst) {
  OwnManager m;
  // A geographic map of about a hundredth of a degree across.
  Scene s(m.manager, mcWGS84, {147.0, -35.0, 147.01, -35.01});
  TMapObject* imported = TMapObject::Create(s.layer, otLine);
  // Grid-sized coordinates on a geographic map, so IsValid fails for this line.
  imported->AddPoint(690000, 6100000, 0);  // grid coordinates on a geographic map
  imported->AddPoint(690100, 6100100, 0);
  ASSERT_FALSE(imported->IsValid());
  const int32_t id = imported->ObjectID();
  s.edit().Select(imported);
  s.prompts.reply(false);
  // Deselecting an invalid object asks first; refused, the object stays.
  s.edit().Select(nullptr);
  EXPECT_EQ(s.prompts.questions.size(), 1);
  EXPECT_TRUE(m.manager.FindObject(id));
  s.edit().Select(imported);
  s.prompts.reply(true);
  // Agreed, the object is deleted, and that deletion is an undoable step.
  s.edit().Select(nullptr);
  EXPECT_FALSE(m.manager.FindObject(id));
  s.edit().Undo();
  EXPECT_TRUE(m.manager.FindObject(id));
}

// The radius is set on the ground (through MGA94) on grid and geographic maps alike, and a
// right click without a zoom box tells the circle's centre, radius and area.
TEST(Edit, CircleRadiusOnGridAndGeographicMapsAndItsStatistics) {
  const struct {
    TMapCoordSystem system;
    int zone;
    TMapRect extent;
  } cases[] = {{mcMGA94, 55, {690000, 6100600, 690800, 6100000}}, {mcWGS84, 0, {147.0, -35.0, 147.01, -35.008}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(CoordSystemName(c.system).toStdString());
    OwnManager m;
    Scene s(m.manager, c.system, c.extent);
    s.map->SetZone(c.zone);
    // Pixels (300,300) and (340,260) give a circle whose radius is set exactly below.
    TMapObject* circle = s.add(s.layer, otCircle, {{300, 300}, {340, 260}});
    s.edit().Select(circle);
    TMapXY before;
    ASSERT_TRUE(circle->Centre(before));
    s.prompts.reply(QString("150"));
    // The reply 150 sets a ground radius of 150 m: measure within 0.5 m, area near π × 150² within
    // one percent, centre moved less than 1 cm on the ground.
    s.edit().EditCircleRadius();
    EXPECT_NEAR(circle->Measure(), 150, 0.5);
    EXPECT_NEAR(circle->Area(), 3.14159265 * 150 * 150, 3.14159265 * 150 * 150 * 0.01);
    TMapXY after;
    ASSERT_TRUE(circle->Centre(after));
    EXPECT_LT(GroundDistance(c.system, before, after), 0.01);
    const QPoint centre = s.px(after.X, after.Y);
    s.view->SetEditMode(emSelectObject);
    s.edit().Select(circle);
    // A right press and release at the same point, so no zoom box is drawn, brings up the circle's
    // statistics as a message.
    s.view->MousePress(TMouseButton::Right, centre.x(), centre.y(), {});
    s.view->MouseRelease(TMouseButton::Right, centre.x(), centre.y(), {});
    ASSERT_FALSE(s.prompts.messages.isEmpty());
    const QString text = s.prompts.messages.back();
    EXPECT_TRUE(text.startsWith("Circle Statistics:\rCentre is at ")) << text.toStdString();
    EXPECT_TRUE(
        text.contains("\rRadius is " + FormatDistance(circle->Measure()) + "\rArea is " + FormatArea(circle->Area())))
        << text.toStdString();
  }
}

TEST(Edit, CircleRadiusAndAPointAtALocation) {
  OwnManager m;
  Scene s(m.manager);
  s.edit().SetActiveLayer(s.layer);
  TMapObject* circle = s.add(s.layer, otCircle, {{300, 300}, {340, 260}});
  // With nothing selected, the command shows a message and asks nothing.
  s.edit().EditCircleRadius();
  EXPECT_EQ(s.prompts.messages.back(), "You need to select a circle object first...");
  s.edit().Select(circle);
  const Points before = PointsOf(circle);
  s.prompts.reply(QString("150"));
  s.edit().EditCircleRadius();
  EXPECT_NEAR(circle->Measure(), 150, 1e-3);
  // At one metre a pixel the midpoint of the two stored points stays where it was to 1e-3.
  EXPECT_NEAR((circle->Point(0).X + circle->Point(1).X) / 2, (before[0][0] + before[1][0]) / 2, 1e-3);
  s.edit().Undo();
  EXPECT_EQ(PointsOf(circle), before);

  // (400,300) lies inside the view extent 0 to 800 by 0 to 600, so the point is made without a
  // question.
  s.edit().CreatePointAt(400, 300);  // inside the view: nothing asked
  EXPECT_EQ(s.layer->ObjectCount(), 2);
  // Cancel to the zoom question creates nothing; Yes creates the point and recentres the view on x
  // 5000.
  s.prompts.reply(Answer::Cancel);
  s.edit().CreatePointAt(5000, 300);
  EXPECT_EQ(s.prompts.questions.back(), "Point is not within current view!\r\rZoom to point?");
  EXPECT_EQ(s.layer->ObjectCount(), 2);
  s.prompts.reply(Answer::Yes);
  s.edit().CreatePointAt(5000, 300);
  EXPECT_EQ(s.layer->ObjectCount(), 3);
  EXPECT_NEAR((s.view->Extent().West + s.view->Extent().East) / 2, 5000, 1);
}

// ---- measuring -------------------------------------------------------------------------------------------

TEST(Edit, MeasuringAgreesWithTheModelOnGeographicAndGridMaps) {
  const struct {
    TMapCoordSystem system;
    TMapRect extent;
  } cases[] = {{mcWGS84, {147.0, -35.0, 147.01, -35.008}}, {mcMGA94, {690000, 6100600, 690800, 6100000}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(CoordSystemName(c.system).toStdString());
    OwnManager m;
    Scene s(m.manager, c.system, c.extent);
    std::vector<TMapMeasure> seen;
    s.edit().OnMeasure = [&](const TMapMeasure& r) { seen.push_back(r); };
    // Each click adds a vertex to a measuring line on a work layer, and each reports a measure
    // through OnMeasure.
    s.view->SetEditMode(emMeasureDistance);
    const std::vector<QPoint> clicks{{100, 100}, {600, 120}, {550, 500}, {120, 450}};
    for (const QPoint& p : clicks) s.click(p.x(), p.y());
    TMapObject* line = s.view->SelectedObject;
    ASSERT_TRUE(line && line->Layer()->Work());
    ASSERT_EQ(line->PointCount(), 4);
    // The same vertices as a polygon of the map: the model's own length and area.
    TMapObject* poly = TMapObject::Create(s.layer, otPolygon);
    for (const TMapPoint& v : line->Points()) poly->AddPoint(v.X, v.Y, 0);
    const TMapMeasure& last = seen.back();
    EXPECT_NEAR(last.Cumulative, line->Measure(), 1e-6);
    EXPECT_NEAR(last.Area, poly->Area(), 1e-6);
    EXPECT_GT(last.Area, 1000);
    // The last leg runs from (550,500) to (120,450): 430 pixels west and 50 north.
    const TMapXY a = s.world(550, 500), b = s.world(120, 450);
    const double ground = GroundDistance(c.system, a, b);
    EXPECT_NEAR(last.Distance, ground, ground * 1e-3);  // grid lengths on an MGA projection
    if (c.system == mcMGA94) {
      // On the grid map distance and components are plain grid differences.
      EXPECT_NEAR(last.Distance, std::hypot(b.X - a.X, b.Y - a.Y), 1e-6);
      EXPECT_NEAR(last.EastWest, std::abs(b.X - a.X), 1e-6);
      EXPECT_NEAR(last.NorthSouth, std::abs(b.Y - a.Y), 1e-6);
    }
    // The leg points 270° plus atan(50 / 430), about 6.6°, so near 276.6°.
    EXPECT_NEAR(last.Bearing, 276.6, 1.0);  // west and a little north
    // 360 − 276.6 = 83.4, for which CompassPointName gives "W".
    EXPECT_EQ(CompassPointName(360 - last.Bearing), "W");  // the names run the other way round
    // A right click starts again; leaving the mode clears the line.
    s.press(300, 300, TMouseButton::Right);
    EXPECT_EQ(s.view->EditMode(), emMeasureDistance);
    EXPECT_EQ(s.edit().MeasureLayer()->ObjectCount(), 0);
    s.click(100, 100);
    EXPECT_EQ(s.edit().MeasureLayer()->ObjectCount(), 1);
    s.view->SetEditMode(emSelectObject);
    EXPECT_EQ(s.edit().MeasureLayer()->ObjectCount(), 0);
  }
}

}  // namespace
}  // namespace trevanix::test
