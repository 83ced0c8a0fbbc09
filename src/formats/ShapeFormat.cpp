#include "formats/ShapeFormat.h"

#include "base/BinaryReader.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "formats/DbfTable.h"
#include "geo/GeometryTools.h"
#include "store/model/GeometryEdits.h"
#include "store/model/StandardLayers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <sys/mman.h>
#include <unistd.h>

namespace trevanix {

namespace {

constexpr int kHeaderSize = 100;
constexpr int32_t kFileCode = 9994;
constexpr int32_t kVersion = 1000;
constexpr double kSamePoint = 1e-10;

// The main file's bytes, mapped when the system allows.
class MappedFile {
public:
  explicit MappedFile(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::ReadOnly))
      throw EMapError(QStringLiteral("Unable to open the file named ") + path +
                      QStringLiteral("\r\rCheck that the file exists, and that it is not being used by another "
                                     "application."));
    size_ = file_.size();
    if (size_ > 0) map_ = file_.map(0, size_);
    if (!map_) copy_ = file_.readAll(), size_ = copy_.size();
  }
  const char* data() const { return map_ ? reinterpret_cast<const char*>(map_) : copy_.constData(); }
  int64_t size() const { return size_; }
  // Lets the mapped pages before `offset` go from memory; they come back from the file if they
  // are read again. A large file read front to back then never holds all of it.
  void Release(int64_t offset) const {
    const long page = sysconf(_SC_PAGESIZE);
    if (!map_ || page <= 0 || offset <= released_) return;
    const int64_t upTo = std::min(offset, size_) / page * page;
    if (upTo > released_ && madvise(map_ + released_, size_t(upTo - released_), MADV_DONTNEED) == 0) released_ = upTo;
  }
  // Lets every mapped page go once the record headers have been walked; the records bring
  // theirs back as they are read, and Release lets them go again.
  void ReleaseAll() const {
    if (map_ && size_ > 0) madvise(map_, size_t(size_), MADV_DONTNEED);
  }

private:
  QFile file_;
  uchar* map_ = nullptr;
  QByteArray copy_;
  int64_t size_ = 0;
  mutable int64_t released_ = 0;
};

QString NotAShapefile(const QString& path, const QString& why) {
  return QStringLiteral("This doesn't appear to be a valid .SHP file: ") + path + QStringLiteral(" (") + why +
         QStringLiteral(")");
}

// Checks the 100-byte header of a main or index file; returns the shape type.
int32_t CheckHeader(const char* data, int64_t size, const QString& path) {
  if (size < kHeaderSize)
    throw EMapError(NotAShapefile(path, QStringLiteral("%1 bytes, shorter than its header").arg(size)));
  BinaryReader in(data, size, path);
  const int32_t code = in.i32be();
  if (code != kFileCode) throw EMapError(NotAShapefile(path, QStringLiteral("file code %1, not 9994").arg(code)));
  in.seek(24);
  const int64_t words = in.i32be();
  const int32_t version = in.i32le();
  if (version != kVersion) throw EMapError(NotAShapefile(path, QStringLiteral("version %1, not 1000").arg(version)));
  if (words * 2 != size)
    throw EMapError(NotAShapefile(
        path, QStringLiteral("the header gives a length of %1 bytes, the file has %2").arg(words * 2).arg(size)));
  return in.i32le();
}

struct RecordSpan {
  int64_t offset;  // of the record header
  int64_t length;  // of the content
};

// Record places from the index file, each checked against both files.
std::vector<RecordSpan> RecordsFromIndex(const QString& indexPath, int64_t mainSize, const QString& mainPath) {
  const QByteArray index = ReadWholeFile(indexPath);
  CheckHeader(index.constData(), index.size(), indexPath);
  BinaryReader in(index, indexPath);
  in.seek(kHeaderSize);
  const int64_t count = (index.size() - kHeaderSize) / 8;
  std::vector<RecordSpan> out;
  out.reserve(size_t(count));
  for (int64_t i = 0; i < count; ++i) {
    in.setContext(QStringLiteral("index entry of record"), i + 1);
    const int64_t offset = int64_t(in.i32be()) * 2;
    const int64_t length = int64_t(in.i32be()) * 2;
    if (offset < kHeaderSize || length < 0 || offset + 8 + length > mainSize)
      in.fail(Format("record at byte %d with %d bytes of content lies outside %s (%d bytes)",
                     {offset, length, mainPath, mainSize}));
    out.push_back({offset, length});
  }
  return out;
}

