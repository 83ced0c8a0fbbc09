// The layer bar's logic without a widget: rows, presses per slot, drops, the menu commands.
#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "render/LayerBarModel.h"
#include "render/MapEdit.h"

#include <gtest/gtest.h>

using namespace trevanix;

namespace {

// Groups Farm (Paddocks, Fences, Tracks) and Water (Dams, Creeks), in list order; the bar
// shows Water, Creeks, Dams, Farm, Tracks, Fences, Paddocks.
struct Bar {
  // UseDatabase is off, so the map, groups and layers live only in memory.
  TMapManager manager;
  TMap* map = nullptr;
  TMapLayerGroup *farm = nullptr, *water = nullptr;
  std::unique_ptr<TMapViewState> view;
  // bar holds a reference to *view. It is declared after view, so it is destroyed first.
  std::unique_ptr<LayerBarModel> bar;

  Bar() {
    manager.UseDatabase = false;
    map = TMap::Create(manager);
    map->SetCoordSystem(mcWGS84);
    farm = map->AddLayerGroup("Farm");
    for (const char* n : {"Paddocks", "Fences", "Tracks"}) farm->AddLayer(n);
    water = map->AddLayerGroup("Water");
    for (const char* n : {"Dams", "Creeks"}) water->AddLayer(n);
    view = std::make_unique<TMapViewState>(&manager);
    view->Resize(401, 301);
    view->AddMap(map);
    view->FillViewLayersFromMap(map);
    bar = std::make_unique<LayerBarModel>(*view);
    // Rows are rebuilt only by Refresh and by presses and commands that change them. Tests that
    // change groups or layers directly call Refresh again before reading rows.
    bar->Refresh();
  }
  TMapLayer* L(const char* name) const { return map->FindLayerByName(name); }
  // Returns -1 for text that is not shown. Passing -1 on to Press, CanDrop or Drop means no row.
  int Row(const QString& text) const {
    for (int i = 0; i < bar->RowCount(); ++i)
      if (bar->Rows()[size_t(i)].text == text) return i;
    return -1;
  }
  QStringList Texts() const {
    QStringList t;
    for (const LayerBarRow& r : bar->Rows()) t << r.text;
    return t;
  }
  QStringList Order(const TMapLayerGroup* g) const {
    QStringList t;
    for (TMapLayer* l : g->Layers()) t << l->Name();
    return t;
  }
  QStringList Groups() const {
    QStringList t;
    for (TMapLayerGroup* g : map->LayerGroups()) t << g->Name();
    return t;
  }
  // Presses a row at a slot (left button) and returns what happened.
  LayerBarPress Click(const QString& row, int slot, TMouseButton b = TMouseButton::Left) {
    // The x is 3 pixels into the slot's column, so it falls inside slot `slot` and not on its left
    // edge.
    return bar->Press(Row(row), slot * kLayerBarSlotWidth + 3, b);
  }
  // A polygon spanning two corners (polygons' bounds are their vertices' own, unpadded).
  TMapObject* Polygon(TMapLayer* layer, double x1, double y1, double x2, double y2) {
    // Three vertices are enough for a box. RecalcBounds must run so zooming sees the object's
    // extent.
    TMapObject* o = TMapObject::Create(layer, otPolygon);
    o->AddPoint(x1, y1, 0);
    o->AddPoint(x2, y1, 0);
    o->AddPoint(x2, y2, 0);
    o->RecalcBounds();
    return o;
  }
};

TEST(LayerBar, RowsListGroupsAndLayersInReverseAndLeaveOutCollapsedAndManualLoad) {
  const struct {
    const char* name;
    bool collapseFarm, manualWater;
    QStringList rows;
  } cases[] = {
      {"all open", false, false, {"Water", "Creeks", "Dams", "Farm", "Tracks", "Fences", "Paddocks"}},
      {"Farm collapsed", true, false, {"Water", "Creeks", "Dams", "Farm"}},
      {"Water ManualLoad", false, true, {"Farm", "Tracks", "Fences", "Paddocks"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bar b;
    // Both flags are set on a fresh Bar for every case, and Refresh is needed before the rows
    // reflect them.
    b.farm->SetCollapsed(c.collapseFarm);
    b.water->SetFlag(TMapLayerGroup::gfManualLoad, c.manualWater);
    b.bar->Refresh();
    EXPECT_EQ(b.Texts(), c.rows);
    for (int i = 0; i < b.bar->RowCount(); ++i) {
      const LayerBarRow& r = b.bar->Rows()[size_t(i)];
      EXPECT_EQ(r.isGroup, r.text == "Farm" || r.text == "Water") << r.text.toStdString();
      // Layer rows resolve to their owning group, so GroupOf is farm exactly for Farm and its
      // three layers.
      EXPECT_EQ(b.bar->GroupOf(i)->Name() == "Farm", b.farm == b.bar->GroupOf(i));
    }
  }
  Bar b;
  EXPECT_EQ(b.bar->ActiveRow(), -1);
  // The active layer is set through the view's Edit, and ActiveRow follows it without a Refresh.
  b.view->Edit().SetActiveLayer(b.L("Fences"));
  EXPECT_EQ(b.bar->ActiveRow(), b.Row("Fences"));
  EXPECT_TRUE(b.bar->Bold(b.Row("Fences")));
  EXPECT_FALSE(b.bar->Bold(b.Row("Tracks")));
  EXPECT_EQ(b.bar->RowAt(0), 0);
  // RowAt divides y by the row height, so a y inside the seventh band gives 6. The first y past
  // the seven rows gives -1, as does any negative y.
  EXPECT_EQ(b.bar->RowAt(kLayerBarRowHeight * 6 + 16), 6);
  EXPECT_EQ(b.bar->RowAt(kLayerBarRowHeight * 7), -1);
  EXPECT_EQ(b.bar->RowAt(-1), -1);
}

TEST(LayerBar, IconsFollowTheLayerAndGroupState) {
  Bar b;
  b.L("Dams")->SetFlag(TMapLayer::lfEdit, false);
  b.L("Creeks")->SetVisible(false);
  b.view->Edit().SetActiveLayer(b.L("Paddocks"));
  b.water->SetCollapsed(false);
  b.farm->SetCollapsed(false);
  b.bar->Refresh();
  using A = std::array<int, 4>;
  // The four icons are the expander, the edit state (or group mark), visibility, and the active
  // marker. A group row has blanks for the last two.
  EXPECT_EQ(b.bar->Icons(b.Row("Water")), (A{liExpanded, liGroup, liBlank, liBlank}));
  EXPECT_EQ(b.bar->Icons(b.Row("Dams")), (A{liBlank, liLocked, liVisible, liBlank}));
  EXPECT_EQ(b.bar->Icons(b.Row("Creeks")), (A{liBlank, liEditable, liHidden, liBlank}));
  EXPECT_EQ(b.bar->Icons(b.Row("Paddocks")), (A{liBlank, liEditable, liVisible, liActiveEditable}));
  b.view->ActiveLayer = b.L("Dams");  // a locked layer can still be the active one (made elsewhere)
  EXPECT_EQ(b.bar->Icons(b.Row("Dams"))[3], liActiveLocked);
  // The press itself rebuilds the state, so the collapsed icon shows without calling Refresh.
  b.Click("Farm", 0);
  EXPECT_EQ(b.bar->Icons(b.Row("Farm"))[0], liCollapsed);
}

TEST(LayerBar, PressesPerSlot) {
  Bar b;
  b.view->Edit().SetActiveLayer(b.L("Fences"));
  // slot 1 of the active layer locks it and it is no longer active
  EXPECT_EQ(b.Click("Fences", 1), LayerBarPress::EditToggled);
  EXPECT_FALSE(b.L("Fences")->HasFlag(TMapLayer::lfEdit));
  EXPECT_EQ(b.view->ActiveLayer, nullptr);
  // a locked layer cannot be made active from the bar; unlocked it can
  EXPECT_EQ(b.Click("Fences", 3), LayerBarPress::Nothing);
  EXPECT_EQ(b.view->ActiveLayer, nullptr);
  b.Click("Fences", 1);
  EXPECT_EQ(b.Click("Fences", 5), LayerBarPress::Activated);
  EXPECT_EQ(b.view->ActiveLayer, b.L("Fences"));
  // slot 2 hides the layer in the layer and in the view's entries, and it stops being active
  EXPECT_EQ(b.Click("Fences", 2), LayerBarPress::VisibleToggled);
  EXPECT_FALSE(b.L("Fences")->Visible());
  // The view keeps its own entry per layer, and its Visible flag is checked apart from the
  // layer's.
  const int e = b.view->LayerEntryIndex(b.L("Fences"));
  ASSERT_GE(e, 0);
  EXPECT_FALSE(b.view->LayerEntries()[size_t(e)].Visible);
  EXPECT_EQ(b.view->ActiveLayer, nullptr);
  b.Click("Fences", 2);
  EXPECT_TRUE(b.view->LayerEntries()[size_t(b.view->LayerEntryIndex(b.L("Fences")))].Visible);
  // slot 0 of a layer and slots past 0 of a group arm a drag; the right button only picks the row
  EXPECT_EQ(b.Click("Tracks", 0), LayerBarPress::DragArmed);
  EXPECT_EQ(b.Click("Water", 2), LayerBarPress::DragArmed);
  EXPECT_EQ(b.Click("Tracks", 2, TMouseButton::Right), LayerBarPress::Menu);
  EXPECT_TRUE(b.L("Tracks")->Visible());
  // The right button records the pressed row, which later menu commands act on. A press on row -1
  // clears it.
  EXPECT_EQ(b.bar->PressedRow(), b.Row("Tracks"));
  EXPECT_EQ(b.bar->Press(-1, 10, TMouseButton::Right), LayerBarPress::Nothing);
  EXPECT_EQ(b.bar->PressedRow(), -1);
  // slot 0 of a group collapses and expands it
  EXPECT_EQ(b.Click("Farm", 0), LayerBarPress::Collapsed);
  EXPECT_TRUE(b.farm->Collapsed());
  // Collapsing Farm hides its three layer rows, so 7 rows become 4.
  EXPECT_EQ(b.bar->RowCount(), 4);
  b.Click("Farm", 0);
  EXPECT_EQ(b.bar->RowCount(), 7);
}

TEST(LayerBar, DropTable) {
  const struct {
    const char* name;
    const char *dragged, *target;
    bool allowed;
    QStringList farm, water, groups;  // list orders after the drop
  } cases[] = {
      // bar rows: Water, Creeks, Dams, Farm, Tracks, Fences, Paddocks
      {"layer down onto a layer below it",
       "Tracks",
       "Paddocks",
       true,
       {"Tracks", "Paddocks", "Fences"},
       {"Dams", "Creeks"},
       {"Farm", "Water"}},
      {"layer up onto a layer above it",
       "Paddocks",
       "Tracks",
       true,
       {"Fences", "Paddocks", "Tracks"},
       {"Dams", "Creeks"},
       {"Farm", "Water"}},
      {"layer onto itself",
       "Fences",
       "Fences",
       false,
       {"Paddocks", "Fences", "Tracks"},
       {"Dams", "Creeks"},
       {"Farm", "Water"}},
      {"layer onto its own group's row",
       "Fences",
       "Farm",
       false,
       {"Paddocks", "Fences", "Tracks"},
       {"Dams", "Creeks"},
       {"Farm", "Water"}},
      {"layer onto another group's row: end of its list",
       "Fences",
       "Water",
       true,
       {"Paddocks", "Tracks"},
       {"Dams", "Creeks", "Fences"},
       {"Farm", "Water"}},
      {"layer onto another group's layer: just before it",
       "Fences",
       "Dams",
       true,
       {"Paddocks", "Tracks"},
       {"Fences", "Dams", "Creeks"},
       {"Farm", "Water"}},
      {"group onto a lower group",
       "Water",
       "Farm",
       true,
       {"Paddocks", "Fences", "Tracks"},
       {"Dams", "Creeks"},
       {"Water", "Farm"}},
      {"group onto a layer of another group",
       "Farm",
       "Creeks",
       true,
       {"Paddocks", "Fences", "Tracks"},
       {"Dams", "Creeks"},
       {"Water", "Farm"}},
      {"group onto its own layer",
       "Farm",
       "Tracks",
       false,
       {"Paddocks", "Fences", "Tracks"},
       {"Dams", "Creeks"},
       {"Farm", "Water"}},
  };
  // Each case uses a fresh Bar, arms a drag on the dragged row, and checks that CanDrop agrees
  // with Drop. A refused drop must leave every order unchanged.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bar b;
    // x 0 is slot 0. On a group row this also collapses the group, which is why the target row is
    // looked up only afterwards. In "group onto its own layer", collapsed Farm hides Tracks, so
    // the target is -1.
    b.bar->Press(b.Row(c.dragged), 0, TMouseButton::Left);
    ASSERT_TRUE(b.bar->BeginDrag());
    const int target = b.Row(c.target);
    EXPECT_EQ(b.bar->CanDrop(target), c.allowed);
    EXPECT_EQ(b.bar->Drop(target), c.allowed);
    EXPECT_FALSE(b.bar->Dragging());
    EXPECT_EQ(b.Order(b.farm), c.farm);
    EXPECT_EQ(b.Order(b.water), c.water);
    EXPECT_EQ(b.Groups(), c.groups);
    // The directly-below check applies only to layer-onto-layer drops. Drops involving a group row
    // follow the group rules listed in the table.
    if (c.allowed && QString(c.dragged) != "Water" && QString(c.dragged) != "Farm" && QString(c.target) != "Water" &&
        QString(c.target) != "Farm") {
      EXPECT_EQ(b.Row(c.dragged), b.Row(c.target) + 1) << "lands directly below the target row";
    }
  }
  // groups moved the other way too
  Bar b;
  // Farm is pressed at x 20 and dropped onto Water, the reverse of the table's Water-onto-Farm
  // case.
  b.bar->Press(b.Row("Farm"), 20, TMouseButton::Left);
  ASSERT_TRUE(b.bar->BeginDrag());
  EXPECT_TRUE(b.bar->Drop(b.Row("Water")));
  EXPECT_EQ(b.Groups(), (QStringList{"Water", "Farm"}));
  // Groups are shown in reverse list order, so the last group, Farm, now heads the bar.
  EXPECT_EQ(b.Texts().first(), "Farm");
}

TEST(LayerBar, RowsOfDestroyedLayersAndGroupsAreHarmless) {
  Bar b;
  // The row indices are taken before the layer and group are destroyed and are reused afterwards.
  const int fences = b.Row("Fences"), water = b.Row("Water");
  b.bar->Press(fences, 0, TMouseButton::Left);
  ASSERT_TRUE(b.bar->BeginDrag());
  // another command destroys the layer and a group before the bar is refreshed
  b.L("Fences")->Destroy();
  b.water->Destroy();
  // Rows cached by the last Refresh still exist, but LayerOf and GroupOf give null once their
  // objects are gone.
  EXPECT_EQ(b.bar->LayerOf(fences), nullptr);
  EXPECT_EQ(b.bar->GroupOf(water), nullptr);
  EXPECT_FALSE(b.bar->CanDrop(b.Row("Paddocks")));
  EXPECT_FALSE(b.bar->Drop(b.Row("Paddocks")));
  // Every left-button slot on both stale rows gives Nothing; none of them toggles, collapses or
  // arms a drag.
  for (int slot = 0; slot < 5; ++slot) {
    EXPECT_EQ(b.bar->Press(fences, slot * kLayerBarSlotWidth, TMouseButton::Left), LayerBarPress::Nothing);
    EXPECT_EQ(b.bar->Press(water, slot * kLayerBarSlotWidth, TMouseButton::Left), LayerBarPress::Nothing);
  }
  EXPECT_EQ(b.bar->Icons(fences)[1], liBlank);
  // The stale Water row is picked, and each menu command then runs against it.
  b.bar->Press(water, 0, TMouseButton::Right);
  b.bar->ShowAll(false);
  b.bar->MoveUp();
  b.bar->ZoomTo();
  b.bar->Delete();
  b.bar->Refresh();
  // After Refresh, the destroyed Water group with its layers and the Fences layer are gone from
  // the rows.
  EXPECT_EQ(b.Texts(), (QStringList{"Farm", "Tracks", "Paddocks"}));
}

TEST(LayerBar, AddLayerGroupAsksAgainForATakenName) {
  Bar b;
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  // The first answer trims to "water", which clashes with Water regardless of case. The second
  // contains a double quote. The third trims to Sheds and is accepted. Two rejections give two
  // messages and three questions.
  prompts.reply(QString("  water ")).reply(QString("Say \"hi\"")).reply(QString(" Sheds "));
  b.Click("Tracks", 4, TMouseButton::Right);
  TMapLayerGroup* g = b.bar->AddLayerGroup();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Name(), "Sheds");
  EXPECT_EQ(b.Groups(), (QStringList{"Farm", "Water", "Sheds"}));
  // The new group goes at the end of the group list, which is the top of the bar.
  EXPECT_EQ(b.Texts().first(), "Sheds");
  ASSERT_EQ(prompts.messages.size(), 2);
  EXPECT_EQ(prompts.messages[0], "A layer group called \"water\" already exists.");
  EXPECT_TRUE(prompts.messages[1].contains("double quote"));
  ASSERT_EQ(prompts.questions.size(), 3);
  EXPECT_TRUE(prompts.questions[0].contains("Enter a name for this layer group :"));

  // Cancel and an empty answer add nothing
  prompts.reply(ScriptedPrompts::Cancelled{}).reply(QString("   "));
  b.Click("Tracks", 4, TMouseButton::Right);
  EXPECT_EQ(b.bar->AddLayerGroup(), nullptr);
  EXPECT_EQ(b.bar->AddLayerGroup(), nullptr);
  EXPECT_EQ(b.map->LayerGroups().Count(), 3);
}

TEST(LayerBar, RenameChecksTheNameAsTyped) {
  Bar b;
  b.Click("Tracks", 4, TMouseButton::Right);
  // Rename throws for an empty or blank name, for a name matching another layer in any case, and
  // for a double quote. The layer keeps its name.
  for (const char* bad : {"", "  ", "DAMS", "Tra\"cks"}) EXPECT_THROW(b.bar->Rename(bad), EMapError) << bad;
  EXPECT_EQ(b.L("Tracks")->Name(), "Tracks");
  b.bar->Rename("  Lanes ");
  // The row is found by its new name, so Rename rebuilt the rows; the name is stored trimmed.
  EXPECT_EQ(b.Texts()[b.Row("Lanes")], "Lanes");
  b.bar->Rename("LANES");  // its own name in another case
  EXPECT_EQ(b.L("Lanes")->Name(), "LANES");
  b.Click("Farm", 4, TMouseButton::Right);
  // Group renames check against other groups the same way, so WATER clashes with Water.
  EXPECT_THROW(b.bar->Rename("WATER"), EMapError);
  b.bar->Rename("Home");
  EXPECT_EQ(b.farm->Name(), "Home");
}

TEST(LayerBar, DeleteWithItsQuestions) {
  Bar b;
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  b.view->Edit().SetActiveLayer(b.L("Paddocks"));
  // No keeps everything, the active layer too
  prompts.reply(false);
  b.Click("Fences", 4, TMouseButton::Right);
  b.bar->Delete();
  // The question text puts the question mark inside the quotes, and the check expects exactly
  // that.
  EXPECT_EQ(prompts.questions.last(), "Delete the Layer \"Fences?\"");
  EXPECT_NE(b.L("Fences"), nullptr);
  EXPECT_EQ(b.view->ActiveLayer, b.L("Paddocks"));
  // Yes destroys the layer
  prompts.reply(true);
  b.bar->Delete();
  EXPECT_EQ(b.L("Fences"), nullptr);
  EXPECT_EQ(b.Row("Fences"), -1);
  // Destroying a layer clears the view's active layer.
  EXPECT_EQ(b.view->ActiveLayer, nullptr);
  // a standard layer is emptied, not deleted
  TMapLayer* dams = b.L("Dams");
  // lfFixed marks a standard layer. Delete then offers to empty it rather than remove it.
  dams->AssignFlags(dams->Flags() | TMapLayer::lfFixed);
  b.Polygon(dams, 147, -35, 147.01, -35.01);
  prompts.reply(true);
  b.Click("Dams", 4, TMouseButton::Right);
  b.bar->Delete();
  EXPECT_EQ(prompts.questions.last(),
            "This is a standard layer, which cannot be deleted.  Do you want to delete all the objects on the layer?");
  EXPECT_EQ(b.L("Dams"), dams);
  EXPECT_EQ(dams->ObjectCount(), 0);
  // a group holding a standard layer is refused with nothing deleted
  b.Click("Water", 4, TMouseButton::Right);
  // Water holds the fixed Dams layer, so Delete throws before asking anything, and no reply is
  // queued.
  try {
    b.bar->Delete();
    ADD_FAILURE() << "no error";
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(),
              "Layer Group \"Water\" contains standard layers, which cannot be deleted\r\r"
              "If nescessary to delete this group, move the layers to another group");
  }
  EXPECT_EQ(b.map->LayerGroups().Count(), 2);
  // a plain group goes with its layers after Yes
  prompts.reply(true);
  b.Click("Farm", 4, TMouseButton::Right);
  b.bar->Delete();
  EXPECT_EQ(prompts.questions.last(),
            "Delete the Layer Group \"Farm?\"\r\rBeware, this will delete all the layers in the group also!");
  EXPECT_EQ(b.Groups(), QStringList{"Water"});
  EXPECT_EQ(b.L("Paddocks"), nullptr);
  // The deleted layers' entries are removed from the view, not left pointing at null; only Dams
  // and Creeks remain.
  EXPECT_EQ(b.view->LayerEntryIndex(nullptr), -1);
  EXPECT_EQ(b.view->LayerEntries().size(), 2u);
}

