// Ownership, destruction cascades, walking while destroying, identifiers, naming rules,
// view notifications and lazy loading of the map model.
#include "StoreTestUtil.h"

#include "base/Errors.h"
#include "store/model/MapLoader.h"

#include <map>
#include <set>

using namespace trevanix;
using trevanix::test::StoreFixture;

namespace {

// Records what a view is told.
struct RecordingView : TMapViewListener {
  // Each notification becomes one short string, in the order it arrives. The tests compare the
  // whole list, so both the order and the number of notifications are checked.
  QStringList events;
  // This optional hook runs after an object notification is recorded. It lets a test act from
  // inside a broadcast, such as unregistering this view while it is being told.
  std::function<void()> onObject;
  void MapObjectDestroying(TMapObject& o) override {
    events << QStringLiteral("object %1").arg(o.RawObjectID());
    if (onObject) onObject();
  }
  void MapLayerDestroying(TMapLayer& l) override { events << "layer " + l.Name(); }
  void MapLayerGroupDestroying(TMapLayerGroup& g) override { events << "group " + g.Name(); }
  void MapDestroying(TMap& m) override { events << "map " + m.Description; }
  void MapStatistic(TStatisticID id, const TStatisticData&) override {
    // Only the numeric identifier is kept. A legend registration shows up here as "statistic 17".
    events << QStringLiteral("statistic %1").arg(int(id));
  }
};

// Counts calls through counters that the test owns, so the counts can be read after the picture
// itself is gone: `freed` counts destructions and `unlinked` counts ScaleUnlinked calls.
struct Picture : TMapPicture {
  int* unlinked;
  int* freed;
  Picture(int* u, int* f) : unlinked(u), freed(f) {}
  ~Picture() override { ++*freed; }
  void ScaleUnlinked() override { ++*unlinked; }
};

using Ownership = StoreFixture;

// A print-layout and farm map of thousands of objects with every kind of cascade, torn
// down piece by piece and then whole. AddressSanitizer reports any leak or use after free.
TEST_F(Ownership, LargeMapWithCascadesIsTornDownCleanly) {
  // All 50 pictures share these two counters. `freed` reaching 50 at the end shows that every
  // section's picture was destroyed.
  int unlinked = 0, freed = 0;
  TMapLayer* labels = group->AddLayer("Waypoints");
  TMapLayer* layout = map->AddLayerGroup("Layout")->AddLayer("Page");
  std::vector<TMapObject*> points;
  for (int i = 0; i < 3000; ++i) {
    Polygon({{double(i), 0, 0}, {i + 0.5, 1, 0}, {i + 1.0, 0, 0}});
    // Each CreatePoint adds two objects to `labels`, a Point and its Label, so 3000 calls give the
    // 6000 counted below. The Point's ExtraID holds the Label's identifier.
    points.push_back(TMapObject::CreatePoint(labels, i, 5, 0, 0xFF, QStringLiteral("P%1").arg(i), 0, 8, fuPoints));
  }
  std::vector<TMapObject*> sections;
  for (int i = 0; i < 50; ++i) {
    TMapObject* s = TMapObject::Create(layout, otMapSection);
    // The section takes ownership of the picture through the unique_ptr.
    s->SetPicture(std::make_unique<Picture>(&unlinked, &freed));
    TMapObject* bar = TMapObject::Create(layout, otScale);
    // Reading ObjectID allocates the section's identifier. The bar keeps it in ExtraID, and that
    // link is what the section-to-bar cascades follow.
    bar->SetExtraID(s->ObjectID());
    sections.push_back(s);
  }
  // The three Legend objects share this one identifier. The layout then holds 50 sections, 50 bars
  // and 3 legends, which is 103.
  const int32_t legendID = manager.RegisterLegend(std::make_unique<TMapLegend>());
  for (int i = 0; i < 3; ++i) TMapObject::Create(layout, otLegend)->SetExtraID(legendID);
  EXPECT_EQ(layer->ObjectCount(), 3000);
  EXPECT_EQ(labels->ObjectCount(), 6000);
  EXPECT_EQ(layout->ObjectCount(), 103);

  // A Point takes its Label along; the Label's identifier is gone from the index.
  const int32_t labelID = points[10]->ExtraID();
  ASSERT_NE(manager.FindObject(labelID), nullptr);
  // The Point's Label goes with it, taking `labels` from 6000 to 5998.
  points[10]->Destroy();
  EXPECT_EQ(manager.FindObject(labelID), nullptr);
  EXPECT_EQ(labels->ObjectCount(), 5998);
  // A Label alone leaves its Point, which can then go without finding anything.
  manager.FindObject(points[11]->ExtraID())->Destroy();
  // The Label is already gone, so this removes only the Point, leaving 5996.
  points[11]->Destroy();
  EXPECT_EQ(labels->ObjectCount(), 5996);

  // A map section takes its scale bar and its embedded view along.
  sections[0]->Destroy();
  // 103 less the section and its bar gives 101. `freed` at 1 shows the section's picture went with
  // it.
  EXPECT_EQ(layout->ObjectCount(), 101);
  EXPECT_EQ(freed, 1);
  // A scale bar tells its section's view it is gone.
  TMapObject* bar = nullptr;
  // The bar is found by scanning, comparing its ExtraID with the section's RawObjectID. That
  // identifier was already allocated when the bar was linked.
  for (TMapObject* o : layout->Objects())
    if (o->ObjectType() == otScale && o->ExtraID() == sections[1]->RawObjectID()) bar = o;
  ASSERT_NE(bar, nullptr);
  // The section survives. Its picture only gets ScaleUnlinked.
  bar->Destroy();
  EXPECT_EQ(unlinked, 1);

  // A Legend object frees the registered legend and the other objects showing it.
  TMapObject* legend = nullptr;
  // Any of the three would do, since all of them carry legendID.
  for (TMapObject* o : layout->Objects())
    if (o->ObjectType() == otLegend) legend = o;
  legend->Destroy();
  EXPECT_EQ(manager.FindLegend(legendID), nullptr);
  // The cascade removes all three Legend objects: 101 less the bar destroyed above is 100, less 3
  // is 97.
  EXPECT_EQ(layout->ObjectCount(), 97);  // 49 sections, 48 bars

  // The destroys above leave StructureChanged at 1, not at the number of objects removed.
  EXPECT_EQ(map->StructureChanged, 1);
  // Destroying the group frees the 49 remaining pictures.
  layout->Group()->Destroy();
  EXPECT_EQ(freed, 50);
  // The label identifier is read before the map goes, because `points` holds pointers into the map
  // that are no longer valid after Destroy.
  const int32_t someLabel = points[500]->ExtraID();
  map->Destroy();
  EXPECT_EQ(manager.Maps().Count(), 0);
  EXPECT_EQ(manager.FindObject(someLabel), nullptr);
}

// Neither legend ever asks for an identifier, so both keep ExtraID -1. That shared value must not
// count as a link between them.
TEST_F(Ownership, NewLegendsWithoutIdentifierDoNotTakeEachOtherAlong) {
  TMapObject* a = TMapObject::Create(layer, otLegend);
  TMapObject::Create(layer, otLegend);
  EXPECT_EQ(a->ExtraID(), -1);
  EXPECT_TRUE(a->HasFlag(TMapObject::ofNoSave));
  a->Destroy();
  EXPECT_EQ(layer->ObjectCount(), 1);
}

// The two Points are linked to each other through ExtraID. The cascade takes a partner along only
// when it is a Label, so `q` survives.
TEST_F(Ownership, PointPairedWithSomethingOtherThanALabelDestroysOnlyItself) {
  TMapObject* p = TMapObject::CreatePoint(layer, 1, 1, 0, 0, "", 0, 8, fuPoints);
  TMapObject* q = TMapObject::CreatePoint(layer, 2, 2, 0, 0, "", 0, 8, fuPoints);
  p->SetExtraID(q->ObjectID());
  q->SetExtraID(p->ObjectID());
  p->Destroy();
  EXPECT_EQ(layer->ObjectCount(), 1);
}

// Creating 200 points makes 400 objects, each Point followed by its Label.
TEST_F(Ownership, DestroyingWhileWalkingVisitsEverySurvivorOnce) {
  std::vector<TMapObject*> made;
  for (int i = 0; i < 200; ++i) made.push_back(TMapObject::CreatePoint(layer, i, i, 0, 0, "L", 0, 8, fuPoints));
  // Labels sit right after their points: destroying a point during the walk removes an
  // item ahead of the walk too.
  std::set<TMapObject*> visited;
  // `destroyed++ % 2 == 0` is true for the 1st, 3rd, 5th and so on Point met, so 100 of the 200
  // are destroyed.
  int destroyed = 0;
  // This range-for must carry on correctly when the current item and the item after it are removed
  // mid-walk. The `visited` set catches any object seen twice.
  for (TMapObject* o : layer->Objects()) {
    EXPECT_TRUE(visited.insert(o).second);
    if (o->ObjectType() == otPoint && (destroyed++ % 2 == 0)) o->Destroy();
  }
  EXPECT_EQ(layer->ObjectCount(), 200);  // 100 points went with their 100 labels
  EXPECT_EQ(visited.size(), 300u);       // every point, and the labels of the points that stayed
  // A walk over the whole manager that destroys as it goes, with a nested walk inside.
  int seen = 0;
  // The bool& parameter is left untouched here. The nested walk over the same layer checks that an
  // inner walk does not upset the outer one while it destroys.
  manager.ForEachObject([&](TMapObject& o, bool&) {
    ++seen;
    for (TMapObject* inner : layer->Objects()) (void)inner;
    if (o.ObjectType() == otLabel) o.Destroy();
  });
  // The 100 surviving points plus their 100 labels make 200 visits.
  EXPECT_EQ(seen, 200);
  for (TMapObject* o : layer->Objects()) EXPECT_EQ(o->ObjectType(), otPoint);
  EXPECT_EQ(layer->ObjectCount(), 100);
  // Index 99 is the last of the 100 survivors, so the item list has no gaps left behind.
  EXPECT_EQ(layer->Objects().Items(99)->ObjectType(), otPoint);
}

TEST_F(Ownership, ViewsAreToldBeforeThingsGo) {
  RecordingView view;
  // The view lives on the stack and is registered by address.
  manager.RegisterView(&view);
  map->Description = "Farm map";
  TMapObject* o = Polygon({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
  // A fixed identifier gives the event a known text.
  o->SetObjectID(77);
  o->Destroy();
  EXPECT_EQ(view.events, QStringList({"object 77"}));
  view.events.clear();
  Polygon({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}})->SetObjectID(78);
  map->Destroy();
  // Notifications run from the top down, group, then layer, then object, with the map's own
  // notification last. "Farm" and "Paddocks" are the fixture's names.
  EXPECT_EQ(view.events, QStringList({"group Farm", "layer Paddocks", "object 78", "map Farm map"}));

  // A view that leaves while being told is not called again, and nothing breaks.
  TMap* m2 = TMap::Create(manager);
  TMapLayer* l2 = m2->AddLayerGroup("G")->AddLayer("L");
  RecordingView other;
  manager.RegisterView(&other);
  // The view unregisters itself during its first object notification.
  view.onObject = [&] { manager.UnregisterView(&view); };
  TMapObject::Create(l2, otPolygon);
  TMapObject::Create(l2, otPolygon);
  view.events.clear();
  other.events.clear();
  l2->Destroy();
  // A new object's RawObjectID reads 0, as in AllocatedOnFirstRead. This view hears the layer and
  // the first object but not the second, while `other` hears both.
  EXPECT_EQ(view.events, QStringList({"layer L", "object 0"}));
  EXPECT_EQ(other.events, QStringList({"layer L", "object 0", "object 0"}));

  // Legend registrations are broadcast unless notifications are off.
  other.events.clear();
  manager.RegisterLegend(std::make_unique<TMapLegend>());
  // Between BeginUpdate and EndUpdate the registration is not broadcast, and EndUpdate does not
  // replay it, so only one statistic arrives.
  manager.BeginUpdate();
  manager.RegisterLegend(std::make_unique<TMapLegend>());
  manager.EndUpdate();
  EXPECT_EQ(other.events, QStringList({"statistic 17"}));
  manager.UnregisterView(&other);
}

// ---- identifiers ----------------------------------------------------------------------------

using Identifiers = StoreFixture;

// The Raw getters read without allocating. Maps, groups and layers start at UnassignedID, while a
// new object's raw identifier is 0. The plain getters allocate on the first read and return the
// same value afterwards.
TEST_F(Identifiers, AllocatedOnFirstReadOncePerKey) {
  EXPECT_EQ(map->RawMapID(), UnassignedID);
  EXPECT_EQ(group->RawLayerGroupID(), UnassignedID);
  EXPECT_EQ(layer->RawLayerID(), UnassignedID);
  TMapObject* o = TMapObject::Create(layer, otLine);
  EXPECT_EQ(o->RawObjectID(), 0);
  EXPECT_EQ(map->MapID(), 1);
  EXPECT_EQ(map->MapID(), 1);
  EXPECT_EQ(o->ObjectID(), 1);  // its own sequence: "MapID" did not advance it
  EXPECT_EQ(o->ObjectID(), 1);
  EXPECT_EQ(layer->LayerID(), 1);
  // The object sequence continues from 1 to 2.
  EXPECT_EQ(TMapObject::Create(layer, otLine)->ObjectID(), 2);
  EXPECT_EQ(manager.FindObject(1), o);
  EXPECT_EQ(manager.FindLayer(1), layer);
  EXPECT_EQ(manager.FindMap(1), map);
  EXPECT_EQ(map->FindObject(1), o);
}

TEST_F(Identifiers, SameMapTwiceIsRefused) {
  // A second map may not take an identifier already in the index.
  map->SetMapID(5);
  TMap* second = TMap::Create(manager);
  try {
    second->SetMapID(5);
    FAIL();
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), "An attempt to load the same map into memory twice occurred - Aborted");
  }
  // The refused map leaves the index entry for 5 pointing at the first map.
  EXPECT_EQ(manager.FindMap(5), map);
}

