#pragma once
// What every exchange format offers: an importer that reads a file into a map and an
// exporter that writes layers of a map. A fresh object is made for each run, so nothing read
// by one import is left over for the next. Formats ask their questions through UserPrompts
// and report progress through Progress; they never open a window.

#include "base/Progress.h"
#include "base/UserPrompts.h"
#include "base/Version.h"
#include "store/model/MapLayers.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace trevanix {

// Captions and prompts of the importers' questions; the command line answers them by these.
inline const QString kCoordSelectorCaption = QStringLiteral("Coordinate Selector");
inline const QString kZonePrompt = QStringLiteral("Zone:");
inline const QString kLabelFieldsCaption = QStringLiteral("Import ESRI Mapping Data");

// The choices of a guidance flight-results import (a folder of flight files).
struct FlightOptions {
  int timezoneHours = 8;        // added to the GPS times of the files' names and records
  int everyNth = 1;             // the track keeps the first and then every n-th position (1 to 20)
  int minSpeedKmh = 100;        // a track position needs a speed above this
  bool writeCsv = false;        // one CSV file per flight day in the folder's "CSV" folder
  bool dropsFromFiles = false;  // drops from the "D" text files instead of the records' indicator
  int symbolHeight = 3;         // drop symbols, metres
  // 0: positions from the records' latitude and longitude. mcAMG84 or mcMGA94: from their grid
  // easting and northing in that grid, in the zone of their latitude and longitude (or the
  // neighbouring zone the grid position was written in).
  int utmGrid = 0;
  // The date names are decoded against (a name gives only the last digit of its year); unset:
  // today.
  std::function<QDate()> today;
  // The flight number, counted on across imports that share it; unset: a count of this import alone.
  std::shared_ptr<int> flightCounter;
};

// Where an import goes.
struct ImportTarget {
  TMap* map = nullptr;
  // The name of the new layer group, for formats that read into a new group; empty: a name
  // made from the file's name.
  QString groupName;
  // Called now and then between records by importers of large files, when every object made
  // so far is complete: a caller may save them and let their vertices go.
  std::function<void()> checkpoint;
  // The table fields that become labels, chosen beforehand (the command line): no question is
  // asked, and an empty list means no labels, even where a table has one text field only.
  std::optional<QStringList> labelFields;
  // Asks which of a table's fields become labels, showing a sample value of each (the desktop's
  // form); nothing when cancelled, an empty list for no labels. Unset: the prompts' list.
  struct LabelField {
    QString name;
    QString sample;  // the first value that is not blank
    bool text = true;
  };
  std::function<std::optional<QStringList>(const QString& table, const std::vector<LabelField>& fields)>
      chooseLabelFields;
  // Asks the grid system and zone of data that is not geographic (the desktop's form),
  // offering a zone; nothing when cancelled. Unset: the prompts' list, then the zone.
  std::function<std::optional<std::pair<int, int>>(int offeredZone)> chooseCoordSystem;
  // Formats that read a folder of guidance flight files.
  FlightOptions flights;
  // Places the picture of an older farm map folder (the file, the AMG zone its georeference is
  // in) on the map: registers the image, copies the picture into the user's data folder under a
  // name no other file has, and makes its Image object. Returns the layer it went to. Unset: the
  // picture is not placed and the import says so.
  std::function<TMapLayer*(const QString& picture, int zone)> placePicture;
};

struct ImportSummary {
  std::vector<TMapLayer*> layers;  // the layers created, in order
  int objects = 0;                 // objects kept
  QString message;                 // the completion text a window would show
};

class Importer {
public:
  virtual ~Importer() = default;
  // Reads one file. Errors are raised as exceptions naming the file; a cancel raises SilentAbort.
  virtual ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) = 0;
};

