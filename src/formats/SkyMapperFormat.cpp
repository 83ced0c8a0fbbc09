/*
 * Reads and writes SkyMapper text files, in which each comma-separated line starts with a keyword.
 * Import feeds the lines one by one to SkyMapperReader. A Map or SprayMap line sets the grid that
 * later positions are converted from. A Layer line opens a layer, and Line and Polygon lines open
 * an object that takes vertex lines until the next object keyword or the end of the file. Export
 * takes every vertex to WGS84 first to find the one zone of the file, then writes AMG84 positions
 * of that zone under a Map header. The file also writes a points CSV, and batch-converts a folder
 * tree of .skm files into polygon shapefiles through a temporary layer group per file.
 */
#include "formats/SkyMapperFormat.h"

#include "base/Cp1252.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "base/SplitDelimited.h"
#include "formats/ShapeFormat.h"
#include "store/model/MapManager.h"
#include "store/model/StandardLayers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cmath>
#include <set>

namespace trevanix {

namespace {

struct NamedColor {
  const char* name;
  uint32_t value;  // 0x00BBGGRR
};
// Both colour functions look in this table first, so a named colour round-trips by name; values
// are in BBGGRR order, so "Red" is 0x0000FF.
constexpr NamedColor kColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

// Thrown when a vertex, Text or Point line comes before any Map or SprayMap line has set grid_.
const QString kNoGrid = QStringLiteral("No coordinate definition if file!");

// The text of a file: UTF-8 when it is valid UTF-8, else code page 1252.
QString DecodeText(const QByteArray& bytes) {
  // The whole buffer is decoded in one call, so a single invalid UTF-8 sequence anywhere sends the
  // entire text to code page 1252.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);
  return utf8.hasError() ? DecodeCp1252(bytes) : text;
}

// The lines of a text, whatever ends them.
QStringList TextLines(const QString& text) {
  QString t = text;
  // CRLF is replaced first, so the lone-CR pass cannot turn one Windows line end into two breaks
  // and a spurious empty line.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t.split(QLatin1Char('\n'));
}

// A name or text field as written: quoted when a comma, a quote or surrounding blanks would
// change the fields, with a quote inside doubled; line breaks become blanks, since a record
// is one line.
QString Field(QString text) {
  // CRLF becomes a single blank before the lone characters are handled, so one line break never
  // turns into two blanks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  // For example, "Gate 3" passes unchanged, while "North, east" and " Gate" (leading blank) are
  // both written inside quotes.
  if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\t')) &&
      text.trimmed() == text)
    return text;
  text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return QLatin1Char('"') + text + QLatin1Char('"');
}

// A name or text field read back: a doubled quote is one quote.
QString Unquote(QString field) {
  // Only doubled quotes are collapsed; everything else in the field is kept as it is.
  field.replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return field;
}

// Yields nothing when field i is missing, not a number, infinite or NaN, so callers treat all of
// these alike as an unusable position.
std::optional<double> Number(const QStringList& f, qsizetype i) {
  if (i >= f.size()) return std::nullopt;
  const std::optional<double> d = TryStrToFloat(QStringView(f[i]));
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// Keeps the current layer, the open line or polygon, and the grid across calls to Line, and counts
// what was begun, kept and dropped for the summary. In farmscan mode the grid name comes from
// field 1, and a new layer is made whenever the keyword switches between boundarypoint and point.
class SkyMapperReader {
public:
  SkyMapperReader(TMapLayerGroup& group, const QString& path)
      : group_(group),
        manager_(*group.Manager()),
        map_(*group.Map()),
        fileName_(QFileInfo(path).fileName()),
        farmscan_(group.Name().compare(QStringLiteral("SRC"), Qt::CaseInsensitive) == 0) {}

  void Line(const QString& text) {
    QStringList f;
    // A line that yields no fields is skipped, so f[0] always exists below; keywords are matched
    // in lower case.
    if (SplitDelimited(text, f, false, true) == 0) return;
    const QString keyword = f[0].toLower();
    // A sequence of boundarypoint, boundarypoint, point, boundarypoint makes three layers, each
    // named after its keyword. Finish runs first, so an open line keeps its vertices in the old
    // layer.
    if (farmscan_ && (keyword == QLatin1String("boundarypoint") || keyword == QLatin1String("point")) &&
        keyword != lastFarmscan_) {
      Finish();
      NewLayer(keyword);
      lastFarmscan_ = keyword;
    }
    if (keyword == QLatin1String("map") || keyword == QLatin1String("spraymap")) {
      // A missing field gives an empty string, which Grid rejects as an unrecognised system.
      Grid(f.value(farmscan_ ? 1 : 5));
    } else if (keyword == QLatin1String("layer")) {
      // Fewer than three fields, or the name "Default", names the layer after the file.
      const QString name = f.size() <= 2 || f[2] == QLatin1String("Default") ? fileName_ : Unquote(f[2]);
      NewLayer(name);
    } else if (keyword == QLatin1String("line")) {
      if (!layer) throw EMapError(QStringLiteral("Line without layer encountered"));
      // The open objects are closed before the new line opens, so later vertices go only to the
      // new one; met counts the line even if it is dropped later.
      Finish();
      line_ = TMapObject::Create(layer, otLine);
      ++met;
    } else if (keyword == QLatin1String("boundarypoint")) {
      // A boundarypoint with no open line opens one, so a run of boundarypoints forms a single
      // line.
      if (!line_) {
        if (!layer) throw EMapError(QStringLiteral("Line without layer encountered"));
        line_ = TMapObject::Create(layer, otLine);
        ++met;
      }
      Vertex(line_, f);
    } else if (keyword == QLatin1String("linepoint")) {
      // A linepoint or polypoint with no open object of its kind is ignored without a count.
      if (line_) Vertex(line_, f);
    } else if (keyword == QLatin1String("polygon")) {
      if (!layer) throw EMapError(QStringLiteral("Polygon without layer encountered"));
      Finish();
      polygon_ = TMapObject::Create(layer, otPolygon);
      TMapStyle s = manager_.DefaultStyle();
      s.FillChar = ' ';
      s.FillStyle = 12;
      polygon_->SetStyle(s);
      ++met;
    } else if (keyword == QLatin1String("polypoint")) {
      if (polygon_) Vertex(polygon_, f);
    } else if (keyword == QLatin1String("text")) {
      // Text and Point close any open line or polygon, so vertex lines after them are ignored
      // until a new Line or Polygon line.
      Finish();
      if (!layer) throw EMapError(QStringLiteral("Text without layer encountered"));
      if (!grid_) throw EMapError(kNoGrid);
      Text(f);
    } else if (keyword == QLatin1String("point")) {
      Finish();
      if (!layer) throw EMapError(QStringLiteral("Point without layer encountered"));
      if (!grid_) throw EMapError(kNoGrid);
      Point(f);
    }
  }

  // The objects under construction are kept when sound, else dropped.
  void Finish() {
    // Both pointers are cleared whether the object is kept or destroyed, so nothing more is
    // appended to a closed object.
    for (TMapObject** o : {&polygon_, &line_}) {
      if (!*o) continue;
      if ((*o)->IsValid()) {
        ++objects;
      } else {
        (*o)->Destroy();
        dropped.add(QStringLiteral("have too few points"));
      }
      *o = nullptr;
    }
  }

  TMapLayer* layer = nullptr;
  std::vector<TMapLayer*> layers;
  int objects = 0;  // kept
  // met includes objects later dropped; it is the total that dropped.text reports the drops
  // against.
  int met = 0;      // objects begun
  DroppedCounts dropped;

private:
  void NewLayer(const QString& name) {
    // Each Layer line makes a new layer, even when its name repeats, and that layer takes all
    // later objects.
    layer = group_.AddLayer(UniqueLayerName(manager_, name));
    layer->SetVisible(true);
    layers.push_back(layer);
  }

  void Grid(const QString& field) {
    // The first three characters pick the system and the next three the zone: "AMG55" gives AMG84
    // zone 55, and "UTM 56" gives MGA94 zone 56 once " 56" is trimmed.
    const QString kind = field.left(3).toUpper();
    int system = 0;
    if (kind == QLatin1String("AMG"))
      system = mcAMG84;
    else if (kind == QLatin1String("UTM"))
      system = mcMGA94;
    else
      throw EMapError(QStringLiteral("Unrecognised coordinate system ") + field.left(3));
    const std::optional<int64_t> zone = TryStrToInt(QStringView(field.mid(3, 3)).trimmed());
    if (!zone || *zone == 0) throw EMapError(QStringLiteral("No zone specified in SkyMapper file..."));
    if (*zone < 1 || *zone > 60)
      throw EMapError(Format("Zone %d of the SkyMapper file is not a grid zone (1 to 60)", {*zone}));
    // Each Map line replaces the grid for the positions after it; positions already read keep
    // their earlier conversion.
    grid_ = FileToMap(system, int(*zone), map_);
  }

  // A file position in the map's system; false, counted, when it lies outside the valid range.
  bool Convert(double e, double n, TMapPoint& out) {
    QString outside;
    // On refusal, convert names the system whose range was left. Each refused position adds one
    // count, so a line with three outside vertices adds three.
    if (grid_->convert(e, n, out, outside)) return true;
    dropped.add(Format("lie outside the valid range for %s", {outside}));
    return false;
  }

  void Vertex(TMapObject* o, const QStringList& f) {
    if (!grid_) throw EMapError(kNoGrid);
    // A missing or unparsable coordinate becomes -1, so it and any negative one skip the vertex
    // without a count; zero passes here, unlike in Text and Point.
    const double e = Number(f, 1).value_or(-1), n = Number(f, 2).value_or(-1);
    if (e < 0 || n < 0) return;
    TMapPoint p;
    if (Convert(e, n, p)) o->AddPoint(p.X, p.Y, 0);
  }

  // Text lines carry the text in field 2, easting and northing in 3 and 4, then height, colour and
  // font in 5 to 7.
  void Text(const QStringList& f) {
    const QString text = Unquote(f.value(2));
    const std::optional<double> e = Number(f, 3), n = Number(f, 4);
    // An empty text or a non-positive position skips the line before it is counted in met.
    if (text.isEmpty() || !e || !n || *e <= 0 || *n <= 0) return;
    ++met;
    TMapPoint p;
    if (!Convert(*e, *n, p)) return;
    TMapObject* label = TMapObject::Create(layer, otLabel);
    TMapStyle s = manager_.DefaultStyle();
    const QString font = Unquote(f.value(7)).trimmed();
    if (!font.isEmpty()) s.FontID = manager_.FontIDOf(font);
    // An unknown colour name gives 0, which is Black.
    s.FontColor = SkyMapperColorFromName(f.value(6));
    const std::optional<int64_t> height = TryStrToInt(QStringView(f.value(5)));
    // A missing height, or one outside 1 to 10000, gives 150.
    s.FontHeight = height && *height > 0 && *height <= 10000 ? int32_t(*height) : 150;
    s.FontUnits = fuPoints;
    label->SetStyle(s);
    TMapPointText t;
    t.X = p.X;
    t.Y = p.Y;
    t.Text = text;
    label->AddPoint(t);
    Keep(label);
  }

  void Point(const QStringList& f) {
    const std::optional<double> e = Number(f, 3), n = Number(f, 4);
    if (!e || !n || *e <= 0 || *n <= 0) return;
    ++met;
    TMapPoint p;
    if (!Convert(*e, *n, p)) return;
    // The point takes fixed style values, and field 2, unquoted, as its name.
    Keep(TMapObject::CreatePoint(layer, p.X, p.Y, 0, 0xFF0000, Unquote(f.value(2)), 0x000000, 12, fuPoints));
  }

  // Counts or drops an object completed by a single line, the way Finish does for lines and
  // polygons.
  void Keep(TMapObject* o) {
    if (o->IsValid()) {
      ++objects;
    } else {
      o->Destroy();
      dropped.add(QStringLiteral("have too few points"));
    }
  }

  TMapLayerGroup& group_;
  TMapManager& manager_;
  TMap& map_;
  QString fileName_;
  bool farmscan_;
  // Stays empty until the first Map or SprayMap line.
  std::optional<FileToMap> grid_;
  TMapObject* polygon_ = nullptr;
  TMapObject* line_ = nullptr;
  // Empty at the start, so the first boundarypoint or point in farmscan mode always opens a layer.
  QString lastFarmscan_;
};

}  // namespace

QString SkyMapperColorName(uint32_t colour) {
  for (const NamedColor& c : kColors)
    if (c.value == colour) return QString::fromLatin1(c.name);
  // "$00BBGGRR" without its first two characters.
  return QStringLiteral("%1").arg(colour & 0xFFFFFF, 7, 16, QLatin1Char('0')).toUpper();
}

// A name is tried first; otherwise an optional '$' and up to eight hex digits are read, and the
// top byte is dropped. So "$FF0000FF" gives 0x0000FF (Red), and an empty or malformed field gives
// 0.
uint32_t SkyMapperColorFromName(const QString& field) {
  QString name = field.trimmed();
  for (const NamedColor& c : kColors)
    if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return c.value;
  if (name.startsWith(QLatin1Char('$'))) name = name.mid(1);
  if (name.isEmpty() || name.size() > 8) return 0;
  bool ok = false;
  const uint32_t v = name.toUInt(&ok, 16);
  return ok ? v & 0xFFFFFF : 0;
}

// In batch mode only the summary is returned, with no message and no check for an empty file.
// objectsMade may be null.
ImportSummary ReadSkyMapper(const QString& path, TMapLayerGroup& group, bool batch, int* objectsMade) {
  const QStringList lines = TextLines(DecodeText(ReadWholeFile(path)));
  SkyMapperReader reader(group, path);
  ImportSummary summary;
  // Runs on both the normal path and the error path, so layers made before a failure still get
  // their bounds settled and appear in the counts.
  auto settle = [&] {
    summary.layers = reader.layers;
    summary.objects = reader.objects;
    if (objectsMade) *objectsMade = reader.objects;
    SettleImportedBounds(reader.layers);
  };
  try {
    for (const QString& line : lines) reader.Line(line);
    // The last open line or polygon has no later keyword to close it, so Finish must run after the
    // final line.
    reader.Finish();
  } catch (...) {
    // What was made before the message stays.
    reader.Finish();
    settle();
    throw;
  }
  settle();
  if (batch) return summary;
  const QString fileName = QFileInfo(path).fileName();
  // Not a SkyMapper file at all (or an empty one): a failure, not an import of nothing.
  if (reader.layers.empty())
    throw EMapError(fileName + QStringLiteral(": the file defines no layer; nothing was imported"));
  if (summary.objects == 0) {
    summary.message = fileName + QStringLiteral(": no object of the file could be imported");
  } else {
    // The message names reader.layer, the last layer made, even when the file made several.
    summary.message = Format(
        "Data imported into layer \"%s\"\n\nThe Labels have been set to a default height of 12 points.\n\n"
        "You may adjust these label objects style to suit your needs via the Drawing ToolBar.",
        {reader.layer->Name()});
  }
  if (!reader.dropped.empty())
    summary.message += QStringLiteral("\n\n") + reader.dropped.text(reader.met, QStringLiteral("objects"));
  return summary;
}

// The group is looked up by name and reused when it exists; otherwise it is created here.
ImportSummary SkyMapperImporter::read(const QString& path, ImportTarget& into, UserPrompts&, Progress&) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  const QString name =
      into.groupName.isEmpty() ? (farmscan_ ? QStringLiteral("SRC") : QStringLiteral("Skymapper")) : into.groupName;
  TMapLayerGroup* group = into.map->FindLayerGroupByName(name);
  const bool made = !group;
  if (made) group = into.map->AddLayerGroup(name);
  try {
    return ReadSkyMapper(path, *group, false);
  } catch (...) {
    // Only a group created by this call, and still empty, is removed; a group that existed before
    // is kept as it was.
    if (made && group->Layers().Count() == 0) group->Destroy();  // no empty group left behind
    throw;
  }
}