TEST(LayerBar, HideShowAllAndMoveUpDown) {
  Bar b;
  b.view->Edit().SetActiveLayer(b.L("Fences"));
  b.Click("Tracks", 4, TMouseButton::Right);
  // ShowAll acts on the group of the picked row, Tracks in Farm. Only Farm's layers are hidden,
  // and the active Fences stops being active.
  b.bar->ShowAll(false);
  for (TMapLayer* l : b.farm->Layers()) EXPECT_FALSE(l->Visible());
  for (const TLayerEntry& e : b.view->LayerEntries()) EXPECT_EQ(e.Visible, e.Layer->Group() == b.water);
  EXPECT_EQ(b.view->ActiveLayer, nullptr);
  b.bar->ShowAll(true);
  for (const TLayerEntry& e : b.view->LayerEntries()) EXPECT_TRUE(e.Visible);

  // Tracks is the top row of its group: Up does nothing, Down moves it below Fences
  b.Click("Tracks", 4, TMouseButton::Right);
  b.bar->MoveUp();
  EXPECT_EQ(b.Order(b.farm), (QStringList{"Paddocks", "Fences", "Tracks"}));
  b.bar->MoveDown();
  EXPECT_EQ(b.Order(b.farm), (QStringList{"Paddocks", "Tracks", "Fences"}));
  EXPECT_EQ(b.Texts(), (QStringList{"Water", "Creeks", "Dams", "Farm", "Fences", "Tracks", "Paddocks"}));
  b.Click("Paddocks", 4, TMouseButton::Right);
  // Paddocks is first in the list, which is the bottom row, so Down does nothing.
  b.bar->MoveDown();
  EXPECT_EQ(b.Order(b.farm), (QStringList{"Paddocks", "Tracks", "Fences"}));
  b.bar->MoveUp();
  EXPECT_EQ(b.Order(b.farm), (QStringList{"Tracks", "Paddocks", "Fences"}));
  // groups likewise
  b.Click("Farm", 4, TMouseButton::Right);
  // Farm is first in the group list and so the bottom group row; Down keeps it there.
  b.bar->MoveDown();
  EXPECT_EQ(b.Groups(), (QStringList{"Farm", "Water"}));
  b.bar->MoveUp();
  EXPECT_EQ(b.Groups(), (QStringList{"Water", "Farm"}));
}

