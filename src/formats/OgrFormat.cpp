/*
 * Reads and writes GeoPackage, GeoJSON, KML and GPX through GDAL/OGR. Import opens the file with
 * only the drivers of its kind and settles each layer's label fields before touching the map. It
 * then turns every simple geometry of each feature into map objects, in one new layer per source
 * layer, converting each position from the layer's system (read from its CRS or decided from its
 * first position) into the map's; everything made is destroyed again if the import fails. Export
 * writes the chosen layers as one file, or for GeoJSON one file per layer in a folder, each under
 * a temporary name that replaces the target only after every dataset closed without error. Both
 * directions share the type, label and style columns, so a file written here comes back with its
 * types, texts and styles.
 */
#include "formats/OgrFormat.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "geo/ProjPipeline.h"
#include "store/model/GeometryEdits.h"
#include "store/model/StandardLayers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

namespace trevanix {

namespace {

// ---- GDAL around the formats ----------------------------------------------------------------

void EnsureGdal() {
  // call_once registers the drivers a single time even when several imports or exports start
  // together; every entry point calls this before opening or creating a dataset.
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

// Keeps GDAL's messages off the terminal while it works and remembers the last failure, for
// the error the program raises.
class GdalMessages {
public:
  // The handler gets this object as its user data and stays pushed until the destructor pops it;
  // CPLErrorReset clears any earlier failure so suffix and CPLGetLastErrorType report only this
  // run.
  GdalMessages() {
    CPLPushErrorHandlerEx(&Collect, this);
    CPLErrorReset();
  }
  ~GdalMessages() { CPLPopErrorHandler(); }
  // Not copyable because GDAL holds this object's own address as the handler's user data.
  GdalMessages(const GdalMessages&) = delete;
  GdalMessages& operator=(const GdalMessages&) = delete;
  // " (GDAL: <message>)", or nothing when GDAL said nothing.
  QString suffix() const { return last_.isEmpty() ? QString() : QStringLiteral(" (GDAL: %1)").arg(last_); }

private:
  // Only CE_Failure and CE_Fatal messages are kept, each replacing the one before, so warnings
  // never reach suffix; the object is found again through the user data pushed by the constructor.
  static void CPL_STDCALL Collect(CPLErr kind, CPLErrorNum, const char* message) {
    auto* self = static_cast<GdalMessages*>(CPLGetErrorHandlerUserData());
    if (self && kind >= CE_Failure && message) self->last_ = QString::fromUtf8(message).trimmed();
  }
  QString last_;
};

// Titles for messages and progress captions; the trailing return is reached only for a value
// outside the four enumerators.
QString KindTitle(OgrKind kind) {
  switch (kind) {
    case OgrKind::GeoPackage: return QStringLiteral("GeoPackage");
    case OgrKind::GeoJson: return QStringLiteral("GeoJSON");
    case OgrKind::Kml: return QStringLiteral("KML");
    case OgrKind::Gpx: return QStringLiteral("GPX");
  }
  return {};
}

// Export drivers by name; KML is written with LIBKML, while import also accepts the older KML
// driver as a second choice.
const char* WriteDriver(OgrKind kind) {
  switch (kind) {
    case OgrKind::GeoPackage: return "GPKG";
    case OgrKind::GeoJson: return "GeoJSON";
    case OgrKind::Kml: return "LIBKML";
    case OgrKind::Gpx: return "GPX";
  }
  return "";
}

// Object type names written in the type column and read back.
constexpr const char* kTypePoint = "Point";
// Compared with the type column on import: Label and Note come back as labels, Waypoint marks a
// point to be tagged as a waypoint.
constexpr const char* kTypeWaypoint = "Waypoint";
constexpr const char* kTypeLabel = "Label";
constexpr const char* kTypeNote = "Note";
// GPX has no columns of its own choosing: a waypoint's <type> tells labels and notes apart.
const QString kGpxLabelType = QStringLiteral("Trevanix Label");
const QString kGpxNoteType = QStringLiteral("Trevanix Note");

// Style columns: the object's own values, so that they come back exactly.
struct StyleColumn {
  const char* name;
  OGRFieldType type;
};
// The order must match StyleIndex below, since export and import both index styleFields with those
// enumerators; scCount sizes the arrays.
constexpr StyleColumn kStyleColumns[] = {{"line_color", OFTString}, {"line_width", OFTInteger},
                                         {"line_style", OFTInteger}, {"fill_color", OFTString},
                                         {"fill_style", OFTInteger}, {"font_color", OFTString}};
enum StyleIndex { scLineColor, scLineWidth, scLineStyle, scFillColor, scFillStyle, scFontColor, scCount };

// 0x00BBGGRR as "#RRGGBB".
QString HexColour(uint32_t bgr) {
  // Red is the low byte, so it is written first: 0x00336699 gives red 0x99, green 0x66, blue 0x33,
  // that is "#996633".
  return QStringLiteral("#%1%2%3")
      .arg(bgr & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((bgr >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((bgr >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

// "#RRGGBB" or "#RRGGBBAA" as 0x00BBGGRR, with the alpha (255 when not given).
std::optional<std::pair<uint32_t, int>> ParseHexColour(const QString& text) {
  const QString t = text.trimmed();
  // Only 7 or 9 characters behind a hash are accepted, so "#abc" or a colour name gives nothing
  // and the caller keeps its current colour.
  if (!t.startsWith(QLatin1Char('#')) || (t.size() != 7 && t.size() != 9)) return std::nullopt;
  bool ok = false;
  const uint32_t v = t.mid(1).toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  // With eight digits the last two are alpha: "#99663380" reads as 0x99663380, rgb 0x996633 and
  // alpha 0x80 = 128; the return swaps red and blue back, giving 0x00336699.
  const uint32_t rgb = t.size() == 9 ? v >> 8 : v;
  const int alpha = t.size() == 9 ? int(v & 0xFF) : 255;
  return std::pair<uint32_t, int>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16), alpha);
}

// An OGR feature style ("PEN(c:#ff0000,w:2px);BRUSH(fc:#00ff0080)") applied to a style:
// the pen's colour and width, the brush's colour as a solid fill (none when transparent).
void ApplyStyleString(const QString& text, TMapStyle& style, bool polygon) {
  // Each PEN(...) or BRUSH(...) tool is matched on its own and its parameters split at commas into
  // key:value pairs; other tools such as LABEL or SYMBOL never match, and a parameter without a
  // colon is skipped.
  static const QRegularExpression tool(QStringLiteral(R"((PEN|BRUSH)\(([^)]*)\))"));
  for (auto it = tool.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const bool pen = m.captured(1) == QLatin1String("PEN");
    for (const QString& param : m.captured(2).split(QLatin1Char(','))) {
      const qsizetype colon = param.indexOf(QLatin1Char(':'));
      if (colon < 0) continue;
      const QString key = param.left(colon).trimmed();
      const QString value = param.mid(colon + 1).trimmed().remove(QLatin1Char('"'));
      if (pen && key == QLatin1String("c")) {
        if (const auto c = ParseHexColour(value)) style.LineColor = c->first;
      } else if (pen && key == QLatin1String("w")) {
        // Trailing unit letters are stripped, so "2px" and "2.4pt" both round to 2; a width that
        // does not parse or rounds outside 0..100 leaves the layer's width.
        QString number = value;
        number.remove(QRegularExpression(QStringLiteral("[a-z]+$")));
        if (const std::optional<double> w = TryStrToFloat(number))
          if (const std::optional<int64_t> px = TryRound(*w); px && *px >= 0 && *px <= 100)
            style.LineWidth = uint16_t(*px);
      } else if (!pen && key == QLatin1String("fc") && polygon) {
        // The brush colour is only used for polygons; an alpha of exactly 0 sets FillStyle 1,
        // which StyleString writes back as alpha 00, and any other alpha sets FillStyle 0.
        if (const auto c = ParseHexColour(value)) {
          style.FillColor = c->first;
          style.FillStyle = c->second == 0 ? 1 : 0;  // transparent: no fill
        }
      }
    }
  }
}

// The style string of an object for formats that show styles (KML).
QString StyleString(const TMapStyle& s, int32_t type) {
  // The width is written as at least 1px, so LineColor 0x000000FF with width 0 gives
  // "PEN(c:#ff0000,w:1px)"; only the three area types get a BRUSH, with alpha 00 when FillStyle is
  // 1 and ff otherwise.
  QString out = QStringLiteral("PEN(c:%1,w:%2px)").arg(HexColour(s.LineColor)).arg(std::max<int>(1, s.LineWidth));
  if (type == otPolygon || type == otCircle || type == otRectangle)
    out += QStringLiteral(";BRUSH(fc:%1%2)").arg(HexColour(s.FillColor), s.FillStyle == 1 ? "00" : "ff");
  return out;
}

// ---- import -------------------------------------------------------------------------------------

// One layer of the file and what the import takes from it.
struct SourceLayer {
  OGRLayer* layer = nullptr;
  QString name;
  // Forced feature count, used only for the progress total; clamped at 0 because GetFeatureCount
  // returns -1 when it cannot count.
  int64_t features = 0;
  int typeField = -1;       // written by this program: the object's type
  int ownLabelField = -1;   // written by this program: the text of labels and notes
  int gpxTypeField = -1;    // GPX waypoints: <type>
  // Set for the "waypoints" layer of a GPX file: its points are tagged as waypoints and its name
  // field gives the text of labels and notes.
  bool gpxWaypoints = false;
  // Column indexes by StyleIndex, -1 for a column the file lacks; filled only when the type column
  // was found.
  int styleFields[scCount] = {-1, -1, -1, -1, -1, -1};
  std::vector<int> labelFields;  // fields that become labels
};

// The coordinate system of one layer and the conversion into the map's.
struct LayerSystem {
  // decided stays false until DecideSystem has seen the layer's first position; system -1 means no
  // system is known yet.
  bool decided = false;
  int system = -1, zone = 0;
  std::unique_ptr<ProjPipeline> foreign;  // a CRS that is not one of the program's: through PROJ into GDA94
  QString foreignName;
  // Built once the system is known and applied to every position after the optional PROJ step.
  FileToMap toMap;
};

// Reads the layer's CRS. A note is added for systems read as another.
void ReadLayerSystem(const OGRSpatialReference* srs, LayerSystem& sys, const TMap& map, const QString& layerName,
                     QStringList& notes) {
  // Reset first so a layer never inherits another layer's system or pipeline; without a CRS the
  // layer stays undecided and its first position decides.
  sys = {};
  if (!srs) return;
  const char* authority = srs->GetAuthorityName(nullptr);
  const char* code = srs->GetAuthorityCode(nullptr);
  std::optional<int> epsg;
  // OGC:CRS84 is WGS84 in longitude, latitude order and is taken as EPSG 4326; other authorities
  // fall through to identifying the WKT.
  if (authority && code && QByteArray(authority) == "OGC" && QByteArray(code) == "CRS84") epsg = 4326;
  if (!epsg && authority && code && QByteArray(authority) == "EPSG") epsg = QByteArray(code).toInt();
  char* wkt = nullptr;
  const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
  QString wktText;
  if (srs->exportToWkt(&wkt, options) == OGRERR_NONE && wkt) wktText = QString::fromUtf8(wkt);
  CPLFree(wkt);
  // The WKT2 text is matched to an EPSG code only when the CRS carried none; it is also kept as
  // the PROJ source when no code is found.
  if (!epsg && !wktText.isEmpty()) epsg = IdentifyEpsg(wktText);
  std::optional<TSystemZone> own = epsg ? SystemOfEpsg(*epsg) : std::nullopt;
  // GDA2020 and its grid are taken for GDA94 and MGA94: they differ by about 1.8 metres.
  if (epsg && *epsg == 7844) own = TSystemZone{mcGDA94, 0};
  // Grid codes become MGA94 zones by subtracting 7800, so EPSG 7855 becomes zone 55.
  if (epsg && *epsg >= 7846 && *epsg <= 7859) own = TSystemZone{mcMGA94, *epsg - 7800};
  if (own && epsg && *epsg >= 7844 && *epsg <= 7859)
    notes << Format("%s: GDA2020 (EPSG:%d) was read as %s; the two differ by about 1.8 metres",
                    {layerName, *epsg, CoordSystemText(own->system, own->zone)});
  if (own) {
    sys.system = own->system;
    sys.zone = own->zone;
  } else {
    // A system the program lacks goes through PROJ into EPSG:4283, GDA94 geographic, and is
    // treated as mcGDA94 from there; without an EPSG code the WKT itself is the source.
    const QString from = epsg ? QStringLiteral("EPSG:%1").arg(*epsg) : wktText;
    if (from.isEmpty()) return;
    try {
      sys.foreign = ProjPipeline::Between(from, QStringLiteral("EPSG:4283"));
    } catch (const ECoordsError&) {
      return;  // PROJ knows no way into the program's systems: decided at the first point
    }
    // Drop notes name the EPSG code when there is one, else the CRS's own name.
    sys.foreignName = epsg ? from : QString::fromUtf8(srs->GetName() ? srs->GetName() : "");
    sys.system = mcGDA94;
  }
  sys.toMap = FileToMap(sys.system, sys.zone, map);
}

// The first position of a layer: checks it against the layer's CRS, else decides the system
// from it (geographic when it can be, else the grid the user chooses).
void DecideSystem(double x, double y, LayerSystem& sys, const ImportTarget& into, UserPrompts& ask, const TMap& map) {
  // Marked decided before anything can throw, so each layer decides or asks at most once.
  sys.decided = true;
  if (sys.system >= 0) {
    // A geographic CRS written for grid positions (tools that take every file for WGS84 do
    // that) is passed over for the question.
    try {
      // The first position must pass the program's range check after any PROJ step; when it does,
      // the CRS stands as read.
      double X = x, Y = y;
      if (sys.foreign) sys.foreign->forward(X, Y);
      ValidatePosition(sys.system, X, Y, sys.zone);
      return;
    } catch (const Exception&) {
      // On failure everything learnt from the CRS is dropped and the position is judged on its own
      // below.
      sys.foreign.reset();
      sys.foreignName.clear();
      sys.system = -1;
      sys.zone = 0;
    }
  }
  try {
    // A valid WGS84 longitude and latitude decides WGS84; otherwise the user picks a grid and
    // zone, and a cancel ends the import through SilentAbort, after which the importer's catch
    // removes what it made.
    ValidateGeoPoint(mcWGS84, x, y);
    sys.system = mcWGS84;
  } catch (const ECoordsError&) {
    const std::optional<std::pair<int, int>> grid = AskGridSystem(into, ask, map);
    if (!grid) throw SilentAbort();
    sys.system = grid->first;
    sys.zone = grid->second;
  }
  sys.toMap = FileToMap(sys.system, sys.zone, map);
}

// Fields of the text type.
std::vector<int> TextFields(OGRFeatureDefn* defn) {
  std::vector<int> out;
  // Only OFTString fields count, so numeric or date columns never become labels.
  for (int i = 0; i < defn->GetFieldCount(); ++i)
    if (defn->GetFieldDefn(i)->GetType() == OFTString) out.push_back(i);
  return out;
}

int FieldIndex(OGRFeatureDefn* defn, const char* name) { return defn->GetFieldIndex(name); }

// A sample value of a field: its first value that is not blank, from the first features.
QString SampleValue(OGRLayer* layer, int field) {
  // Reading is reset before and after, since the import later reads the same layer from its start;
  // at most 50 features are looked at, so a field whose values begin later shows an empty sample.
  layer->ResetReading();
  constexpr int kLookAt = 50;
  int n = 0;
  for (const auto& f : *layer) {
    if (++n > kLookAt) break;
    if (f->IsFieldSetAndNotNull(field)) {
      const QString v = QString::fromUtf8(f->GetFieldAsString(field)).trimmed();
      if (!v.isEmpty()) {
        layer->ResetReading();
        return v;
      }
    }
  }
  layer->ResetReading();
  return {};
}

// Decides which fields of each layer become labels; false when the user cancelled.
bool ChooseLabels(std::vector<SourceLayer>& layers, OgrKind kind, const ImportTarget& into, UserPrompts& ask,
                  const QString& path) {
  // named holds the field names given by the caller, found those matched in some layer; both feed
  // the check after the loop.
  QStringList named, found;
  if (into.labelFields) named = *into.labelFields;
  for (SourceLayer& s : layers) {
    OGRFeatureDefn* defn = s.layer->GetLayerDefn();
    if (s.typeField >= 0) continue;  // this program's own file: labels are objects of their own
    const std::vector<int> texts = TextFields(defn);
    // With names given, each layer takes just those that exist there as text fields, in the given
    // order, and is never asked.
    if (into.labelFields) {
      for (const QString& n : named) {
        const int i = FieldIndex(defn, n.toUtf8().constData());
        if (i >= 0 && defn->GetFieldDefn(i)->GetType() == OFTString) {
          s.labelFields.push_back(i);
          found << n;
        }
      }
      continue;
    }
    if (kind == OgrKind::Kml || kind == OgrKind::Gpx) {
      // The name of a placemark, waypoint, route or track.
      const int name = FieldIndex(defn, kind == OgrKind::Kml ? "Name" : "name");
      if (name >= 0) s.labelFields.push_back(name);
      continue;
    }
    // A single text field is taken without a question; a layer with none gets no labels.
    if (texts.size() == 1) {
      s.labelFields = texts;
      continue;
    }
    if (texts.empty()) continue;
    std::optional<QStringList> picked;
    QStringList names;
    for (int i : texts) names << QString::fromUtf8(defn->GetFieldDefn(i)->GetNameRef());
    // With several text fields, the caller's own chooser, given a sample value per field and a
    // title naming file and layer, is preferred over the plain list of names.
    if (into.chooseLabelFields) {
      std::vector<ImportTarget::LabelField> rows;
      for (int i : texts) rows.push_back({QString::fromUtf8(defn->GetFieldDefn(i)->GetNameRef()), SampleValue(s.layer, i), true});
      picked = into.chooseLabelFields(path + QStringLiteral(" (") + s.name + QLatin1Char(')'), rows);
    } else {
      picked = ask.chooseItems(kLabelFieldsCaption, names, true);
    }
    // A cancel for any layer cancels the whole import; read then returns an empty summary before
    // the map is touched.
    if (!picked) return false;
    for (const QString& n : *picked) {
      const int i = FieldIndex(defn, n.toUtf8().constData());
      // A picked name that is not a text field of this layer is an error listing the layer's text
      // fields.
      if (i < 0 || defn->GetFieldDefn(i)->GetType() != OFTString)
        throw EMapError(Format("%s: the layer %s has no text field \"%s\" (%s)",
                               {path, s.name, n, names.join(QStringLiteral(", "))}));
      s.labelFields.push_back(i);
    }
  }
  // A given name found in no layer is an error, but only when some layer is not this program's
  // own, since own layers never look at names.
  for (const QString& n : named)
    if (!found.contains(n) && std::any_of(layers.begin(), layers.end(), [](const SourceLayer& s) { return s.typeField < 0; }))
      throw EMapError(Format("%s has no text field \"%s\" in any layer", {path, n}));
  return true;
}

QString FieldText(const OGRFeature& f, int field) {
  // A missing column (index -1) and an unset or null value both give an empty string.
  if (field < 0 || !f.IsFieldSetAndNotNull(field)) return {};
  return QString::fromUtf8(f.GetFieldAsString(field));
}

// The style columns written by this program, applied to a style.
void ApplyStyleColumns(const OGRFeature& f, const SourceLayer& s, TMapStyle& style) {
  // Each column overwrites the style only when its value parses and, for numbers, lies in range:
  // width 0..100, line style 0..5, fill style 0..255; anything else keeps what the layer's style
  // gave.
  auto colour = [&](int index, uint32_t& into) {
    if (const auto c = ParseHexColour(FieldText(f, s.styleFields[index]))) into = c->first;
  };
  auto number = [&](int index, int low, int high) -> std::optional<int> {
    const int i = s.styleFields[index];
    if (i < 0 || !f.IsFieldSetAndNotNull(i)) return std::nullopt;
    const int v = f.GetFieldAsInteger(i);
    return v >= low && v <= high ? std::optional<int>(v) : std::nullopt;
  };
  colour(scLineColor, style.LineColor);
  colour(scFillColor, style.FillColor);
  colour(scFontColor, style.FontColor);
  if (const auto w = number(scLineWidth, 0, 100)) style.LineWidth = uint16_t(*w);
  if (const auto l = number(scLineStyle, 0, 5)) style.LineStyle = uint8_t(*l);
  if (const auto fs = number(scFillStyle, 0, 255)) style.FillStyle = uint8_t(*fs);
}

// The style of a feature as an OGR style string: its own, or the named one of the style
// table of its layer or file ("@name").
QString FeatureStyle(OGRFeature& f, OGRLayer* layer, GDALDataset* ds) {
  // A feature without a style string gives an empty result, and the layer's style then stands.
  const char* own = f.GetStyleString();
  if (!own || !*own) return {};
  QString text = QString::fromUtf8(own);
  // "@name" is looked up in the layer's style table, then the dataset's; a name found in neither
  // gives an empty string rather than the reference itself.
  if (text.startsWith(QLatin1Char('@'))) {
    const QByteArray name = text.mid(1).toUtf8();
    const char* found = nullptr;
    if (OGRStyleTable* t = layer->GetStyleTable()) found = t->Find(name.constData());
    if (!found)
      if (OGRStyleTable* t = ds->GetStyleTable()) found = t->Find(name.constData());
    text = found ? QString::fromUtf8(found) : QString();
  }
  return text;
}

}  // namespace

// Imports every layer into one group, each source layer becoming a map layer plus one label layer
// per label field used, and returns the layers kept and the object count.
ImportSummary OgrImporter::read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  TMap& map = *into.map;
  TMapManager& manager = *map.Manager();
  EnsureGdal();
  // Held for the whole import so open and read failures can append GDAL's last message.
  GdalMessages messages;

  const char* kml[] = {"LIBKML", "KML", nullptr};
  const char* gpkg[] = {"GPKG", nullptr};
  const char* json[] = {"GeoJSON", nullptr};
  const char* gpx[] = {"GPX", nullptr};
  // Only the drivers of the chosen kind may open the file, so a file of another format fails here;
  // KML tries LIBKML first, then KML.
  const char* const* drivers = kind_ == OgrKind::Kml ? kml : kind_ == OgrKind::GeoPackage ? gpkg : kind_ == OgrKind::Gpx ? gpx : json;
  const GDALDatasetUniquePtr ds(GDALDataset::Open(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                                  drivers, nullptr, nullptr));
  if (!ds)
    throw EMapError(Format("%s cannot be read as a %s file%s", {path, KindTitle(kind_), messages.suffix()}));

  // The layers and their questions come first: a cancel there leaves nothing behind.
  std::vector<SourceLayer> layers;
  for (OGRLayer* l : ds->GetLayers()) {
    SourceLayer s;
    s.layer = l;
    s.name = QString::fromUtf8(l->GetName());
    // GPX: the vertices of routes and tracks again, as points of their own.
    if (kind_ == OgrKind::Gpx && (s.name == QLatin1String("route_points") || s.name == QLatin1String("track_points")))
      continue;
    OGRFeatureDefn* defn = l->GetLayerDefn();
    s.features = std::max<GIntBig>(0, l->GetFeatureCount(TRUE));
    // The type column marks a file written by this program; only then are the label and style
    // columns looked up, and such files skip label questions and style strings.
    s.typeField = FieldIndex(defn, kOgrTypeField);
    if (s.typeField >= 0) {
      s.ownLabelField = FieldIndex(defn, kOgrLabelField);
      for (int i = 0; i < scCount; ++i) s.styleFields[i] = FieldIndex(defn, kStyleColumns[i].name);
    }
    s.gpxWaypoints = kind_ == OgrKind::Gpx && s.name == QLatin1String("waypoints");
    // GPX waypoints take their text from name and their kind from type, without any type column.
    if (s.gpxWaypoints) {
      s.gpxTypeField = FieldIndex(defn, "type");
      s.ownLabelField = FieldIndex(defn, "name");
    }
    layers.push_back(std::move(s));
  }
  // Returning here leaves nothing behind, since no group or layer exists yet.
  if (!ChooseLabels(layers, kind_, into, ask, path)) return {};
  int64_t total = 0;
  for (const SourceLayer& s : layers) total += s.features;

  // The group is named by the caller or by the file name without its last suffix; an existing
  // group of that name is reused, and on failure only a group made here is destroyed.
  const QString groupName = !into.groupName.isEmpty() ? into.groupName : QFileInfo(path).completeBaseName();
  TMapLayerGroup* group = map.FindLayerGroupByName(groupName);
  const bool newGroup = group == nullptr;
  if (newGroup) group = map.AddLayerGroup(groupName);
  ImportSummary summary;
  QStringList notes;
  DroppedCounts dropped;
  int64_t parts = 0;  // geometries met, kept or not
  try {
    int64_t done = 0;
    RunWithProgress(progress, QStringLiteral("Importing ") + QFileInfo(path).fileName(), QString(), total,
                    KindTitle(kind_) + QStringLiteral(" Import"), [&](ProgressStep& step) {
      for (SourceLayer& s : layers) {
        // Each source layer gets a new map layer with a name unique in the manager, even when it
        // yields nothing; empty layers are removed after the run.
        TMapLayer* layer = group->AddLayer(UniqueLayerName(manager, s.name));
        summary.layers.push_back(layer);
        // Label layers of this source layer by field index, made when the first label for that
        // field is.
        std::map<int, TMapLayer*> labelLayers;
        LayerSystem sys;
        ReadLayerSystem(s.layer->GetSpatialRef(), sys, map, s.name, notes);
        // Errors are cleared before each layer is read so the check after its loop sees only this
        // layer's failures.
        CPLErrorReset();
        s.layer->ResetReading();

        // converted holds the current path in map points and holes the inner rings of the current
        // polygon; both are reused across geometries.
        std::vector<TMapPoint> converted;
        std::vector<std::vector<TMapPoint>> holes;
        // A path of the file into the map's system; false, and the geometry counted as
        // dropped, when a position lies outside the valid range of the file's or the map's
        // system.
        auto convert = [&](const OGRSimpleCurve& curve, std::vector<TMapPoint>& out, bool ring) {
          out.clear();
          int n = curve.getNumPoints();
          // A ring repeats its first point at its end; the polygon object closes itself.
          if (ring && n > 1 && curve.getX(0) == curve.getX(n - 1) && curve.getY(0) == curve.getY(n - 1)) --n;
          out.reserve(size_t(std::max(0, n)));
          for (int i = 0; i < n; ++i) {
            double x = curve.getX(i), y = curve.getY(i);
            // The layer's first position decides or confirms its system, possibly asking the user;
            // every later position uses that decision.
            if (!sys.decided) DecideSystem(x, y, sys, into, ask, map);
            QString outside;
            // With a foreign CRS a position first goes through PROJ into GDA94, then toMap takes
            // it into the map's system; a failure at either step drops the whole path, not just
            // the one position.
            if (sys.foreign) {
              try {
                sys.foreign->forward(x, y);
              } catch (const ECoordsError&) {
                dropped.add(Format("lie outside the valid range for %s", {sys.foreignName}));
                return false;
              }
            }
            TMapPoint p;
            if (!sys.toMap.convert(x, y, p, outside)) {
              dropped.add(Format("lie outside the valid range for %s", {outside}));
              return false;
            }
            out.push_back(p);
          }
          return true;
        };

        for (const auto& feature : *s.layer) {
          // Progress counts features, matching the summed per-layer counts of the total.
          step.report(done++);
          OGRFeature& f = *feature;
          // Both texts are empty when the columns are absent, as FieldText returns nothing for
          // index -1.
          const QString type = FieldText(f, s.typeField);
          const QString gpxType = FieldText(f, s.gpxTypeField);
          int32_t wanted = 0;  // a Label or Note of this program's own
          if (type == QLatin1String(kTypeLabel) || gpxType == kGpxLabelType) wanted = otLabel;
          // A note's box does not travel with its point: it comes back as a label of its text.
          if (type == QLatin1String(kTypeNote) || gpxType == kGpxNoteType) wanted = otLabel;
          // Points are tagged as waypoints when they come from GPX waypoints or were written here
          // as Waypoint.
          const bool waypoint = s.gpxWaypoints || type == QLatin1String(kTypeWaypoint);
          // A style string is only read for files not written here; own files use their columns
          // instead.
          const QString styleText = s.typeField < 0 ? FeatureStyle(f, s.layer, ds.get()) : QString();

          // Each object starts from its layer's style; points get FillStyle 12 before the file's
          // values apply.
          auto styled = [&](int32_t objectType) {
            TMapStyle st = layer->Style();
            if (objectType == otPoint) st.FillStyle = 12;
            if (s.typeField >= 0)
              ApplyStyleColumns(f, s, st);
            else if (!styleText.isEmpty())
              ApplyStyleString(styleText, st, objectType == otPolygon);
            return st;
          };
          TMapObject* first = nullptr;
          auto make = [&](int32_t objectType) -> TMapObject* {
            TMapObject* o = TMapObject::Create(layer, objectType);
            o->SetStyle(styled(objectType));
            // A label or note takes one text point at the first converted position, with the label
            // column's or GPX name's text; only the point case asks for these types, so converted
            // holds exactly one position.
            if (objectType == otLabel || objectType == otNote) {
              TMapPointText p;
              p.X = converted[0].X;
              p.Y = converted[0].Y;
              p.Text = FieldText(f, s.ownLabelField);
              o->AddPoint(p);
            } else {
              o->AddPoints(converted);
            }
            if (objectType == otPoint && waypoint) o->SetTag(WaypointTag);
            if (objectType == otPolygon)
              for (const std::vector<TMapPoint>& hole : holes)
                if (hole.size() >= 3) o->AddRing(hole);  // a hole of no area is left out
            // An object IsValid rejects is destroyed and counted under too few points instead of
            // failing the import.
            if (!o->IsValid()) {
              o->Destroy();
              dropped.add(QStringLiteral("have too few points"));
              return nullptr;
            }
            ++summary.objects;
            // first is the feature's first kept object, the one that field labels attach to.
            if (!first) first = o;
            return o;
          };

          // Every simple geometry of the feature, collections taken apart.
          std::vector<const OGRGeometry*> pending;
          // A feature with no geometry still counts as one part, so the dropped note's total
          // includes it.
          if (const OGRGeometry* g = f.GetGeometryRef()) pending.push_back(g);
          else {
            ++parts;
            dropped.add(QStringLiteral("have no geometry"));
          }
          // pending is a worklist: collections append their members and are skipped, flattening
          // any nesting; the cap of 1 << 24 = 16,777,216 entries bounds how many a single feature
          // can yield.
          constexpr size_t kMostParts = 1 << 24;
          for (size_t k = 0; k < pending.size() && k < kMostParts; ++k) {
            const OGRGeometry* g = pending[k];
            // wkbFlatten drops Z and M, so a 3D point, line or polygon is read by its X and Y like
            // a 2D one.
            const OGRwkbGeometryType t = wkbFlatten(g->getGeometryType());
            if (t == wkbMultiPoint || t == wkbMultiLineString || t == wkbMultiPolygon || t == wkbGeometryCollection) {
              const OGRGeometryCollection* c = g->toGeometryCollection();
              for (int i = 0; i < c->getNumGeometries(); ++i) pending.push_back(c->getGeometryRef(i));
              continue;
            }
            // Only simple geometries count as parts; an empty one is dropped with its own reason.
            ++parts;
            if (g->IsEmpty()) {
              dropped.add(QStringLiteral("are empty"));
              continue;
            }
            // Cleared for every part so a point or line never carries holes of an earlier polygon.
            holes.clear();
            switch (t) {
              case wkbPoint: {
                const OGRPoint* p = g->toPoint();
                // A point is wrapped as a one-vertex line so convert handles it like any path; for
                // this program's labels and notes a label is made instead of a Point.
                OGRLineString one;
                one.addPoint(p->getX(), p->getY());
                if (convert(one, converted, false)) make(wanted ? wanted : otPoint);
                break;
              }
              case wkbLineString:
                if (convert(*g->toLineString(), converted, false)) make(otLine);
                break;
              case wkbPolygon: {
                const OGRPolygon* poly = g->toPolygon();
                // The outer ring converts first, then every hole must too; if any fails the whole
                // polygon is dropped, convert having already counted the reason.
                if (!convert(*poly->getExteriorRing(), converted, true)) break;
                holes.resize(size_t(poly->getNumInteriorRings()));
                bool whole = true;
                for (int h = 0; h < poly->getNumInteriorRings() && whole; ++h)
                  whole = convert(*poly->getInteriorRing(h), holes[size_t(h)], true);
                if (!whole) break;
                {
                  // convert() reused `converted` for the holes' sake only through `holes`.
                  make(otPolygon);
                }
                break;
              }
              // Other simple types, such as curves or triangles, are dropped and counted under
              // their OGR type name.
              default: dropped.add(Format("are of the type %s", {QString::fromUtf8(OGRGeometryTypeToName(t))})); break;
            }
          }

          // Labels from the chosen fields, beside the feature's first object.
          if (first && first->ObjectType() != otLabel && first->ObjectType() != otNote) {
            for (int field : s.labelFields) {
              const QString text = FieldText(f, field).trimmed();
              if (text.isEmpty()) continue;
              // The label layer for a field is named "<layer> - <field>", found in the group or
              // added; with several fields, each SetExtraID overwrites the last, so the object
              // links to the label of the last field with text.
              TMapLayer*& labels = labelLayers[field];
              if (!labels) {
                const QString name =
                    layer->Name() + QStringLiteral(" - ") + QString::fromUtf8(f.GetFieldDefnRef(field)->GetNameRef());
                labels = group->FindLayerByName(name);
                if (!labels) {
                  labels = group->AddLayer(UniqueLayerName(manager, name));
                  summary.layers.push_back(labels);
                }
              }
              TMapObject* label = TMapObject::Create(labels, otLabel);
              label->SetStyle(layer->Style());
              // A point's label sits on the point; other objects use LabelPoint for its position.
              const TMapXY at = first->ObjectType() == otPoint ? TMapXY{first->Point(0).X, first->Point(0).Y}
                                                               : LabelPoint(*first);
              TMapPointText::Create(label, at.X, at.Y, 0, text);
              first->SetExtraID(label->ObjectID());
            }
          }
          constexpr int64_t kCheckpointFeatures = 8192;
          // After every 8192nd feature of the whole run, counted across layers, the caller's
          // checkpoint runs when it gave one.
          if (into.checkpoint && done % kCheckpointFeatures == 0) into.checkpoint();
        }
        // A layer GDAL stopped reading half way is an error, not a short layer.
        if (CPLGetLastErrorType() >= CE_Failure)
          throw EMapError(Format("%s: reading the layer %s failed%s", {path, s.name, messages.suffix()}));
      }
    });
    // A file that yields no object is an error, naming the drop reasons when there are any; the
    // catch below then removes the layers and any new group.
    if (summary.objects == 0) {
      if (!dropped.empty()) throw EMapError(Format("%s: %s and were not imported", {path, dropped.text(parts, QStringLiteral("geometries"))}));
      throw EMapError(Format("%s holds nothing to import", {path}));
    }
    if (!dropped.empty()) notes << Format("%s: %s and were not imported", {path, dropped.text(parts, QStringLiteral("geometries"))});
    // Layers that received nothing are not kept.
    for (auto it = summary.layers.begin(); it != summary.layers.end();) {
      if ((*it)->ObjectCount() == 0) {
        (*it)->Destroy();
        it = summary.layers.erase(it);
      } else {
        ++it;
      }
    }
    SettleImportedBounds(summary.layers);
  } catch (...) {
    // Nothing of a file that failed stays in the map.
    for (auto it = summary.layers.rbegin(); it != summary.layers.rend(); ++it) (*it)->Destroy();
    // A group that existed before is kept with what it held; only the layers made here were
    // destroyed above.
    if (newGroup) group->Destroy();
    throw;
  }
  // Notes, such as GDA2020 readings and drop counts, are shown only after success, one message
  // each.
  for (const QString& n : notes) ask.information(n);
  summary.message = Format("%s Import complete.  Imported %d objects into %d layers from %s",
                           {KindTitle(kind_), summary.objects, int64_t(summary.layers.size()), QFileInfo(path).fileName()});
  return summary;
}

// ---- export -------------------------------------------------------------------------------------

namespace {

// The type name written for an object.
QString TypeName(TMapObject& o) {
  // A point tagged as waypoint is written as Waypoint so import tags it again; every other object
  // writes its short type name.
  if (o.ObjectType() == otPoint && o.Tag() == WaypointTag) return QString::fromLatin1(kTypeWaypoint);
  return ObjectTypeShortName(o.ObjectType());
}

// The text an object carries: its own for a Label or Note, else that of its attached Label.
QString ObjectText(TMapObject& o) {
  if (o.ObjectType() == otLabel || o.ObjectType() == otNote) return o.PointCount() > 0 ? o.PointText(0) : QString();
  // The attached label is found through ExtraID; a missing object or a lookup that throws gives no
  // text rather than stopping the export.
  if (o.ExtraID() <= 0 || !o.Manager()) return {};
  try {
    TMapObject* attached = o.Manager()->GetObject(o.ExtraID());
    if (attached && attached->ObjectType() == otLabel && attached->PointCount() > 0) return attached->PointText(0);
  } catch (const Exception&) {
  }
  return {};
}

enum class Shape { None, Point, Line, Polygon };

// Circles and rectangles count as areas because GeometryOf writes them as polygons; Shape::None
// objects are left out of every format.
Shape ShapeOf(int32_t type) {
  switch (type) {
    case otPolygon:
    case otCircle:
    case otRectangle: return Shape::Polygon;
    case otLine: return Shape::Line;
    case otPoint:
    case otSymbol:
    case otLabel:
    case otNote: return Shape::Point;
    default: return Shape::None;
  }
}

// Lines recorded by GPS tracking are kept in this layer of this group.
bool IsTrackedLine(TMapObject& o) {
  // Decided only by the names of the layer and its group; such lines become GPX tracks, all other
  // lines routes.
  if (o.ObjectType() != otLine || !o.Layer()) return false;
  const TMapLayer* l = o.Layer();
  return l->Name() == QLatin1String("GPS Track") && l->Group() && l->Group()->Name() == QLatin1String("GPS Data");
}

// Converts map positions into the positions written.
class Positions {
public:
  // wgs84 says positions are written as WGS84 longitude and latitude; otherwise the map's own
  // coordinates are written as they are.
  Positions(const TMap& map, bool wgs84) : system_(map.CoordSystem()), zone_(map.Zone()), wgs84_(wgs84) {}
  // False when the position cannot be had in the written system.
  bool convert(double x, double y, double& X, double& Y) const {
    // Without conversion a position passes through, only checked to be finite; otherwise it is
    // converted from the map's system and zone into WGS84 and must pass the geographic check, any
    // exception meaning false.
    if (!wgs84_ || system_ == mcWGS84) {
      X = x, Y = y;
      return std::isfinite(x) && std::isfinite(y);
    }
    try {
      int zone = 0;
      ConvertCoords(system_, mcWGS84, X, Y, zone, x, y, zone_);
      ValidateGeoPoint(mcWGS84, X, Y);
      return true;
    } catch (const Exception&) {
      return false;
    }
  }

private:
  int system_, zone_;
  bool wgs84_;
};

// The geometry of an object in the written system; nullptr when a position cannot be had.
std::unique_ptr<OGRGeometry> GeometryOf(TMapObject& o, const Positions& pos) {
  // An object with no points has no geometry; one position that cannot be converted drops the
  // whole object.
  const std::span<const TMapPoint> pts = o.Points();
  if (pts.empty()) return nullptr;
  auto ring = [&](int first, int end, OGRSimpleCurve& into) {
    for (int i = first; i < end; ++i) {
      double X, Y;
      if (!pos.convert(pts[size_t(i)].X, pts[size_t(i)].Y, X, Y)) return false;
      into.addPoint(X, Y);
    }
    return true;
  };
  switch (o.ObjectType()) {
    case otPolygon: {
      auto poly = std::make_unique<OGRPolygon>();
      // Every ring in RingRange order is closed by repeating its first point, the reverse of
      // import, which drops that point.
      for (int r = 0; r < o.RingCount(); ++r) {
        OGRLinearRing lr;
        const auto [first, end] = o.RingRange(r);
        if (!ring(first, end, lr)) return nullptr;
        lr.closeRings();
        poly->addRing(&lr);
      }
      return poly;
    }
    case otRectangle:
    case otCircle: {
      if (pts.size() < 2) return nullptr;
      // Rectangles and circles are stored as two opposite corners; the rectangle's outline runs a,
      // (b.X, a.Y), b, (a.X, b.Y).
      const TMapPoint a = pts[0], b = pts[1];
      std::vector<TMapXY> outline;
      if (o.ObjectType() == otRectangle) {
        outline = {{a.X, a.Y}, {b.X, a.Y}, {b.X, b.Y}, {a.X, b.Y}};
      } else {
        // The circle through its bounding corners, as 72 vertices.
        constexpr int kSteps = 72;
        // The ellipse inside the corners is sampled every 5 degrees: corners (0,0) and (10,4) give
        // centre (5,2), radii 5 and 2, first vertex (10,2).
        const double cx = (a.X + b.X) / 2, cy = (a.Y + b.Y) / 2, rx = std::fabs(b.X - a.X) / 2,
                     ry = std::fabs(b.Y - a.Y) / 2;
        for (int i = 0; i < kSteps; ++i) {
          const double t = 2 * std::numbers::pi * i / kSteps;
          outline.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
        }
      }
      OGRLinearRing lr;
      for (const TMapXY& p : outline) {
        double X, Y;
        if (!pos.convert(p.X, p.Y, X, Y)) return nullptr;
        lr.addPoint(X, Y);
      }
      lr.closeRings();
      auto poly = std::make_unique<OGRPolygon>();
      poly->addRing(&lr);
      return poly;
    }
    case otLine: {
      auto line = std::make_unique<OGRLineString>();
      if (!ring(0, int(pts.size()), *line)) return nullptr;
      return line;
    }
    default: {
      double X, Y;
      // Points, symbols, labels and notes are written as a point at their first position.
      if (!pos.convert(pts[0].X, pts[0].Y, X, Y)) return nullptr;
      return std::make_unique<OGRPoint>(X, Y);
    }
  }
}

// A file being written: GDAL writes it under a temporary name beside the target, which takes
// the target's place only once it is complete.
struct PendingFile {
  QString target, temporary;
};

QString TemporaryBeside(const QString& target) {
  const QFileInfo fi(target);
  // A hidden name in the target's folder with eight random hex digits: "/d/roads.gpkg" is written
  // as something like "/d/.roads.partial-1a2b3c4d.gpkg", so the later rename stays in one
  // directory.
  return fi.absoluteDir().filePath(QStringLiteral(".%1.partial-%2.%3")
                                       .arg(fi.completeBaseName())
                                       .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                                       .arg(fi.suffix()));
}

void RemoveFile(const QString& path) {
  // The sidecar files SQLite can leave beside a GeoPackage are removed with it.
  QFile::remove(path);
  QFile::remove(path + QStringLiteral("-journal"));
  QFile::remove(path + QStringLiteral("-wal"));
  QFile::remove(path + QStringLiteral("-shm"));
}

struct GdalCloser {
  // GDALClose flushes and closes the dataset; close() below reads write failures after this runs.
  void operator()(GDALDataset* ds) const { GDALClose(ds); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, GdalCloser>;

}  // namespace

// Writes the request's layers as one file or a folder of .geojson files and returns the files
// written, with a message naming what was left out.
ExportSummary OgrExporter::write(const QString& path, const ExportRequest& what, Progress& progress) {
  if (!what.map) throw EMapError(QStringLiteral("No map to export"));
  EnsureGdal();
  GdalMessages messages;
  const TMap& map = *what.map;
  // Every format but GeoPackage is written in WGS84; a GeoPackage keeps the map's coordinates,
  // with the map's EPSG code when its system has one.
  const bool wgs84 = kind_ != OgrKind::GeoPackage;
  const Positions positions(map, wgs84);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(WriteDriver(kind_));
  if (!driver) throw EMapError(Format("GDAL has no %s writer on this system", {KindTitle(kind_)}));

  // The written CRS: WGS84 longitude and latitude, or the map's own system when it has an EPSG code.
  OGRSpatialReference srs;
  bool hasSrs = true;
  if (wgs84) {
    srs.importFromEPSG(4326);
  } else if (const std::optional<int> epsg = EpsgOfSystem(map.CoordSystem(), map.Zone())) {
    srs.importFromEPSG(*epsg);
  } else {
    hasSrs = false;
  }
  // Traditional GIS order makes X the longitude and Y the latitude, matching what Positions gives,
  // instead of the latitude-first axis order of EPSG 4326.
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);

  if (kind_ == OgrKind::GeoJson) {
    // For GeoJSON the path is a folder, made when absent, and each layer becomes one file in it.
    QDir dir(path);
    if (!dir.exists() && !QDir().mkpath(path)) throw EMapError(QStringLiteral("Unable to create the folder ") + path);
  }

  ExportSummary summary;
  std::vector<PendingFile> pending;
  DroppedCounts notWritten;
  int64_t met = 0;
  try {
    int64_t total = 0;
    // Layers are loaded first so their object counts make the progress total.
    for (TMapLayer* l : what.layers) {
      l->EnsureLoaded();
      total += l->ObjectCount();
    }
    RunWithProgress(progress, QStringLiteral("Exporting ") + KindTitle(kind_), path, total,
                    QStringLiteral("Export"), [&](ProgressStep& step) {
      int64_t done = 0;
      DatasetPtr ds;
      auto open = [&](const QString& target) {
        // The temporary name is recorded before Create so a failure removes whatever was made
        // under it; the target itself is never opened.
        pending.push_back({target, TemporaryBeside(target)});
        char** options = nullptr;
        ds.reset(driver->Create(pending.back().temporary.toUtf8().constData(), 0, 0, 0, GDT_Unknown, options));
        if (!ds) throw EMapError(Format("Unable to create %s%s", {target, messages.suffix()}));
      };
      auto close = [&] {
        if (!ds) return;
        // Errors are cleared before closing because closing flushes the dataset; a failure then is
        // raised under the target's name.
        CPLErrorReset();
        ds.reset();
        if (CPLGetLastErrorType() >= CE_Failure)
          throw EMapError(Format("Writing %s failed%s", {pending.back().target, messages.suffix()}));
      };
      auto fail = [&](const QString& what) {
        throw EMapError(Format("Writing %s failed: %s%s", {pending.back().target, what, messages.suffix()}));
      };

      // The objects of a layer to write, with their shape.
      auto objectsOf = [&](TMapLayer* layer) {
        std::vector<TMapObject*> out;
        for (TMapObject* o : layer->Objects()) {
          step.report(done++);
          // Every object counts toward progress; only exportable objects passing the request's
          // restriction count in met, the total of the not-written note.
          if (!IsExportable(o->ObjectType()) || !PassesRestriction(*o, what)) continue;
          ++met;
          if (ShapeOf(o->ObjectType()) == Shape::None) {
            notWritten.add(Format("are %ss, which have no place in the file", {ObjectTypeShortName(o->ObjectType())}));
            continue;
          }
          out.push_back(o);
        }
        return out;
      };
      auto writeFeature = [&](OGRLayer* out, TMapObject& o, const std::function<void(OGRFeature&)>& fields) {
        std::unique_ptr<OGRGeometry> g = GeometryOf(o, positions);
        if (!g) {
          notWritten.add(wgs84 ? QStringLiteral("cannot be placed in longitude and latitude")
                               : QStringLiteral("have a position that is not a number"));
          return;
        }
        // Fields are set before the geometry is handed over; a refused feature ends the export,
        // while a geometry that cannot be placed only skips its object.
        OGRFeature f(out->GetLayerDefn());
        fields(f);
        f.SetGeometryDirectly(g.release());
        if (out->CreateFeature(&f) != OGRERR_NONE) fail(QStringLiteral("a feature was refused"));
        ++summary.objects;
      };

      if (kind_ == OgrKind::Gpx) {
        open(path);
        std::vector<TMapObject*> waypoints, routes, tracks;
        // All objects of all layers are gathered first, since GPX groups them by kind, not by
        // layer.
        std::vector<TMapObject*> all;
        for (TMapLayer* layer : what.layers)
          for (TMapObject* o : objectsOf(layer)) all.push_back(o);
        // A label attached to a point travels as that waypoint's name, not as a waypoint of its own.
        std::set<int32_t> attached;
        // A label counts as attached only when a point-like object links to it and has text; a
        // label linked from a line or area is still written as a waypoint.
        for (TMapObject* o : all)
          if (o->ObjectType() != otLabel && ShapeOf(o->ObjectType()) == Shape::Point && o->ExtraID() > 0 &&
              !ObjectText(*o).isEmpty())
            attached.insert(o->ExtraID());
        for (TMapObject* o : all) {
          if (o->ObjectType() == otLabel && attached.count(o->RawObjectID())) continue;
          const Shape shape = ShapeOf(o->ObjectType());
          if (shape == Shape::Point)
            waypoints.push_back(o);
          else if (shape == Shape::Line)
            (IsTrackedLine(*o) ? tracks : routes).push_back(o);
          else
            notWritten.add(QStringLiteral("are areas, which GPX cannot hold"));
        }
        // GPX keeps waypoints, then routes, then tracks.
        if (!waypoints.empty()) {
          // The GPX driver defines the waypoint fields itself, so name and type are looked up, not
          // created; labels and notes are told apart by their type text.
          OGRLayer* out = ds->CreateLayer("waypoints", &srs, wkbPoint, nullptr);
          if (!out) fail(QStringLiteral("no waypoints"));
          const int name = FieldIndex(out->GetLayerDefn(), "name"), type = FieldIndex(out->GetLayerDefn(), "type");
          for (TMapObject* o : waypoints)
            writeFeature(out, *o, [&](OGRFeature& f) {
              const QString text = ObjectText(*o);
              if (!text.isEmpty()) f.SetField(name, text.toUtf8().constData());
              if (o->ObjectType() == otLabel) f.SetField(type, kGpxLabelType.toUtf8().constData());
              if (o->ObjectType() == otNote) f.SetField(type, kGpxNoteType.toUtf8().constData());
            });
        }
        // Routes and tracks share this loop: a route is a single line, while a track wraps its
        // line in a multi-line, written as a one-segment track.
        for (const auto& [objects, layerName, type] :
             {std::tuple{&routes, "routes", wkbLineString}, std::tuple{&tracks, "tracks", wkbMultiLineString}}) {
          if (objects->empty()) continue;
          OGRLayer* out = ds->CreateLayer(layerName, &srs, type, nullptr);
          if (!out) fail(QStringLiteral("no %1").arg(QString::fromLatin1(layerName)));
          const int name = FieldIndex(out->GetLayerDefn(), "name");
          const bool track = type == wkbMultiLineString;
          for (TMapObject* o : *objects) {
            std::unique_ptr<OGRGeometry> g = GeometryOf(*o, positions);
            if (!g) {
              notWritten.add(QStringLiteral("cannot be placed in longitude and latitude"));
              continue;
            }
            OGRFeature f(out->GetLayerDefn());
            const QString text = ObjectText(*o);
            if (!text.isEmpty()) f.SetField(name, text.toUtf8().constData());
            if (track) {
              auto multi = std::make_unique<OGRMultiLineString>();
              multi->addGeometryDirectly(g.release());
              f.SetGeometryDirectly(multi.release());
            } else {
              f.SetGeometryDirectly(g.release());
            }
            if (out->CreateFeature(&f) != OGRERR_NONE) fail(QStringLiteral("a feature was refused"));
            ++summary.objects;
          }
        }
        close();
      } else {
        // GeoPackage and KML hold all layers in one dataset opened once; GeoJSON opens one per
        // layer below.
        if (kind_ != OgrKind::GeoJson) open(path);
        QStringList taken;  // lower-cased layer (or file) names written in this run
        for (TMapLayer* layer : what.layers) {
          const std::vector<TMapObject*> objects = objectsOf(layer);
          if (objects.empty()) continue;
          QString name = kind_ == OgrKind::GeoJson ? SafeFileComponent(layer->Name()) : layer->Name();
          const QString base = name;
          // Names are made unique ignoring case: a second layer "roads" after "Roads" becomes
          // "roads (2)", and a third "roads (3)".
          for (int n = 2; taken.contains(name.toLower()); ++n) name = base + QStringLiteral(" (%1)").arg(n);
          taken << name.toLower();
          if (kind_ == OgrKind::GeoJson) open(QDir(path).filePath(name + QStringLiteral(".geojson")));

          // One geometry type when every object has the same shape.
          Shape shape = ShapeOf(objects.front()->ObjectType());
          for (TMapObject* o : objects)
            if (ShapeOf(o->ObjectType()) != shape) shape = Shape::None;
          // A layer mixing shapes is declared with wkbUnknown so any geometry can go in.
          const OGRwkbGeometryType type = shape == Shape::Polygon ? wkbPolygon
                                          : shape == Shape::Line  ? wkbLineString
                                          : shape == Shape::Point ? wkbPoint
                                                                  : wkbUnknown;
          // KML: a folder per layer in the one document.
          const char* const folder[] = {"FOLDER=YES", nullptr};
          // Without an EPSG code the layer is created with no CRS.
          OGRLayer* out = ds->CreateLayer(name.toUtf8().constData(), hasSrs ? &srs : nullptr, type,
                                          kind_ == OgrKind::Kml ? const_cast<char**>(folder) : nullptr);
          if (!out) fail(QStringLiteral("the layer %1 was refused").arg(name));
          auto addField = [&](const char* field, OGRFieldType t) {
            OGRFieldDefn d(field, t);
            if (out->CreateField(&d) != OGRERR_NONE) fail(QStringLiteral("the column %1 was refused").arg(field));
            return FieldIndex(out->GetLayerDefn(), field);
          };
          // KML: the placemark's <name> comes from this column.
          int nameField = -1;
          if (kind_ == OgrKind::Kml) {
            // The KML driver may already define Name, so it is created only when missing; the
            // other columns are always created.
            nameField = FieldIndex(out->GetLayerDefn(), "Name");
            if (nameField < 0) nameField = addField("Name", OFTString);
          }
          // These columns carry the names import looks for, so types, texts and styles come back
          // when the file is read.
          const int typeField = addField(kOgrTypeField, OFTString);
          const int labelField = addField(kOgrLabelField, OFTString);
          int styleFields[scCount];
          for (int i = 0; i < scCount; ++i) styleFields[i] = addField(kStyleColumns[i].name, kStyleColumns[i].type);
          // A GeoPackage layer's features go in one transaction, committed after its last feature.
          if (kind_ == OgrKind::GeoPackage && ds->StartTransaction() != OGRERR_NONE) fail(QStringLiteral("no transaction"));
          for (TMapObject* o : objects)
            writeFeature(out, *o, [&](OGRFeature& f) {
              const TMapStyle& s = o->Style();
              const QString text = ObjectText(*o);
              f.SetField(typeField, TypeName(*o).toUtf8().constData());
              if (!text.isEmpty()) {
                f.SetField(labelField, text.toUtf8().constData());
                if (nameField >= 0) f.SetField(nameField, text.toUtf8().constData());
              }
              f.SetField(styleFields[scLineColor], HexColour(s.LineColor).toUtf8().constData());
              f.SetField(styleFields[scLineWidth], int(s.LineWidth));
              f.SetField(styleFields[scLineStyle], int(s.LineStyle));
              f.SetField(styleFields[scFillColor], HexColour(s.FillColor).toUtf8().constData());
              f.SetField(styleFields[scFillStyle], int(s.FillStyle));
              f.SetField(styleFields[scFontColor], HexColour(s.FontColor).toUtf8().constData());
              // KML also gets a style string so the colours appear in the file; the columns still
              // keep the exact values.
              if (kind_ == OgrKind::Kml) f.SetStyleString(StyleString(s, o->ObjectType()).toUtf8().constData());
            });
          if (kind_ == OgrKind::GeoPackage && ds->CommitTransaction() != OGRERR_NONE) fail(QStringLiteral("the commit failed"));
          if (kind_ == OgrKind::GeoJson) close();
        }
        if (kind_ != OgrKind::GeoJson) close();
      }
    });
    // Complete: each file takes its place.
    for (const PendingFile& p : pending) {
      // Targets are replaced only after every dataset closed without error, each existing file
      // removed before the rename.
      if (QFileInfo::exists(p.target) && !QFile::remove(p.target))
        throw EMapError(QStringLiteral("Unable to replace the file ") + p.target);
      if (!QFile::rename(p.temporary, p.target)) throw EMapError(QStringLiteral("Unable to write the file ") + p.target);
      summary.files << p.target;
    }
  } catch (...) {
    // Any failure removes every temporary file with its SQLite sidecars and rethrows; targets not
    // yet replaced stay as they were.
    for (const PendingFile& p : pending) RemoveFile(p.temporary);
    throw;
  }
  summary.message = Format("Exported %d objects to %s", {summary.objects, QDir(path).absolutePath()});
  // The not-written reasons are counted against met, the number of exportable objects that passed
  // the restriction.
  if (!notWritten.empty()) summary.message += QStringLiteral("; ") + notWritten.text(met, QStringLiteral("objects")) + QStringLiteral(" and were not written");
  if (!hasSrs) summary.message += Format("; the map's coordinate system (%s) has no EPSG code, so no CRS was written",
                                         {CoordSystemName(map.CoordSystem())});
  return summary;
}

}  // namespace trevanix