namespace {

// What an export takes: the exportable objects of the layers with a vertex, in layer order.
std::vector<TMapObject*> ChosenObjects(const ExportRequest& what) {
  std::vector<TMapObject*> out;
  for (TMapLayer* l : what.layers) {
    // Layers are loaded before their objects are read. Requiring at least one vertex lets the
    // exporters below take Points()[0] and geo[0] without a check.
    l->EnsureLoaded();
    for (TMapObject* o : l->Objects())
      if (IsExportable(o->ObjectType()) && PassesRestriction(*o, what) && o->PointCount() > 0) out.push_back(o);
  }
  return out;
}

// The Label that hangs on a Point or Symbol, when it has one with a vertex.
TMapObject* AttachedLabel(TMapObject& o) {
  // ExtraID links a Point to its Label; a lookup that throws is treated as no label.
  if (o.ExtraID() <= 0 || !o.Manager()) return nullptr;
  try {
    TMapObject* a = o.Manager()->GetObject(o.ExtraID());
    if (a && a->ObjectType() == otLabel && a->PointCount() > 0) return a;
  } catch (const Exception&) {
  }
  return nullptr;
}

// Whether a Label hangs on a Point or Symbol (it is then written as that point's name).
bool IsAttachedLabel(TMapObject& label) {
  if (label.ExtraID() <= 0 || !label.Manager()) return false;
  try {
    TMapObject* a = label.Manager()->GetObject(label.ExtraID());
    // The link must hold both ways; a label whose Point does not point back is exported as a
    // separate Text line.
    return a && (a->ObjectType() == otPoint || a->ObjectType() == otSymbol) && a->ExtraID() == label.ObjectID();
  } catch (const Exception&) {
    return false;
  }
}

void WriteText(const QString& path, const QString& text) {
  const QByteArray bytes = EncodeCp1252(text);
  QFile f(path);
  // A failed open, a short write and a failed flush all raise the same message.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
    throw EMapError(QStringLiteral("Unable to open the file named ") + path +
                    QStringLiteral("\r\rCheck that the directory exists, and, if the file already exists, that it "
                                   "is not being used by another application."));
}

}  // namespace

