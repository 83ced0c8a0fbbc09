#pragma once
// Files of aircraft and vehicle guidance systems.
//
// - Rinex guidance logs (text): "$OPERATION:" sections of boundaries, weed-mapping tracks and
//   waypoints, positions as GDA94 longitude/latitude or MGA94 easting, northing and zone; read
//   into the group "Rinex" and converted into the map's system.
// - Flight results (a folder of binary flight files "n*.t*"): records of one or two sync
//   bytes 0xFB, a type byte and a 48-byte payload; type 3 holds a WGS84 position, speed,
//   altitude, grid position and a bait-drop indicator. Each flight day becomes a track layer,
//   a drop layer and a label layer; CSV files per day are written on request.
// - Drop files (text): drops with the latitude in field 3 and the longitude in field 4.

#include "formats/Format.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <optional>
#include <vector>

namespace trevanix {

// ---- flight result files --------------------------------------------------------------------

inline constexpr uint8_t kFlightSync = 0xFB;
inline constexpr uint8_t kFlightPositionType = 3;
inline constexpr int kFlightPayloadSize = 48;
inline constexpr int kFlightRecordSize = 51;  // two sync bytes, the type, the payload

struct FlightRecord {
  int32_t time = 0;       // time of day, hundredths of a second (GPS time)
  int32_t latitude = 0;   // millionths of a degree
  int32_t longitude = 0;  // millionths of a degree
  uint16_t speed = 0;     // centimetres per second
  int16_t altitude = 0;   // metres
  int32_t easting = 0, northing = 0;
  bool drop = false;
};

struct FlightRecords {
  std::vector<FlightRecord> positions;
  int otherRecords = 0;    // records of other types, passed over by their length
  int64_t strayBytes = 0;  // bytes outside any record, passed over to the next sync byte
  bool truncated = false;  // the last record ended before its payload did
};

// Every record of a flight file. Every record is a sync (one or two 0xFB), a type byte and a
// 48-byte payload: records of other types are passed over whole, so bytes inside them never
// read as records; a position record cut short by the end of the data is left out.
FlightRecords ReadFlightRecords(const QByteArray& bytes);

// Whether a file name is that of a flight file ("n...", holding ".t", in any case).
bool IsFlightFileName(const QString& fileName);
// The local start time a flight file's name gives: year digit, month, day, hour and minute
// in GPS time, plus the time difference. The decade is that of today, moved back while the
// start would lie after today. Nothing when the name holds no valid time.
std::optional<QDateTime> FlightStartFromName(const QString& fileName, int timezoneHours, const QDate& today);
// The WGS84 longitude and latitude of a record's grid easting and northing in grid (mcAMG84 or
// mcMGA94): read in the zone of the record's own longitude and latitude, or in the zone next to
// it when that puts the result more than 4 degrees east or west of the record's longitude (a
// guidance system keeps one zone across a zone boundary). Nothing when the record's positions do
// not convert.
struct FlightGridPlace {
  double lon = 0, lat = 0;
  int zone = 0;  // the zone the grid position was read in
};
std::optional<FlightGridPlace> FlightGridPosition(const FlightRecord& record, int grid);
// A speed of the records in whole kilometres per hour (truncated).
int FlightSpeedKmh(uint16_t speed);
// The drops of a drop file, as (longitude, latitude); lines that do not read are passed over.
std::vector<std::pair<double, double>> ReadDropFile(const QString& path);

// path: a folder; its flight files and those of its subfolders are read, oldest first.
class FlightResultsImporter : public Importer {
public:
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;
};

// A text file of drops, into a new layer of the group "TraxNav Drop Files".
class DropFileImporter : public Importer {
public:
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;
};

// A project: the files beside path sharing its base name (".cor" boundaries, ".dsp" regions,
// ".no1" waypoints, ".xyz" flight lines, ".xcl" exclusion zones), into the group
// "TraxNav - " + the file name. Their grid positions (Y, X) take the grid system and zone the
// user gives, once for the project, and are converted into the map's system.
class TraxNavProjectImporter : public Importer {
public:
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;
};

class RinexImporter : public Importer {
public:
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;
};

}  // namespace trevanix
