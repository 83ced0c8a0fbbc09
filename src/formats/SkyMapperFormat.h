#pragma once
// SkyMapper files (".skm"): comma-separated records of layers, polygons, lines, named points
// and texts in AMG or UTM grid coordinates, exchanged with aerial guidance equipment; the
// closely related Farmscan spray maps (".src"), read only; plain lists of points (".csv");
// and the conversion of a folder of SkyMapper files into shapefiles.
//
// Import reads a file into the layer group "Skymapper" (Farmscan: "SRC"), one layer per Layer
// record (Farmscan: a new layer each time the records switch between boundary points and
// points), converting every position from the file's grid and zone into the map's system.
// Export writes the chosen objects in AMG, every vertex in the one zone the Map record
// declares; objects spread over more than one zone are refused.

#include "formats/Format.h"

#include <cstdint>
#include <optional>

namespace trevanix {

class SkyMapperImporter : public Importer {
public:
  explicit SkyMapperImporter(bool farmscan = false) : farmscan_(farmscan) {}
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;

private:
  bool farmscan_;
};

// Reads one file into the group (batch: no completion text). Farmscan mode when the group's
// name is "SRC" (any case). A message stops the reading; what was made before stays in the
// group, and the count of objects made is left in objectsMade.
ImportSummary ReadSkyMapper(const QString& path, TMapLayerGroup& group, bool batch, int* objectsMade = nullptr);

class SkyMapperExporter : public Exporter {
public:
  ExportSummary write(const QString& path, const ExportRequest& what, Progress& progress) override;
};

// Point objects as "latitude, longitude, label" lines (grid maps: northing, easting).
class PointsCsvExporter : public Exporter {
public:
  ExportSummary write(const QString& path, const ExportRequest& what, Progress& progress) override;
};

// The colour field of a SkyMapper file: the colour's name without its "cl" ("Black", "Red"),
// or, for a colour without one, its hexadecimal form without the "$0" ("0BBGGRR"). Colours
// are 0x00BBGGRR.
QString SkyMapperColorName(uint32_t colour);
// A colour field read back: a name, or hexadecimal digits with or without "$"; black else.
uint32_t SkyMapperColorFromName(const QString& field);

// One batch conversion of SkyMapper files into shapefiles.
struct TMapFileBatchInfo {
  QString SourceFolder;       // ends with a path delimiter
  QString DestinationFolder;  // ends with a path delimiter
  bool ProcessSubdirectories = true;
};

struct SkyMapperBatchReport {
  QStringList sourceFiles;  // every ".skm" file found, in order
  QStringList written;      // every shapefile written (.shp), in order
  QStringList errorLines;   // "<file> failed - <message>"
  int converted = 0;        // shapefiles written
  int failed = 0;           // files that failed
  QString errorFile;        // the error list written into the destination folder, when any
  QString text;             // the closing report
};

// The ".skm" files of the folder (any case of the extension), in name order, and those of its
// real subfolders (never symbolic links) when asked.
QStringList FindSkyMapperFiles(const QString& folder, bool subfolders);

// Converts every file: each is read into a scratch layer group of the map (named
// "SkyMapper2ArcView") and each of its layers written as a polygon shapefile (main file and
// index) at the file's place below the destination folder. No file found: EMapError
// "No files found in folder ...". More than four error lines are also written as
// "Errors.txt" in the destination folder.
SkyMapperBatchReport BatchSkyMapperToShape(TMap& map, const TMapFileBatchInfo& info, Progress& progress);

}  // namespace trevanix