// Works in two passes. The first validates every chosen object, converts it to WGS84 and collects
// the zones of its vertices. The second converts each object into AMG84 of the single zone and
// writes its lines.
ExportSummary SkyMapperExporter::write(const QString& path, const ExportRequest& what, Progress&) {
  if (!what.map) throw EMapError(QStringLiteral("No map to export"));
  const int mapSystem = what.map->CoordSystem(), mapZone = what.map->Zone();
  const std::vector<TMapObject*> chosen = ChosenObjects(what);

  // Every vertex in longitude and latitude first: they decide the one zone of the file.
  struct Item {
    TMapObject* object;
    std::vector<TMapXY> geo;
  };
  std::vector<Item> items;
  std::set<int> zones;
  int outside = 0;
  for (TMapObject* o : chosen) {
    const int32_t type = o->ObjectType();
    if (type != otPolygon && type != otLine && type != otPoint && type != otLabel) continue;
    if (type == otLabel && IsAttachedLabel(*o)) continue;
    Item item{o, {}};
    bool ok = true;
    for (const TMapPoint& p : o->Points()) {
      double lon = p.X, lat = p.Y;
      int z = mapZone;
      try {
        // Any exception while validating or converting a vertex skips the whole object and counts
        // it as outside; its partial geo is discarded.
        ValidatePosition(mapSystem, p.X, p.Y, mapZone);
        if (mapSystem != mcWGS84) ConvertCoords(mapSystem, mcWGS84, lon, lat, z, p.X, p.Y, mapZone);
        ValidatePosition(mcWGS84, lon, lat, 0);
      } catch (const Exception&) {
        ok = false;
        break;
      }
      item.geo.push_back({lon, lat});
      if (type == otPoint || type == otLabel) break;  // the first vertex places them
    }
    if (!ok) {
      ++outside;
      continue;
    }
    for (const TMapXY& g : item.geo) zones.insert(ZoneOfLongitude(g.X));
    items.push_back(std::move(item));
  }
  if (items.empty()) throw EMapError(QStringLiteral("Nothing to export: no polygon, line, point or label was chosen"));
  // Objects spread over two or more zones stop the whole export, not just those objects.
  if (zones.size() > 1)
    throw EMapError(
        Format("The objects to export lie in AMG zones %d to %d, and a SkyMapper file holds the positions "
               "of one zone: export the objects of each zone on their own (with an extent or by layer)",
               {*zones.begin(), *zones.rbegin()}));
  const int zone = *zones.begin();

  // Into AMG of that zone.
  QStringList body;
  TMapRect extent = EmptyMapRect();
  int objects = 0, pointNumber = 0;
  // ConvertCoords chooses its own zone z, and GridToZone moves the position into the file's zone
  // when they differ; every converted position widens the extent used by the Map header.
  auto amg = [&](const TMapXY& g, double& e, double& n) {
    int z = 0;
    ConvertCoords(mcWGS84, mcAMG84, e, n, z, g.X, g.Y, 0);
    if (z != zone) GridToZone(mcAMG84, e, n, z, zone);
    ExtendMapRect(extent, e, n);
  };
  // Positions are written with two decimals, e.g. 512345.678 gives "512345.68".
  auto xy = [](double e, double n) { return FloatToStrF(e, 2) + QLatin1Char(',') + FloatToStrF(n, 2); };
  for (const Item& item : items) {
    TMapObject& o = *item.object;
    QStringList lines;
    try {
      double e = 0, n = 0;
      switch (o.ObjectType()) {
        case otPolygon:
        case otLine: {
          const bool polygon = o.ObjectType() == otPolygon;
          lines << (polygon ? QStringLiteral("Polygon,0,") : QStringLiteral("Line,0,")) + Field(o.Layer()->Name());
          for (const TMapXY& g : item.geo) {
            amg(g, e, n);
            lines << (polygon ? QStringLiteral("PolyPoint,") : QStringLiteral("LinePoint,")) + xy(e, n);
          }
          break;
        }
        case otPoint: {
          // pointNumber counts Points in export order, so an unlabelled third Point in layer
          // "Bores" is named "Bores 3".
          ++pointNumber;
          const TMapObject* label = AttachedLabel(o);
          const QString name = label ? const_cast<TMapObject*>(label)->PointText(0)
                                     : o.Layer()->Name() + QLatin1Char(' ') + QString::number(pointNumber);
          amg(item.geo[0], e, n);
          lines << QStringLiteral("Point,0,") + Field(name) + QLatin1Char(',') + xy(e, n);
          break;
        }
        case otLabel: {
          const TMapStyle& s = o.Style();
          amg(item.geo[0], e, n);
          // The height is always written as 12, whatever the label's style says.
          lines << QStringLiteral("Text,0,") + Field(o.PointText(0)) + QLatin1Char(',') + xy(e, n) +
                       QStringLiteral(",12,") + SkyMapperColorName(s.FontColor) + QLatin1Char(',') +
                       Field(o.Manager()->FontNameOf(s.FontID));
          break;
        }
        // The first pass keeps only the four handled types, so this branch is not reached.
        default: continue;
      }
    } catch (const Exception&) {
      // The lines are collected in a local list, so an object that fails during conversion leaves
      // nothing half-written in body.
      ++outside;
      continue;
    }
    body << lines;
    ++objects;
  }

  QStringList out;
  // Writes the extent's centre and width, then "AMG" and the zone as field 5. That is the field
  // Grid reads back outside farmscan mode, so a file exported from zone 55 reads back as AMG84
  // zone 55.
  out << QStringLiteral("Map,Trevanix,") + FloatToStrF((extent.West + extent.East) / 2, 2) + QLatin1Char(',') +
             FloatToStrF((extent.North + extent.South) / 2, 2) + QLatin1Char(',') +
             FloatToStrF(std::fabs(extent.East - extent.West), 2) + QStringLiteral(",AMG") + QString::number(zone);
  // On read-back, field 2 "Trevanix" names the single layer that holds every exported object.
  out << QStringLiteral("Layer,0,Trevanix,True");
  out << body;
  // Every line, including the last, ends with CRLF.
  WriteText(path, out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));

  ExportSummary summary;
  summary.files << path;
  summary.objects = objects;
  summary.message = QString::number(objects) + QStringLiteral(" objects exported to ") + path;
  if (outside > 0)
    summary.message +=
        Format("; %d objects lie outside the valid range for AMG84 zone %d and were not written", {outside, zone});
  return summary;
}

