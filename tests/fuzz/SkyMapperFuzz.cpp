// A SkyMapper file (or a Farmscan spray map) read into a map of one of several systems: what
// the reader keeps, whether it finishes or stops with a message, is sound and its bounds add
// up; a file that read is written again and that file reads back.
//
// Input: a choice byte (bits 0-1 the map's system, bit 2 Farmscan), then the file.
#include "MapChecks.h"

#include "base/Errors.h"
#include "base/Progress.h"
#include "formats/SkyMapperFormat.h"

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

int FuzzSkymapper(const uint8_t* data, size_t size) {
  constexpr const char* kName = "skymapper";
  Input in(data, size);
  const uint8_t choice = in.byte();
  const bool farmscan = (choice & 4) != 0;
  const QString source = ScratchDir() + (farmscan ? QStringLiteral("/in.src") : QStringLiteral("/in.skm"));
  WriteFile(source, in.rest());

  TMapManager& manager = FuzzManager();
  FuzzPrompts prompts;
  ScopedPrompts scoped(prompts);
  NullProgress progress;
  const MapSystem& ms = kMapSystems[choice & 3];
  auto newMap = [&] {
    TMap* m = TMap::Create(manager);
    m->SetCoordSystem(ms.system);
    m->SetZone(ms.zone);
    return m;
  };
  TMap* map = newMap();
  ImportTarget target;
  target.map = map;
  const QString groupName = farmscan ? QStringLiteral("SRC") : QStringLiteral("Skymapper");
  try {
    const ImportSummary s = SkyMapperImporter(farmscan).read(source, target, prompts, progress);
    FUZZ_CHECK(kName, CheckImportedLayers(kName, *map, s.layers, true) == s.objects + PointLabels(s.layers),
               "the summary counts " + std::to_string(s.objects) + " objects and their point labels");
    if (s.objects > 0) {
      const QString again = ScratchDir() + QStringLiteral("/again.skm");
      ExportRequest what;
      what.map = map;
      what.layers = s.layers;
      int written = -1;
      try {
        written = SkyMapperExporter().write(again, what, progress).objects;
      } catch (const EMapError&) {
        // Objects of several zones are refused.
      }
      if (written > 0) {
        TMap* back = newMap();
        ImportTarget into;
        into.map = back;
        ImportSummary b;
        try {
          b = SkyMapperImporter().read(again, into, prompts, progress);
        } catch (const Exception& e) {
          Fail(kName, "a file written by the exporter did not read: " + e.message().toStdString());
        }
        FUZZ_CHECK(kName, CheckImportedLayers(kName, *back, b.layers, true) == b.objects + PointLabels(b.layers),
                   "read back");
        FUZZ_CHECK(kName, b.layers.size() == 1 && b.objects <= written,
                   std::to_string(written) + " objects written, " + std::to_string(b.objects) + " read back");
        back->Destroy();
      }
      RemoveFile(again);
    }
  } catch (const Exception&) {
    // What was made before the message stays, and is sound.
    if (TMapLayerGroup* g = map->FindLayerGroupByName(groupName)) {
      std::vector<TMapLayer*> layers;
      for (TMapLayer* l : g->Layers()) layers.push_back(l);
      CheckImportedLayers(kName, *map, layers, true);
    }
  }
  map->Destroy();
  return 0;
}

}  // namespace trevanix::fuzz
