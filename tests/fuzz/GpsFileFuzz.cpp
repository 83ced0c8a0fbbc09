// A GPS unit file read into a map of one of several systems: a PCX5 or Magellan file, or a
// MapSource text export. What the reader keeps, whether it finishes or stops with a message,
// is sound and its bounds add up, and the field separator of the other readers is "," after.
//
// Input: a choice byte (bit 0 MapSource text, bits 1-2 the map's system), then the file.
#include "MapChecks.h"

#include "base/Errors.h"
#include "base/Progress.h"
#include "base/SplitDelimited.h"
#include "formats/GpsFileFormat.h"

namespace trevanix::fuzz {

namespace {

// The labels that hang on the Points of the layers: made with them, not counted on their own.
int PointLabels(const std::vector<TMapLayer*>& layers) {
  int n = 0;
  for (TMapLayer* l : layers)
    for (TMapObject* o : l->Objects()) n += o->ObjectType() == otPoint && o->ExtraID() > 0;
  return n;
}

}  // namespace

int FuzzGpsfile(const uint8_t* data, size_t size) {
  constexpr const char* kName = "gpsfile";
  Input in(data, size);
  const uint8_t choice = in.byte();
  const bool mapsource = (choice & 1) != 0;
  const QString source = ScratchDir() + QStringLiteral("/in.gps");
  WriteFile(source, in.rest());

  TMapManager& manager = FuzzManager();
  FuzzPrompts prompts;
  ScopedPrompts scoped(prompts);
  NullProgress progress;
  TMap* map = TMap::Create(manager);
  const MapSystem& ms = kMapSystems[(choice >> 1) & 3];
  map->SetCoordSystem(ms.system);
  map->SetZone(ms.zone);
  ImportTarget target;
  target.map = map;
  try {
    const ImportSummary s = mapsource ? MapSourceTextImporter().read(source, target, prompts, progress)
                                      : Pcx5Importer().read(source, target, prompts, progress);
    FUZZ_CHECK(kName, CheckImportedLayers(kName, *map, s.layers, true) == s.objects + PointLabels(s.layers),
               "the summary counts " + std::to_string(s.objects) + " objects and their point labels");
  } catch (const Exception&) {
    for (TMapLayerGroup* g : map->LayerGroups()) {
      std::vector<TMapLayer*> layers;
      for (TMapLayer* l : g->Layers()) layers.push_back(l);
      CheckImportedLayers(kName, *map, layers, true);
    }
  }
  FUZZ_CHECK(kName, DelimitedSeparator() == QLatin1Char(','), "the field separator was left changed");
  map->Destroy();
  return 0;
}

}  // namespace trevanix::fuzz