// Record places found by walking the main file.
std::vector<RecordSpan> RecordsByWalking(const char* data, int64_t size, const QString& path) {
  BinaryReader in(data, size, path);
  in.seek(kHeaderSize);
  std::vector<RecordSpan> out;
  for (int64_t n = 1; !in.atEnd(); ++n) {
    in.setContext(QStringLiteral("record"), n);
    const int64_t at = in.pos();
    in.skip(4);
    const int64_t length = int64_t(in.i32be()) * 2;
    in.requireRemaining(length);
    in.skip(length);
    out.push_back({at, length});
  }
  return out;
}

bool SameRecords(const std::vector<RecordSpan>& a, const std::vector<RecordSpan>& b, QString& why) {
  if (a.size() != b.size()) {
    why = Format("it lists %d records, the main file holds %d", {int64_t(a.size()), int64_t(b.size())});
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].offset != b[i].offset || a[i].length != b[i].length) {
      why = Format("it places record %d at byte %d with %d bytes, the main file at byte %d with %d bytes",
                   {int64_t(i) + 1, a[i].offset, a[i].length, b[i].offset, b[i].length});
      return false;
    }
  return true;
}

// Record places: from the index when there is one and it agrees with the main file; when it
// does not, from walking the main file, which is what the records really are, with a note.
// A main file that cannot be walked is read through a sound index as before.
std::vector<RecordSpan> RecordPlaces(const char* data, int64_t size, const QString& path, const QString& indexPath,
                                     UserPrompts& ask) {
  std::optional<std::vector<RecordSpan>> walked;
  QString walkError;
  try {
    walked = RecordsByWalking(data, size, path);
  } catch (const EMapError& e) {
    walkError = e.message();
  }
  if (indexPath.isEmpty()) {
    if (!walked) throw EMapError(walkError);
    return *walked;
  }
  QString why;
  try {
    std::vector<RecordSpan> indexed = RecordsFromIndex(indexPath, size, path);
    if (!walked || SameRecords(indexed, *walked, why)) return indexed;
  } catch (const EMapError& e) {
    if (!walked) throw;
    why = e.message();
  }
  ask.information(Format("The index %s does not agree with %s (%s); the records were read in order from the main file.",
                         {indexPath, path, why}));
  return *walked;
}

// The layer name of a file: its name without folder and without everything from its first ".".
QString LayerNameOf(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}

}  // namespace

// ---- import -------------------------------------------------------------------------------------

ShapeImporter::~ShapeImporter() = default;

void ShapeImporter::readPrj(const QString& path) {
  foreign_.reset();
  foreignName_.clear();
  const QString prj = FindCompanion(path, QStringLiteral("prj"));
  if (prj.isEmpty()) return;
  QFile f(prj);
  constexpr qint64 kMostText = 1 << 16;                              // a CRS in WKT takes a few hundred bytes
  if (!f.open(QIODevice::ReadOnly) || f.size() > kMostText) return;  // as if there were none: the user is asked
  const std::optional<int> epsg = IdentifyEpsg(QString::fromUtf8(f.readAll()));
  if (!epsg) return;
  if (const std::optional<TSystemZone> own = SystemOfEpsg(*epsg)) {
    fileSystem_ = own->system;
    fileZone_ = own->zone;
  } else {
    const QString name = QStringLiteral("EPSG:%1").arg(*epsg);
    try {
      foreign_ = ProjPipeline::Between(name, QStringLiteral("EPSG:4283"));
    } catch (const ECoordsError&) {
      return;  // PROJ knows no way into the program's systems: the user is asked
    }
    foreignName_ = name;
    fileSystem_ = mcGDA94;
    fileZone_ = 0;
  }
  settleSystems();
}

void ShapeImporter::firstPoint(double x, double y, UserPrompts& ask) {
  decided_ = true;
  if (fileSystem_ >= 0) {
    // The .prj's system must fit the data: a geographic CRS written for grid coordinates (as
    // tools do that take every GeoJSON file for WGS84) is passed over for the question.
    try {
      if (foreign_) foreign_->forward(x, y);
      ValidatePosition(fileSystem_, x, y, fileZone_);
      return;
    } catch (const Exception&) {
      foreign_.reset();
      foreignName_.clear();
      fileSystem_ = -1;
      fileZone_ = 0;
    }
  }
  decideCoordSystem(x, y, ask);
}

