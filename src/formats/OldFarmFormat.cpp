/*
 * Imports an old farm folder into a map: the folder's main .LAY file of fixed-column records, each
 * .USR layer definition with its matching .LAY file, and any other .LAY files. One FarmReader
 * serves the whole folder and gathers the layers it touches, the bounds, the object count and the
 * counts of records that could not be placed or read. Its user layer table must be filled before
 * readLay is called in user mode. Consecutive records with the same object number and code build
 * one object, and a change closes it. FindOldFarms finds farm folders by a .001 file whose first
 * line says "back up file".
 */
#include "formats/OldFarmFormat.h"

#include "base/Errors.h"
#include "base/Numbers.h"
#include "geo/CoordSystems.h"
#include "store/model/MapManager.h"
#include "store/model/StandardLayers.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <map>

namespace trevanix {

namespace {

// Columns from..to (1-based, inclusive; to 0: to the end of the line) of a line, trimmed; blank
// where the line ends before them.
QStringView Columns(QStringView line, qsizetype from, qsizetype to = 0) {
  // from is 1-based, so start is 0-based, and a line that ends before it gives an empty view. For
  // example, Columns(line, 12, 23) on a 30-character line slices 12 characters from index 11.
  const qsizetype start = from - 1;
  if (start >= line.size()) return {};
  const qsizetype end = to > 0 ? std::min(to, line.size()) : line.size();
  return line.sliced(start, end - start).trimmed();
}

// A text that parses to infinity or NaN counts as unreadable, just like one that does not parse.
std::optional<double> Decimal(QStringView text) {
  const std::optional<double> d = TryStrToFloat(text);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// A whole number of the range, truncated from a decimal.
std::optional<int64_t> Whole(QStringView text, int64_t low, int64_t high) {
  // The value is truncated before the range check, so with low 1 the text "0.9" becomes 0 and
  // fails.
  const std::optional<double> d = Decimal(text);
  if (!d) return std::nullopt;
  const std::optional<int64_t> v = TryTrunc(*d);
  if (!v || *v < low || *v > high) return std::nullopt;
  return v;
}

// A blank column reads as 0.
std::optional<int64_t> WholeOrBlank(QStringView text, int64_t low, int64_t high) {
  // The 0 for a blank column skips the range check; both callers use 0 as low.
  if (text.isEmpty()) return 0;
  return Whole(text, low, high);
}

// Layer codes of the farm file: the standard farm layers 1 to 14 with their object types.
struct FarmCode {
  const char* layer;
  int32_t type;
};
// A code indexes this table at code - 1, and the type decides what kind of object a record of that
// code begins.
constexpr FarmCode kFarmCodes[14] = {
    {"Farm", otPolygon},      {"Paddocks", otPolygon},      {"Arable Areas", otPolygon},  {"Pipe Lines", otLine},
    {"Sub Areas", otPolygon}, {"Note Positions", otLabel},  {"Roads and Tracks", otLine}, {"Power Lines", otLine},
    {"Cables", otLine},       {"Areas of Bush", otPolygon}, {"Areas of Salt", otPolygon}, {"Water Courses", otLine},
    {"Contours", otLine},     {"Soil Types", otPolygon},
};
// Symbol characters of the codes 30 to 37.
constexpr char kSymbolChars[8] = {'$', '0', 'S', 'T', ';', '"', 'B', '%'};

// Names are compared without case, and the first match in directory order wins; the result is
// empty when nothing matches.
QString FindFile(const QDir& dir, const QString& name) {
  for (const QFileInfo& fi : dir.entryInfoList(QDir::Files))
    if (fi.fileName().compare(name, Qt::CaseInsensitive) == 0) return fi.filePath();
  return {};
}

// Reads the records of one farm folder into a map.
class FarmReader {
public:
  // toMap_ is set up only with a zone, since place uses it only then; it converts WGS84 into the
  // map's system.
  FarmReader(TMap& map, std::optional<int> zone) : map_(map), manager_(*map.Manager()), zone_(zone) {
    if (zone_) toMap_ = FileToMap(mcWGS84, 0, map);
  }

  // Reads a .LAY file; userMode takes codes above 99 from the user layer table.
  void readLay(const QString& path, bool userMode) {
    // The reader's counters keep adding up over every file of the folder.
    const LayFile file = ReadLayFile(ReadFileLines(path));
    skipped_ += file.skipped;
    // Resetting here means the first record of a file always starts a new object, even if it
    // matches the last record of the previous file.
    current_ = nullptr;
    havePrevious_ = false;
    for (const LayRecord& r : file.records) record(r, userMode);
    // Closes the last open object of the file.
    finish();
  }

  // Returned for writing, so callers enter codes before calling readLay(…, true). Entries stay for
  // later files unless they are overwritten.
  std::map<int, std::pair<int32_t, TMapLayer*>>& userTable() { return userTable_; }
  const std::vector<TMapLayer*>& layers() const { return layers_; }
  const TMapRect& bounds() const { return bounds_; }
  int objects() const { return objects_; }
  int outside() const { return outside_; }
  int skipped() const { return skipped_; }

  // Keeps layers in first-seen order without duplicates.
  void noteLayer(TMapLayer* l) {
    if (std::find(layers_.begin(), layers_.end(), l) == layers_.end()) layers_.push_back(l);
  }

private:
  // An AMG (AGD66) position of the file in the map's system.
  bool place(double e, double n, TMapPoint& p) {
    // Without a zone, the raw easting and northing are used as map coordinates.
    if (!zone_) {
      p = {e, n, 0};
      return true;
    }
    // Any Exception from the check or the conversion makes the record count as outside, and so
    // does a false result from convert.
    try {
      ValidatePosition(mcAMG84, e, n, *zone_);
      double lon = 0, lat = 0, h = 0;
      SetCoordSystem(mcAGD66);
      GridToGeo(lon, lat, e, n, *zone_);
      AGD66ToWGS84(lon, lat, h);
      QString why;
      return toMap_.convert(lon, lat, p, why);
    } catch (const Exception&) {
      return false;
    }
  }

  TMapLayerGroup& standardGroup() { return *EnsureLayerGroup(map_, StandardLayerGroupName()); }

  void record(const LayRecord& r, bool userMode) {
    TMapPoint p;
    // A dropped record leaves the previous-object tracking alone, so the next placed record is
    // still compared with the last placed one.
    if (!place(r.x, r.y, p)) {
      ++outside_;
      return;
    }
    // For example, records (object 5, code 2), (5, 2), (5, 7) give two objects: the third record
    // starts a new one.
    const bool sameObject = havePrevious_ && r.object == previousObject_ && r.code == previousCode_;
    havePrevious_ = true;
    previousObject_ = r.object;
    previousCode_ = r.code;
    if (sameObject) {
      // current_ is null after a symbol or after a code with no layer, so their further records
      // are dropped.
      if (!current_) return;  // a symbol's further records, or an object of a code not read
      const int32_t t = current_->ObjectType();
      // Label and note points each carry the text of their own record.
      if (t == otLabel || t == otNote) {
        TMapPointText tp;
        tp.X = p.X;
        tp.Y = p.Y;
        tp.Text = r.text;
        current_->AddPoint(tp);
      } else {
        current_->AddPoint(p.X, p.Y, 0);
      }
      return;
    }
    finish();
    // The symbol character is kSymbolChars[code - 30], so code 32 gives 'S'. The symbol is kept at
    // once and current_ stays null.
    if (r.code >= 30 && r.code <= 37) {
      TMapLayer* symbols = EnsureLayer(standardGroup(), QStringLiteral("Symbols"));
      noteLayer(symbols);
      TMapObject* s = TMapObject::CreateSymbol(symbols, p.X, p.Y, 0, fuMetres, 100, kSymbolChars[r.code - 30], r.colour,
                                               r.text, 0x000000, 100, fuMetres);
      keep(s);
      return;
    }
    TMapLayer* layer = nullptr;
    int32_t type = otPolygon;
    // Codes 1 to 14 always read. Codes above 99 read only in user mode and only when the table has
    // them. Any other code leaves layer null.
    if (r.code >= 1 && r.code <= 14) {
      layer = EnsureLayer(standardGroup(), QString::fromLatin1(kFarmCodes[r.code - 1].layer));
      type = kFarmCodes[r.code - 1].type;
    } else if (userMode && r.code > 99) {
      const auto it = userTable_.find(r.code);
      if (it != userTable_.end()) std::tie(type, layer) = it->second;
    }
    if (!layer) return;  // a code not read: its records are passed over
    // In user mode, the POINT! flag makes a point whatever the layer's type.
    if (userMode && r.point) type = otPoint;
    // The tens of r.style give the line width and its last digit the fill style; for example, 25
    // gives width 2 and fill 5. Codes 1 and 2 always get fill style 1. The layer takes each new
    // object's style, so it ends with the style of the last one.
    TMapStyle style = manager_.DefaultStyle();
    style.LineColor = style.FillColor = r.colour;
    style.LineStyle = 0;
    style.LineWidth = uint16_t(std::clamp(r.style / 10, 0, 0xFFFF));
    style.FillStyle = r.code < 3 ? 1 : uint8_t(r.style % 10);
    layer->SetStyle(style);
    noteLayer(layer);
    // Only the following records of the same object add points to it.
    current_ = TMapObject::Create(layer, type);
    current_->SetStyle(style);
  }

  // Invalid objects are destroyed without being counted. Valid ones are counted and extend the
  // bounds.
  bool keep(TMapObject* o) {
    if (!o->IsValid()) {
      o->Destroy();
      return false;
    }
    ++objects_;
    UnionMapRect(bounds_, o->Bounds());
    return true;
  }

  void finish() {
    // The exchange clears current_, so a second call does nothing.
    TMapObject* o = std::exchange(current_, nullptr);
    if (!o || !keep(o)) return;
    TMapLayer* layer = o->Layer();
    // A paddock drawn as a 36-sided polygon is a circle.
    if (o->ObjectType() == otPolygon && o->PointCount() == 36 &&
        layer->Name().compare(QStringLiteral("Paddocks"), Qt::CaseInsensitive) == 0) {
      // The circle is given by the polygon's bounding box, from its north-west corner to its
      // south-east corner, so the bounds already gathered stay right.
      const TMapRect b = o->Bounds();
      const TMapStyle style = o->Style();
      o->Destroy();
      TMapObject* c = TMapObject::Create(layer, otCircle);
      c->SetStyle(style);
      c->AddPoint(b.West, b.North, 0);
      c->AddPoint(b.East, b.South, 0);
      // keep already counted the polygon, so an invalid circle takes that count back.
      if (!c->IsValid()) {
        c->Destroy();
        --objects_;
      }
    }
  }

  TMap& map_;
  TMapManager& manager_;
  std::optional<int> zone_;
  FileToMap toMap_;
  // Maps a record code to the object type and layer its records go into.
  std::map<int, std::pair<int32_t, TMapLayer*>> userTable_;
  std::vector<TMapLayer*> layers_;
  TMapRect bounds_ = EmptyMapRect();
  TMapObject* current_ = nullptr;
  bool havePrevious_ = false;
  // Object number and code of the last placed record, used to tell whether a record continues an
  // object.
  int64_t previousObject_ = 0;
  int previousCode_ = 0;
  int objects_ = 0, outside_ = 0, skipped_ = 0;
};

}  // namespace

// Columns: x 1-11, y 12-23, code 24-35, colour 36-47, object 48-59, point flag 67-72, style 73-83,
// text from 84. Colour and style may be blank. If any numeric field fails, the line does not read.
std::optional<LayRecord> ReadLayRecord(QStringView line) {
  const std::optional<double> x = Decimal(Columns(line, 1, 11)), y = Decimal(Columns(line, 12, 23));
  const std::optional<int64_t> code = Whole(Columns(line, 24, 35), -1000000000, 1000000000);
  const std::optional<int64_t> colour = WholeOrBlank(Columns(line, 36, 47), 0, 0xFFFFFFFF);
  const std::optional<int64_t> object = Whole(Columns(line, 48, 59), INT64_MIN / 2, INT64_MAX / 2);
  const std::optional<int64_t> style = WholeOrBlank(Columns(line, 73, 83), 0, 1000000);
  if (!x || !y || !code || !colour || !object || !style) return std::nullopt;
  LayRecord r;
  r.x = *x;
  r.y = *y;
  r.code = int(*code);
  r.colour = uint32_t(*colour);
  r.object = *object;
  r.point = Columns(line, 67, 72) == QLatin1String("POINT!");
  r.style = int(*style);
  r.text = Columns(line, 84).toString();
  return r;
}

// The count on the first line is kept but does not limit reading: every later non-blank line is
// tried. An empty list gives an empty file.
LayFile ReadLayFile(const QStringList& lines) {
  LayFile f;
  if (lines.isEmpty()) return f;
  f.count = int(Whole(lines.front().trimmed(), INT32_MIN, INT32_MAX).value_or(0));
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (lines[i].trimmed().isEmpty()) continue;
    if (std::optional<LayRecord> r = ReadLayRecord(lines[i]))
      f.records.push_back(std::move(*r));
    else
      ++f.skipped;
  }
  return f;
}

// The file is a count line, then a group name, then for each layer an entry line (code, visible
// and type, split by whitespace or commas) followed by a name line. Running out of lines throws an
// error that names what was missing.
UsrFile ReadUsrFile(const QStringList& lines, const QString& timeOfDay) {
  qsizetype at = 0;
  auto next = [&](const char* what) -> QString {
    if (at >= lines.size())
      throw EMapError(QStringLiteral("The user layer file ends before its ") + QLatin1String(what));
    return lines[at++].trimmed();
  };
  const QString countText = next("count");
  const std::optional<int64_t> count = Whole(countText, 0, 100000);
  if (!count) throw EMapError(QStringLiteral("Line 1 of the user layer file is not a count: ") + countText);
  UsrFile u;
  u.group = next("group name");
  if (u.group.isEmpty()) u.group = QStringLiteral("Noname Group ") + timeOfDay;
  for (int64_t i = 0; i < *count; ++i) {
    // The 1-based number of the entry line, taken before next moves on.
    const qsizetype lineNo = at + 1;
    const QStringList f =
        next("layer entries").split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    const std::optional<int64_t> code = Whole(f.value(0), INT32_MIN, INT32_MAX),
                                 visible = Whole(f.value(1), INT32_MIN, INT32_MAX),
                                 type = Whole(f.value(2), INT32_MIN, INT32_MAX);
    if (f.size() < 3 || !code || !visible || !type)
      throw EMapError(QStringLiteral("Line %1 of the user layer file is not a layer entry").arg(lineNo));
    UsrLayer l;
    l.code = int(*code);
    l.visible = *visible != 0;
    // Type 2 is a line, 3 a circle and 4 a point; any other value is a polygon.
    l.type = *type == 2 ? otLine : *type == 3 ? otCircle : *type == 4 ? otPoint : otPolygon;
    l.name = next("layer names");
    if (l.name.isEmpty()) l.name = QStringLiteral("Noname Layer ") + timeOfDay;
    u.layers.push_back(l);
  }
  return u;
}

// Looks one folder level below each root, in name order. A marker that cannot be read is passed
// over.
std::vector<OldFarm> FindOldFarms(const QStringList& roots, bool withFolder) {
  std::vector<OldFarm> farms;
  for (const QString& root : roots) {
    const QDir dir(root);
    for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
      const QString marker = FindFile(QDir(sub.filePath()), sub.fileName() + QStringLiteral(".001"));
      if (marker.isEmpty()) continue;
      QStringList lines;
      try {
        lines = ReadFileLines(marker);
      } catch (const Exception&) {
        continue;
      }
      if (lines.size() < 2 || !lines[0].contains(QStringLiteral("back up file"), Qt::CaseInsensitive)) continue;
      // The farm name is the second line from its 12th character on; a line shorter than 12 is
      // used whole.
      QString name = (lines[1].size() >= 12 ? lines[1].mid(11) : lines[1]).trimmed();
      if (withFolder) name += QStringLiteral("    ") + sub.filePath();
      farms.push_back({name, sub.filePath()});
    }
  }
  return farms;
}

