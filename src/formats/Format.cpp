/*
 * Implements the helpers the formats share. It picks the default export layers, filters objects by
 * the restriction rectangle, makes layer names fit as file-name parts, and finds sibling files
 * regardless of case. It also reads files as bytes or decoded lines, asks the grid system of
 * non-geographic data, converts file positions into the map's system, collects drop reasons in
 * order, and recomputes bounds after an import.
 */
#include "formats/Format.h"

#include "base/Cp1252.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

namespace trevanix {

std::vector<TMapLayer*> VisibleExportLayers(TMap& map) {
  std::vector<TMapLayer*> out;
  for (TMapLayerGroup* g : map.LayerGroups()) {
    // A Work or ManualLoad group is skipped with all its layers.
    if (g->Work() || g->HasFlag(TMapLayerGroup::gfManualLoad)) continue;
    for (TMapLayer* l : g->Layers())
      if (l->Visible() && !l->Work() && !l->HasFlag(TMapLayer::lfManualLoad)) out.push_back(l);
  }
  return out;
}

bool IsExportable(int32_t objectType) { return HasCap(EditCapsOf(objectType), ecMapFeature); }

// Without includePartial the test is strict, so an object whose bounds touch an edge of the
// rectangle is left out.
bool PassesRestriction(const TMapObject& object, const ExportRequest& what) {
  if (!what.restrictTo) return true;
  const TMapRect& b = object.Bounds();
  const TMapRect& v = *what.restrictTo;
  if (what.includePartial) return MapRectsTouch(b, v);
  return b.West > v.West && b.East < v.East && b.North < v.North && b.South > v.South;
}

// Each path separator or control character becomes "_", then each ".." becomes "__", and the
// result is trimmed. For example, "../a" becomes ".._a" and then "___a"; an empty result or "."
// becomes "_".
QString SafeFileComponent(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32 || c.unicode() == 127)
      out += QLatin1Char('_');
    else
      out += c;
  }
  out.replace(QStringLiteral(".."), QStringLiteral("__"));
  out = out.trimmed();
  if (out.isEmpty() || out == QLatin1String(".")) out = QStringLiteral("_");
  return out;
}

// The exact name is tried first. Only then are all files, hidden ones too, compared without case.
// completeBaseName keeps inner dots, so "x.y.shp" looks for "x.y.<extension>".
QString FindCompanion(const QString& path, const QString& extension) {
  const QFileInfo fi(path);
  const QString base = fi.completeBaseName();
  const QString wanted = base + QLatin1Char('.') + extension;
  const QDir dir = fi.absoluteDir();
  if (QFileInfo::exists(dir.filePath(wanted))) return dir.filePath(wanted);
  // No name filter: a file name may hold characters that a filter would take as a pattern.
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
  for (const QString& n : names)
    if (n.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(n);
  return {};
}

QByteArray ReadWholeFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw EMapError(QStringLiteral("Unable to open the file named ") + path +
                    QStringLiteral("\r\rCheck that the file exists, and that it is not being used by another "
                                   "application."));
  return f.readAll();
}

// Any UTF-8 error re-decodes the whole file as Windows-1252.
QStringList ReadFileLines(const QString& path) {
  const QByteArray bytes = ReadWholeFile(path);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = DecodeCp1252(bytes);
  // CR LF is replaced before lone CR, or each CR LF would give an extra empty line. A trailing
  // newline leaves a final empty line.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text.split(QLatin1Char('\n'));
}

std::optional<std::pair<int, int>> AskGridSystem(const ImportTarget& into, UserPrompts& ask, const TMap& map) {
  // Offers the map's zone when its system is zoned and the zone is set, else 50.
  const int offered = CoordSystemHasZone(map.CoordSystem()) && map.Zone() > 0 ? map.Zone() : 50;
  const QStringList items{CoordSystemName(mcAMG84), CoordSystemName(mcMGA94), CoordSystemName(mcNZMG)};
  auto isGrid = [](int s) { return s == mcAMG84 || s == mcMGA94 || s == mcNZMG; };
  if (into.chooseCoordSystem) {
    const std::optional<std::pair<int, int>> chosen = into.chooseCoordSystem(offered);
    if (!chosen) return std::nullopt;
    if (!isGrid(chosen->first))
      throw EMapError(QStringLiteral("The coordinates of this data are not geographic; choose a grid"));
    // The zone is dropped to 0 for a system without zones.
    return std::pair<int, int>(chosen->first, CoordSystemHasZone(chosen->first) ? chosen->second : 0);
  }
  const std::optional<QStringList> chosen = ask.chooseItems(kCoordSelectorCaption, items, false);
  if (!chosen || chosen->isEmpty()) return std::nullopt;
  const int system = CoordSystemFromName(chosen->front());
  if (!isGrid(system))
    throw EMapError(QStringLiteral("The coordinates of this data are not geographic; choose one of ") +
                    items.join(QStringLiteral(", ")));
  int zone = 0;
  if (CoordSystemHasZone(system)) {
    const std::optional<QString> text = ask.inputText(kCoordSelectorCaption, kZonePrompt, QString::number(offered));
    if (!text) return std::nullopt;
    const std::optional<int64_t> z = TryStrToInt(QStringView(*text));
    // An answer that does not read, or is outside 1 to 99, falls back to the offered zone; for
    // example, "0" on a map without zones gives 50.
    zone = z && *z > 0 && *z < 100 ? int(*z) : offered;
  }
  return std::pair<int, int>(system, zone);
}