void ShapeImporter::settleSystems() { fileToMap_ = FileToMap(fileSystem_, fileZone_, mapSystem_, mapZone_); }

void ShapeImporter::decideCoordSystem(double x, double y, UserPrompts& ask) {
  try {
    ValidateGeoPoint(mcWGS84, x, y);
    fileSystem_ = mcWGS84;
  } catch (const ECoordsError&) {
    // A grid map offers its own zone; others the zone of the west coast.
    const int offered = CoordSystemHasZone(mapSystem_) && mapZone_ > 0 ? mapZone_ : 50;
    if (chooseCoordSystem_) {
      const std::optional<std::pair<int, int>> chosen = chooseCoordSystem_(offered);
      if (!chosen) throw SilentAbort();
      if (chosen->first != mcAMG84 && chosen->first != mcMGA94 && chosen->first != mcNZMG)
        throw EMapError(QStringLiteral("The coordinates of this data are not geographic; choose a grid"));
      fileSystem_ = chosen->first;
      fileZone_ = CoordSystemHasZone(fileSystem_) ? chosen->second : 0;
      settleSystems();
      return;
    }
    const QStringList items{CoordSystemName(mcAMG84), CoordSystemName(mcMGA94), CoordSystemName(mcNZMG)};
    const std::optional<QStringList> chosen = ask.chooseItems(kCoordSelectorCaption, items, false);
    if (!chosen || chosen->isEmpty()) throw SilentAbort();
    const int system = CoordSystemFromName(chosen->front());
    if (system != mcAMG84 && system != mcMGA94 && system != mcNZMG)
      throw EMapError(QStringLiteral("The coordinates of this data are not geographic; choose one of ") +
                      items.join(QStringLiteral(", ")));
    fileSystem_ = system;
    fileZone_ = 0;
    if (CoordSystemHasZone(system)) {
      const std::optional<QString> zone = ask.inputText(kCoordSelectorCaption, kZonePrompt, QString::number(offered));
      if (!zone) throw SilentAbort();
      const std::optional<int64_t> z = TryStrToInt(QStringView(*zone));
      fileZone_ = z && *z > 0 && *z < 100 ? int(*z) : offered;
    }
  }
  settleSystems();
}

bool ShapeImporter::toMap(double x, double y, std::vector<TMapPoint>& out, QString& outside) const {
  if (foreign_) {
    try {
      foreign_->forward(x, y);
    } catch (const ECoordsError&) {
      outside = foreignName_;
      return false;
    }
  }
  TMapPoint p;
  if (!fileToMap_.convert(x, y, p, outside)) return false;
  out.push_back(p);
  return true;
}

