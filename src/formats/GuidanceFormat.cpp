/*
 * Imports aerial flight results, drop files, TraxNav project files and Rinex guidance logs into
 * map layers. For a folder of flight files, names are dated with FlightStartFromName, binary
 * contents are decoded with ReadFlightRecords, and files are sorted by start time. Each calendar
 * day then gets one numbered set of path, label and drop layers. Every position passes through
 * FileToMap into the map's system, objects are handed to Keep, which counts them or destroys them,
 * and each importer ends with SettleImportedBounds over its layers and a message that counts
 * positions lying outside the map's range.
 */
#include "formats/GuidanceFormat.h"

#include "base/BinaryReader.h"
#include "base/Errors.h"
#include "base/Numbers.h"
#include "base/SplitDelimited.h"
#include "geo/CoordSystems.h"
#include "store/model/MapManager.h"
#include "store/model/StandardLayers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace trevanix {

namespace {

// Returns nullopt for a missing index, for text that does not read as a number, and for infinity
// or NaN. Callers can therefore treat a short line and a bad field the same way.
std::optional<double> Number(const QStringList& f, qsizetype i) {
  if (i >= f.size()) return std::nullopt;
  const std::optional<double> d = TryStrToFloat(f[i]);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// Reuses a group of that name when the map already has one, so repeated imports fill the same
// group instead of adding another group with the same name.
TMapLayerGroup* GroupOf(TMap& map, const QString& name) {
  TMapLayerGroup* g = map.FindLayerGroupByName(name);
  return g ? g : map.AddLayerGroup(name);
}

// Finds or adds the layer and sets it visible either way, so a layer that was hidden is shown
// again.
TMapLayer* LayerOf(TMapLayerGroup& group, const QString& name) {
  TMapLayer* l = group.FindLayerByName(name);
  if (!l) l = group.AddLayer(name);
  l->SetVisible(true);
  return l;
}

// Keeps a finished object when it is valid, else destroys it; true when kept.
bool Keep(TMapObject* o, int& objects) {
  // Accepting null lets callers pass a "current" object before any has been created.
  if (!o) return false;
  if (o->IsValid()) {
    ++objects;
    return true;
  }
  // A destroyed object is not counted, so summary object counts hold only objects that passed
  // IsValid.
  o->Destroy();
  return false;
}

// Indexed by the flight counter modulo 5, so every file of one day shares a colour and the colour
// cycles as the counter rises.
constexpr uint32_t kFlightColours[5] = {0x000080, 0xFF0000, 0x808080, 0x008080, 0x808000};

}  // namespace

// ---- flight result files ------------------------------------------------------------------------

FlightRecords ReadFlightRecords(const QByteArray& bytes) {
  // A record is one or two sync bytes, a type byte and kFlightPayloadSize payload bytes. Position
  // records are decoded, other types are counted and skipped, bytes between records add to
  // strayBytes, and a record cut off by the end of the data sets truncated and ends the scan.
  FlightRecords out;
  BinaryReader r(bytes, QStringLiteral("flight file"));
  while (!r.atEnd()) {
    if (uint8_t(bytes.at(qsizetype(r.pos()))) != kFlightSync) {
      // Bytes outside any record: go on at the next sync byte.
      const qsizetype next = bytes.indexOf(char(kFlightSync), r.pos());
      // With no later sync byte, everything left counts as stray. For example, 7 bytes remaining
      // with no sync adds 7 to strayBytes and the loop then ends at atEnd.
      const int64_t to = next < 0 ? r.size() : int64_t(next);
      out.strayBytes += to - r.pos();
      r.seek(to);
      continue;
    }
    // One sync byte is required and a second one directly after it is skipped, so single and
    // doubled sync prefixes both lead to the type byte.
    r.skip(1);
    if (!r.atEnd() && uint8_t(bytes.at(qsizetype(r.pos()))) == kFlightSync) r.skip(1);
    // A sync byte at the very end with no type byte after it counts as truncated.
    if (r.atEnd()) {
      out.truncated = true;
      break;
    }
    const uint8_t type = r.u8();
    // Checking the whole payload before reading any field means a short last record is never half
    // decoded.
    if (r.remaining() < kFlightPayloadSize) {
      out.truncated = true;
      break;
    }
    if (type != kFlightPositionType) {
      ++out.otherRecords;
      r.skip(kFlightPayloadSize);
      continue;
    }
    // Fields sit at fixed offsets from the payload start. Time, latitude and longitude are at 0, 4
    // and 8. Speed is at 19 and altitude at 21. Easting and northing are at 25 and 29, and the
    // drop flag is at 36. The seeks skip the bytes between these fields.
    const int64_t start = r.pos();
    FlightRecord rec;
    rec.time = r.i32le();
    rec.latitude = r.i32le();
    rec.longitude = r.i32le();
    r.seek(start + 19);
    rec.speed = r.u16le();
    rec.altitude = r.i16le();
    r.seek(start + 25);
    rec.easting = r.i32le();
    rec.northing = r.i32le();
    r.seek(start + 36);
    rec.drop = r.u8() != 0;
    // Seeking to the payload end keeps the reader on the next record whatever the field reads
    // above consumed.
    r.seek(start + kFlightPayloadSize);
    out.positions.push_back(rec);
  }
  return out;
}

bool IsFlightFileName(const QString& fileName) {
  const QString lower = fileName.toLower();
  // The check ignores case: the name must start with n and contain ".t" anywhere. For example,
  // "N5061512.T01" matches and "D5061512.T01" does not.
  return lower.startsWith(QLatin1Char('n')) && lower.contains(QStringLiteral(".t"));
}

std::optional<QDateTime> FlightStartFromName(const QString& fileName, int timezoneHours, const QDate& today) {
  // Layout by 1-based character: 2 is a year digit, 3–4 the month, 5–6 the day, 7–8 the hour and
  // 11–12 the minute. A name shorter than 12 characters cannot hold the minute.
  if (fileName.size() < 12) return std::nullopt;
  // Each character is checked as a digit as well as parsed, so signs or blanks that TryStrToInt
  // might accept are rejected.
  auto digits = [&](int from, int count) -> std::optional<int> {  // 1-based character positions
    const std::optional<int64_t> v = TryStrToInt(QStringView(fileName).mid(from - 1, count));
    if (!v || *v < 0) return std::nullopt;
    for (int i = 0; i < count; ++i)
      if (!fileName[from - 1 + i].isDigit()) return std::nullopt;
    return int(*v);
  };
  const std::optional<int> yearDigit = digits(2, 1), month = digits(3, 2), day = digits(5, 2), hour = digits(7, 2),
                           minute = digits(11, 2);
  if (!yearDigit || !month || !day || !hour || !minute) return std::nullopt;
  if (*hour > 23 || *minute > 59) return std::nullopt;
  // The year digit is placed in today's decade and moved back ten years while the date is still
  // after today, at most twice. For example, on 2024-03-01 digit 5 gives 2025, which is in the
  // future, so 2015 is used; digit 3 keeps 2023.
  int year = today.year() - today.year() % 10 + *yearDigit;
  for (int tries = 0; tries < 2; ++tries) {
    const QDate d(year, *month, *day);
    // An impossible date such as month 13 or 31 February returns nullopt at once.
    if (!d.isValid()) return std::nullopt;
    if (d <= today) break;
    year -= 10;
  }
  const QDate date(year, *month, *day);
  if (!date.isValid()) return std::nullopt;
  // The name's clock time is built as UTC and shifted by the zone hours. For example, 07:30 with
  // +10 becomes 17:30, held in a UTC QDateTime.
  return QDateTime(date, QTime(*hour, *minute), Qt::UTC).addSecs(int64_t(timezoneHours) * 3600);
}

std::optional<FlightGridPlace> FlightGridPosition(const FlightRecord& record, int grid) {
  // Only AMG84 and MGA94 are handled. The recorded WGS84 position gives a zone estimate, and the
  // record's easting and northing are then converted back to WGS84 in that zone. Any Exception
  // from validation or conversion gives nullopt.
  if (grid != mcAMG84 && grid != mcMGA94) return std::nullopt;
  // Positions are stored in millionths of a degree, so -27500000 gives -27.5.
  const double lon = record.longitude / 1e6, lat = record.latitude / 1e6;
  try {
    ValidatePosition(mcWGS84, lon, lat, 0);
    double e = 0, n = 0;
    int zone = 0;
    ConvertCoords(mcWGS84, grid, e, n, zone, lon, lat, 0);
    auto inZone = [&](int z) -> std::optional<FlightGridPlace> {
      // Zones outside 1..60, such as zone 1 minus 1, give nullopt instead of wrapping round.
      if (z < 1 || z > 60) return std::nullopt;
      ValidatePosition(grid, record.easting, record.northing, z);
      double x = 0, y = 0;
      int outZone = z;
      ConvertCoords(grid, mcWGS84, x, y, outZone, record.easting, record.northing, z);
      if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
      return FlightGridPlace{x, y, z};
    };
    std::optional<FlightGridPlace> p = inZone(zone);
    // A result more than 4 degrees east of the recorded longitude means the easting belongs to the
    // zone to the west, and one more than 4 degrees west means the zone to the east. Only one
    // neighbour is tried.
    if (p && p->lon > lon + 4)
      p = inZone(zone - 1);
    else if (p && p->lon < lon - 4)
      p = inZone(zone + 1);
    return p;
  } catch (const Exception&) {
    return std::nullopt;
  }
}

// In whole numbers: speed * 0.036 in floating point puts 2750 cm/s (99 km/h) just below 99.
int FlightSpeedKmh(uint16_t speed) { return int(speed) * 36 / 1000; }

// Lines need at least five fields. Field 3 is latitude and field 4 is longitude. Values that do
// not read or lie beyond ±90 or ±180 skip the line. Pairs are returned as (lon, lat).
std::vector<std::pair<double, double>> ReadDropFile(const QString& path) {
  std::vector<std::pair<double, double>> drops;
  QStringList f;
  for (const QString& line : ReadFileLines(path)) {
    if (SplitDelimited(line, f, true, true) <= 4) continue;
    const std::optional<double> lat = Number(f, 3), lon = Number(f, 4);
    if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180) continue;
    drops.emplace_back(*lon, *lat);
  }
  return drops;
}

