// Saved views written to and read back from the mapping database.
#include "DbTestSupport.h"
#include "store/db/ViewStore.h"
#include "store/model/MapLayers.h"
#include "store/model/StandardLayers.h"

#include <algorithm>

namespace trevanix::test {
namespace {

// A map view reduced to what the saved views read and set.
struct TestView : TSavedViewHost {
  TMapManager* manager;
  std::vector<TMap*> maps;
  std::vector<std::pair<TMapLayer*, bool>> entries;
  TMapRect extent{0, 0, 0, 0};
  int saved = 0;

  explicit TestView(TMapManager* m) : manager(m) {}
  TMapManager* ViewManager() const override { return manager; }
  void ResetForViewChange() override {}
  std::vector<TMap*> ViewMaps() const override { return maps; }
  void ClearViewMaps() override {
    maps.clear();
    entries.clear();
  }
  void AddViewMap(TMap* map) override { maps.push_back(map); }
  void ClearViewLayerEntries() override { entries.clear(); }
  void SetViewLayerVisible(TMapLayer* layer, bool visible) override {
    layer->SetVisible(visible);
    entries.emplace_back(layer, visible);
  }
  void SyncViewLayerOrder() override {
    for (size_t i = entries.size(); i-- > 0;) entries[i].first->Group()->MoveLayer(entries[i].first, 0);
  }
  TMapRect ViewExtent() const override { return extent; }
  void SetViewExtent(const TMapRect& r) override { extent = r; }
  uint32_t ViewBackgroundColor() const override { return 0x123456; }
  void ViewSavedNotice() override { ++saved; }
};

// What a view shows, as text: maps in order, then per map its groups and their layers in
// order with the flags a view keeps.
QStringList Shown(const std::vector<TMap*>& maps) {
  QStringList out;
  for (TMap* m : maps) {
    out << QStringLiteral("map %1 %2").arg(m->MapID()).arg(m->Description);
    for (TMapLayerGroup* g : m->LayerGroups()) {
      out << QStringLiteral(" group %1%2").arg(g->Name(), g->Collapsed() ? " collapsed" : "");
      for (TMapLayer* l : g->Layers())
        out << QStringLiteral("  layer %1%2%3")
                   .arg(l->Name(), l->Visible() ? " visible" : "", l->HasFlag(TMapLayer::lfEdit) ? "" : " locked");
    }
  }
  return out;
}

QStringList WithoutTable(QStringList dump, const QString& table) {
  const int at = int(dump.indexOf(QStringLiteral("# ") + table));
  if (at < 0) return dump;
  int end = at + 1;
  while (end < dump.size() && !dump[end].startsWith(QLatin1String("# "))) ++end;
  dump.erase(dump.begin() + at, dump.begin() + end);
  return dump;
}

// The rows of every table except the ID counters and the R*Tree's own node tables (an emptied
// tree keeps its root's old bounds; the index rows themselves are compared).
QStringList ContentRows() {
  QStringList dump = WithoutTable(DumpDatabase(dbnames::MappingLocal), "ID");
  for (const char* part : {"_node", "_parent", "_rowid"})
    dump = WithoutTable(dump, QStringLiteral("ObjectBounds") + part);
  return dump;
}

struct Views : DbFixture {
  // Two saved maps with two groups each.
  std::vector<int32_t> BuildMaps() {
    std::vector<int32_t> ids;
    for (const char* name : {"Glenrock", "Birchfield"}) {
      TMap* map = TMap::Create(*manager);
      map->Description = name;
      map->SetCoordSystem(mcMGA94);
      map->SetZone(55);
      for (const char* g : {"Farm", "Water"}) {
        TMapLayerGroup* group = map->AddLayerGroup(QString(name) + " " + g);
        for (const char* l : {"Paddocks", "Fences", "Tracks"}) group->AddLayer(QString(name) + " " + g + " " + l);
      }
      map->Save();
      ids.push_back(map->MapID());
    }
    return ids;
  }

