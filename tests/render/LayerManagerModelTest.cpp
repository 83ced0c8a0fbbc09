// The layer manager's logic without a window: which map it shows, the commands, dropping a
// layer onto a layer (move or merge) or a group, and OK.
#include "TempMappingDatabase.h"
#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "render/LayerManagerModel.h"
#include "render/MapEdit.h"

#include <gtest/gtest.h>

namespace trevanix::test {
namespace {

// Both overloads keep the vector's order so results compare directly with a QStringList.
QStringList Names(const std::vector<TMapLayer*>& layers) {
  QStringList n;
  for (TMapLayer* l : layers) n << l->Name();
  return n;
}
QStringList Names(const std::vector<TMapLayerGroup*>& groups) {
  QStringList n;
  for (TMapLayerGroup* g : groups) n << g->Name();
  return n;
}

TMapObject* Square(TMapLayer* layer, double x) {
  TMapObject* o = TMapObject::Create(layer, otPolygon);
  // Three vertices spanning a 100 by 100 box from x. Calls with x 0, 200 and 400 give three
  // separate objects.
  for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {100.0, 100.0}}) o->AddPoint(x + dx, dy, 0);
  o->RecalcBounds();
  return o;
}

TEST(LayerManager, ShowsTheViewsPrimaryMapAndListsInReverse) {
  TMapManager manager;
  manager.UseDatabase = false;
  TMap* other = TMap::Create(manager);  // a scratch map, added first
  other->Work = true;
  other->AddLayerGroup("Elsewhere")->AddLayer("Far");
  TMap* main = TMap::Create(manager);
  TMapLayerGroup* farm = main->AddLayerGroup("Farm");
  farm->AddLayer("Paddocks");
  farm->AddLayer("Fences");
  main->AddLayerGroup("Hidden")->SetFlag(TMapLayerGroup::gfManualLoad, true);
  TMapLayerGroup* odd = main->AddLayerGroup("Odd");
  odd->SetFlags(0x10);
  main->AddLayerGroup("Water")->AddLayer("Dams");
  TMapViewState view(&manager);
  view.AddMap(other);
  view.AddMap(main);
  // The primary map, not the first one added, is the map the model shows.
  ASSERT_NE(view.Maps().front(), view.PrimaryMap());  // the map added first is not the one shown
  view.FillViewLayersFromMap(main);
  view.FillViewLayersFromMap(other);

  LayerManagerModel m(view, nullptr, nullptr);
  EXPECT_EQ(m.Map(), view.PrimaryMap());
  // Groups are listed in reverse. Neither Hidden, nor Odd, nor the other map's group appears.
  EXPECT_EQ(Names(m.Groups()), (QStringList{"Water", "Farm"}));
  // With no map or layer given, the first listed group is selected and no layer is.
  EXPECT_EQ(m.SelectedGroup()->Name(), "Water");
  EXPECT_EQ(m.SelectedLayer(), nullptr);
  LayerManagerModel chosen(view, main, main->FindLayerByName("Paddocks"));
  EXPECT_EQ(chosen.SelectedGroup(), farm);
  // Layers are listed in reverse too.
  EXPECT_EQ(Names(chosen.Layers()), (QStringList{"Fences", "Paddocks"}));
  EXPECT_EQ(chosen.SelectionText(), "Farm - Paddocks");

  // the cells of a layer row
  TMapLayer* fences = main->FindLayerByName("Fences");
  fences->SetModified(false);
  fences->SetFlag(TMapLayer::lfEdit, false);
  fences->SetVisible(false);
  const QStringList cells{LayerManagerModel::LayerCell(*fences, 0), LayerManagerModel::LayerCell(*fences, 1),
                          LayerManagerModel::LayerCell(*fences, 2), LayerManagerModel::LayerCell(*fences, 3)};
  // Cell 0 is a modified marker, empty when the layer is unmodified. The other cells are the name,
  // the visibility and the edit state.
  EXPECT_EQ(cells, (QStringList{"", "Fences", "Hide", "Locked"}));
  fences->SetModified(true);
  EXPECT_EQ(LayerManagerModel::LayerCell(*fences, 0), "*");

  // OK needs a layer; then the view's entries follow the layers' own flags
  LayerManagerModel none(view, nullptr, nullptr);
  // Ok throws when no layer is selected.
  try {
    none.Ok();
    ADD_FAILURE();
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), "No Layer selected");
  }
  chosen.SelectLayer(fences);
  // AllVisible acts on the selected group, Farm. Ok returns the selected layer and leaves every
  // Farm entry in the view hidden.
  chosen.AllVisible(false);
  EXPECT_EQ(chosen.Ok(), fences);
  for (const TLayerEntry& e : view.LayerEntries()) {
    if (e.Layer->Group() == farm) {
      EXPECT_FALSE(e.Visible) << e.Layer->Name().toStdString();
    }
  }
}