namespace {

// Pairs a file path with the start time taken from its name, used for sorting.
struct FlightFile {
  QString path;
  QDateTime start;
};

QString LocalTimeText(int32_t hundredths, int timezoneHours) {
  constexpr int64_t kDay = 86400000;
  // Hundredths become milliseconds, the zone hours are added and the sum is wrapped to one day.
  // For example, 3600000 hundredths with +10 gives 72000000 ms, shown as 20:00:00:000.
  int64_t ms = (int64_t(hundredths) * 10 + int64_t(timezoneHours) * 3600000) % kDay;
  // C++ % keeps the dividend's sign, so 0 with -12 gives -43200000. Adding a day makes that
  // 12:00:00:000.
  if (ms < 0) ms += kDay;
  return QString::asprintf("%02d:%02d:%02d:%03d", int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60),
                           int(ms % 1000));
}

}  // namespace

ImportSummary FlightResultsImporter::read(const QString& path, ImportTarget& into, UserPrompts&, Progress& progress) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  TMap& map = *into.map;
  const FlightOptions& opt = into.flights;
  // All options are checked before the map is touched: every-n-th from 1 to 20, grid 0, AMG84 or
  // MGA94, and zone difference from -12 to 12.
  if (opt.everyNth < 1 || opt.everyNth > 20) throw EMapError(QStringLiteral("Every n-th point must lie from 1 to 20"));
  if (opt.utmGrid != 0 && opt.utmGrid != mcAMG84 && opt.utmGrid != mcMGA94)
    throw EMapError(QStringLiteral("The grid of flight positions must be AMG84 or MGA94"));
  if (opt.timezoneHours < -12 || opt.timezoneHours > 12)
    throw EMapError(QStringLiteral("The time zone difference must lie from -12 to 12 hours"));
  const QDir folder(path);
  if (!QFileInfo(path).isDir()) throw EMapError(QStringLiteral("No folder ") + path);
  // A supplied today function replaces the system date for the year choice in FlightStartFromName.
  const QDate today = opt.today ? opt.today() : QDate::currentDate();
  // A counter given in the options carries flight numbers across imports. Otherwise numbering
  // starts at 1 for the first day.
  std::shared_ptr<int> counter = opt.flightCounter ? opt.flightCounter : std::make_shared<int>(0);

  std::vector<FlightFile> files;
  QStringList doubtful, unnamed;
  // Subfolders are searched too. Names that are not flight names are skipped silently, while
  // flight names with no readable start are listed in the message.
  QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo fi(it.next());
    if (!IsFlightFileName(fi.fileName())) continue;
    const std::optional<QDateTime> start = FlightStartFromName(fi.fileName(), opt.timezoneHours, today);
    if (!start) {
      unnamed << fi.fileName();
      continue;
    }
    // A size that is not a multiple of kFlightRecordSize is only reported, using the first 12
    // characters of the name. The file is still read.
    if (fi.size() % kFlightRecordSize != 0) doubtful << fi.fileName().left(12);
    files.push_back({fi.filePath(), *start});
  }
  // Sorting by start, then by path, puts each day's files next to each other, which the
  // one-layer-set-per-day loop relies on. It also gives a fixed order for equal starts.
  std::sort(files.begin(), files.end(), [](const FlightFile& a, const FlightFile& b) {
    return a.start != b.start ? a.start < b.start : a.path < b.path;
  });
  // This throw comes before any group or CSV folder is made, so an empty folder leaves the map and
  // disk unchanged.
  if (files.empty()) throw EMapError(QStringLiteral("There are no files to import."));

  QString csvFolder;
  if (opt.writeCsv) {
    csvFolder = folder.filePath(QStringLiteral("CSV"));
    if (!QDir().mkpath(csvFolder)) throw EMapError(QStringLiteral("Unable to create the folder ") + csvFolder);
  }

  // Groups are found or added up front. Any left without layers are destroyed after the loop.
  TMapLayerGroup* paths = GroupOf(map, QStringLiteral("Flight Paths"));
  TMapLayerGroup* drops = GroupOf(map, QStringLiteral("Bait Drops"));
  TMapLayerGroup* labels = GroupOf(map, QStringLiteral("Flight Labels"));
  TMapManager& manager = *map.Manager();
  ImportSummary summary;
  const FileToMap toMap(mcWGS84, 0, map);
  QDate lastDay;
  TMapLayer *pathLayer = nullptr, *dropLayer = nullptr, *labelLayer = nullptr;
  QStringList errors;
  int processed = 0, outside = 0;
  for (const FlightFile& file : files) {
    const QDate day = file.start.date();
    // Only a change of calendar day raises the counter and picks new layers. The find check keeps
    // summary.layers free of duplicates when LayerOf returns a layer already listed.
    if (!lastDay.isValid() || day != lastDay) {
      ++*counter;
      const QString n = QString::number(*counter);
      pathLayer = LayerOf(*paths, QStringLiteral("Flight ") + n + QStringLiteral(" Paths"));
      labelLayer = LayerOf(*labels, QStringLiteral("Flight ") + n + QStringLiteral(" Labels"));
      dropLayer = LayerOf(*drops, QStringLiteral("Flight ") + n + QStringLiteral(" Bait Drops"));
      for (TMapLayer* l : {pathLayer, labelLayer, dropLayer})
        if (std::find(summary.layers.begin(), summary.layers.end(), l) == summary.layers.end())
          summary.layers.push_back(l);
    }
    // Computed before lastDay is updated. It decides whether the day's CSV is truncated and given
    // a header.
    const bool newDay = !lastDay.isValid() || day != lastDay;
    lastDay = day;
    const uint32_t colour = kFlightColours[*counter % 5];
    const QString name = QFileInfo(file.path).fileName();
    try {
      const QByteArray bytes = ReadWholeFile(file.path);
      const FlightRecords recs = ReadFlightRecords(bytes);
      std::optional<QFile> csv;
      if (opt.writeCsv) {
        csv.emplace(QDir(csvFolder).filePath(day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".csv")));
        // The first file of a day truncates the day's CSV and writes the header. Later files of
        // the same day append to it.
        if (!csv->open(newDay ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::Append))
          throw EMapError(QStringLiteral("Unable to write ") + csv->fileName());
        if (newDay) csv->write("TimeLocal,TimeGPS,LAT,LON,ALTm,BAIT,Xm,Ym,\"MGA Zone\"\r\n");
      }
      std::vector<TMapPoint> track;
      std::vector<TMapPoint> dropPoints;
      ProgressStep step(progress, int64_t(recs.positions.size()));
      progress.begin(QStringLiteral("Importing Flight #") + QString::number(*counter), file.path.left(12), QString(),
                     int64_t(recs.positions.size()));
      for (size_t i = 0; i < recs.positions.size(); ++i) {
        if (i % 256 == 0) step.report(int64_t(i));
        const FlightRecord& rec = recs.positions[i];
        const double recLon = rec.longitude / 1e6, recLat = rec.latitude / 1e6;
        double lon = recLon, lat = recLat;
        std::optional<FlightGridPlace> grid;
        // With a grid chosen, the map position comes from the easting and northing. When that
        // fails, NaN makes convert fail, and the record counts as outside.
        if (opt.utmGrid != 0) {
          grid = FlightGridPosition(rec, opt.utmGrid);
          lon = grid ? grid->lon : std::nan("");
          lat = grid ? grid->lat : std::nan("");
        }
        TMapPoint p;
        QString why;
        const bool placed = toMap.convert(lon, lat, p, why);
        if (!placed) ++outside;
        // Drops come from the record flag only when drop files are not used. Otherwise they come
        // from the D file below.
        if (placed && !opt.dropsFromFiles && rec.drop) dropPoints.push_back(p);
        if (csv) {
          double e = 0, n = 0;
          int zone = 0;
          try {
            // With a grid, the CSV gets the raw easting and northing and the zone found for them.
            // Without one, latitude and longitude are converted to MGA94. A conversion Exception
            // writes zeros.
            if (opt.utmGrid != 0) {
              // The record's own grid position, in the zone it was read in.
              e = rec.easting;
              n = rec.northing;
              zone = grid ? grid->zone : 0;
            } else {
              ConvertCoords(mcWGS84, mcMGA94, e, n, zone, recLon, recLat, 0);
            }
          } catch (const Exception&) {
            e = n = 0;
            zone = 0;
          }
          // Columns follow the header: local time, GPS seconds with two decimals, latitude,
          // longitude, altitude, bait flag 0 or 1, rounded X and Y, and zone.
          const QString line =
              QString::asprintf("%s,%0.2f,%0.6f,%0.6f,%d,%d,%d,%d,%d\r\n",
                                qPrintable(LocalTimeText(rec.time, opt.timezoneHours)), rec.time / 100.0, recLat,
                                recLon, int(rec.altitude), rec.drop ? 1 : 0, int(Round(e)), int(Round(n)), zone);
          csv->write(line.toLatin1());
        }
        // Index 0 and every n-th index are candidates; everyNth 5 gives 0, 5, 10 and so on. A
        // candidate also needs a speed strictly above minSpeedKmh, so slow records are left out
        // even at index 0.
        const bool candidate = opt.everyNth == 1 || i == 0 || i % size_t(opt.everyNth) == 0;
        if (placed && candidate && FlightSpeedKmh(rec.speed) > opt.minSpeedKmh) track.push_back(p);
      }
      progress.end(true);
      if (opt.dropsFromFiles) {
        // The drop file replaces the first character of the name with D in the same folder, so
        // "N5061512.T01" pairs with "D5061512.T01". With no such file, the flight has no drops.
        const QString dropName = QStringLiteral("D") + name.mid(1);
        const QString dropPath = QFileInfo(file.path).dir().filePath(dropName);
        if (QFileInfo(dropPath).isFile())
          for (const auto& [lon, lat] : ReadDropFile(dropPath)) {
            TMapPoint p;
            QString why;
            if (toMap.convert(lon, lat, p, why)) dropPoints.push_back(p);
          }
      }
      // Each file gives at most one line, in the day's colour, built from the kept track points.
      if (!track.empty()) {
        TMapObject* line = TMapObject::Create(pathLayer, otLine);
        TMapStyle s = manager.DefaultStyle();
        s.LineColor = colour;
        line->SetStyle(s);
        line->AddPoints(track);
        Keep(line, summary.objects);
      }
      // Each drop becomes a blue '-' symbol sized opt.symbolHeight in metres.
      for (const TMapPoint& d : dropPoints)
        Keep(TMapObject::CreateSymbol(dropLayer, d.X, d.Y, 0, fuMetres, opt.symbolHeight, '-', 0x0000FF, QString(), 0,
                                      0, fuPoints),
             summary.objects);
      if (!dropPoints.empty()) {
        // The character after the first '-' in the file name is added to the flight number. The
        // label is placed at the first drop with text such as "15/06 - Flight 3B (12 Baits)".
        const qsizetype dash = name.indexOf(QLatin1Char('-'));
        const QString part = dash >= 0 ? name.mid(dash + 1, 1) : QString();
        TMapObject* label = TMapObject::Create(labelLayer, otLabel);
        TMapStyle s = manager.DefaultStyle();
        s.FontColor = colour;
        s.FontUnits = fuPoints;
        s.FontHeight = 6;
        label->SetStyle(s);
        TMapPointText t;
        t.X = dropPoints.front().X;
        t.Y = dropPoints.front().Y;
        t.Text =
            QString::asprintf("%s - Flight %d%s (%d Baits)", qPrintable(file.start.toString(QStringLiteral("dd/MM"))),
                              *counter, qPrintable(part), int(dropPoints.size()));
        label->AddPoint(t);
        Keep(label, summary.objects);
      }
      ++processed;
    } catch (const SilentAbort&) {
      throw;
    } catch (const Exception& e) {
      errors << QStringLiteral("Error In File: ") + name + QStringLiteral(" (") + e.message() + QLatin1Char(')');
    }
  }
  // Groups that received no layer are not kept.
  for (TMapLayerGroup* g : {paths, drops, labels})
    if (g->Layers().Empty()) g->Destroy();
  SettleImportedBounds(summary.layers);
  // processed counts only files that finished without an Exception.
  summary.message = QString::number(processed) + QStringLiteral(" files were imported successfully.");
  if (!doubtful.isEmpty())
    summary.message +=
        QStringLiteral("\nThese files might be in error, as they do not hold an exact number of records: ") +
        doubtful.join(QStringLiteral(", "));
  if (!unnamed.isEmpty())
    summary.message +=
        QStringLiteral("\nNames that give no start time, not read: ") + unnamed.join(QStringLiteral(", "));
  if (outside > 0)
    summary.message +=
        QStringLiteral("\n") + QString::number(outside) + QStringLiteral(" positions lie outside the map's range");
  for (const QString& e : errors) summary.message += QLatin1Char('\n') + e;
  return summary;
}

