/*
 * Reads two GPS text exports, PCX5/Magellan files and MapSource text, into a single layer named
 * after the file. Both readers parse their lines into positions and hand them to GpsObjects, which
 * converts them into the map's system. GpsObjects makes the layer on first need and builds
 * waypoints and tracks, where a waypoint ends any open track. It counts the records met and why
 * records were dropped. On any exception, a reader calls Summary before rethrowing, so objects
 * already made are completed and bounds settled.
 */
#include "formats/GpsFileFormat.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "base/SplitDelimited.h"
#include "geo/CoordText.h"
#include "store/model/StandardLayers.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

namespace trevanix {

namespace {

// Gives nothing for text that does not read or reads as infinity or NaN.
std::optional<double> Number(QStringView text) {
  const std::optional<double> d = TryStrToFloat(text);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// What both readers make: a layer on first need, labelled waypoints and tracks.
class GpsObjects {
public:
  // The file name with its extension becomes the layer name, made unique at first use.
  GpsObjects(TMap& map, const QString& groupName, const QString& path)
      : map_(map), groupName_(groupName), fileName_(QFileInfo(path).fileName()) {}

  // A WGS84 position (longitude, latitude) or a grid position of a zone, into the map.
  std::optional<TMapPoint> FromWgs84(double lon, double lat) { return Convert(mcWGS84, 0, lon, lat); }
  // Grid positions are always taken as MGA94; a zone outside 1 to 60 is dropped by Convert.
  std::optional<TMapPoint> FromGrid(int zone, double e, double n) { return Convert(mcMGA94, zone, e, n); }

  // Any open track is ended first, so later track points start a new line. A point that is not
  // valid is destroyed and its reason counted.
  void Waypoint(const TMapPoint& p, const QString& label) {
    EndTrack();
    TMapObject* o = TMapObject::CreatePoint(Layer(), p.X, p.Y, 0, 0x008000, label, 0x000000, 12, fuPoints);
    if (o->IsValid()) {
      ++objects;
    } else {
      o->Destroy();
      dropped.add(QStringLiteral("have too few points"));
    }
  }

  // The first point after EndTrack starts a new line on the layer.
  void TrackPoint(const TMapPoint& p) {
    if (!track_) track_ = TMapObject::Create(Layer(), otLine);
    track_->AddPoint(p.X, p.Y, 0);
  }

  // A track that is not valid is destroyed and counted. The pointer is reset either way.
  void EndTrack() {
    if (!track_) return;
    if (track_->IsValid()) {
      ++objects;
    } else {
      track_->Destroy();
      dropped.add(QStringLiteral("are tracks of fewer than two points"));
    }
    track_ = nullptr;
  }

  // The layer's bounds, and what an import summary holds.
  ImportSummary Summary() {
    // Completes any open track before counting. Bounds are settled only when a layer was made.
    EndTrack();
    ImportSummary s;
    if (layer_) {
      s.layers.push_back(layer_);
      SettleImportedBounds(s.layers);
    }
    s.objects = objects;
    return s;
  }

  QString Notes() const {
    // Drops are reported against met, the number of records that gave a position or were meant to.
    return dropped.empty() ? QString() : QStringLiteral("\n") + dropped.text(met, QStringLiteral("records"));
  }

  int objects = 0;
  int met = 0;  // records with a position or meant to have one
  DroppedCounts dropped;

private:
  // The group is found or added. The layer is always new, so an import with no object makes no
  // layer.
  TMapLayer* Layer() {
    if (!layer_) {
      TMapLayerGroup* group = map_.FindLayerGroupByName(groupName_);
      if (!group) group = map_.AddLayerGroup(groupName_);
      layer_ = group->AddLayer(UniqueLayerName(*map_.Manager(), fileName_));
      layer_->SetVisible(true);
    }
    return layer_;
  }

  // Each failure adds its reason to dropped, including the system text convert reports.
  std::optional<TMapPoint> Convert(int system, int zone, double x, double y) {
    if (system == mcMGA94 && (zone < 1 || zone > 60)) {
      dropped.add(QStringLiteral("have no grid zone"));
      return std::nullopt;
    }
    TMapPoint out;
    QString outside;
    if (FileToMap(system, zone, map_).convert(x, y, out, outside)) return out;
    dropped.add(Format("lie outside the valid range for %s", {outside}));
    return std::nullopt;
  }

  TMap& map_;
  QString groupName_;
  QString fileName_;
  TMapLayer* layer_ = nullptr;
  TMapObject* track_ = nullptr;
};

// ---- PCX5 and Magellan ------------------------------------------------------------------------

// One latitude or longitude field of a PCX5 position: a hemisphere character and the number
// in the file's format (1 packed ddmmss.s, 2 ddmm.mmm, 3 degrees). Nothing when it does not read.
std::optional<double> Pcx5Angle(const QString& field, int format, bool latitude) {
  // A field needs at least two characters.
  if (field.size() < 2) return std::nullopt;
  const QChar h = field[0].toUpper();
  const bool negative = h == QLatin1Char('-') || (latitude ? h == QLatin1Char('S') : h == QLatin1Char('W'));
  // A field that starts with its first digit has no hemisphere character to pass over.
  const QStringView digits = h.isDigit() ? QStringView(field) : QStringView(field).mid(1);
  const std::optional<double> v = Number(digits);
  if (!v || *v < 0) return std::nullopt;
  double degrees = 0;
  if (format == 1) {
    // Unpacks ddmmss.s. For example, 1234530.5 gives d = 123, r = 4530.5, m = 45 and s = 30.5,
    // which is 123 + 0.75 + 30.5/3600, about 123.758472. Minutes or seconds of 60 or more do not
    // read.
    const double d = std::trunc(*v / 10000), r = *v - 10000 * d, m = std::trunc(r / 100), s = r - 100 * m;
    if (m >= 60 || s >= 60) return std::nullopt;
    degrees = d + m / 60 + s / 3600;
  } else if (format == 2) {
    const std::optional<double> d = DdmmToDegrees(*v);
    if (!d) return std::nullopt;
    degrees = *d;
  } else {
    degrees = *v;
  }
  return negative ? -degrees : degrees;
}

}  // namespace

ImportSummary Pcx5Importer::read(const QString& path, ImportTarget& into, UserPrompts&, Progress&) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  const QStringList lines = ReadFileLines(path);
  GpsObjects made(*into.map, into.groupName.isEmpty() ? QStringLiteral("Garmin") : into.groupName, path);
  int format = 0;  // 1 DMS, 2 DM, 3 degrees, 4 UTM; 0 not stated yet

