// A shapefile with its index and table, imported into a map of one of several systems, the
// coordinate question answered one of several ways.
//
// Input: a choice byte, the main file and the index as pieces, the table as the rest.
// Choice bits: 0 an index, 1 a table, 2 the table's code page file says UTF-8, 3-4 the map's
// system, 5-7 the answer to the coordinate question.
#include "MapChecks.h"

#include "base/Errors.h"
#include "base/Progress.h"
#include "formats/ShapeFormat.h"

namespace trevanix::fuzz {

namespace {

struct Answer {
  const char* system;
  const char* zone;
  bool cancel;
};
constexpr Answer kAnswers[] = {{"MGA94", "55", false}, {"MGA94", "50", false}, {"AMG84", "55", false},
                               {"NZMG", "", false},    {"MGA94", "x", false},  {"MGA94", "55", true},
                               {"MGA94", "56", false}, {"AMG84", "54", false}};

}  // namespace

int FuzzShapefile(const uint8_t* data, size_t size) {
  constexpr const char* kName = "shapefile";
  Input in(data, size);
  const uint8_t choice = in.byte();
  const std::string_view shp = in.piece(), shx = in.piece(), dbf = in.rest();
  const QString base = ScratchDir() + QStringLiteral("/f");
  WriteFile(base + QStringLiteral(".shp"), shp);
  if (choice & 1)
    WriteFile(base + QStringLiteral(".shx"), shx);
  else
    RemoveFile(base + QStringLiteral(".shx"));
  if (choice & 2)
    WriteFile(base + QStringLiteral(".dbf"), dbf);
  else
    RemoveFile(base + QStringLiteral(".dbf"));
  if (choice & 4)
    WriteFile(base + QStringLiteral(".cpg"), "UTF-8");
  else
    RemoveFile(base + QStringLiteral(".cpg"));

  TMapManager& manager = FuzzManager();
  FuzzPrompts prompts;
  const Answer& answer = kAnswers[(choice >> 5) & 7];
  prompts.system = QString::fromLatin1(answer.system);
  prompts.zone = QString::fromLatin1(answer.zone);
  prompts.cancel = answer.cancel;
  ScopedPrompts scoped(prompts);
  NullProgress progress;
  TMap* map = TMap::Create(manager);
  const MapSystem& ms = kMapSystems[(choice >> 3) & 3];
  map->SetCoordSystem(ms.system);
  map->SetZone(ms.zone);

  ImportTarget target;
  target.map = map;
  try {
    const ImportSummary s = ShapeImporter().read(base + QStringLiteral(".shp"), target, prompts, progress);
    FUZZ_CHECK(kName, s.layers.empty() || s.objects == s.layers[0]->ObjectCount(),
               "the summary counts " + std::to_string(s.objects) + " objects");
    CheckImportedLayers(kName, *map, s.layers, true);
    for (const QString& m : prompts.messages)
      FUZZ_CHECK(kName, !m.contains(QStringLiteral("were not imported")) || s.objects > 0,
                 "a file of which nothing was kept was imported: " + Text(m));
  } catch (const Exception&) {
    // Nothing of a file that failed stays in the map.
    FUZZ_CHECK(kName, map->LayerGroups().Count() == 0, "a failed import left layer groups in the map");
  }
  map->Destroy();
  return 0;
}

}  // namespace trevanix::fuzz