ImportSummary ShapeImporter::read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  TMap& map = *into.map;
  TMapManager& manager = *map.Manager();
  mapSystem_ = map.CoordSystem();
  mapZone_ = map.Zone();
  fileSystem_ = -1;
  decided_ = false;
  chooseCoordSystem_ = into.chooseCoordSystem;
  readPrj(path);

  const MappedFile main(path);
  CheckHeader(main.data(), main.size(), path);

  // The table and its label fields come first: a cancel there leaves nothing behind.
  std::unique_ptr<DbfTable> table;
  std::vector<int> labelFields;
  const QString tablePath = FindCompanion(path, QStringLiteral("dbf"));
  if (!tablePath.isEmpty()) {
    // A table that cannot be read costs the labels, not the shapes.
    try {
      table = std::make_unique<DbfTable>(tablePath);
    } catch (const Exception& e) {
      ask.information(Format("The table %s cannot be read, so the shapes are imported without labels: %s",
                             {tablePath, e.message()}));
    }
  }
  if (table) {
    // A single text field labels the shapes without a question; with several, the user
    // chooses among them and the numeric fields.
    const QStringList texts = table->characterFields();
    const QStringList names = table->labelFields();
    QStringList chosen;
    if (into.labelFields) {
      if (!texts.isEmpty()) chosen = *into.labelFields;  // a table without text fields has no labels to give
    } else if (texts.size() == 1) {
      chosen = texts;
    } else if (texts.size() > 1) {
      std::optional<QStringList> picked;
      if (into.chooseLabelFields) {
        std::vector<ImportTarget::LabelField> rows;
        for (const QString& name : names) {
          const int i = table->fieldIndex(name);
          rows.push_back({name, table->firstValue(i), table->fields()[size_t(i)].type == 'C'});
        }
        picked = into.chooseLabelFields(tablePath, rows);
      } else {
        picked = ask.chooseItems(kLabelFieldsCaption, names, true);
      }
      if (!picked) return {};
      chosen = *picked;
    }
    for (const QString& name : chosen) {
      const int i = table->fieldIndex(name);
      if (i < 0 || !names.contains(table->fields()[size_t(i)].name))
        throw EMapError(
            Format("%s has no text or number field \"%s\" (%s)", {tablePath, name, names.join(QStringLiteral(", "))}));
      labelFields.push_back(i);
    }
  }

  const std::vector<RecordSpan> records =
      RecordPlaces(main.data(), main.size(), path, FindCompanion(path, QStringLiteral("shx")), ask);
  main.ReleaseAll();

  TMapLayerGroup* group = targetLayer ? targetLayer->Group() : map.FindLayerGroupByName(QStringLiteral("ESRI"));
  const bool newGroup = group == nullptr;
  if (newGroup) group = map.AddLayerGroup(QStringLiteral("ESRI"));
  ImportSummary summary;
  std::map<int, TMapLayer*> labelLayers;
  try {
    TMapLayer* layer = targetLayer ? targetLayer : group->AddLayer(UniqueLayerName(manager, LayerNameOf(path)));
    if (!targetLayer) summary.layers.push_back(layer);
    TMapStyle polygonStyle = layer->Style();
    polygonStyle.FillStyle = 0;
    QRandomGenerator& random = *QRandomGenerator::global();
    polygonStyle.FillColor =
        uint32_t(random.bounded(255)) | uint32_t(random.bounded(255)) << 8 | uint32_t(random.bounded(255)) << 16;
    int multipatches = 0;
    bool labelsOn = table && !labelFields.empty();
    std::vector<TMapXY> points;
    std::vector<int32_t> parts;
    std::vector<TMapPoint> converted;  // one shape's vertices in the map's system

    // Shapes left out, counted by why, in the order first met.
    int shapes = 0;
    std::vector<std::pair<QString, int>> dropped;
    auto drop = [&](const QString& why) {
      for (auto& d : dropped)
        if (d.first == why) {
          ++d.second;
          return;
        }
      dropped.emplace_back(why, 1);
    };
    // One shape's file positions into the map's system (the first position decides the
    // file's system); false, and the shape counted as dropped, when one lies outside the
    // valid range of the file's or the map's system.
    auto convertPart = [&](std::span<const TMapXY> in, std::vector<TMapPoint>& out) {
      out.clear();
      for (const TMapXY& p : in) {
        if (!decided_) firstPoint(p.X, p.Y, ask);
        QString outside;
        if (!toMap(p.X, p.Y, out, outside)) {
          drop(Format("lie outside the valid range for %s", {outside}));
          return false;
        }
      }
      return true;
    };
    auto convertShape = [&](std::span<const TMapXY> in) {
      ++shapes;
      return convertPart(in, converted);
    };
    std::vector<std::vector<TMapXY>> rings;     // one record's rings, as read
    std::vector<std::vector<TMapPoint>> holes;  // one polygon's holes in the map's system
    int currentRecord = 0;
    // An object of the converted shape; nullptr, and the shape counted as dropped, when the
    // validity test refuses it.
    auto make = [&](int32_t objectType) -> TMapObject* {
      TMapObject* o = TMapObject::Create(layer, objectType);
      if (objectType == otPolygon) o->SetStyle(polygonStyle);
      o->AddPoints(converted);
      if (objectType == otPolygon)
        for (const std::vector<TMapPoint>& hole : holes)
          if (hole.size() >= 3) o->AddRing(hole);  // a hole of no area is left out
      if (!o->IsValid()) {
        o->Destroy();
        drop(QStringLiteral("have too few points"));
        return nullptr;
      }
      ++summary.objects;
      if (onObject) onObject(*o, currentRecord);
      return o;
    };

    RunWithProgress(progress, QStringLiteral("Importing ") + QFileInfo(path).fileName(), QString(),
                    int64_t(records.size()), QStringLiteral("Shape File Import"),
                    [&](ProgressStep& step) {
      for (size_t r = 0; r < records.size(); ++r) {
        step.report(int64_t(r));
        const RecordSpan& span = records[r];
        currentRecord = int(r);
        BinaryReader in(main.data() + span.offset + 8, span.length, path, span.offset + 8);
        in.setContext(QStringLiteral("record"), int64_t(r) + 1);
        TMapObject* last = nullptr;
        const int32_t type = span.length >= 4 ? in.i32le() : 0;
        switch (type) {
          case 1:
          case 11:
          case 21: {
            const TMapXY p{in.f64le(), in.f64le()};
            if (convertShape({&p, 1})) last = make(otPoint);
            break;
          }
          case 8:
          case 18:
          case 28: {
            in.skip(32);
            const int32_t n = in.i32le();
            if (n < 0) in.fail(QStringLiteral("negative point count %1").arg(n));
            in.requireRemaining(int64_t(n) * 16);
            for (int32_t i = 0; i < n; ++i) {
              const TMapXY p{in.f64le(), in.f64le()};
              if (!convertShape({&p, 1})) continue;
              if (TMapObject* o = make(otPoint)) last = o;
            }
            break;
          }
          case 3:
          case 13:
          case 23:
          case 5:
          case 15:
          case 25: {
            const bool polygon = type % 10 == 5;
            in.skip(32);
            const int32_t nParts = in.i32le(), nPoints = in.i32le();
            if (nParts < 0 || nPoints < 0)
              in.fail(QStringLiteral("negative part or point count (%1 parts, %2 points)").arg(nParts).arg(nPoints));
            in.requireRemaining(int64_t(nParts) * 4 + int64_t(nPoints) * 16);
            if (nParts == 0 && nPoints > 0) in.fail(Format("%d points in no part", {nPoints}));
            // The first part starts at point 0, every next one after the start of the one
            // before, and each holds a point at least: a part table otherwise would leave
            // points out or make empty parts.
            parts.resize(size_t(nParts));
            for (int32_t i = 0; i < nParts; ++i) {
              parts[size_t(i)] = in.i32le();
              const int64_t lowest = i == 0 ? 0 : int64_t(parts[size_t(i) - 1]) + 1;
              const int64_t highest = i == 0 ? std::min<int64_t>(0, nPoints - 1) : int64_t(nPoints) - 1;
              if (parts[size_t(i)] < lowest || parts[size_t(i)] > highest)
                in.fail(Format("part %d starts at point %d, outside %d..%d of %d points",
                               {i + 1, parts[size_t(i)], lowest, highest, nPoints}));
            }
            points.resize(size_t(nPoints));
            for (int32_t i = 0; i < nPoints; ++i) {
              points[size_t(i)].X = in.f64le();
              points[size_t(i)].Y = in.f64le();
            }
            rings.clear();
            for (int32_t k = 0; k < nParts; ++k) {
              const int32_t from = parts[size_t(k)];
              int32_t to = k + 1 < nParts ? parts[size_t(k) + 1] : nPoints;  // one past the last
              // A ring repeats its first point at its end; the polygon object closes itself.
              if (polygon && to - from > 1 &&
                  std::abs(points[size_t(to - 1)].X - points[size_t(from)].X) <= kSamePoint &&
                  std::abs(points[size_t(to - 1)].Y - points[size_t(from)].Y) <= kSamePoint)
                --to;
              const std::span<const TMapXY> part =
                  std::span<const TMapXY>(points).subspan(size_t(from), size_t(to - from));
              if (polygon) {
                rings.emplace_back(part.begin(), part.end());
                continue;
              }
              holes.clear();
              if (!convertShape(part)) continue;
              if (TMapObject* o = make(otLine)) last = o;
            }
            // A polygon object for each outline, with the holes inside it.
            for (const RingGroup& g : polygon ? GroupRings(rings) : std::vector<RingGroup>{}) {
              if (!convertShape(rings[g.outline])) continue;
              holes.resize(g.holes.size());
              bool whole = true;
              for (size_t h = 0; h < g.holes.size() && whole; ++h) whole = convertPart(rings[g.holes[h]], holes[h]);
              if (!whole) continue;
              if (TMapObject* o = make(otPolygon)) last = o;
            }
            break;
          }
          case 31: ++multipatches; break;
          default: break;
        }

        if (labelsOn && int(r) >= table->recordCount()) {
          ask.information(Format("%s has %d records for %d shapes; the shapes after the last record have no labels.",
                                 {tablePath, table->recordCount(), int64_t(records.size())}));
          labelsOn = false;
        }
        if (labelsOn && last) {
          for (int field : labelFields) {
            QString text = table->decode(table->fieldBytes(int(r), field)).trimmed();
            while (!text.isEmpty() && text.back().unicode() <= 32) text.chop(1);
            if (text.isEmpty()) continue;
            TMapLayer*& labels = labelLayers[field];
            if (!labels) {
              const QString name = layer->Name() + QStringLiteral(" - ") + table->fields()[size_t(field)].name;
              labels = group->FindLayerByName(name);
              if (!labels) {
                labels = group->AddLayer(UniqueLayerName(manager, name));
                summary.layers.push_back(labels);
              }
            }
            TMapObject* label = TMapObject::Create(labels, otLabel);
            label->SetStyle(layer->Style());
            const TMapXY at = LabelPoint(*last);
            TMapPointText::Create(label, at.X, at.Y, 0, text);
            last->SetExtraID(label->ObjectID());
          }
        }
        constexpr size_t kCheckpointRecords = 8192;
        if (into.checkpoint && (r + 1) % kCheckpointRecords == 0) {
          into.checkpoint();
          main.Release(span.offset);
        }
      }
    });
    if (multipatches > 0)
      ask.information(
          QStringLiteral("Please note: %1 unsupported \"Multipatch\" objects were not imported").arg(multipatches));
    if (!dropped.empty()) {
      QStringList why;
      for (const auto& [reason, count] : dropped)
        why << Format("%d of %d shapes %s and were not imported", {count, shapes, reason});
      const QString text = Format("%s: %s", {path, why.join(QStringLiteral("; "))});
      // A file of which nothing could be kept is not imported at all.
      if (summary.objects == 0) throw EMapError(text);
      ask.information(text);
    }
    SettleImportedBounds(summary.layers);
  } catch (...) {
    // Nothing of a file that failed stays in the map.
    for (auto it = summary.layers.rbegin(); it != summary.layers.rend(); ++it) (*it)->Destroy();
    if (newGroup) group->Destroy();
    throw;
  }
  summary.message = Format("Shape File Import complete.  Imported %d objects into %d layers from %s",
                           {summary.objects, int64_t(summary.layers.size()), QFileInfo(path).fileName()});
  return summary;
}

