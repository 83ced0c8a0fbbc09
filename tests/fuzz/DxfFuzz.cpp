// A DXF drawing imported into a map of one of several systems, the coordinate question
// answered one of several ways; what it keeps is exported as DXF and imported again, which
// must give the same objects.
//
// Input: a choice byte (bits 0-1 the map's system, bits 2-3 the answer), then the drawing.
#include "MapChecks.h"

#include "base/Errors.h"
#include "base/Progress.h"
#include "formats/DxfFormat.h"

#include <cmath>

namespace trevanix::fuzz {

namespace {

constexpr const char* kName = "dxf";

}  // namespace

int FuzzDxf(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t choice = in.byte();
  const QString source = ScratchDir() + QStringLiteral("/in.dxf"), copy = ScratchDir() + QStringLiteral("/out.dxf");
  WriteFile(source, in.rest());

  TMapManager& manager = FuzzManager();
  FuzzPrompts prompts;
  const Reply& reply = kReplies[(choice >> 2) & 3];
  prompts.system = QString::fromLatin1(reply.system);
  prompts.zone = QString::fromLatin1(reply.zone);
  prompts.cancel = reply.cancel;
  ScopedPrompts scoped(prompts);
  NullProgress progress;
  const MapSystem& ms = kMapSystems[choice & 3];
  auto newMap = [&] {
    TMap* m = TMap::Create(manager);
    m->SetCoordSystem(ms.system);
    m->SetZone(ms.zone);
    return m;
  };

  TMap* first = newMap();
  ImportTarget target;
  target.map = first;
  ImportSummary s;
  try {
    s = DxfImporter().read(source, target, prompts, progress);
  } catch (const Exception&) {
    // Nothing of a drawing that failed stays in the map.
    FUZZ_CHECK(kName, first->LayerGroups().Count() == 0, "a failed import left layer groups in the map");
    first->Destroy();
    return 0;
  }
  FUZZ_CHECK(kName, CheckImportedLayers(kName, *first, s.layers, true) == s.objects,
             "the summary counts " + std::to_string(s.objects) + " objects");
  for (TMapLayer* l : s.layers) FUZZ_CHECK(kName, l->ObjectCount() > 0, "an empty layer was kept");

  // Written in the map's own system and read again: the same objects in the same places.
  ExportRequest what;
  what.map = first;
  what.layers = s.layers;
  const ExportSummary written = DxfExporter().write(copy, what, progress);
  TMap* second = newMap();
  target.map = second;
  ImportSummary again;
  try {
    again = DxfImporter().read(copy, target, prompts, progress);
  } catch (const Exception& e) {
    Fail(kName, "the export does not import: " + Text(e.message()));
  }
  CheckImportedLayers(kName, *second, again.layers, true);
  int polygonsAndHoles = 0;
  for (TMapLayer* l : s.layers)
    for (TMapObject* o : l->Objects())
      if (o->ObjectType() == otPolygon) polygonsAndHoles += o->RingCount() - 1;
  FUZZ_CHECK(kName, again.objects == written.objects + polygonsAndHoles,
             std::to_string(written.objects) + " objects written, " + std::to_string(again.objects) + " read back");
  first->Destroy();
  second->Destroy();
  return 0;
}

}  // namespace trevanix::fuzz
