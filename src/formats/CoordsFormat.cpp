/*
 * Imports a coordinate text file as points on a new layer of the target map. read takes the system
 * and zone from the importer or asks for them, finds or creates the layer group, then reads each
 * line under RunWithProgress, checking and converting each position into the map's system and
 * zone. Lines that fail to parse or convert are skipped and listed with their 1-based numbers in
 * the summary message, which also counts points and lines.
 */
#include "formats/CoordsFormat.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "geo/CoordSystems.h"
#include "geo/CoordinateFile.h"
#include "store/model/StandardLayers.h"

#include <QFileInfo>

namespace trevanix {

namespace {

constexpr int kDefaultZone = 50;

// The file's system (and zone for grids), asked as the coordinate selector asks.
void AskSystem(UserPrompts& ask, int& system, int& zone) {
  QStringList items;
  for (int s : CoordinateFileSystems()) items << CoordSystemName(s);
  const std::optional<QStringList> chosen = ask.chooseItems(kCoordSelectorCaption, items, false);
  // A cancelled or empty choice raises SilentAbort, so the import stops without an error message.
  if (!chosen || chosen->isEmpty()) throw SilentAbort();
  system = CoordSystemFromName(chosen->front());
  // The chosen name is mapped back and checked, so a reply naming a system outside the list raises
  // EMapError naming the allowed ones.
  if (!CoordinateFileSystems().contains(system))
    throw EMapError(QStringLiteral("Positions of a coordinate file are in one of ") + items.join(QStringLiteral(", ")));
  zone = 0;
  if (CoordSystemHasZone(system)) {
    const std::optional<QString> text = ask.inputText(kCoordSelectorCaption, kZonePrompt, QString::number(kDefaultZone));
    if (!text) throw SilentAbort();
    const std::optional<int64_t> z = TryStrToInt(QStringView(*text));
    // An unreadable zone or one outside 1..60 falls back to 50: "61" and "abc" both give 50.
    zone = z && *z > 0 && *z <= 60 ? int(*z) : kDefaultZone;
  }
}

}  // namespace

ImportSummary CoordsImporter::read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  TMap& map = *into.map;
  const QStringList lines = ReadTextLines(path);
  int system = system_, zone = zone_;
  if (system == 0) AskSystem(ask, system, zone);
  // A zone of 0, from the importer or from a system without zones, becomes 50.
  if (zone <= 0) zone = kDefaultZone;

  const QString groupName = into.groupName.isEmpty() ? QStringLiteral("CoordImport") : into.groupName;
  // An existing group of that name is reused, while the layer is always new and named uniquely
  // from the file name.
  TMapLayerGroup* group = map.FindLayerGroupByName(groupName);
  if (!group) group = map.AddLayerGroup(groupName);
  TMapLayer* layer = group->AddLayer(UniqueLayerName(*map.Manager(), QFileInfo(path).fileName()));
  const int mapSystem = map.CoordSystem(), mapZone = map.Zone();

  ImportSummary summary;
  summary.layers.push_back(layer);
  QStringList problems;
  RunWithProgress(progress, QStringLiteral("Importing ") + QFileInfo(path).fileName(), QString(), lines.size(),
                  QStringLiteral("Import"), [&](ProgressStep& step) {
                    for (qsizetype i = 0; i < lines.size(); ++i) {
                      if ((i & 1023) == 0) step.report(i);
                      QString why;
                      const std::optional<TCoordFileLine> in = ReadCoordLine(lines[i], system, zone, why);
                      if (!in) {
                        problems << QStringLiteral("line %1: %2").arg(QString::number(i + 1), why);
                        continue;
                      }
                      // Into the map's own system (and zone, on grid maps).
                      double x = in->x, y = in->y;
                      int z = in->zone;
                      try {
                        ValidatePosition(system, in->x, in->y, in->zone);
                        ConvertCoords(system, mapSystem, x, y, z, in->x, in->y, in->zone);
                        // On a grid map with a zone, points that land in another zone are moved
                        // into the map's zone.
                        if (CoordSystemHasZone(mapSystem) && mapZone > 0 && z != mapZone) GridToZone(mapSystem, x, y, z, mapZone);
                        ValidateConversion(system, in->x, in->y, in->zone, mapSystem, x, y, z);
                      } catch (const ECoordsError& e) {
                        // A position that fails any check is skipped with its line number and the
                        // error text.
                        problems << QStringLiteral("line %1: %2").arg(QString::number(i + 1), e.message());
                        continue;
                      }
                      // A third field labels the point.
                      TMapObject::CreatePoint(layer, x, y, 0, 0x000000FF, in->text, 0, 10, 0);
                      ++summary.objects;
                    }
                  });
  SettleImportedBounds(summary.layers);
  // Every line counts, rejected ones included: 10 lines with 2 problems give "Imported 8 points
  // from 10 lines."
  summary.message = Format("Complete.  Imported %d points from %d lines.", {summary.objects, int64_t(lines.size())}) +
                    CoordinateOrderReminder();
  // Problems follow the summary, one per CRLF-separated line.
  if (!problems.isEmpty()) summary.message += QStringLiteral("\r\n") + problems.join(QStringLiteral("\r\n"));
  return summary;
}

}  // namespace trevanix