// ---- drop files ---------------------------------------------------------------------------------

ImportSummary DropFileImporter::read(const QString& path, ImportTarget& into, UserPrompts&, Progress&) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  TMap& map = *into.map;
  const std::vector<std::pair<double, double>> drops = ReadDropFile(path);
  // A new group is added on every call, with the given name or a fixed default.
  TMapLayerGroup* group =
      map.AddLayerGroup(into.groupName.isEmpty() ? QStringLiteral("TraxNav Drop Files") : into.groupName);
  const FileToMap toMap(mcWGS84, 0, map);
  ImportSummary s;
  TMapLayer* layer = nullptr;
  int inLayer = 0, outside = 0;
  for (const auto& [lon, lat] : drops) {
    TMapPoint p;
    QString why;
    if (!toMap.convert(lon, lat, p, why)) {
      ++outside;
      continue;
    }
    // Layers are made only when a drop is placed, holding at most 10000 symbols each. Drop 10001
    // starts a second layer with a unique name from the file's base name.
    if (!layer || inLayer >= 10000) {
      layer = group->AddLayer(UniqueLayerName(*map.Manager(), QFileInfo(path).completeBaseName()));
      s.layers.push_back(layer);
      inLayer = 0;
    }
    if (Keep(TMapObject::CreateSymbol(layer, p.X, p.Y, 0, fuPoints, 3, '-', 0x0000FF, QString(), 0, 0, fuPoints),
             s.objects))
      ++inLayer;
  }
  SettleImportedBounds(s.layers);
  s.message = QString::number(s.objects) + QStringLiteral(" drops imported");
  if (outside)
    s.message += QStringLiteral("; ") + QString::number(outside) + QStringLiteral(" lie outside the map's range");
  return s;
}