  // The position whose first field is f[p].
  auto position = [&](const QStringList& f, qsizetype p) -> std::optional<TMapPoint> {
    if (format == 0) throw EMapError(QStringLiteral("No coordinate system specified in file!"));
    ++made.met;
    if (format == 4) {
      if (p + 2 >= f.size()) return std::nullopt;
      // The zone is read from the first two characters of the field, so "55H" gives 55.
      const std::optional<int64_t> zone = TryStrToInt(QStringView(f[p]).left(2));
      const std::optional<double> e = Number(f[p + 1]), n = Number(f[p + 2]);
      if (!zone || !e || !n) return std::nullopt;
      return made.FromGrid(int(*zone), *e, *n);
    }
    if (p + 1 >= f.size()) return std::nullopt;
    const std::optional<double> lat = Pcx5Angle(f[p], format, true), lon = Pcx5Angle(f[p + 1], format, false);
    if (!lat || !lon) return std::nullopt;
    return made.FromWgs84(*lon, *lat);
  };

  try {
    for (const QString& line : lines) {
      if (line.isEmpty()) continue;
      QStringList f;
      // Magellan waypoints carry latitude and hemisphere in fields 1 and 2, longitude and
      // hemisphere in fields 3 and 4.
      if (line.left(3).compare(QStringLiteral("WPT"), Qt::CaseInsensitive) == 0) {
        // A Magellan waypoint: ddmm.mmm magnitudes with their hemisphere letters, the name in field 7.
        if (SplitDelimited(line, f, true, true) < 8) continue;
        ++made.met;
        const std::optional<double> latV = Number(f[1]), lonV = Number(f[3]);
        const std::optional<double> lat = latV ? DdmmToDegrees(*latV) : std::nullopt;
        const std::optional<double> lon = lonV ? DdmmToDegrees(*lonV) : std::nullopt;
        if (!lat || !lon) continue;
        const double y = f[2].compare(QStringLiteral("S"), Qt::CaseInsensitive) == 0 ? -*lat : *lat;
        const double x = f[4].compare(QStringLiteral("W"), Qt::CaseInsensitive) == 0 ? -*lon : *lon;
        if (const std::optional<TMapPoint> p = made.FromWgs84(x, y)) made.Waypoint(*p, f[7]);
        continue;
      }
      const QChar type = line[0];
      SplitDelimited(line, f, true, true);
      // A header line ends the open track, so each track section becomes its own line.
      if (type == QLatin1Char('H')) {
        made.EndTrack();
      } else if (type == QLatin1Char('M')) {
        if (f.size() < 4) throw EMapError(QStringLiteral("Invalid definition line \"") + line + QLatin1Char('"'));
        // The datum passes when field 2 reads "WGS" in any case, or when field 3 is "84".
        if (f[2].toUpper() != QLatin1String("WGS") && f[3] != QLatin1String("84"))
          throw EMapError(QStringLiteral(
              "Unable to import - only WGS84 datum supported.\r\rIf using PCX5 software, choose WGS Datum from the "
              "Config/Datum menu and resave the file."));
      } else if (type == QLatin1Char('U')) {
        // "DMS" is tested before "DM" because every line containing "DMS" also contains "DM".
        format = line.contains(QLatin1String("DMS"))   ? 1
                 : line.contains(QLatin1String("DM"))  ? 2
                 : line.contains(QLatin1String("DEG")) ? 3
                 : line.contains(QLatin1String("UTM")) ? 4
                                                       : 0;
        if (format == 0)
          throw EMapError(
              QStringLiteral("Unsupported coordinate system!  If using the PCX5 software, choose the "
                             "Config/Coordinates menu and select Degrees, DM or UTM"));
      } else if (type == QLatin1Char('W') && f.size() >= 3) {
        // The comment is taken from columns 60 to 99 only on lines at least 99 characters long.
        // The label always gets its parentheses, even when the comment is empty.
        const QString comment = line.size() >= 99 ? line.mid(60, 40).trimmed() : QString();
        if (const std::optional<TMapPoint> p = position(f, 2))
          made.Waypoint(*p, f[1] + QStringLiteral(" (") + comment + QLatin1Char(')'));
      } else if (type == QLatin1Char('T') && f.size() >= 3) {
        // Track points hold their position from field 1, waypoints from field 2.
        if (const std::optional<TMapPoint> p = position(f, 1)) made.TrackPoint(*p);
      }
    }
  } catch (...) {
    // What was made before the message stays.
    made.Summary();
    throw;
  }
  ImportSummary s = made.Summary();
  // Any drop notes follow the count.
  s.message = Format("%d objects imported from %s", {s.objects, QFileInfo(path).fileName()}) + made.Notes();
  return s;
}

// ---- MapSource text ---------------------------------------------------------------------------

namespace {

// One angle of a MapSource position: a hemisphere letter (or a sign) and degrees, with the
// minutes and seconds that follow it as parts of their own.
std::optional<double> MapSourceAngle(const QString& first, const QStringList& more, bool latitude) {
  // A leading letter must be N or S for latitude, E or W for longitude; any other letter does not
  // read.
  if (first.isEmpty()) return std::nullopt;
  const QChar h = first[0].toUpper();
  const bool letter = h.isLetter();
  const bool negative = latitude ? h == QLatin1Char('S') : h == QLatin1Char('W');
  if (letter && !(latitude ? (h == QLatin1Char('N') || negative) : (h == QLatin1Char('E') || negative)))
    return std::nullopt;
  const std::optional<double> d = Number(letter ? QStringView(first).mid(1) : QStringView(first));
  if (!d || *d < 0) return std::nullopt;
  // Each further part adds with a unit sixty times smaller. For example, "S33" with {"52", "30"}
  // gives -(33 + 52/60 + 30/3600) = -33.875.
  double value = *d, unit = 1.0 / 60, last = *d;
  for (const QString& part : more) {
    const std::optional<double> v = Number(part);
    // Only the last part has a fraction. Writers round 59.9996 up to 60.000, so 60 is taken.
    if (!v || *v < 0 || *v > 60 || last != std::floor(last)) return std::nullopt;
    value += *v * unit;
    unit /= 60;
    last = *v;
  }
  return negative ? -value : value;
}

}  // namespace

ImportSummary MapSourceTextImporter::read(const QString& path, ImportTarget& into, UserPrompts&, Progress&) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  const QStringList lines = ReadFileLines(path);
  GpsObjects made(*into.map, into.groupName.isEmpty() ? QStringLiteral("MapSource Text") : into.groupName, path);

