// Guidance-system and field files read into a map of one of several systems.
//
// flights: the binary records on their own (every byte is a record byte, a stray byte or the
// cut tail; a record written back from what was read reads the same), then a folder of one
// flight file imported: what it keeps is sound and its bounds add up, and the track never has
// more points than the file has positions. Input: a choice byte (bits 0-1 the map's system,
// bits 2-6 the every-n-th count), then the file.
//
// rinex: a Rinex log. Input: a choice byte (bits 0-1 the map's system), then the file.
#include "MapChecks.h"

#include "base/Errors.h"
#include "base/Progress.h"
#include "base/SplitDelimited.h"
#include "formats/FieldFormat.h"
#include "formats/GuidanceFormat.h"

#include <QDir>

namespace trevanix::fuzz {

namespace {

QByteArray Payload(const FlightRecord& r) {
  QByteArray p(kFlightPayloadSize, '\0');
  auto put = [&](int offset, uint32_t v, int width) {
    for (int i = 0; i < width; ++i) p[offset + i] = char((v >> (8 * i)) & 0xFF);
  };
  put(0, uint32_t(r.time), 4);
  put(4, uint32_t(r.latitude), 4);
  put(8, uint32_t(r.longitude), 4);
  put(19, r.speed, 2);
  put(21, uint16_t(r.altitude), 2);
  put(25, uint32_t(r.easting), 4);
  put(29, uint32_t(r.northing), 4);
  p[36] = char(r.drop ? 1 : 0);
  return p;
}

}  // namespace

int FuzzFlights(const uint8_t* data, size_t size) {
  constexpr const char* kName = "flights";
  Input in(data, size);
  const uint8_t choice = in.byte();
  const std::string_view file = in.rest();
  const QByteArray bytes(file.data(), qsizetype(file.size()));

  const FlightRecords r = ReadFlightRecords(bytes);
  const int64_t records = int64_t(r.positions.size()) + r.otherRecords;
  // Each record is at least one sync byte, the type and the payload, at most two sync bytes more.
  FUZZ_CHECK(kName, r.strayBytes + records * (kFlightPayloadSize + 2) <= int64_t(bytes.size()),
             "records and stray bytes fit in the file");
  FUZZ_CHECK(kName, r.truncated || r.strayBytes + records * (kFlightPayloadSize + 3) >= int64_t(bytes.size()),
             "an untruncated file is all records and stray bytes");
  for (const FlightRecord& rec : r.positions) {
    QByteArray again("\xFB\xFB\x03", 3);
    again += Payload(rec);
    const FlightRecords back = ReadFlightRecords(again);
    FUZZ_CHECK(kName, back.positions.size() == 1 && !back.truncated && back.strayBytes == 0,
               "a record written back reads as one record");
    const FlightRecord& b = back.positions.front();
    FUZZ_CHECK(kName,
               b.time == rec.time && b.latitude == rec.latitude && b.longitude == rec.longitude &&
                   b.speed == rec.speed && b.altitude == rec.altitude && b.easting == rec.easting &&
                   b.northing == rec.northing && b.drop == rec.drop,
               "a record written back reads the same");
  }

  const QString folder = ScratchDir() + QStringLiteral("/flights");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  WriteFile(folder + QStringLiteral("/n6030712-A45.t01"), file);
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
  target.flights.everyNth = 1 + (choice >> 2) % 20;
  target.flights.today = [] { return QDate(2026, 3, 10); };
  try {
    const ImportSummary s = FlightResultsImporter().read(folder, target, prompts, progress);
    FUZZ_CHECK(kName, CheckImportedLayers(kName, *map, s.layers, true) == s.objects,
               "the summary counts " + std::to_string(s.objects) + " objects");
    for (TMapLayer* l : s.layers)
      for (TMapObject* o : l->Objects())
        if (o->ObjectType() == otLine)
          FUZZ_CHECK(kName, o->PointCount() <= int(r.positions.size()), "the track has no more points than positions");
  } catch (const Exception&) {
  }
  map->Destroy();
  return 0;
}

int FuzzRinex(const uint8_t* data, size_t size) {
  constexpr const char* kName = "rinex";
  Input in(data, size);
  const uint8_t choice = in.byte();
  const QString source = ScratchDir() + QStringLiteral("/in.log");
  WriteFile(source, in.rest());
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
    const ImportSummary s = RinexImporter().read(source, target, prompts, progress);
    int labels = 0;
    for (TMapLayer* l : s.layers)
      for (TMapObject* o : l->Objects()) labels += o->ObjectType() == otPoint && o->ExtraID() > 0;
    FUZZ_CHECK(kName, CheckImportedLayers(kName, *map, s.layers, true) == s.objects + labels,
               "the summary counts " + std::to_string(s.objects) + " objects and their point labels");
  } catch (const Exception&) {
  }
  map->Destroy();
  return 0;
}

// fieldfile: a SoilTrax or Fugro file. Input: a choice byte (bits 0-1 the map's system, bits
// 2-3 the file type: SoilTrax, Fugro .pts, .ope, .trk), then the file. Grid Fugro data is
// answered MGA94 zone 55 by the prompts.
int FuzzFieldfile(const uint8_t* data, size_t size) {
  constexpr const char* kName = "fieldfile";
  Input in(data, size);
  const uint8_t choice = in.byte();
  const int type = (choice >> 2) & 3;
  const char* ext[] = {"sxe", "pts", "ope", "trk"};
  const QString source = ScratchDir() + QStringLiteral("/in.") + QLatin1String(ext[type]);
  WriteFile(source, in.rest());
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
    const ImportSummary s = type == 0 ? SoilTraxImporter().read(source, target, prompts, progress)
                                      : FugroImporter().read(source, target, prompts, progress);
    int labels = 0;
    for (TMapLayer* l : s.layers)
      for (TMapObject* o : l->Objects()) labels += o->ObjectType() == otPoint && o->ExtraID() > 0;
    FUZZ_CHECK(kName, CheckImportedLayers(kName, *map, s.layers, true) == s.objects + labels,
               "the summary counts " + std::to_string(s.objects) + " objects and their point labels");
  } catch (const Exception&) {
  }
  FUZZ_CHECK(kName, DelimitedSeparator() == QLatin1Char(','), "the field separator was left changed");
  map->Destroy();
  return 0;
}

}  // namespace trevanix::fuzz
