// The order of objects within a layer (their drawing order) as it is saved and read back.
#include "DbTestSupport.h"

#include <random>

namespace trevanix::test {
namespace {

struct DrawOrder : DbFixture {
  TMap* map = nullptr;
  int32_t mapID = 0;

  // Objects are told apart by their first vertex's X.
  static TMapObject* Add(TMapLayer* layer, double x) {
    TMapObject* o = TMapObject::Create(layer, otLine);
    o->AddPoint(x, 6100000, 0);
    o->AddPoint(x + 0.5, 6100001, 0);
    return o;
  }
  static std::vector<double> Order(const TMapLayer& layer) {
    std::vector<double> out;
    for (TMapObject* o : layer.Objects()) {
      o->EnsureLoaded();
      out.push_back(o->Point(0).X);
    }
    return out;
  }

  TMapLayer* NewMap(int objects) {
    map = TMap::Create(*manager);
    TMapLayer* layer = map->AddLayerGroup("Farm")->AddLayer("Fences");
    for (int i = 0; i < objects; ++i) Add(layer, i);
    map->Save();
    mapID = map->MapID();
    return layer;
  }
  // The layer as the next run of the program reads it.
  TMapLayer* ReadBack(const QString& name) {
    Reopen();
    map = manager->GetMap(mapID);
    TMapLayer* layer = map ? map->FindLayerByName(name) : nullptr;
    if (layer) layer->EnsureLoaded();
    return layer;
  }
  int64_t OrdersWritten(const std::function<void()>& save) {
    const QStringList before = Orders();
    save();
    const QStringList after = Orders();
    int64_t changed = 0;
    for (qsizetype i = 0; i < std::min(before.size(), after.size()); ++i) changed += before[i] != after[i];
    return changed + std::abs(before.size() - after.size());
  }
  QStringList Orders() {
    QStringList out;
    QSqlQuery q = FetchSQL("SELECT ObjectID, DrawOrder FROM Objects ORDER BY ObjectID", {}, dbnames::MappingLocal);
    while (q.next()) out << q.value(0).toString() + "=" + q.value(1).toString();
    return out;
  }
};

TEST_F(DrawOrder, BottomAndFrontOfLayerHoldAfterSavingAndTouchOnlyTheMovedRow) {
  TMapLayer* layer = NewMap(6);
  // To the bottom (drawn first), then to the front (drawn last): one row written each time.
  layer->MoveObject(layer->Objects()[4], 0);
  EXPECT_EQ(OrdersWritten([&] { map->Save(); }), 1);
  layer->MoveObject(layer->Objects()[1], layer->ObjectCount() - 1);
  EXPECT_EQ(OrdersWritten([&] { map->Save(); }), 1);
  layer->MoveObject(layer->Objects()[4], 2);
  map->Save();
  const std::vector<double> arranged = Order(*layer);
  ASSERT_EQ(arranged, (std::vector<double>{4, 1, 5, 2, 3, 0}));

  layer = ReadBack("Fences");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(Order(*layer), arranged);
  // Read back unchanged, the layer writes nothing.
  const int64_t changes = Changes();
  map->Save();
  EXPECT_EQ(Changes(), changes);

  // Again and again into the same place: the numbers between run out and the layer is
  // numbered afresh, still in the user's order.
  std::vector<double> expected = arranged;
  for (int i = 0; i < 14; ++i) {
    Add(layer, 100 + i);
    layer->MoveObject(layer->Objects()[layer->ObjectCount() - 1], 1);
    expected.insert(expected.begin() + 1, 100 + i);
    map->Save();
  }
  layer = ReadBack("Fences");
  EXPECT_EQ(Order(*layer), expected);
  EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('\n').toStdString();
}

// Moves within and between layers, deletions and new objects in any mix, saved after each
// round: what the next run reads is what the user left.
TEST_F(DrawOrder, RandomEditsBetweenTwoLayersReadBackInTheirOrder) {
  TMapLayer* a = NewMap(40);
  TMapLayer* b = map->LayerGroups()[0]->AddLayer("Tracks");
  for (int i = 0; i < 10; ++i) Add(b, 1000 + i);
  map->Save();
  std::mt19937 random(7);
  auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  double next = 2000;
  for (int round = 0; round < 12; ++round) {
    for (int step = 0; step < 8; ++step) {
      TMapLayer* from = pick(2) ? a : b;
      TMapLayer* other = from == a ? b : a;
      if (from->ObjectCount() < 2) continue;
      TMapObject* o = from->Objects()[pick(from->ObjectCount())];
      switch (pick(4)) {
        case 0: from->MoveObject(o, pick(from->ObjectCount())); break;
        case 1: o->SetLayer(other); break;
        case 2: o->Destroy(); break;
        default: from->MoveObject(Add(from, next++), pick(from->ObjectCount()));
      }
    }
    const std::vector<double> wantA = Order(*a), wantB = Order(*b);
    map->Save();
    a = ReadBack("Fences");
    b = map->FindLayerByName("Tracks");
    ASSERT_TRUE(a && b);
    b->EnsureLoaded();
    ASSERT_EQ(Order(*a), wantA) << "round " << round;
    ASSERT_EQ(Order(*b), wantB) << "round " << round;
  }
  EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('\n').toStdString();
}

TEST_F(DrawOrder, ADatabaseWithoutOrdersKeepsIdentifierOrderUntilTheUserMovesSomething) {
  TMapLayer* layer = NewMap(5);
  layer->MoveObject(layer->Objects()[4], 0);  // an order that an older program would lose
  map->Save();
  // As an older program wrote it: no order column.
  manager.reset();
  loader.reset();
  ClearConfigLocations();
  CloseAllConnections();
  {
    OpenConnection("Older", path);
    ExecSQL("ALTER TABLE Objects DROP COLUMN DrawOrder", {}, "Older");
    CloseConnection("Older");
  }
  loader = std::make_unique<TMapDatabase>();
  manager = std::make_unique<TMapManager>();
  const TSchemaRunResult schema = OpenMappingDatabase(path, *manager, *loader, true);
  EXPECT_TRUE(schema.Rebuilt.contains("Objects"));

  map = manager->GetMap(mapID);
  layer = map->FindLayerByName("Fences");
  layer->EnsureLoaded();
  EXPECT_EQ(Order(*layer), (std::vector<double>{0, 1, 2, 3, 4}));
  const int64_t changes = Changes();
  map->Save();
  EXPECT_EQ(Changes(), changes);

  // A new object goes after the old rows; a move numbers the layer.
  Add(layer, 9);
  map->Save();
  EXPECT_EQ(Order(*ReadBack("Fences")), (std::vector<double>{0, 1, 2, 3, 4, 9}));
  layer = map->FindLayerByName("Fences");
  layer->MoveObject(layer->Objects()[3], 0);
  map->Save();
  EXPECT_EQ(Order(*ReadBack("Fences")), (std::vector<double>{3, 0, 1, 2, 4, 9}));
}

}  // namespace
}  // namespace trevanix::test