// Writes the map's own coordinates without conversion, latitude or northing first. Only Points are
// written, each named by its attached label or by its layer name and running number, always inside
// quotes.
ExportSummary PointsCsvExporter::write(const QString& path, const ExportRequest& what, Progress&) {
  if (!what.map) throw EMapError(QStringLiteral("No map to export"));
  const int system = what.map->CoordSystem();
  const bool geographic = IsGeogCoordSystem(system);
  QStringList out;
  out << (geographic                  ? QStringLiteral("Lat, Long, Label")
          : IsGridCoordSystem(system) ? QStringLiteral("Northing, Easting, Label")
                                      : QStringLiteral("Y, X, Label"));
  // Degrees to the centimetre, grid positions to the millimetre.
  const int decimals = geographic ? 8 : 3;
  int objects = 0;
  for (TMapObject* o : ChosenObjects(what)) {
    if (o->ObjectType() != otPoint) continue;
    ++objects;
    const TMapObject* label = AttachedLabel(*o);
    const QString name = label ? const_cast<TMapObject*>(label)->PointText(0)
                               : o->Layer()->Name() + QLatin1Char(' ') + QString::number(objects);
    const TMapPoint& p = o->Points()[0];
    QString quoted = name;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    quoted.replace(QLatin1Char('\n'), QLatin1Char(' '));
    quoted.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out << FloatToStrF(p.Y, decimals) + QLatin1Char(',') + FloatToStrF(p.X, decimals) + QStringLiteral(",\"") + quoted +
               QLatin1Char('"');
  }
  WriteText(path, out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  ExportSummary summary;
  summary.files << path;
  summary.objects = objects;
  summary.message = QString::number(objects) + QStringLiteral(" objects exported to ") + path;
  return summary;
}

QStringList FindSkyMapperFiles(const QString& folder, bool subfolders) {
  QStringList out;
  // Depth and count are capped: a folder tree is walked once, links never followed.
  std::function<void(const QString&, int)> walk = [&](const QString& dir, int depth) {
    // Entries come sorted by name, so the file order is the same on every run; hidden files and
    // folders are included.
    const QFileInfoList entries = QDir(dir).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QFileInfo& e : entries) {
      if (e.isSymLink()) continue;
      if (e.isDir()) {
        // Folders are entered down to 64 levels below the starting folder.
        if (subfolders && depth < 64) walk(e.filePath(), depth + 1);
      } else if (e.suffix().compare(QStringLiteral("skm"), Qt::CaseInsensitive) == 0 && out.size() < 1000000) {
        out << e.filePath();
      }
    }
  };
  walk(folder, 0);
  return out;
}