// ---- export -------------------------------------------------------------------------------------

namespace {

struct ShapeKind {
  int32_t objectType;
  int32_t shapeType;
  const char* suffix;
};
constexpr ShapeKind kKinds[] = {
    {otPolygon, 5, "Polygons"}, {otLine, 3, "Lines"}, {otPoint, 1, "Points"}, {otLabel, 1, "Labels"}};

void AppendBE32(QByteArray& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.append(char((uint32_t(v) >> (24 - 8 * i)) & 0xFF));
}
void AppendLE32(QByteArray& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
}
void AppendF64(QByteArray& b, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) b.append(char((bits >> (8 * i)) & 0xFF));
}

QByteArray Header(int32_t shapeType, int64_t length, const TMapRect& box) {
  QByteArray h;
  h.reserve(kHeaderSize);
  AppendBE32(h, kFileCode);
  h.append(20, '\0');
  AppendBE32(h, int32_t(length / 2));
  AppendLE32(h, kVersion);
  AppendLE32(h, shapeType);
  const bool set = MapRectIsSet(box);
  AppendF64(h, set ? box.West : 0);
  AppendF64(h, set ? box.South : 0);
  AppendF64(h, set ? box.East : 0);
  AppendF64(h, set ? box.North : 0);
  h.append(32, '\0');
  return h;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
    throw EMapError(QStringLiteral("Unable to open the file named ") + path +
                    QStringLiteral("\r\rCheck that the directory exists, and, if the file already exists, that it "
                                   "is not being used by another application."));
}