  // Rearranges the view so that nothing is in the order or state it was created with.
  void Rearrange(TestView& view) {
    for (TMap* m : view.maps) {
      m->MoveLayerGroup(m->LayerGroups()[1], 0);
      TMapLayerGroup* g = m->LayerGroups()[0];
      g->SetCollapsed(true);
      g->MoveLayer(g->Layers()[2], 0);
      g->Layers()[1]->AssignFlags(uint16_t(g->Layers()[1]->Flags() & ~TMapLayer::lfVisible));
      g->Layers()[2]->AssignFlags(uint16_t(g->Layers()[2]->Flags() & ~TMapLayer::lfEdit));
    }
    view.extent = TMapRect{500100.5, 6100200.25, 500900.75, 6100000.125};
  }
};

TEST_F(Views, RoundTripKeepsMapsOrderFlagsAndExtentAndResavingWritesNothing) {
  const std::vector<int32_t> ids = BuildMaps();
  TestView view(manager.get());
  for (int32_t id : ids) view.maps.push_back(manager->GetMap(id));
  Rearrange(view);
  const QStringList before = Shown(view.maps);

  prompts.reply(QStringLiteral("Home"));
  ASSERT_TRUE(SaveView(view));  // no name yet: asks for one
  EXPECT_EQ(view.ActiveView, "Home");
  EXPECT_EQ(prompts.messages, QStringList{"Note: More than 1 map exists for this view..."});
  EXPECT_EQ(view.saved, 1);
  const int32_t viewID = view.ViewID;

  Reopen();
  TestView loaded(manager.get());
  ASSERT_EQ(FindViewID(QStringLiteral("hOME"), vtUserView), viewID);
  ASSERT_TRUE(LoadView(loaded, viewID));
  EXPECT_EQ(Shown(loaded.maps), before);
  EXPECT_EQ(loaded.ActiveView, "Home");
  EXPECT_EQ(loaded.HomeExtent.West, 500100.5);
  EXPECT_EQ(loaded.HomeExtent.North, 6100200.25);
  EXPECT_EQ(loaded.HomeExtent.East, 500900.75);
  EXPECT_EQ(loaded.HomeExtent.South, 6100000.125);
  EXPECT_EQ(loaded.extent.West, 500100.5);
  // The entries follow the saved z-order over the whole view.
  ASSERT_EQ(loaded.entries.size(), 12u);
  EXPECT_EQ(loaded.entries.front().first->Name(), "Glenrock Water Tracks");
  EXPECT_FALSE(loaded.entries[1].second);

  const QStringList dump = DumpDatabase(dbnames::MappingLocal);
  const int64_t changes = Changes();
  ASSERT_TRUE(SaveView(loaded));
  EXPECT_EQ(Changes(), changes) << "re-saving an unchanged view wrote rows";
  EXPECT_EQ(DumpDatabase(dbnames::MappingLocal), dump);
}

TEST_F(Views, NamesCompareWithoutCaseAndTypesStayApart) {
  const std::vector<int32_t> ids = BuildMaps();
  TestView a(manager.get()), b(manager.get()), layout(manager.get());
  a.maps = {manager->GetMap(ids[0])};
  b.maps = {manager->GetMap(ids[1])};
  ASSERT_TRUE(SaveViewAs(a, QStringLiteral("North Block")));
  ASSERT_TRUE(SaveViewAs(b, QStringLiteral("NORTH BLOCK")));  // replaces the first
  layout.ViewType = vtPrintLayout;
  layout.maps = {manager->GetMap(ids[1])};
  ASSERT_TRUE(SaveViewAs(layout, QStringLiteral("north block")));  // another type: a view of its own

  const std::vector<TViewListEntry> users = ListViews(vtUserView);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].Description, "NORTH BLOCK");
  EXPECT_EQ(users[0].ViewID, b.ViewID);
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM ViewsMaps WHERE ViewID=?", {a.ViewID}).toInt(), 0);
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM ViewsLayers WHERE ViewID=?", {a.ViewID}).toInt(), 0);
  EXPECT_EQ(ListViews(vtPrintLayout).size(), 1u);
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Views").toInt(), 2);
  // Letters beyond ASCII compare without case too.
  TestView accented(manager.get());
  accented.maps = {manager->GetMap(ids[0])};
  ASSERT_TRUE(SaveViewAs(accented, QStringLiteral("Écurie")));
  EXPECT_EQ(FindViewID(QStringLiteral("éCURIE"), vtUserView), accented.ViewID);
  // A name with quotes is a value like any other.
  TestView quoted(manager.get());
  quoted.maps = {manager->GetMap(ids[0])};
  ASSERT_TRUE(SaveViewAs(quoted, QStringLiteral("O'Brien's \"paddock\"; DROP TABLE Views")));
  EXPECT_TRUE(FindViewID(QStringLiteral("o'brien's \"PADDOCK\"; drop table views"), vtUserView));
  // Hidden names load by name but are never listed.
  TestView hidden(manager.get());
  hidden.maps = {manager->GetMap(ids[0])};
  ASSERT_TRUE(SaveViewAs(hidden, QStringLiteral("@@@Zscratch")));
  for (const TViewListEntry& e : ListViews(vtUserView)) EXPECT_FALSE(e.Description.startsWith("@@@Z"));
  TestView byName(manager.get());
  SetActiveView(byName, QStringLiteral("@@@ZSCRATCH"));
  EXPECT_EQ(byName.ViewID, hidden.ViewID);
  try {
    SetActiveView(byName, QStringLiteral("Nowhere"));
    ADD_FAILURE() << "no error for a missing view";
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), "Unable to find view \"Nowhere\"!");
  }
}