TEST(LayerManager, GroupAndLayerCommandsWithTheirQuestions) {
  TMapManager manager;
  manager.UseDatabase = false;
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  TMap* map = TMap::Create(manager);
  TMapLayerGroup* farm = map->AddLayerGroup("Farm");
  TMapLayer* paddocks = farm->AddLayer("Paddocks");
  TMapLayer* fences = farm->AddLayer("Fences");
  TMapLayerGroup* std = map->AddLayerGroup("Standard");
  TMapLayer* roads = std->AddLayer("Roads");
  roads->AssignFlags(roads->Flags() | TMapLayer::lfFixed);
  TMapViewState view(&manager);
  view.AddMap(map);
  view.FillViewLayersFromMap(map);
  view.Edit().SetActiveLayer(paddocks);
  LayerManagerModel m(view, map, fences);

  // layers move within their group's list; the top and bottom stay put
  m.MoveLayerUp();
  EXPECT_EQ(Names(m.Layers()), (QStringList{"Fences", "Paddocks"}));
  m.MoveLayerDown();
  EXPECT_EQ(Names(m.Layers()), (QStringList{"Paddocks", "Fences"}));
  m.MoveLayerDown();
  EXPECT_EQ(Names(m.Layers()), (QStringList{"Paddocks", "Fences"}));
  // The name is checked against layers of every group regardless of case, and it is stored
  // trimmed.
  EXPECT_THROW(m.RenameLayer("roads"), EMapError);
  m.RenameLayer(" Wires ");
  EXPECT_EQ(fences->Name(), "Wires");
  EXPECT_TRUE(m.Changed());

  // a standard layer is kept; a plain one goes on Yes only
  m.SelectLayer(roads);
  // Standard layers get a message, not a question. At this point the view's active layer,
  // Paddocks, has been cleared.
  m.DeleteLayer();
  EXPECT_EQ(prompts.messages.last(), "This is a required layer which cannot be deleted.");
  EXPECT_EQ(view.ActiveLayer, nullptr);
  m.SelectLayer(fences);
  // Two replies are queued: No for this Delete and Yes for the next.
  prompts.reply(false).reply(true);
  m.DeleteLayer();
  EXPECT_EQ(prompts.questions.last(), "Delete the Layer \"Wires?\"");
  EXPECT_NE(map->FindLayerByName("Wires"), nullptr);
  m.DeleteLayer();
  EXPECT_EQ(map->FindLayerByName("Wires"), nullptr);
  // The deleted layer was the selection, so a further Delete throws.
  EXPECT_THROW(m.DeleteLayer(), EMapError);  // nothing selected any more

  // groups: a new one (a taken name asked again), no deleting one with a standard layer
  prompts.reply(QString("FARM")).reply(QString("Orchard"));
  // FARM clashes with Farm and is asked again. Orchard is added, selected and shown first.
  ASSERT_NE(m.NewGroup(), nullptr);
  EXPECT_EQ(prompts.messages.last(), "A layer group called \"FARM\" already exists.");
  EXPECT_EQ(Names(m.Groups()), (QStringList{"Orchard", "Standard", "Farm"}));
  EXPECT_EQ(m.SelectedGroup()->Name(), "Orchard");
  m.MoveGroupDown();
  EXPECT_EQ(Names(m.Groups()), (QStringList{"Standard", "Orchard", "Farm"}));
  m.SelectGroup(std);
  try {
    m.DeleteGroup();
    ADD_FAILURE();
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(),
              "Layer Group \"Standard\" contains standard layers, which cannot be deleted\r\r"
              "If nescessary to delete this group, move the layers to another group");
  }
  m.SelectGroup(farm);
  prompts.reply(true);
  m.DeleteGroup();
  EXPECT_EQ(prompts.questions.last(),
            "Delete the Layer Group \"Farm?\"\r\rBeware, this will delete all the layers in the group also!");
  EXPECT_EQ(Names(m.Groups()), (QStringList{"Standard", "Orchard"}));
}