// The text of an object's table row: its own text for a Label, else that of its attached Label.
QString LabelText(TMapObject& o) {
  if (o.ObjectType() == otLabel) return o.PointText(0).left(50);
  if (o.ExtraID() <= 0 || !o.Manager()) return {};
  try {
    TMapObject* attached = o.Manager()->GetObject(o.ExtraID());
    if (attached && attached->ObjectType() == otLabel && attached->PointCount() > 0)
      return attached->PointText(0).left(50);
  } catch (const Exception&) {
  }
  return {};
}

// The content of one record: a point, or the parts of a line or polygon. Widens all by its box.
QByteArray RecordContent(int32_t shapeType, bool polygon, TMapObject& o, TMapRect& all, std::vector<TMapXY>& ring) {
  const std::span<const TMapPoint> pts = o.Points();
  QByteArray content;
  AppendLE32(content, shapeType);
  if (shapeType == 1) {
    AppendF64(content, pts[0].X);
    AppendF64(content, pts[0].Y);
    ExtendMapRect(all, pts[0].X, pts[0].Y);
  } else {
    // One part per ring. Outlines run clockwise in a shapefile and holes
    // counter-clockwise; each ring repeats its first vertex at its end.
    const int rings = polygon ? o.RingCount() : 1;
    std::vector<int32_t> starts;
    ring.clear();
    for (int r = 0; r < rings; ++r) {
      const auto [first, end] = polygon ? o.RingRange(r) : std::pair<int, int>(0, int(pts.size()));
      const size_t from = ring.size();
      starts.push_back(int32_t(from));
      for (int i = first; i < end; ++i) ring.push_back({pts[size_t(i)].X, pts[size_t(i)].Y});
      if (!polygon) continue;
      const std::span<TMapXY> part = std::span<TMapXY>(ring).subspan(from);
      const double area = SignedRingArea(part);
      if ((r == 0 && area > 0) || (r > 0 && area < 0)) std::reverse(part.begin(), part.end());
      ring.push_back(ring[from]);
    }
    TMapRect box = EmptyMapRect();
    for (const TMapXY& p : ring) ExtendMapRect(box, p.X, p.Y);
    UnionMapRect(all, box);
    AppendF64(content, box.West);
    AppendF64(content, box.South);
    AppendF64(content, box.East);
    AppendF64(content, box.North);
    AppendLE32(content, int32_t(starts.size()));
    AppendLE32(content, int32_t(ring.size()));
    for (int32_t start : starts) AppendLE32(content, start);
    for (const TMapXY& p : ring) {
      AppendF64(content, p.X);
      AppendF64(content, p.Y);
    }
  }
  return content;
}

}  // namespace

