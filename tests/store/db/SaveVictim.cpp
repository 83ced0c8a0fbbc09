// The process the crash-safety test kills. It opens a mapping database through the store,
// builds or changes one large map and saves it, and tells the test on stdout when the save
// starts and when it has ended.
//
//   save_victim make DB          builds the map "Crash" and saves it; prints "map ID"
//   save_victim change DB ID     changes that map all through and saves it
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

using namespace trevanix;

namespace {

constexpr int kLayers = 4;
constexpr int kObjects = 600;  // per layer
constexpr int kVertices = 24;  // per object

void AddLines(TMapLayer* layer, int seed) {
  for (int i = 0; i < kObjects; ++i) {
    TMapObject* o = TMapObject::Create(layer, otLine);
    std::vector<TMapPoint> pts;
    for (int v = 0; v < kVertices; ++v)
      pts.push_back({500000.0 + seed * 1000 + i * 3.25 + v * 0.5, 6100000.0 - i * 2.5 - v * 0.75, double(v)});
    o->AddPoints(pts);
  }
}

void Say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tallorin"));
  QCoreApplication::setApplicationName(QStringLiteral("Mapping"));
  const bool make = argc == 3 && std::strcmp(argv[1], "make") == 0;
  const bool change = argc == 4 && std::strcmp(argv[1], "change") == 0;
  if (!make && !change) {
    std::fprintf(stderr, "usage: save_victim make DB | save_victim change DB ID\n");
    return 2;
  }
  int code = 0;
  {
    TMapManager manager;
    TMapDatabase loader;
    OpenMappingDatabase(QString::fromLocal8Bit(argv[2]), manager, loader);
    try {
      if (make) {
        TMap* map = TMap::Create(manager);
        map->Description = QStringLiteral("Crash");
        map->SetCoordSystem(mcMGA94);
        map->SetZone(55);
        TMapLayerGroup* group = map->AddLayerGroup(QStringLiteral("Farm"));
        for (int l = 0; l < kLayers; ++l) AddLines(group->AddLayer(QStringLiteral("Layer %1").arg(l)), l);
        map->Save();
        std::printf("map %d\n", map->MapID());
      } else {
        // Every kind of change a save writes: moved vertices, a new style, a renamed layer,
        // a deleted layer and a new one, in layers saved one after the other.
        TMap* map = manager.GetMap(std::atoi(argv[3]));
        TMapLayerGroup* group = map->LayerGroups()[0];
        TMapLayer* moved = group->FindLayerByName(QStringLiteral("Layer 0"));
        TMapLayer* restyled = group->FindLayerByName(QStringLiteral("Layer 1"));
        TMapLayer* gone = group->FindLayerByName(QStringLiteral("Layer 2"));
        moved->EnsureLoaded();
        for (TMapObject* o : moved->Objects())
          for (int v = 0; v < o->PointCount(); ++v) o->SetPointXY(v, o->Point(v).X + 1, o->Point(v).Y - 1);
        restyled->EnsureLoaded();
        TMapStyle style;
        style.LineColor = 0x0000FF;
        style.LineWidth = 3;
        for (TMapObject* o : restyled->Objects()) o->SetStyle(style);
        restyled->SetName(QStringLiteral("Layer 1 restyled"));
        gone->Destroy();
        AddLines(group->AddLayer(QStringLiteral("Layer 4")), 4);
        Say("saving\n");
        map->Save();
        Say("saved\n");
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "save_victim: %s\n", e.what());
      code = 1;
    }
    CloseMappingDatabase(manager);
  }
  ClearConfigLocations();
  CloseAllConnections();
  return code;
}