TEST_F(Views, AFailureHalfWayLeavesTheDatabaseAsItWas) {
  const std::vector<int32_t> ids = BuildMaps();
  TestView view(manager.get());
  view.maps = {manager->GetMap(ids[0])};
  ASSERT_TRUE(SaveViewAs(view, QStringLiteral("Home")));
  TestView other(manager.get());
  other.maps = {manager->GetMap(ids[1])};
  ASSERT_TRUE(SaveViewAs(other, QStringLiteral("Other")));

  // The third layer row written fails: the Views row and earlier detail rows are written by then.
  ExecSQL("CREATE TEMP TABLE Written (n INTEGER)");
  ExecSQL(
      "CREATE TEMP TRIGGER FailHalfWay BEFORE INSERT ON main.ViewsLayers "
      "WHEN (SELECT COUNT(*) FROM Written) >= 2 BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  ExecSQL(
      "CREATE TEMP TRIGGER CountWritten AFTER INSERT ON main.ViewsLayers BEGIN INSERT INTO Written VALUES (1); END");
  const QStringList dump = DumpDatabase(dbnames::MappingLocal);

  struct Case {
    const char* what;
    std::function<bool()> save;
  };
  view.maps[0]->LayerGroups()[0]->AddLayer("Dams");  // a layer without an identifier yet
  view.maps[0]->LayerGroups()[0]->Layers()[0]->SetVisible(false);
  const Case cases[] =
      {
          {"re-saving the view", [&] { return SaveView(view); }},
          {"saving another view over it", [&] { return SaveViewAs(other, QStringLiteral("HOME")); }},
          {"saving a new view over it",
           [&] {
    TestView fresh(manager.get());
    fresh.maps = {manager->GetMap(ids[1])};
    return SaveViewAs(fresh, QStringLiteral("home"));
           }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExecSQL("DELETE FROM temp.Written");
    prompts.messages.clear();
    EXPECT_FALSE(c.save());
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].startsWith("Error Saving View .. ")) << prompts.messages[0].toStdString();
    EXPECT_TRUE(prompts.messages[0].contains("injected failure"));
    EXPECT_TRUE(prompts.messages[0].endsWith(" .. aborted"));
    EXPECT_EQ(DumpDatabase(dbnames::MappingLocal), dump);
  }
  EXPECT_EQ(other.ActiveView, "Other");  // a failed Save As keeps the old identity
}