TEST(LayerManager, DropsMoveWithinAGroupAndIntoAnotherGroup) {
  TMapManager manager;
  manager.UseDatabase = false;
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  TMap* map = TMap::Create(manager);
  TMapLayerGroup* farm = map->AddLayerGroup("Farm");
  TMapLayer* a = farm->AddLayer("A");
  TMapLayer* b = farm->AddLayer("B");
  TMapLayer* c = farm->AddLayer("C");
  TMapLayerGroup* water = map->AddLayerGroup("Water");
  TMapViewState view(&manager);
  view.AddMap(map);
  view.FillViewLayersFromMap(map);
  LayerManagerModel m(view, map, a);
  EXPECT_FALSE(m.CanDropOnLayer(a, a));
  EXPECT_FALSE(m.CanDropOnGroup(a, farm));
  // moved just above the target (after it in the list), from either side
  EXPECT_EQ(m.DropOnLayer(a, b, TLayerDropChoice::Move), 0);
  EXPECT_EQ(Names(m.Layers()), (QStringList{"C", "A", "B"}));
  m.DropOnLayer(c, b, TLayerDropChoice::Move);
  EXPECT_EQ(Names(m.Layers()), (QStringList{"A", "C", "B"}));
  m.DropOnLayer(b, a, TLayerDropChoice::Move);
  EXPECT_EQ(Names(m.Layers()), (QStringList{"B", "A", "C"}));
  // into another group after Yes; Cancel leaves it
  prompts.reply(Answer::Cancel).reply(Answer::Yes);
  m.DropOnGroup(c, water);
  EXPECT_EQ(prompts.questions.last(), "Move the layer \" C \" into the layer group \" Water \"?");
  EXPECT_EQ(c->Group(), farm);
  m.DropOnGroup(c, water);
  EXPECT_EQ(c->Group(), water);
}

TEST(LayerManager, MergeMovesEveryObjectReadOrNotAndReportsTheCount) {
  TempMappingDatabase db;
  int32_t mapID = 0;
  {
    TMap* map = TMap::Create(*db.manager);
    map->SetCoordSystem(mcMGA94);
    TMapLayerGroup* g = map->AddLayerGroup("Farm");
    TMapLayer* from = g->AddLayer("From");
    g->AddLayer("Into");
    // Three objects on From are saved. After Reopen none of the layer has been read yet.
    for (int i = 0; i < 3; ++i) Square(from, i * 200);
    map->Save();
    mapID = map->MapID();
  }
  db.Reopen();
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  {
    // The map is fetched again after Reopen; pointers from the first scope are not reused.
    TMap* map = db.manager->GetMap(mapID);
    ASSERT_TRUE(map);
    TMapLayer* from = map->FindLayerByName("From");
    TMapLayer* into = map->FindLayerByName("Into");
    ASSERT_FALSE(from->InMemory());  // nothing of the layer read yet
    TMapViewState view(db.manager.get());
    view.AddMap(map);
    view.FillViewLayersFromMap(map);
    LayerManagerModel m(view, map, from);
    prompts.reply(false);
    // Merge moves every object, including ones not yet read, and returns the count. It then asks
    // whether to delete the emptied source, and No keeps it.
    EXPECT_EQ(m.DropOnLayer(from, into, TLayerDropChoice::Merge), 3);
    EXPECT_EQ(prompts.questions.last(),
              "Merged 3 objects from \"From\" into \"Into\"\r\rDelete the empty layer \"From\"?");
    EXPECT_EQ(into->ObjectCount(), 3);
    EXPECT_EQ(from->ObjectCount(), 0);
    EXPECT_NE(map->FindLayerByName("From"), nullptr);  // No keeps the emptied layer
    // an empty layer reports 0 and Yes deletes it
    prompts.reply(true);
    // An empty layer still gets the question, and Yes deletes it.
    EXPECT_EQ(m.DropOnLayer(from, into, TLayerDropChoice::Merge), 0);
    EXPECT_EQ(prompts.questions.last(),
              "Merged 0 objects from \"From\" into \"Into\"\r\rDelete the empty layer \"From\"?");
    EXPECT_EQ(map->FindLayerByName("From"), nullptr);
    // Saving and reopening shows that the merged objects and the deleted layer persist.
    map->Save();
  }
  db.Reopen();
  TMap* again = db.manager->GetMap(mapID);
  TMapLayer* saved = again->FindLayerByName("Into");
  // The layer is read before its objects are counted.
  saved->EnsureLoaded();
  EXPECT_EQ(saved->ObjectCount(), 3);
  EXPECT_EQ(again->FindLayerByName("From"), nullptr);
}

}  // namespace
}  // namespace trevanix::test
