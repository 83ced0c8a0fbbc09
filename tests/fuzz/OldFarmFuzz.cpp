// layfile: the fixed-column layer records of older farm map folders.
//
// The lines on their own: every record read has finite positions and trimmed text, every line
// after the count either reads or is counted as skipped, and a record cut anywhere reads
// without a read past its end. Then a farm folder of the file imported (the farm file, or a
// user layer file with its definition): what it keeps is sound and its bounds add up, and the
// summary counts what the layers hold. Input: a choice byte (bits 0-1 the map's system, bit 2
// the file as a user layer file), then the file.
#include "MapChecks.h"

#include "base/Cp1252.h"
#include "base/Errors.h"
#include "base/Progress.h"
#include "formats/OldFarmFormat.h"

#include <QDir>
#include <cmath>

namespace trevanix::fuzz {

int FuzzLayfile(const uint8_t* data, size_t size) {
  constexpr const char* kName = "layfile";
  Input in(data, size);
  const uint8_t choice = in.byte();
  const std::string_view file = in.rest();

  const QStringList lines = DecodeCp1252(QByteArray(file.data(), qsizetype(file.size())))
                                .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                .split(QLatin1Char('\n'));
  const LayFile lay = ReadLayFile(lines);
  int nonBlank = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) nonBlank += !lines[i].trimmed().isEmpty();
  FUZZ_CHECK(kName, int(lay.records.size()) + lay.skipped == nonBlank,
             "every line after the count reads or is skipped");
  for (const LayRecord& r : lay.records) {
    FUZZ_CHECK(kName, std::isfinite(r.x) && std::isfinite(r.y), "positions are finite");
    FUZZ_CHECK(kName, r.text == r.text.trimmed(), "texts are trimmed");
    FUZZ_CHECK(kName, r.style >= 0, "style codes are not negative");
  }
  for (qsizetype i = 1; i < std::min<qsizetype>(lines.size(), 4); ++i)
    for (qsizetype cut : {0, 11, 12, 23, 59, 66, 72, 83, 84})
      if (std::optional<LayRecord> r = ReadLayRecord(QStringView(lines[i]).left(cut)))
        FUZZ_CHECK(kName, r->text.isEmpty() || cut > 83, "a record cut before its text has none");

  const QString folder = ScratchDir() + QStringLiteral("/FARM");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  const bool user = (choice & 4) != 0;
  if (user) {
    WriteFile(folder + QStringLiteral("/FARM.LAY"), "0\r\n");
    WriteFile(folder + QStringLiteral("/usr01.usr"), "3\r\nG\r\n101 1 1\r\nA\r\n102 0 2\r\nB\r\n103 1 4\r\nC\r\n");
    WriteFile(folder + QStringLiteral("/usr01.lay"), file);
  } else {
    WriteFile(folder + QStringLiteral("/FARM.LAY"), file);
  }
  TMapManager& manager = FuzzManager();
  FuzzPrompts prompts;
  ScopedPrompts scoped(prompts);
  NullProgress progress;
  TMap* map = TMap::Create(manager);
  const MapSystem& ms = kMapSystems[choice & 3];
  map->SetCoordSystem(ms.system);
  map->SetZone(ms.zone);
  ImportTarget target;
  target.map = map;
  try {
    const ImportSummary s = OldFarmImporter().read(folder, target, prompts, progress);
    int labels = 0;
    for (TMapLayer* l : s.layers)
      for (TMapObject* o : l->Objects()) labels += o->ObjectType() == otSymbol && o->ExtraID() > 0;
    FUZZ_CHECK(kName, CheckImportedLayers(kName, *map, s.layers, true) == s.objects + labels,
               "the summary counts " + std::to_string(s.objects) + " objects and their symbol labels");
  } catch (const Exception&) {
  }
  map->Destroy();
  return 0;
}

}  // namespace trevanix::fuzz