TEST(LayerBar, ZoomToGroupsAndLayers) {
  Bar b;
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  TMapLayerGroup* empty = b.map->AddLayerGroup("Empty");
  b.bar->Refresh();
  b.Click("Empty", 4, TMouseButton::Right);
  b.bar->ZoomTo();
  // A group with no layers gives one message, and one whose layers hold no objects gives another.
  EXPECT_EQ(prompts.messages.last(), "The layer group \"Empty\" contains no layers, so it can't be zoomed to.");
  empty->AddLayer("Nothing");
  b.bar->Refresh();
  b.Click("Empty", 4, TMouseButton::Right);
  b.bar->ZoomTo();
  EXPECT_EQ(prompts.messages.last(), "The Layer Group\"Empty\" doesn't appear to contain any layers with objects.");

  // all objects on one spot: the diagonal is under a metre
  b.Polygon(b.L("Dams"), 147.0, -35.0, 147.0, -35.0);
  b.Polygon(b.L("Dams"), 147.0, -35.0, 147.0, -35.0);
  b.Click("Dams", 4, TMouseButton::Right);
  b.bar->ZoomTo();
  EXPECT_EQ(prompts.messages.last(), "The Layer \"Dams\" doesn't appear to contain any objects.");

  // a hidden layer zoomed to is shown in the view too, and becomes active
  TMapLayer* creeks = b.L("Creeks");
  b.Polygon(creeks, 147.0, -35.0, 147.02, -35.01);
  b.Click("Creeks", 2);
  ASSERT_FALSE(creeks->Visible());
  int zooms = 0;
  // BeforeZoom and AfterZoom each run once for the single zoom.
  b.view->BeforeZoom = [&] { ++zooms; };
  b.view->AfterZoom = [&] { ++zooms; };
  b.Click("Creeks", 4, TMouseButton::Right);
  b.bar->ZoomTo();
  EXPECT_EQ(zooms, 2);
  EXPECT_TRUE(creeks->Visible());
  EXPECT_TRUE(b.view->LayerEntries()[size_t(b.view->LayerEntryIndex(creeks))].Visible);
  EXPECT_EQ(b.view->ActiveLayer, creeks);
  // The new extent contains the object's bounds yet stays under 0.1 degrees wide.
  const TMapRect& e = b.view->Extent();
  EXPECT_LE(e.West, 147.0);
  EXPECT_GE(e.East, 147.02);
  EXPECT_GE(e.North, -35.0);
  EXPECT_LE(e.South, -35.01);
  EXPECT_LT(e.East - e.West, 0.1);

  // a group whose layers are all hidden shows its last layer
  for (TMapLayer* l : b.water->Layers()) l->SetVisible(false);
  // The view's entries are refilled so they match the now-hidden layers before zooming. Creeks is
  // last in Water's list, so it is the layer shown and made active.
  b.view->FillViewLayersFromMap(b.map);
  b.Click("Water", 4, TMouseButton::Right);
  b.bar->ZoomTo();
  EXPECT_TRUE(creeks->Visible());
  EXPECT_FALSE(b.L("Dams")->Visible());
  EXPECT_EQ(b.view->ActiveLayer, creeks);
}

}  // namespace