// There is no fixture here: this manager has no database name, so allocating an identifier throws.
TEST(IdentifiersWithDatabase, NoDatabaseNamed) {
  ScriptedPrompts prompts;
  // The scripted prompts stay installed for the rest of this scope.
  ScopedPrompts scoped(prompts);
  TMapManager manager;
  try {
    manager.NewID("ObjectID");
    FAIL();
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), "No Database specified");
  }
  EXPECT_EQ(manager.FontIDOf("Arial"), 0);  // the font identifier falls back to 0
}

// ---- naming ---------------------------------------------------------------------------------

using Naming = StoreFixture;

TEST_F(Naming, GroupNamesAreUniqueIgnoringCaseAndBlanks) {
  // Names are compared after trimming blanks and ignoring case. The error message quotes the name
  // exactly as it was given.
  for (const char* taken : {"Farm", "farm", "  FARM  "}) {
    try {
      map->AddLayerGroup(taken);
      FAIL() << taken;
    } catch (const EMapError& e) {
      EXPECT_EQ(e.message(), QStringLiteral("A layer group by the name %1 already exists.").arg(taken));
    }
  }
  // The failed adds leave no group behind.
  EXPECT_EQ(map->LayerGroups().Count(), 1);  // no nameless group left behind
  group->SetName("FARM");                    // renaming a group to its own name is fine
  EXPECT_EQ(map->FindLayerGroupByName(" farm "), group);
  EXPECT_EQ(manager.FindLayerGroupByName("farm"), group);
  // A clash of group names throws and gives no user prompt.
  EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(Naming, TakenLayerNamesAreNumberedAndTheUserIsWarned) {
  // Layer names clash across groups of the same map too: "paddocks" here clashes with the
  // fixture's layer.
  TMapLayerGroup* other = map->AddLayerGroup("Other");
  TMapLayer* a = other->AddLayer("paddocks");
  TMapLayer* b = group->AddLayer("PADDOCKS");
  TMapLayer* c = group->AddLayer("O'Brien's");
  TMapLayer* d = group->AddLayer("o'brien's");
  EXPECT_EQ(a->Name(), "paddocks (2)");
  // The suffix is the next free number, so `b` skips (2) and gets (3).
  EXPECT_EQ(b->Name(), "PADDOCKS (3)");
  EXPECT_EQ(c->Name(), "O'Brien's");
  EXPECT_EQ(d->Name(), "o'brien's (2)");
  // The name is quoted with single quotes, or with double quotes when it holds an apostrophe.
  EXPECT_EQ(prompts.messages,
            QStringList({"Warning: Layer 'paddocks' already existed whilst loading .. renamed to paddocks (2)",
                         "Warning: Layer 'PADDOCKS' already existed whilst loading .. renamed to PADDOCKS (3)",
                         "Warning: Layer \"o'brien's\" already existed whilst loading .. renamed to o'brien's (2)"}));
  // A layer renamed on creation is marked modified, so the new name gets written.
  EXPECT_TRUE(b->Modified());
  // A layer of another map does not count for uniqueness, but does for the numbering.
  TMap* map2 = TMap::Create(manager);
  TMapLayerGroup* g2 = map2->AddLayerGroup("Farm");
  EXPECT_EQ(g2->AddLayer("Paddocks")->Name(), "Paddocks");
  // The first "Paddocks" in map2 is allowed, but the second gets (4) because (2) and (3) are taken
  // in the first map.
  EXPECT_EQ(g2->AddLayer("Paddocks")->Name(), "Paddocks (4)");
  EXPECT_EQ(group->AddLayer("$AUTO$")->Name(), "Layer 1");
  // Lookup by name trims and ignores case, just like the uniqueness check.
  EXPECT_EQ(group->FindLayerByName(" o'brien's (2) "), d);
}

TEST_F(Naming, FlagTexts) {
  // These are the fixture layer's default flags.
  EXPECT_EQ(layer->FlagText(), "[Visible,Edit,InMemory]");
  layer->SetFlags(TMapLayer::lfWork | TMapLayer::lfEdit | TMapLayer::lfInMemory | TMapLayer::lfManualLoad);
  EXPECT_EQ(layer->FlagText(), "[Locked,InMemory,Work,ManualLoad]");  // Work clears Edit
  TMapObject* o = TMapObject::Create(layer, otLegend);
  // A new Legend object gets NoSave and Discardable on top of the usual new-object flags.
  EXPECT_EQ(o->FlagText(), "[Visible,Modified,InMemory,Discardable,NoSave]");
  o->SetFlag(TMapObject::ofVisible, false);
  EXPECT_EQ(o->FlagText(), "[NotVisible,Modified,InMemory,Discardable,NoSave]");
  group->SetFlags(TMapLayerGroup::gfFixed | TMapLayerGroup::gfManualLoad);
  EXPECT_EQ(group->FlagText(), "[Fixed,ManualLoad]");
  EXPECT_EQ(group->AddLayer("Manual")->Flags(), 0x00E3);
}

// ---- objects --------------------------------------------------------------------------------

using Objects = StoreFixture;

TEST_F(Objects, NewObjectTakesTheLayerStyleAndRemembersItsType) {
  // The layer's style is copied, changed and set back.
  TMapStyle s = layer->Style();
  s.FontEscapement = 0x1234;
  s.FontOrientation = 50;
  layer->SetStyle(s);
  TMapObject* p = TMapObject::Create(layer, otPoint);
  // The new object gets 0x1234 back as 0x1200, with the low byte cleared, and its orientation
  // reset to 0.
  EXPECT_EQ(p->Style().FontEscapement, 0x1200);
  EXPECT_EQ(p->Style().FontOrientation, 0);
  EXPECT_EQ(layer->LastObjectType(), otPoint);
  EXPECT_EQ(p->Flags(), TMapObject::NewObjectFlags);
  // The point table used is chosen by object type.
  EXPECT_EQ(TMapObject::Create(layer, otLabel)->PointTableID(), ptPoints3dText);
  EXPECT_EQ(TMapObject::Create(layer, otNote)->PointTableID(), ptPoints3dNotes);
  EXPECT_EQ(TMapObject::Create(layer, otCircle)->PointTableID(), ptPoints3d);
  // Every factory refuses a null parent with EMapError.
  EXPECT_THROW(TMapObject::Create(nullptr, otLine), EMapError);
  EXPECT_THROW(TMapLayer::Create(nullptr), EMapError);
  EXPECT_THROW(TMapLayerGroup::Create(nullptr), EMapError);
  EXPECT_THROW(TMapPoint::Create(nullptr, 0, 0, 0), EMapError);
  // The shell belongs to the caller through the unique_ptr. It has no type and no layer, so asking
  // for its dataset throws.
  std::unique_ptr<TMapObject> shell = TMapObject::CreateShell();
  EXPECT_EQ(shell->ObjectType(), otNoObjectType);
  EXPECT_EQ(shell->Layer(), nullptr);
  EXPECT_THROW(shell->GetDataset(), Exception);
}

TEST_F(Objects, DeletingBelowTheMinimumIsRefused) {
  TMapObject* line = TMapObject::Create(layer, otLine);
  line->AddPoint(0, 0, 0);
  line->AddPoint(1, 1, 0);
  // A line keeps at least two vertices.
  EXPECT_FALSE(line->DeletePoint(0));
  TMapObject* poly = Polygon({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {1, -1, 0}});
  // A polygon may go down from four vertices to three, but not below.
  EXPECT_TRUE(poly->DeletePoint(3));
  EXPECT_FALSE(poly->DeletePoint(0));
  // An index out of range returns false rather than throwing.
  EXPECT_FALSE(poly->DeletePoint(7));
  EXPECT_EQ(poly->PointCount(), 3);
}

TEST_F(Objects, CloneKeepsTextButNotValues) {
  TMapObject* label = TMapObject::Create(layer, otLabel);
  TMapPointText::Create(label, 1, 2, 3, "North gate");
  TMapObject* data = TMapObject::Create(layer, otPoint);
  TMapPointVar v;
  v.X = 4;
  v.DatasetID = 9;
  v.Values = {QVariant(1.5), QVariant(2.5)};
  data->AddPoint(v);
  EXPECT_EQ(data->PointDatasetID(0), 9);
  TMapObject* copy = TMapObject::Create(layer, otLabel);
  // ClonePoint appends the source vertex to `copy`. Text comes along from the Label, while the
  // dataset values of `data` are dropped.
  label->ClonePoint(0, copy);
  data->ClonePoint(0, copy);
  EXPECT_EQ(copy->PointText(0), "North gate");
  EXPECT_EQ(copy->PointText(1), "");
  EXPECT_FALSE(copy->HasPointValues());
  EXPECT_EQ(copy->Point(1).X, 4);
  // Inserting keeps texts in step with vertices.
  copy->InsertPoint(0, TMapPointText{{9, 9, 0}, "first"});
  // InsertPoint shifts the later texts up by one index.
  EXPECT_EQ(copy->PointText(0), "first");
  EXPECT_EQ(copy->PointText(1), "North gate");
  // Vertices appended in one go keep the texts in step too, and widen the bounds up the tree
  // as one by one would.
  const TMapPoint more[] = {{-5, 7, 0}, {20, -3, 1}};
  // Both appended vertices get empty texts.
  copy->AddPoints(more);
  ASSERT_EQ(copy->PointCount(), 5);
  EXPECT_EQ(copy->PointText(4), "");
  EXPECT_EQ(copy->PointText(1), "North gate");
  TMapObject* line = TMapObject::Create(layer, otLine);
  line->AddPoints(more);
  TMapObject* oneByOne = TMapObject::Create(layer, otLine);
  for (const TMapPoint& p : more) oneByOne->AddPoint(p.X, p.Y, p.Z);
  EXPECT_TRUE(line->Modified());
  EXPECT_TRUE(SameMapRect(line->Bounds(), oneByOne->Bounds()));
  // These checks use LE and GE rather than equality, because the bounds of thin types such as
  // lines are padded.
  EXPECT_LE(line->Bounds().West, -5);
  EXPECT_GE(line->Bounds().North, 7);
  EXPECT_LE(layer->Bounds().West, -5);
  EXPECT_GE(layer->Bounds().East, 20);
  EXPECT_GE(layer->Map()->Bounds().North, 7);
}

TEST_F(Objects, ValidityNeedsEnoughVerticesTextAndSaneCoordinates) {
  TMapObject* line = TMapObject::Create(layer, otLine);
  line->AddPoint(147, -35, 0);
  EXPECT_FALSE(line->IsValid());
  line->AddPoint(147.1, -35, 0);
  EXPECT_TRUE(line->IsValid());
  // 180.2 is out of the coordinate range, but 180.05 is still accepted.
  line->SetPointX(1, 180.2);
  EXPECT_FALSE(line->IsValid());
  line->SetPointX(1, 180.05);
  EXPECT_TRUE(line->IsValid());
  line->SetPointY(0, std::nan(""));
  EXPECT_FALSE(line->IsValid());
  TMapObject* label = TMapObject::Create(layer, otLabel);
  label->AddPoint(147, -35, 0);
  // A Label needs its text before it counts as valid.
  EXPECT_FALSE(label->IsValid());
  label->SetPointText(0, "Dam");
  EXPECT_TRUE(label->IsValid());
  // The line is invalid through its NaN Y value and is purged. The Label stays.
  manager.PurgeInvalidObjects();
  EXPECT_EQ(layer->ObjectCount(), 1);
}

TEST_F(Objects, ModifiedFlagsAndStructureChanges) {
  // IsModified is true if any layer or object is modified or StructureChanged is set. All three
  // must be cleared before it reads false.
  EXPECT_TRUE(map->IsModified());  // a new layer has to be written
  layer->SetModified(false);
  map->StructureChanged = 0;
  EXPECT_FALSE(map->IsModified());
  TMapObject* o = TMapObject::Create(layer, otLine);
  layer->SetModified(false);
  EXPECT_TRUE(map->IsModified());
  o->SetModified(false);
  map->StructureChanged = 0;
  EXPECT_FALSE(map->IsModified());
  // The scratch object sits in the separate work map, so it does not touch `map`.
  TMapObject::Create(manager.WorkLayerGroup()->AddLayer("Scratch"), otLine);  // another map, never saved
  o->Destroy();
  // Destroying an object sets the owning map's StructureChanged.
  EXPECT_EQ(map->StructureChanged, 1);
  EXPECT_EQ(manager.WorkLayerGroup()->Map()->Description, "Work_Map");
  EXPECT_EQ(manager.WorkLayerGroup()->Name(), "/$Work_Layer_Group");
  EXPECT_EQ(manager.FindLayerByName("scratch")->Map(), manager.WorkLayerGroup()->Map());
}

// ---- lazy loading through a loader ----------------------------------------------------------

// Keeps vertex rows per object identifier, as the point tables would.
struct FakeLoader : TMapLoader {
  // Vertex rows are kept per RawObjectID. `next` starts at 100, so the first NextID returns 101.
  std::map<int32_t, std::vector<TMapPoint>> rows;
  int pointReads = 0;
  int32_t next = 100;
  bool fail = false;
  TLoadState stateSeen = TLoadState::Loaded;
  void Open(TMapManager&, const QString&) override {}
  void Close(const QString&) override {}
  int32_t NextID(const QString&) override { return ++next; }
  void LoadMap(TMap&, int32_t) override {}
  void SaveMap(TMap&) override {}
  void LoadLayerObjects(TMapLayer&) override {}
  void LoadObjectPoints(TMapObject& o) override {
    ++pointReads;
    // The state recorded during the read should be Loading.
    stateSeen = o.LoadState();
    for (const TMapPoint& p : rows[o.RawObjectID()]) {
      TMapPoint::Create(&o, p.X, p.Y, p.Z);
      // The throw comes after one vertex has been added, so the test can check that a part-read
      // object is rolled back.
      if (fail) throw EMapError("broken row");
    }
  }
  // The lookups below report that nothing exists in the database.
  std::optional<int32_t> MapOfLayerGroup(int32_t) override { return std::nullopt; }
  std::optional<int32_t> LayerGroupOfLayer(int32_t) override { return std::nullopt; }
  std::optional<int32_t> LayerOfObject(int32_t) override { return std::nullopt; }
  bool LayerGroupExists(int32_t) override { return false; }
  bool LayerExists(int32_t) override { return false; }
  void AddFont(int32_t, const QString&) override {}
  void DeleteImageRows(int32_t, bool) override {}
};

struct LazyLoading : StoreFixture {
  FakeLoader loader;
  LazyLoading() {
    // The loader is borrowed by address and lives as long as the fixture does.
    manager.SetLoader(&loader);
    manager.SetDatabaseName("MappingLocal");
    manager.UseDatabase = true;
  }
  // An object as the reader leaves it: saved, vertices loaded and unmodified.
  TMapObject* Saved(double x0, double y0) {
    TMapObject* o = Polygon({{x0, y0, 0}, {x0 + 1, y0 + 1, 0}, {x0 + 2, y0, 0}});
    // Reading ObjectID allocates the key under which the vertex rows are stored.
    loader.rows[o->ObjectID()] = {o->Points().begin(), o->Points().end()};
    // This is done last, because creating the polygon and allocating its identifier leave the
    // object modified.
    o->SetModified(false);
    return o;
  }
};

TEST_F(LazyLoading, UnloadKeepsBoundsAndTheNextAccessReadsAgain) {
  TMapObject* o = Saved(10, 10);
  const TMapRect bounds = o->Bounds();
  // The vertices are dropped, but the bounds are kept for view tests.
  o->UnloadPoints();
  EXPECT_EQ(o->LoadState(), TLoadState::NotLoaded);
  EXPECT_TRUE(o->LoadedPoints().empty());
  EXPECT_TRUE(SameMapRect(o->Bounds(), bounds));
  // Asking for the vertex count triggers the read through the loader.
  EXPECT_EQ(o->PointCount(), 3);  // read back through the loader
  EXPECT_EQ(loader.pointReads, 1);
  EXPECT_EQ(loader.stateSeen, TLoadState::Loading);
  EXPECT_EQ(o->LoadState(), TLoadState::Loaded);
  // Reloading does not mark the object modified.
  EXPECT_FALSE(o->Modified());
  EXPECT_TRUE(SameMapRect(o->Bounds(), bounds));

  o->SetPointX(0, 9);  // modified: unloading would lose the change
  o->UnloadPoints();
  // A modified object refuses to unload and stays in memory.
  EXPECT_TRUE(o->InMemory());
}

TEST_F(LazyLoading, FailedReadLeavesNothingHalfRead) {
  TMapObject* o = Saved(0, 0);
  o->UnloadPoints();
  loader.fail = true;
  // The loader's error reaches the caller.
  EXPECT_THROW(o->PointCount(), EMapError);
  // The added vertex is discarded and the state goes back to NotLoaded. The manager's Loading flag
  // is also cleared, so a later access can retry.
  EXPECT_EQ(o->LoadState(), TLoadState::NotLoaded);
  EXPECT_FALSE(manager.Loading());
  loader.fail = false;
  EXPECT_EQ(o->PointCount(), 3);
}

TEST_F(LazyLoading, FlushKeepsObjectsTouchingTheViewIncludingItsEdge) {
  map->SetCoordSystem(mcOneToOne);    // distances in plain map units
  TMapObject* inside = Saved(0, 0);   // bounds 0..2, 0..1
  TMapObject* onEdge = Saved(10, 0);  // bounds 10..12 touch the view's east edge
  TMapObject* far = Saved(100, 100);
  TMapObject* modified = Saved(200, 200);
  modified->SetModified(true);
  // The rectangle is West, North, East, South. The view's east edge at 10 equals onEdge's west
  // edge, and touching counts as inside. Modified objects are kept whatever their position.
  manager.FlushObjects(TMapRect{-5, 5, 10, -5}, 0);
  EXPECT_TRUE(inside->InMemory());
  EXPECT_TRUE(onEdge->InMemory());
  EXPECT_FALSE(far->InMemory());
  EXPECT_TRUE(modified->InMemory());
  // With a distance (map units on this plain map) only what lies further goes.
  manager.FlushObjects(TMapRect{-5, 5, 5, -5}, 6);
  EXPECT_TRUE(onEdge->InMemory());  // 5 away
  manager.FlushObjects(TMapRect{-5, 5, 5, -5}, 4);
  EXPECT_FALSE(onEdge->InMemory());
}

TEST_F(LazyLoading, LayerUnloadRefusesWhileChangesAreUnsaved) {
  Saved(0, 0);
  layer->SetModified(false);
  TMapObject* fresh = TMapObject::Create(layer, otLine);
  layer->SetModified(false);
  // The fresh, unsaved object blocks the unload even though the layer's own flag is clear.
  layer->Unload();
  EXPECT_TRUE(layer->InMemory());
  fresh->Destroy();
  layer->SetModified(false);
  map->StructureChanged = 0;
  layer->Unload();
  // With no unsaved changes left, all the layer's objects are released.
  EXPECT_FALSE(layer->InMemory());
  EXPECT_EQ(layer->ObjectCount(), 0);
  EXPECT_EQ(map->StructureChanged, 0);  // the rows stay: nothing to flush at the next save
}

}  // namespace