// ---- TraxNav projects ---------------------------------------------------------------------------

ImportSummary TraxNavProjectImporter::read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress&) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  TMap& map = *into.map;
  TMapManager& manager = *map.Manager();
  const QFileInfo chosen(path);
  auto sibling = [&](const QString& ext) {
    // A companion is a file beside the path with the given extension, found by FindCompanion. At
    // least one must exist before the user is asked for the grid.
    const QString found = FindCompanion(path, ext);
    return found;
  };
  const QStringList order{QStringLiteral("cor"), QStringLiteral("dsp"), QStringLiteral("no1"), QStringLiteral("xyz"),
                          QStringLiteral("xcl")};
  bool any = false;
  for (const QString& ext : order) any = any || !sibling(ext).isEmpty();
  if (!any) throw EMapError(QStringLiteral("No TraxNav project files beside ") + path);
  const std::optional<std::pair<int, int>> grid = AskGridSystem(into, ask, map);
  // Cancelling the grid choice ends the import with SilentAbort, before any group or layer exists.
  if (!grid) throw SilentAbort();
  const FileToMap toMap(grid->first, grid->second, map);
  const QString groupText =
      into.groupName.isEmpty() ? QStringLiteral("TraxNav - ") + chosen.fileName() : into.groupName;
  // An existing group of that name is reused. Otherwise a new group gets a unique name.
  TMapLayerGroup* group = map.FindLayerGroupByName(groupText);
  if (!group) group = map.AddLayerGroup(UniqueGroupName(manager, groupText));
  ImportSummary s;
  int outside = 0;
  auto newLayer = [&](const QString& name) {
    TMapLayer* l = group->AddLayer(UniqueLayerName(manager, name));
    l->SetVisible(true);
    s.layers.push_back(l);
    return l;
  };
  auto place = [&](const QStringList& f, qsizetype yAt, TMapPoint& p) {
    // Field yAt holds y and the next field holds x. Missing numbers return false without counting,
    // while a failed conversion counts as outside.
    const std::optional<double> y = Number(f, yAt), x = Number(f, yAt + 1);
    QString why;
    if (!x || !y) return false;
    if (toMap.convert(*x, *y, p, why)) return true;
    ++outside;
    return false;
  };
  QStringList f;
  for (const QString& ext : order) {
    const QString file = sibling(ext);
    if (file.isEmpty()) continue;
    const QStringList lines = ReadFileLines(file);
    // Each line holds y, x and a polygon number. Consecutive lines with the same number form one
    // polygon. Exclusion zones are drawn white and unfilled, the others 2 wide with fill style 1.
    if (ext == QLatin1String("cor") || ext == QLatin1String("dsp") || ext == QLatin1String("xcl")) {
      TMapLayer* layer = newLayer(ext == QLatin1String("cor")   ? QStringLiteral("Boundary")
                                  : ext == QLatin1String("dsp") ? QStringLiteral("Region")
                                                                : QStringLiteral("Exclusion Zones"));
      TMapObject* current = nullptr;
      QString number;
      for (const QString& line : lines) {
        if (SplitDelimited(line, f, true, true) < 3) continue;
        TMapPoint p;
        if (!place(f, 0, p)) continue;
        // Only the previous line's number is compared, so a number that appears again later starts
        // another polygon.
        if (!current || f[2] != number) {
          Keep(current, s.objects);
          current = TMapObject::Create(layer, otPolygon);
          TMapStyle st = manager.DefaultStyle();
          st.LineColor = 0x008000;
          if (ext == QLatin1String("xcl")) {
            st.FillColor = 0xFFFFFF;
            st.FillStyle = 0;
          } else {
            st.LineWidth = 2;
            st.FillStyle = 1;
          }
          current->SetStyle(st);
          number = f[2];
        }
        current->AddPoint(p.X, p.Y, 0);
      }
      Keep(current, s.objects);
    } else if (ext == QLatin1String("no1")) {
      TMapLayer* layer = newLayer(QStringLiteral("Waypoints"));
      for (const QString& line : lines) {
        // Only records whose first field is "3" are read. Fields 1–2 give y and x, and field 3 is
        // the name, which is empty when absent because f.value is used.
        if (SplitDelimited(line, f, true, true) < 3 || f[0] != QLatin1String("3")) continue;
        TMapPoint p;
        if (!place(f, 1, p)) continue;
        Keep(TMapObject::CreatePoint(layer, p.X, p.Y, 0, 0x0000FF, f.value(3), 0xFF0000, 6, fuPoints), s.objects);
      }
    } else {
      // Non-blank lines are taken three at a time: a name, a start easting and northing, and an
      // end easting and northing. One or two lines left at the end are ignored.
      TMapLayer* lines2 = newLayer(QStringLiteral("Flight Line"));
      TMapLayer* labels = newLayer(QStringLiteral("Flight Line Number"));
      QStringList group3;
      for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) continue;
        group3 << line;
        if (group3.size() < 3) continue;
        QString name = group3[0].trimmed();
        if (name.left(5).compare(QStringLiteral("LINE "), Qt::CaseInsensitive) == 0) {
          const std::optional<int64_t> n = TryStrToInt(QStringView(name).mid(5).trimmed());
          name = QStringLiteral("L") + QString::number(n && std::llabs(*n) < (int64_t(1) << 40) ? *n / 10 : 0);
        }
        QStringList a, b;
        SplitDelimited(group3[1], a, true, true);
        SplitDelimited(group3[2], b, true, true);
        group3.clear();
        const std::optional<double> e1 = Number(a, 0), n1 = Number(a, 1), e2 = Number(b, 0), n2 = Number(b, 1);
        TMapPoint p1, p2;
        QString why;
        // If either end fails, the triple counts once as outside and adds no line or label.
        if (!e1 || !n1 || !e2 || !n2 || !toMap.convert(*e1, *n1, p1, why) || !toMap.convert(*e2, *n2, p2, why)) {
          ++outside;
          continue;
        }
        TMapObject* l = TMapObject::Create(lines2, otLine);
        l->AddPoint(p1.X, p1.Y, 0);
        l->AddPoint(p2.X, p2.Y, 0);
        Keep(l, s.objects);
        TMapObject* label = TMapObject::Create(labels, otLabel);
        TMapStyle st = manager.DefaultStyle();
        st.FontColor = 0x0000FF;
        st.FontUnits = fuPoints;
        st.FontHeight = 6;
        label->SetStyle(st);
        TMapPointText t;
        t.X = p1.X;
        t.Y = p1.Y;
        t.Text = name;
        label->AddPoint(t);
        Keep(label, s.objects);
      }
    }
  }
  SettleImportedBounds(s.layers);
  s.message = QStringLiteral("Imported %1 objects from the project").arg(s.objects);
  if (outside) s.message += QStringLiteral("\n%1 positions lie outside the valid range or do not read").arg(outside);
  return s;
}