FileToMap::FileToMap(int fileSystem, int fileZone, const TMap& map)
    : FileToMap(fileSystem, fileZone, map.CoordSystem(), map.Zone()) {}

FileToMap::FileToMap(int fileSystem, int fileZone, int mapSystem, int mapZone)
    : fileSystem_(fileSystem), fileZone_(fileZone), mapSystem_(mapSystem), mapZone_(mapZone) {
  // When no conversion is needed, convert only validates and copies the position.
  identity_ = fileSystem_ == mapSystem_ && (!CoordSystemHasZone(mapSystem_) || mapZone_ <= 0 || fileZone_ == mapZone_);
}

// The position is first checked in the file's system, and a failure there names that system. The
// result's third coordinate is always 0.
bool FileToMap::convert(double x, double y, TMapPoint& out, QString& outside) const {
  try {
    ValidatePosition(fileSystem_, x, y, fileZone_);
  } catch (const ECoordsError&) {
    outside = CoordSystemText(fileSystem_, fileZone_);
    return false;
  }
  double X = x, Y = y;
  if (!identity_) {
    int zone = fileZone_;
    try {
      ConvertCoords(fileSystem_, mapSystem_, X, Y, zone, x, y, fileZone_);
      // On an MGA94 or AMG84 map with a set zone, a result that falls in another zone is moved
      // into the map's zone.
      if (CoordSystemHasZone(mapSystem_) && mapZone_ > 0 && zone != mapZone_ &&
          (mapSystem_ == mcMGA94 || mapSystem_ == mcAMG84))
        GridToZone(mapSystem_, X, Y, zone, mapZone_);
      ValidateConversion(fileSystem_, x, y, fileZone_, mapSystem_, X, Y, zone);
    } catch (const Exception&) {
      // Any failure in conversion or validation names the map's system and the zone reached so
      // far.
      outside = CoordSystemText(mapSystem_, zone);
      return false;
    }
  }
  out = {X, Y, 0};
  return true;
}

// A linear search keeps reasons in first-met order and sums repeats.
void DroppedCounts::add(const QString& why, int count) {
  for (auto& c : counts_)
    if (c.first == why) {
      c.second += count;
      return;
    }
  counts_.emplace_back(why, count);
}

QString DroppedCounts::text(int total, const QString& noun) const {
  QStringList parts;
  // For example, count 2, total 10 and noun "records" give "2 of 10 records <why>".
  for (const auto& [why, count] : counts_) parts << Format("%d of %d %s %s", {count, total, noun, why});
  return parts.join(QStringLiteral("; "));
}

// Works in three passes, and the order matters. Layers are recomputed first, then each distinct
// group takes the union of all its layers. Last, each distinct map takes the union of all its
// groups, so earlier groups count too.
void SettleImportedBounds(const std::vector<TMapLayer*>& layers) {
  std::vector<TMapLayerGroup*> groups;
  std::vector<TMap*> maps;
  for (TMapLayer* l : layers) {
    l->RecalcBounds();  // objects whose vertices were let go keep their stored bounds
    if (std::find(groups.begin(), groups.end(), l->Group()) == groups.end()) groups.push_back(l->Group());
  }
  for (TMapLayerGroup* g : groups) {
    TMapRect r = EmptyMapRect();
    for (TMapLayer* l : g->Layers()) UnionMapRect(r, l->Bounds());
    g->SetBounds(r);
    if (std::find(maps.begin(), maps.end(), g->Map()) == maps.end()) maps.push_back(g->Map());
  }
  for (TMap* m : maps) {
    TMapRect r = EmptyMapRect();
    for (TMapLayerGroup* g : m->LayerGroups()) UnionMapRect(r, g->Bounds());
    m->SetBounds(r);
  }
}

}  // namespace trevanix
