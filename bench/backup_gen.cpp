// Makes a mapping database for the backup benchmark: one map, one layer, POLYGONS polygons of
// VERTICES vertices each, saved through the store as the program saves them.
//
//   backup_gen PATH POLYGONS VERTICES
#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace trevanix;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: backup_gen PATH POLYGONS VERTICES\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  const int polygons = std::atoi(argv[2]), vertices = std::atoi(argv[3]);
  {
    TMapDatabase loader;
    TMapManager manager;
    OpenMappingDatabase(QString::fromLocal8Bit(argv[1]), manager, loader);
    TMap* map = TMap::Create(manager);
    map->Description = "Bench";
    TMapLayer* layer = map->AddLayerGroup("G")->AddLayer("Paddocks");
    for (int i = 0; i < polygons; ++i) {
      TMapObject* o = TMapObject::Create(layer, otPolygon);
      o->ReservePoints(vertices);
      const double cx = 140 + (i % 1000) * 0.01, cy = -30 - (i / 1000) * 0.01;
      for (int v = 0; v < vertices; ++v) {
        const double a = v * 2 * M_PI / vertices;
        o->AddPoint(cx + 0.004 * std::cos(a), cy + 0.004 * std::sin(a), 0);
      }
    }
    map->Save();
  }
  ClearConfigLocations();
  CloseAllConnections();
  return 0;
}