  auto position = [&](const QString& field) -> std::optional<TMapPoint> {
    ++made.met;
    QStringList parts;
    // Parts are split at runs of spaces and commas, with empty parts skipped.
    for (const QString& p : field.split(QRegularExpression(QStringLiteral("[ ,]+")), Qt::SkipEmptyParts)) parts << p;
    if (parts.size() == 4 && parts[1].size() == 1 && parts[1][0].isLetter()) {
      // UTM: zone, latitude band, easting, northing. Bands from N up lie north of the equator.
      const std::optional<int64_t> zone = TryStrToInt(QStringView(parts[0]));
      const std::optional<double> e = Number(parts[2]), n = Number(parts[3]);
      if (!zone || !e || !n) return std::nullopt;
      // For example, "55 H 300000 6000000" is taken as MGA94 zone 55, while a band of N or later
      // is dropped with its reason.
      if (parts[1][0].toUpper() >= QLatin1Char('N')) {
        made.dropped.add(QStringLiteral("are UTM positions north of the equator, which this reader does not take"));
        return std::nullopt;
      }
      return made.FromGrid(int(*zone), *e, *n);
    }
    std::optional<double> lat, lon;
    // Two parts are decimal degrees, four are degrees and minutes, six are degrees, minutes and
    // seconds. Any other shape gives nothing and adds no reason to the note.
    if (parts.size() == 2) {
      lat = MapSourceAngle(parts[0], {}, true), lon = MapSourceAngle(parts[1], {}, false);
    } else if (parts.size() == 4 && parts[0].size() < 4) {
      lat = MapSourceAngle(parts[0], {parts[1]}, true), lon = MapSourceAngle(parts[2], {parts[3]}, false);
    } else if (parts.size() == 6) {
      lat = MapSourceAngle(parts[0], {parts[1], parts[2]}, true);
      lon = MapSourceAngle(parts[3], {parts[4], parts[5]}, false);
    }
    if (!lat || !lon) return std::nullopt;
    return made.FromWgs84(*lon, *lat);
  };