ExportSummary ShapeExporter::write(const QString& path, const ExportRequest& what, Progress& progress) {
  QDir dir(path);
  if (!dir.exists() && !QDir().mkpath(path)) throw EMapError(QStringLiteral("Unable to create the folder ") + path);
  ExportSummary summary;
  QStringList taken;  // lower-cased names written in this run

  int64_t total = 0;
  for (TMapLayer* l : what.layers) {
    l->EnsureLoaded();
    total += l->ObjectCount();
  }
  QString prj;
  if (what.map)
    if (const std::optional<int> epsg = EpsgOfSystem(what.map->CoordSystem(), what.map->Zone())) prj = PrjText(*epsg);
  RunWithProgress(progress, QStringLiteral("Exporting shapefiles"), path, total * 4, QStringLiteral("Export"),
                  [&](ProgressStep& step) {
    int64_t done = 0;
    for (const ShapeKind& kind : kKinds) {
      for (TMapLayer* layer : what.layers) {
        std::vector<TMapObject*> objects;
        for (TMapObject* o : layer->Objects()) {
          step.report(done++);
          if (o->ObjectType() != kind.objectType || !IsExportable(o->ObjectType()) || !PassesRestriction(*o, what))
            continue;
          if (o->PointCount() < 1) continue;
          objects.push_back(o);
        }
        if (objects.empty()) continue;

        // File names in lower case: layer name, "_" and the kind.
        const QString layerPart = SafeFileComponent(layer->Name()).toLower();
        const QString kindPart = QString::fromLatin1(kind.suffix).toLower();
        QString base = layerPart + QLatin1Char('_') + kindPart;
        for (int n = 2; taken.contains(base); ++n) base = layerPart + QStringLiteral(" (%1)_").arg(n) + kindPart;
        taken << base;

        QByteArray shp = Header(kind.shapeType, 0, EmptyMapRect());
        QByteArray shx = Header(kind.shapeType, 0, EmptyMapRect());
        DbfWriter table({{QStringLiteral("Label"), 50}, {QStringLiteral("Calc Area"), 32}});
        TMapRect all = EmptyMapRect();
        int32_t number = 0;
        std::vector<TMapXY> ring;
        for (TMapObject* o : objects) {
          const QByteArray content = RecordContent(kind.shapeType, kind.objectType == otPolygon, *o, all, ring);
          AppendBE32(shx, int32_t(shp.size() / 2));
          AppendBE32(shx, int32_t(content.size() / 2));
          AppendBE32(shp, ++number);
          AppendBE32(shp, int32_t(content.size() / 2));
          shp += content;
          if (shp.size() > int64_t(2) * INT32_MAX) throw EMapError(QStringLiteral("Shapefile too large: ") + base);
          table.addRecord(
              {LabelText(*o), kind.objectType == otPolygon ? Format("%.4f", {o->Area() / 10000}) : QString()});
        }
        const QByteArray shpHeader = Header(kind.shapeType, shp.size(), all);
        const QByteArray shxHeader = Header(kind.shapeType, shx.size(), all);
        std::memcpy(shp.data(), shpHeader.constData(), kHeaderSize);
        std::memcpy(shx.data(), shxHeader.constData(), kHeaderSize);
        const QString shpPath = dir.filePath(base + QStringLiteral(".shp"));
        const QDate today = what.now.date();
        WriteFile(shpPath, shp);
        WriteFile(dir.filePath(base + QStringLiteral(".shx")), shx);
        WriteFile(dir.filePath(base + QStringLiteral(".dbf")), table.bytes(today.year(), today.month(), today.day()));
        // The code page file: readers that go by the table's language byte alone take it for Latin-1.
        WriteFile(dir.filePath(base + QStringLiteral(".cpg")), QByteArrayLiteral("1252\n"));
        summary.files << shpPath << dir.filePath(base + QStringLiteral(".shx"))
                      << dir.filePath(base + QStringLiteral(".dbf")) << dir.filePath(base + QStringLiteral(".cpg"));
        // The CRS, so that other programs place the shapes without asking.
        if (!prj.isEmpty()) {
          WriteFile(dir.filePath(base + QStringLiteral(".prj")), prj.toUtf8());
          summary.files << dir.filePath(base + QStringLiteral(".prj"));
        }
        summary.objects += number;
      }
    }
  });
  // One shapefile is its .shp with the files beside it.
  int shapefiles = 0;
  for (const QString& f : summary.files) shapefiles += f.endsWith(QLatin1String(".shp"));
  summary.message =
      Format("Exported %d objects to %d shapefiles in %s", {summary.objects, shapefiles, QDir(path).absolutePath()});
  return summary;
}