ImportSummary OldFarmImporter::read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress&) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  TMap& map = *into.map;
  const QDir dir(path);
  if (!QFileInfo(path).isDir()) throw EMapError(QStringLiteral("No folder ") + path);
  const QString farm = QFileInfo(QDir::cleanPath(dir.absolutePath())).fileName();
  const QString farmLay = FindFile(dir, farm + QStringLiteral(".LAY"));
  if (farmLay.isEmpty())
    throw EMapError(QStringLiteral("No farm map file ") + farm + QStringLiteral(".LAY in ") + path);

  // The zone of the farm's AMG grid; a map without a coordinate system takes the positions as
  // they are.
  std::optional<int> zone;
  const int system = map.CoordSystem();
  // A zone is asked for on a grid system other than mcLoMetric or on a geographic one; any other
  // map takes the positions as they are. The offer is the map's own zone when its system has zones
  // and that zone is positive, else 55.
  if (IsGridCoordSystem(system) ? system != mcLoMetric : IsGeogCoordSystem(system)) {
    const int offered = CoordSystemHasZone(system) && map.Zone() > 0 ? map.Zone() : 55;
    const std::optional<QString> text = ask.inputText(kCoordSelectorCaption, kZonePrompt, QString::number(offered));
    const std::optional<int64_t> z = text ? TryStrToInt(QStringView(*text).trimmed()) : std::nullopt;
    // Cancelling, or a zone below 1 such as "0", ends the import silently. Unreadable text such as
    // "abc", or "61", is an error.
    if (!text || (z && *z < 1)) throw SilentAbort();
    if (!z || *z > 60) throw EMapError(QStringLiteral("The AMG zone must lie from 1 to 60"));
    zone = int(*z);
  }

  FarmReader reader(map, zone);
  QStringList notes;
  // The main file is read without user codes, so only codes 1 to 37 give objects.
  reader.readLay(farmLay, false);

  const QString picture = FindFile(dir, farm + QStringLiteral(".BMP"));
  int pictures = 0;
  if (picture.isEmpty()) {
    notes << QStringLiteral("Please note: The image \"") + dir.filePath(farm + QStringLiteral(".BMP")) +
                 QStringLiteral("\" was not found.");
  } else if (!into.placePicture) {
    notes << QStringLiteral("Not available yet: placing the farm's picture \"") + picture + QStringLiteral("\".");
  } else if (!zone) {
    notes << QStringLiteral("The farm's picture is not placed on a map without a coordinate system.");
  } else if (TMapLayer* l = into.placePicture(picture, *zone)) {
    reader.noteLayer(l);
    ++pictures;
  }

  // One time stamp serves every .USR file, so blank names in one import share it.
  const QString timeOfDay = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
  // An error in one file becomes a note and the import goes on.
  auto fileError = [&](const QString& file, const Exception& e) {
    notes << QStringLiteral("Error ") + e.message() + QStringLiteral(" with file ") + QFileInfo(file).fileName() +
                 QStringLiteral(" .. continuing");
  };
  QStringList userLays;  // .LAY files that belong to a user layer definition
  const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
  for (const QFileInfo& fi : files) {
    if (fi.suffix().compare(QStringLiteral("usr"), Qt::CaseInsensitive) != 0) continue;
    // A .USR file without a matching .LAY file is ignored.
    const QString lay = FindFile(dir, fi.completeBaseName() + QStringLiteral(".LAY"));
    if (lay.isEmpty()) continue;
    userLays << lay;
    try {
      const UsrFile u = ReadUsrFile(ReadFileLines(fi.filePath()), timeOfDay);
      TMapLayerGroup* group = EnsureLayerGroup(map, u.group);
      for (const UsrLayer& l : u.layers) {
        // An existing layer of that name anywhere in the map is reused and keeps its visibility; a
        // new layer takes the file's visibility.
        TMapLayer* layer = map.FindLayerByName(l.name);
        if (!layer) {
          layer = group->AddLayer(l.name);
          layer->SetVisible(l.visible);
        }
        reader.userTable()[l.code] = {l.type, layer};
      }
      reader.readLay(lay, true);
    } catch (const SilentAbort&) {
      throw;
    } catch (const Exception& e) {
      fileError(fi.filePath(), e);
    }
  }
  // The other .LAY files are read, except the farm file, the files claimed by a .USR, names
  // starting "usr0" and files with a .001 beside them.
  for (const QFileInfo& fi : files) {
    if (fi.suffix().compare(QStringLiteral("lay"), Qt::CaseInsensitive) != 0) continue;
    if (fi.filePath() == farmLay || userLays.contains(fi.filePath())) continue;
    if (fi.completeBaseName().startsWith(QStringLiteral("usr0"), Qt::CaseInsensitive)) continue;
    if (!FindFile(dir, fi.completeBaseName() + QStringLiteral(".001")).isEmpty()) continue;
    try {
      const QStringList lines = ReadFileLines(fi.filePath());
      // A count of 0 or less, or no record line, skips the file without a note.
      const int count = int(Whole(lines.value(0).trimmed(), INT32_MIN, INT32_MAX).value_or(0));
      if (count <= 0 || lines.size() < 2) continue;
      // The code of the first record decides which code goes to a layer named after the file, as
      // polygons.
      const std::optional<int64_t> code = Whole(Columns(lines[1], 24, 35), 1, INT32_MAX);
      if (!code) continue;
      TMapLayer* layer = map.FindLayerByName(fi.completeBaseName());
      if (!layer) {
        layer = EnsureLayerGroup(map, QStringLiteral("User Layers"))->AddLayer(fi.completeBaseName());
        layer->SetVisible(true);
      }
      reader.userTable()[int(*code)] = {otPolygon, layer};
      reader.readLay(fi.filePath(), true);
    } catch (const SilentAbort&) {
      throw;
    } catch (const Exception& e) {
      fileError(fi.filePath(), e);
    }
  }
  // Standard layers are added after all reading, whether or not objects went into them.
  AddStandardLayers(map);

  ImportSummary s;
  s.layers = reader.layers();
  // A placed picture counts as one object.
  s.objects = reader.objects() + pictures;
  SettleImportedBounds(s.layers);
  s.message = QStringLiteral("Imported %1 objects from the farm %2").arg(s.objects).arg(farm);
  // Without a zone the message reports zone 0, since then only the map conversion can reject
  // records.
  if (reader.outside() > 0)
    s.message += QStringLiteral("\n%1 records lie outside the valid range of AMG zone %2 or of the map")
                     .arg(reader.outside())
                     .arg(zone.value_or(0));
  if (reader.skipped() > 0) s.message += QStringLiteral("\n%1 records do not read").arg(reader.skipped());
  for (const QString& n : notes) s.message += QLatin1Char('\n') + n;
  return s;
}

}  // namespace trevanix