  try {
    for (const QString& line : lines) {
      // A blank line ends the open track.
      if (line.trimmed().isEmpty()) {
        made.EndTrack();
        continue;
      }
      // Fields at tabs only: a quote or a comma in a name or comment is part of it.
      QStringList f = line.split(QLatin1Char('\t'));
      for (QString& s : f) s = s.trimmed();
      // Lines with fewer than two fields are passed over.
      if (f.size() < 2) continue;
      const QString keyword = f[0].toUpper();
      if (keyword == QLatin1String("DATUM")) {
        // Fields 1 and 2 are joined and spaces removed, so "WGS 84" passes; any other datum stops
        // the import.
        QString datum = (f.value(1) + f.value(2)).toUpper();
        datum.remove(QLatin1Char(' '));
        if (datum != QLatin1String("WGS84"))
          throw EMapError(QStringLiteral("At present, only WGS84 coordinates are allowed."));
      } else if (keyword == QLatin1String("WAYPOINT")) {
        // Waypoints end the open track; the name is field 1 and the position field 4.
        made.EndTrack();
        if (f.size() < 5) continue;
        if (const std::optional<TMapPoint> p = position(f[4])) made.Waypoint(*p, f[1]);
      } else if (keyword == QLatin1String("TRACK")) {
        // A TRACK line starts a new line for the trackpoints that follow.
        made.EndTrack();
      } else if (keyword == QLatin1String("TRACKPOINT")) {
        if (const std::optional<TMapPoint> p = position(f[1])) made.TrackPoint(*p);
      }
    }
  } catch (...) {
    made.Summary();
    throw;
  }
  ImportSummary s = made.Summary();
  // Any drop notes follow the count.
  s.message = Format("Completed : %d objects imported", {s.objects}) + made.Notes();
  return s;
}

}  // namespace trevanix
