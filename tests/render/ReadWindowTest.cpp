// Layers read through a read window (a render of part of a map) give the picture of the whole
// layer while leaving unread the lines and polygons that cannot reach it.
#include "DrawTestSupport.h"
#include "TempMappingDatabase.h"

#include "render/MapDraw.h"

using namespace trevanix;
using namespace trevanix::test;

namespace {

constexpr int kWidth = 400, kHeight = 300;
const TMapRect kArea{501000, 6102000, 502000, 6101250};  // W, N, E, S: 2.5 m a pixel

struct Picture {
  QImage image;
  int objects = 0;
};

Picture Draw(TMapManager& manager, int32_t mapID) {
  TMap* map = TMap::Create(manager);
  map->Load(mapID);
  TMapViewState view(&manager);
  view.AddMap(map);
  view.Resize(kWidth, kHeight);
  EXPECT_TRUE(view.SetExtent(kArea.West, kArea.North, kArea.East, kArea.South));
  Picture out;
  out.image = QImage(kWidth, kHeight, QImage::Format_RGB32);
  out.image.fill(Qt::white);
  {
    QPainter p(&out.image);
    DrawScene::aliased(p);
    DrawMap(view, p);
  }
  for (TMapLayerGroup* g : map->LayerGroups())
    for (TMapLayer* l : g->Layers()) out.objects += l->ObjectCount();
  return out;
}

// A fresh manager and loader on the same database, as after a restart.
void Reopen(TempMappingDatabase& db) {
  db.manager.reset();
  db.loader = std::make_unique<TMapDatabase>();
  db.manager = std::make_unique<TMapManager>();
  db.manager->SetLoader(db.loader.get());
  db.manager->SetDatabaseName(dbnames::MappingLocal);
}

// Paddocks and lines over four times the area, most of them outside it, with wide pens just
// outside the area reaching into it; saved, and the map's identifier returned.
int32_t MakeMap(TMapManager& manager) {
  TMap* map = TMap::Create(manager);
  map->Description = "Window";
  map->SetCoordSystem(mcMGA94);
  map->SetZone(55);
  TMapLayer* layer = map->AddLayerGroup("Farm")->AddLayer("Paddocks");
  auto add = [&](int type, std::vector<TMapXY> pts, uint16_t width, uint32_t colour) {
    TMapObject* o = TMapObject::Create(layer, type);
    for (const TMapXY& p : pts) o->AddPoint(p.X, p.Y, 0);
    TMapStyle s = o->Style();
    s.LineWidth = width;
    s.LineColor = colour;
    s.FillColor = colour ^ 0x00FFFF;
    s.FillStyle = type == otPolygon ? 0 : 1;
    o->SetStyle(s);
  };
  // Paddocks over four times the area, most of them outside it.
  for (int i = 0; i < 400; ++i) {
    const double x = 500000 + (i * 137) % 4000, y = 6100000 + (i * 251) % 3000;
    add(otPolygon, {{x, y}, {x + 60, y + 5}, {x + 30, y + 50}}, uint16_t(1 + i % 3), uint32_t(i * 2654435761u) & 0xFFFFFF);
    add(otLine, {{x, y - 20}, {x + 80, y - 25}}, 1, 0x0000FF);
  }
  // Wide lines whose bounds stay a few metres outside the area but whose pens reach into it,
  // and a point just outside (points are always read).
  add(otLine, {{500990, 6101300}, {500990, 6101900}}, 12, 0xFF0000);
  add(otLine, {{501200, 6102006}, {501800, 6102006}}, 8, 0x00AA00);
  add(otLine, {{501300, 6101245}, {501700, 6101244}}, 6, 0x884400);
  add(otPolygon, {{502004, 6101500}, {502200, 6101500}, {502100, 6101600}}, 10, 0x4444FF);
  TMapObject* point = TMapObject::Create(layer, otPoint);
  point->AddPoint(502001, 6101600, 0);
  map->Save();
  return map->MapID();
}

TEST(ReadWindow, PartOfAMapDrawsAsFromEveryObjectAndCannotBeSaved) {
  TempMappingDatabase db;
  const int32_t mapID = MakeMap(*db.manager);

  Reopen(db);
  const Picture whole = Draw(*db.manager, mapID);
  Reopen(db);
  db.loader->SetReadWindow(kArea, 2.5);
  const Picture windowed = Draw(*db.manager, mapID);

  EXPECT_EQ(windowed.image, whole.image);
  EXPECT_EQ(whole.objects, 805);
  EXPECT_LT(windowed.objects, whole.objects / 2);  // most of the paddocks stayed unread
  // The wide lines' pens reach into the picture (colours are stored blue-green-red).
  EXPECT_EQ(whole.image.pixel(0, 100), qRgb(0, 0, 0xFF));

  ScriptedPrompts prompts;
  ScopedPrompts scoped(prompts);
  TMap* partial = db.manager->GetMap(mapID);
  ASSERT_NE(partial, nullptr);
  EXPECT_THROW(partial->Save(), SilentAbort);
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_EQ(prompts.messages[0], "This map was read for drawing part of it only and cannot be saved");
}

}  // namespace

