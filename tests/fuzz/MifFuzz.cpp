// A MapInfo MIF file imported into a map of one of several systems, the coordinate question
// answered one of several ways: the import keeps only sound objects with bounds that add up,
// or fails and leaves nothing, and never changes the file it reads.
//
// Input: a choice byte (bits 0-1 the map's system, bits 2-3 the answer), then the file.
#include "MapChecks.h"

#include "base/Errors.h"
#include "base/Progress.h"
#include "formats/MifFormat.h"

#include <QFile>

namespace trevanix::fuzz {

int FuzzMif(const uint8_t* data, size_t size) {
  constexpr const char* kName = "mif";
  Input in(data, size);
  const uint8_t choice = in.byte();
  const std::string_view bytes = in.rest();
  const QString source = ScratchDir() + QStringLiteral("/in.mif");
  WriteFile(source, bytes);

  TMapManager& manager = FuzzManager();
  FuzzPrompts prompts;
  const Reply& reply = kReplies[(choice >> 2) & 3];
  prompts.system = QString::fromLatin1(reply.system);
  prompts.zone = QString::fromLatin1(reply.zone);
  prompts.cancel = reply.cancel;
  ScopedPrompts scoped(prompts);
  NullProgress progress;
  TMap* map = TMap::Create(manager);
  const MapSystem& ms = kMapSystems[choice & 3];
  map->SetCoordSystem(ms.system);
  map->SetZone(ms.zone);

  ImportTarget target;
  target.map = map;
  try {
    const ImportSummary s = MifImporter().read(source, target, prompts, progress);
    FUZZ_CHECK(kName, CheckImportedLayers(kName, *map, s.layers, true) == s.objects,
               "the summary counts " + std::to_string(s.objects) + " objects");
  } catch (const Exception&) {
    FUZZ_CHECK(kName, map->LayerGroups().Count() == 0, "a failed import left layer groups in the map");
  }
  QFile f(source);
  FUZZ_CHECK(kName, f.open(QIODevice::ReadOnly) && f.readAll() == QByteArray(bytes.data(), qsizetype(bytes.size())),
             "the file read was changed");
  map->Destroy();
  return 0;
}

}  // namespace trevanix::fuzz