// Each file is read into a fresh uniquely named group, and each of its layers is written as a
// polygon shapefile. The destination mirrors the file's path relative to the source folder, and
// the group is destroyed afterwards. An ordinary Exception is logged and the batch moves on;
// SilentAbort ends the whole batch.
SkyMapperBatchReport BatchSkyMapperToShape(TMap& map, const TMapFileBatchInfo& info, Progress& progress) {
  SkyMapperBatchReport report;
  const QDir source(info.SourceFolder), destination(info.DestinationFolder);
  report.sourceFiles = FindSkyMapperFiles(info.SourceFolder, info.ProcessSubdirectories);
  if (report.sourceFiles.isEmpty())
    throw EMapError(QStringLiteral("No files found in folder \"") + info.SourceFolder + QLatin1Char('"'));
  TMapManager& manager = *map.Manager();
  RunWithProgress(
      progress, QStringLiteral("Importing"), QStringLiteral("Skymapper"), report.sourceFiles.size(),
      QStringLiteral("Processing ") + QString::number(report.sourceFiles.size()) + QStringLiteral(" files..."),
      [&](ProgressStep& step) {
    for (qsizetype i = 0; i < report.sourceFiles.size(); ++i) {
      step.report(i);
      const QString& file = report.sourceFiles[i];
      TMapLayerGroup* group = map.AddLayerGroup(UniqueGroupName(manager, QStringLiteral("SkyMapper2ArcView")));
      try {
        ReadSkyMapper(file, *group, true);
        const TMapLayers& layers = group->Layers();
        if (layers.Count() == 0) throw EMapError(QStringLiteral("No layer found in the file"));
        const QString relative = source.relativeFilePath(file);
        // "farm/north.skm" gives the stem "farm/north". One layer is written as "farm/north.shp",
        // and three layers as "farm/north-0.shp" to "farm/north-2.shp".
        const QString stem = relative.left(relative.size() - QFileInfo(relative).suffix().size() - 1);
        for (int k = 0; k < layers.Count(); ++k) {
          const QString target = destination.filePath(
              stem + (layers.Count() < 2 ? QStringLiteral(".shp") : QStringLiteral("-%1.shp").arg(k)));
          if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw EMapError(QStringLiteral("Unable to create the folder ") + QFileInfo(target).absolutePath());
          std::vector<TMapObject*> polygons;
          for (TMapObject* o : layers[k]->Objects()) polygons.push_back(o);
          // Every object of the layer is passed in, but only its Polygon objects become shapes;
          // converted counts shapefiles written, not source files.
          WritePolygonShapefile(target, polygons);
          report.written << target;
          ++report.converted;
        }
      } catch (const SilentAbort&) {
        group->Destroy();
        throw;
      } catch (const Exception& e) {
        report.errorLines << file + QStringLiteral(" failed - ") + e.message();
        ++report.failed;
      }
      // The group is removed after both success and a logged failure, so the map keeps nothing
      // from the batch.
      group->Destroy();
    }
      });
  if (report.errorLines.isEmpty()) {
    report.text = QStringLiteral("Completed without errors");
    return report;
  }
  report.text = QString::number(report.converted) + QStringLiteral(" files ok, ") + QString::number(report.failed) +
                QStringLiteral(" had errors...\r\n\r\n");
  // More than four errors are written to Errors.txt in the destination folder; up to four are
  // shown in the report text itself.
  if (report.errorLines.size() > 4) {
    report.errorFile = destination.filePath(QStringLiteral("Errors.txt"));
    WriteText(report.errorFile, report.errorLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    report.text += QStringLiteral("The errors are listed in ") + report.errorFile;
  } else {
    report.text += report.errorLines.join(QStringLiteral("\r\n"));
  }
  return report;
}

}  // namespace trevanix