namespace {

QImage Paint(TMapViewState& view, const TMapRect& r) {
  EXPECT_TRUE(view.SetExtent(r.West, r.North, r.East, r.South));
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  DrawScene::aliased(p);
  DrawMap(view, p);
  return image;
}

std::vector<int32_t> Ids(const TMapLayer& layer) {
  std::vector<int32_t> ids;
  for (TMapObject* o : layer.Objects()) ids.push_back(o->RawObjectID());
  return ids;
}

TEST(ReadWindow, ViewsReadWhatTheyShowMoreAsTheyMoveAndSaveWithoutLosingTheRest) {
  TempMappingDatabase db;
  const int32_t mapID = MakeMap(*db.manager);
  const TMapRect elsewhere{503000, 6102900, 504000, 6102150};
  auto open = [&](bool windowed) {
    Reopen(db);
    db.manager->WindowedReading = windowed;
    TMap* map = TMap::Create(*db.manager);
    map->Load(mapID);
    return map;
  };
  // The pictures and the layer as read whole.
  QImage here, there;
  std::vector<int32_t> wholeOrder;
  {
    TMap* map = open(false);
    TMapViewState full(db.manager.get());
    full.AddMap(map);
    full.Resize(kWidth, kHeight);
    here = Paint(full, kArea);
    there = Paint(full, elsewhere);
    wholeOrder = Ids(*map->LayerGroups()[0]->Layers()[0]);
    ASSERT_EQ(wholeOrder.size(), 805u);
  }
  std::vector<int32_t> expected = wholeOrder;
  {
    TMap* map = open(true);
    TMapLayer* layer = map->LayerGroups()[0]->Layers()[0];
    TMapViewState view(db.manager.get());
    view.AddMap(map);
    view.Resize(kWidth, kHeight);
    EXPECT_EQ(Paint(view, kArea), here);
    const int first = layer->ObjectCount();
    EXPECT_LT(first, 805 / 2);
    EXPECT_TRUE(layer->PartlyRead());
    EXPECT_FALSE(layer->InMemory());
    // A smaller part of what was read reads nothing more; another part reads its objects.
    Paint(view, {501250, 6101800, 501750, 6101400});
    EXPECT_EQ(layer->ObjectCount(), first);
    EXPECT_EQ(Paint(view, elsewhere), there);
    EXPECT_GT(layer->ObjectCount(), first);
    const std::vector<int32_t> ids = Ids(*layer);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));  // one drawing order, in identifier order here
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());  // nothing read twice

    // An object read is deleted, another added, and the map saved while the layer is in parts.
    const int32_t gone = layer->Objects()[0]->ObjectID();
    view.SelectedObject = nullptr;
    layer->Objects()[0]->Destroy();
    TMapObject* added = TMapObject::Create(layer, otPoint);
    added->AddPoint(501500, 6101500, 0);
    map->Save();
    expected.erase(std::find(expected.begin(), expected.end(), gone));
    expected.push_back(added->ObjectID());

    // Reading the rest brings every other row once, in the stored order, the new object last.
    layer->EnsureLoaded();
    EXPECT_TRUE(layer->InMemory());
    EXPECT_FALSE(layer->PartlyRead());
    const std::vector<int32_t> all = Ids(*layer);
    ASSERT_EQ(all.size(), expected.size());
    const auto differ = std::mismatch(all.begin(), all.end(), expected.begin());
    EXPECT_EQ(differ.first, all.end()) << "at " << (differ.first - all.begin()) << ": " << *differ.first << " for "
                                       << *differ.second;
  }
  // The database holds the same.
  {
    TMap* map = open(false);
    TMapLayer* layer = map->LayerGroups()[0]->Layers()[0];
    layer->EnsureLoaded();
    EXPECT_EQ(Ids(*layer), expected);
  }
  // An object given to a layer that no view has read yet is saved after the stored ones.
  TMap* map = open(true);
  TMapLayer* layer = map->LayerGroups()[0]->Layers()[0];
  ASSERT_EQ(layer->ObjectCount(), 0);
  TMapObject* late = TMapObject::Create(layer, otPoint);
  late->AddPoint(501400, 6101400, 0);
  map->Save();
  expected.push_back(late->ObjectID());
  map = open(false);
  layer = map->LayerGroups()[0]->Layers()[0];
  layer->EnsureLoaded();
  EXPECT_EQ(Ids(*layer), expected);
}

}  // namespace