TEST_F(Views, DeletingRemovesTheViewAndWhatBelongsToItOnly) {
  const std::vector<int32_t> ids = BuildMaps();
  TestView keep(manager.get());
  keep.maps = {manager->GetMap(ids[0]), manager->GetMap(ids[1])};
  prompts.reply(QStringLiteral("Both"));
  prompts.messages.clear();
  ASSERT_TRUE(SaveView(keep));
  const QStringList start = ContentRows();

  // A user view of the first map.
  TestView user(manager.get());
  user.maps = {manager->GetMap(ids[0])};
  ASSERT_TRUE(SaveViewAs(user, QStringLiteral("Scratch")));
  DeleteView(user.ViewID);
  EXPECT_EQ(ContentRows(), start);

  // A print layout: a page map holding a map section whose embedded view shows the second
  // map; the layout also shows the second map itself, which is not a page map.
  TestView section(manager.get());
  section.ViewType = vtEmbeddedView;
  section.maps = {manager->GetMap(ids[1])};
  ASSERT_TRUE(SaveView(section));
  EXPECT_EQ(section.ActiveView, QStringLiteral("Embedded View %1").arg(section.ViewID));
  TMap* page = TMap::Create(*manager);
  page->Description = "Print Layout";
  page->MapType = 1;
  page->SetCoordSystem(mcLoMetric);
  TMapLayer* sheet = page->AddLayerGroup("Page")->AddLayer("Sheet");
  TMapObject* frame = TMapObject::Create(sheet, otMapSection);
  frame->SetExtraID(section.ViewID);
  frame->AddPoint(100, 100, 0);
  frame->AddPoint(1900, 2700, 0);
  TMapObject* line = TMapObject::Create(sheet, otLine);
  line->AddPoint(0, 0, 0);
  line->AddPoint(10, 10, 0);
  page->Save();
  TestView layout(manager.get());
  layout.ViewType = vtPrintLayout;
  layout.maps = {page, manager->GetMap(ids[1])};
  layout.PrintInfo = PrintInfoFromPage("PDF", 0, 210, 297);
  ASSERT_TRUE(SaveViewAs(layout, QStringLiteral("A4 Layout")));
  EXPECT_EQ(layout.PrintInfo.DrawHeight, 2955);
  ASSERT_EQ(FetchValue("SELECT COUNT(*) FROM ViewsPrintInfo WHERE ViewID=?", {layout.ViewID}).toInt(), 1);

  // Saving the layout again keeps its page map with every object and its map section's view.
  const int32_t sheetID = sheet->LayerID();
  layout.PrintInfo.MarginX = 7;
  ASSERT_TRUE(SaveView(layout));
  EXPECT_EQ(FetchValue("SELECT MarginX FROM ViewsPrintInfo WHERE ViewID=?", {layout.ViewID}).toInt(), 7);
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Objects WHERE LayerID=?", {sheetID}).toInt(), 2);
  EXPECT_TRUE(FetchValue("SELECT 1 FROM Maps WHERE MapID=?", {page->MapID()}).isValid());
  EXPECT_TRUE(FindViewByID(section.ViewID));

  DeleteView(layout.ViewID);
  EXPECT_EQ(ContentRows(), start);
  EXPECT_TRUE(FetchValue("SELECT MapID FROM Maps WHERE MapID=?", {ids[1]}).isValid());
  DeleteView(987654);  // a missing view: nothing happens

  // A map gone from the database is left out of the view, silently.
  ExecSQL("DELETE FROM Maps WHERE MapID=?", {ids[0]});
  Reopen();
  TestView gone(manager.get());
  prompts.messages.clear();
  ASSERT_TRUE(LoadView(gone, keep.ViewID));
  ASSERT_EQ(gone.maps.size(), 1u);
  EXPECT_EQ(gone.maps[0]->MapID(), ids[1]);
  EXPECT_TRUE(prompts.messages.isEmpty());

  // Snapshots cannot be replaced or deleted.
  TestView snap(manager.get());
  snap.ViewType = vtSnapshot;
  snap.maps = {manager->GetMap(ids[0])};
  ASSERT_TRUE(SaveView(snap));
  EXPECT_TRUE(snap.ActiveView.startsWith("Snapshot "));
  try {
    DeleteView(snap.ViewID);
    ADD_FAILURE() << "a snapshot was deleted";
  } catch (const EMapError& e) {
    EXPECT_EQ(e.message(), "Delete of unknown view type 3");
  }
}

TEST_F(Views, ALayerMadeAfterTheMapWasSavedIsInTheViewAfterAReload) {
  const std::vector<int32_t> ids = BuildMaps();
  TestView view(manager.get());
  TMap* map = manager->GetMap(ids[0]);
  view.maps = {map};
  TMapLayer* dams = map->LayerGroups()[0]->AddLayer("Dams");
  map->LayerGroups()[0]->MoveLayer(dams, 1);
  dams->AssignFlags(uint16_t(dams->Flags() & ~TMapLayer::lfEdit));
  ASSERT_EQ(dams->RawLayerID(), UnassignedID);
  ASSERT_TRUE(SaveViewAs(view, QStringLiteral("With dams")));
  ASSERT_NE(dams->RawLayerID(), UnassignedID);
  const QStringList before = Shown(view.maps);
  map->Save();

  Reopen();
  TestView loaded(manager.get());
  ASSERT_TRUE(LoadView(loaded, *FindViewID("with dams", vtUserView)));
  EXPECT_EQ(Shown(loaded.maps), before);
}