int WritePolygonShapefile(const QString& shpPath, const std::vector<TMapObject*>& objects) {
  QByteArray shp = Header(5, 0, EmptyMapRect());
  QByteArray shx = Header(5, 0, EmptyMapRect());
  TMapRect all = EmptyMapRect();
  std::vector<TMapXY> ring;
  int32_t number = 0;
  for (TMapObject* o : objects) {
    if (o->ObjectType() != otPolygon || o->PointCount() < 1) continue;
    const QByteArray content = RecordContent(5, true, *o, all, ring);
    AppendBE32(shx, int32_t(shp.size() / 2));
    AppendBE32(shx, int32_t(content.size() / 2));
    AppendBE32(shp, ++number);
    AppendBE32(shp, int32_t(content.size() / 2));
    shp += content;
    if (shp.size() > int64_t(2) * INT32_MAX) throw EMapError(QStringLiteral("Shapefile too large: ") + shpPath);
  }
  const QByteArray shpHeader = Header(5, shp.size(), all);
  const QByteArray shxHeader = Header(5, shx.size(), all);
  std::memcpy(shp.data(), shpHeader.constData(), kHeaderSize);
  std::memcpy(shx.data(), shxHeader.constData(), kHeaderSize);
  const QFileInfo fi(shpPath);
  WriteFile(shpPath, shp);
  WriteFile(fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".shx")), shx);
  return number;
}

}  // namespace trevanix