// ---- Rinex guidance logs ------------------------------------------------------------------------

ImportSummary RinexImporter::read(const QString& path, ImportTarget& into, UserPrompts&, Progress& progress) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  TMap& map = *into.map;
  const QStringList lines = ReadFileLines(path);
  // Sections are switched by "$OPERATION:" lines, and lines starting with "//" are skipped. met
  // records whether any known section header was seen, even an empty one.
  enum Section { None, Boundaries, Waypoints, WeedMapping } section = None;
  bool met = false;
  TMapLayerGroup* group = nullptr;
  TMapLayer *boundaries = nullptr, *waypoints = nullptr;
  TMapObject* current = nullptr;
  ImportSummary s;
  int outside = 0;
  auto layer = [&](TMapLayer*& l, const QString& name) {
    // The group is created only when the first object needs a layer, so a file with nothing placed
    // adds no group.
    if (!group) group = GroupOf(map, into.groupName.isEmpty() ? QStringLiteral("Rinex") : into.groupName);
    if (!l) {
      l = group->FindLayerByName(name);
      if (!l) l = group->AddLayer(UniqueLayerName(*map.Manager(), name));
      l->SetVisible(true);
      s.layers.push_back(l);
    }
    return l;
  };
  auto finish = [&] {
    Keep(current, s.objects);
    current = nullptr;
  };
  auto place = [&](int system, int zone, double x, double y, TMapPoint& p) {
    QString why;
    // MGA94 zones outside 1..60 are rejected without counting as outside.
    if (system == mcMGA94 && (zone < 1 || zone > 60)) return false;
    if (FileToMap(system, zone, map).convert(x, y, p, why)) return true;
    ++outside;
    return false;
  };
  RunWithProgress(progress, QStringLiteral("Importing Rinex Vectors"), QFileInfo(path).fileName(), lines.size(),
                  QString(), [&](ProgressStep& step) {
                    QStringList f;
                    for (qsizetype li = 0; li < lines.size(); ++li) {
                      if (li % 256 == 0) step.report(li);
                      const QString& line = lines[li];
                      // The splitting mode depends on whether the current section is WeedMapping.
                      if (SplitDelimited(line, f, section == WeedMapping, true) == 0) continue;
                      if (f[0].startsWith(QStringLiteral("//"))) continue;
                      if (f[0].startsWith(QLatin1Char('$'))) {
                        if (f[0].compare(QStringLiteral("$OPERATION:"), Qt::CaseInsensitive) != 0 || f.size() < 2)
                          continue;
                        const QString v = f[1].toUpper();
                        // Any open object is closed before the section changes, so no shape
                        // carries on into the next section.
                        finish();
                        if (v == QLatin1String("BOUNDARIES"))
                          section = Boundaries, met = true;
                        else if (v.startsWith(QStringLiteral("WAYPOINT")))
                          section = Waypoints, met = true;
                        else if (v.startsWith(QStringLiteral("WEEDMAPPING")))
                          section = WeedMapping, met = true;
                        else
                          section = None;
                        continue;
                      }
                      if (section == Boundaries || section == WeedMapping) {
                        // A '+' line ends the current shape, and the next point starts a new one.
                        if (f[0].startsWith(QLatin1Char('+'))) {
                          finish();
                          continue;
                        }
                        if (f.size() < 4) continue;
                        const std::optional<double> a = Number(f, 1), b = Number(f, 2);
                        if (!a || !b) continue;
                        TMapPoint p;
                        // A first value above 180 cannot be a longitude, so it is read as an MGA94
                        // easting with the zone in field 3. That zone is clamped to -1..100 and
                        // truncated before the range check. Otherwise the values are GDA94
                        // longitude and latitude.
                        if (*a > 180) {
                          const std::optional<double> z = Number(f, 3);
                          if (!z || !place(mcMGA94, TruncInt(std::clamp(*z, -1.0, 100.0)), *a, *b, p)) continue;
                        } else if (!place(mcGDA94, 0, *a, *b, p)) {
                          continue;
                        }
                        if (!current) {
                          // Boundary polygons and weed-mapping lines both go to the "Boundaries"
                          // layer. A weed-mapping line's colour comes from the code in field 5 of
                          // its first point: 2 gives 0x008000, 3 gives 0x0000FF, and any other
                          // code gives black.
                          current = TMapObject::Create(layer(boundaries, QStringLiteral("Boundaries")),
                                                       section == Boundaries ? otPolygon : otLine);
                          TMapStyle st = map.Manager()->DefaultStyle();
                          st.FillStyle = 1;
                          if (section == WeedMapping) {
                            const std::optional<double> c = Number(f, 5);
                            const int code = c ? TruncInt(std::clamp(*c, -10.0, 10.0)) : 0;
                            st.LineColor = code == 2 ? 0x008000 : code == 3 ? 0x0000FF : 0x000000;
                          }
                          current->SetStyle(st);
                        }
                        current->AddPoint(p.X, p.Y, 0);
                      } else if (section == Waypoints) {
                        if (f.size() < 3) continue;
                        // Waypoint fields are name, latitude and longitude, passed to place as
                        // longitude first.
                        const std::optional<double> lat = Number(f, 1), lon = Number(f, 2);
                        TMapPoint p;
                        if (!lat || !lon || !place(mcGDA94, 0, *lon, *lat, p)) continue;
                        Keep(TMapObject::CreatePoint(layer(waypoints, QStringLiteral("Waypoints")), p.X, p.Y, 0,
                                                     0xFF0000, f[0], 0x000000, 12, fuPoints),
                             s.objects);
                      }
                    }
                  });
  // Keeps the object still open when the file ends without a closing '+' or section line.
  finish();
  SettleImportedBounds(s.layers);
  s.message = met ? QStringLiteral("Imported %1 objects from file").arg(s.objects)
                  : QStringLiteral("No boundaries or waypoints found in file");
  if (outside) s.message += QStringLiteral("\n%1 positions lie outside the map's range").arg(outside);
  return s;
}

}  // namespace trevanix