TEST_F(Views, StartUpChoosesTheLastViewThenAustraliaThenTheFirst) {
  EXPECT_EQ(StartupViewID(-1), std::nullopt);
  const std::vector<int32_t> ids = BuildMaps();
  std::vector<int32_t> made;
  for (const char* name : {"Zeta", "AUSTRALIA", "Alpha"}) {
    TestView v(manager.get());
    v.maps = {manager->GetMap(ids[0])};
    ASSERT_TRUE(SaveViewAs(v, QString(name)));
    made.push_back(v.ViewID);
  }
  EXPECT_EQ(StartupViewID(-1), made[1]);
  EXPECT_EQ(StartupViewID(made[2]), made[2]);
  DeleteView(made[1]);
  EXPECT_EQ(StartupViewID(-1), made[0]);

  // A print layout is never the main view: not as the view shown last, not as "australia".
  TestView layout(manager.get());
  layout.maps = {manager->GetMap(ids[0])};
  layout.ViewType = vtPrintLayout;
  ASSERT_TRUE(SaveViewAs(layout, QStringLiteral("australia")));
  EXPECT_EQ(StartupViewID(layout.ViewID), made[0]);
  EXPECT_EQ(StartupViewID(-1), made[0]);
  DeleteView(made[0]);
  DeleteView(made[2]);
  EXPECT_EQ(StartupViewID(-1), std::nullopt);  // only the layout is left
  // A view deleted since: its identifier comes back, and loading it finds no view.
  EXPECT_EQ(StartupViewID(made[2]), made[2]);
}

using LayerDrops = DbFixture;

TEST_F(LayerDrops, MergingAndMovingStoredLayersKeepObjectsAndVerticesNotYetRead) {
  TMap* map = TMap::Create(*manager);
  map->Description = "Glenrock";
  TMapLayerGroup* farm = map->AddLayerGroup("Farm");
  TMapLayerGroup* water = map->AddLayerGroup("Water");
  TMapLayer* from = farm->AddLayer("Old fences");
  TMapLayer* into = water->AddLayer("Fences");
  TMapLayer* moved = farm->AddLayer("Tracks");
  for (int i = 0; i < 3; ++i) {
    TMapObject* o = TMapObject::Create(i < 2 ? from : moved, otLine);
    for (int k = 0; k <= i + 1; ++k) o->AddPoint(500000 + k, 6100000 + i, 0);
  }
  TMapObject* kept = TMapObject::Create(into, otPoint);
  kept->AddPoint(1, 2, 0);
  map->Save();
  const int32_t mapID = map->MapID();
  const int32_t fromID = from->LayerID(), intoID = into->LayerID(), movedID = moved->LayerID();

  Reopen();
  map = manager->GetMap(mapID);
  TMapLayer* source = manager->FindLayer(fromID);
  TMapLayer* target = manager->FindLayer(intoID);
  ASSERT_FALSE(source->InMemory());  // neither its objects nor their vertices are read
  MergeLayerInto(*source, *target);
  MoveLayerAbove(*manager->FindLayer(movedID), *target);
  map->Save();

  Reopen();
  map = manager->GetMap(mapID);
  EXPECT_EQ(manager->FindLayer(fromID), nullptr);
  TMapLayer* fences = manager->FindLayer(intoID);
  ASSERT_NE(fences, nullptr);
  EXPECT_EQ(manager->FindLayer(movedID)->Group(), fences->Group());
  fences->EnsureLoaded();
  QList<int> points;
  for (TMapObject* o : fences->Objects()) points << o->PointCount();
  std::sort(points.begin(), points.end());
  EXPECT_EQ(points, (QList<int>{1, 2, 3}));
  EXPECT_EQ(FetchValue("SELECT COUNT(*) FROM Objects").toInt(), 4);
}

}  // namespace
}  // namespace trevanix::test