// What an export writes.
struct ExportRequest {
  TMap* map = nullptr;
  // The layers to write, in order (the visible ones, or the ones the user named).
  std::vector<TMapLayer*> layers;
  // When set, only objects whose bounds meet this rectangle (includePartial) or lie strictly
  // inside it are written.
  std::optional<TMapRect> restrictTo;
  bool includePartial = false;
  QString product = QStringLiteral("Trevanix");
  QString version = QString::fromLatin1(kProgramVersion);
  // The time written into files.
  QDateTime now = QDateTime::currentDateTime();
  // For formats that convert positions on the way out: the coordinate system and zone to
  // write in (zone 0: the map's zone, else the zone of the middle of what is written).
  // Unset: the map's own system and zone.
  std::optional<std::pair<int, int>> coordSystem;
};

struct ExportSummary {
  QStringList files;  // every file written, in order
  int objects = 0;
  QString message;
};

class Exporter {
public:
  virtual ~Exporter() = default;
  // path is a file or, for formats that write one file set per layer, a folder.
  virtual ExportSummary write(const QString& path, const ExportRequest& what, Progress& progress) = 0;
};

// ---- helpers shared by the formats ----------------------------------------------------------

// The layers an export of a map takes by default: visible layers whose group and layer are
// not Work or ManualLoad, in group and layer order.
std::vector<TMapLayer*> VisibleExportLayers(TMap& map);
// Object types that travel through exchange files (the map-feature capability).
bool IsExportable(int32_t objectType);
// The restriction test of a request.
bool PassesRestriction(const TMapObject& object, const ExportRequest& what);
// A layer name made safe as one file-name component: path separators, ".." and control
// characters are replaced, so it can never lead outside the chosen folder.
QString SafeFileComponent(const QString& name);
// The file beside path with the same name and another extension, whatever the case of that
// extension on disk ("x.shp" finds "x.DBF"); empty when there is none.
QString FindCompanion(const QString& path, const QString& extension);
// The whole file, or EMapError naming it.
QByteArray ReadWholeFile(const QString& path);
// The lines of a text file in UTF-8, or in Windows-1252 when it is not UTF-8; CR LF and lone
// CR end lines as LF does.
QStringList ReadFileLines(const QString& path);
// Asks the grid system and zone of positions that are not geographic: the target's own
// question when it has one, else the prompts' list of grids and then the zone. Offers the
// map's zone for a zoned grid map, else 50. Nothing when cancelled; EMapError for an answer
// that is not a grid.
std::optional<std::pair<int, int>> AskGridSystem(const ImportTarget& into, UserPrompts& ask, const TMap& map);

// Converts positions of a file in a known system into the system of a map. Grid maps keep
// every position in their own zone.
class FileToMap {
public:
  FileToMap() = default;
  FileToMap(int fileSystem, int fileZone, const TMap& map);
  FileToMap(int fileSystem, int fileZone, int mapSystem, int mapZone);
  // False, with the system whose valid range the position leaves ("MGA94 zone 55"), when it
  // lies outside the valid range of the file's system or its result outside that of the map's.
  bool convert(double x, double y, TMapPoint& out, QString& outside) const;
  int fileSystem() const { return fileSystem_; }
  int fileZone() const { return fileZone_; }

private:
  int fileSystem_ = mcWGS84, fileZone_ = 0, mapSystem_ = mcWGS84, mapZone_ = 0;
  bool identity_ = true;
};

// Counts of things an import left out, by why, in the order first met; one note names them.
class DroppedCounts {
public:
  void add(const QString& why, int count = 1);
  bool empty() const { return counts_.empty(); }
  // "12 of 15 shapes lie outside ...; 1 of 15 shapes have too few points" style text, each
  // reason given as "<count> of <total> <noun> <why>".
  QString text(int total, const QString& noun) const;

private:
  std::vector<std::pair<QString, int>> counts_;
};

// After an import: the bounds of the new layers become the union of the objects they kept
// (objects made and refused again widened them), and those of their groups and maps the
// union of their layers and groups.
void SettleImportedBounds(const std::vector<TMapLayer*>& layers);

}  // namespace trevanix
