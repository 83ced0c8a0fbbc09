#pragma once
// ESRI shapefiles: a main file (.shp), its index (.shx) and its attribute table (.dbf).
//
// Import makes one layer per file in the layer group "ESRI" and turns chosen character fields
// of the table into label layers. A .prj beside the main file that names a coordinate
// reference system PROJ knows gives the file's coordinate system (one of the program's own,
// or any other PROJ can take into GDA94); without one the first point decides: WGS84 when it
// is a valid geographic position, else the grid system and zone the user picks. Every point
// is converted into the system of the map. Shapes with a position outside the valid
// range of either system, or too few points, are left out and counted in a note; a file of
// which nothing can be kept fails. An index that disagrees with the main file is passed over
// for the main file's own records. Export writes, per layer and object type, one shapefile
// with a two-column table and, for the program's own systems, a .prj naming its CRS.

#include "formats/Format.h"
#include "geo/ProjPipeline.h"

#include <memory>

namespace trevanix {

class ShapeImporter : public Importer {
public:
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;

  ~ShapeImporter() override;

  // Reads into this layer instead of a new one of the group "ESRI"; the layer stays when the
  // file fails.
  TMapLayer* targetLayer = nullptr;
  // Called for every object a record makes, with the record's number (from 0), so that the
  // caller can sort it by the record's table values.
  std::function<void(TMapObject& object, int record)> onObject;

private:
  // Takes the file's coordinate system from the .prj beside it, when that names one.
  void readPrj(const QString& path);
  // The first point: checks it against the .prj's system, else decides the system from it.
  void firstPoint(double x, double y, UserPrompts& ask);
  void decideCoordSystem(double x, double y, UserPrompts& ask);
  void settleSystems();
  // Appends a file position converted into the map's system; false, with the system whose
  // valid range it leaves ("MGA94 zone 55"), when it lies outside the valid range of the
  // file's system or its result outside that of the map's.
  bool toMap(double x, double y, std::vector<TMapPoint>& out, QString& outside) const;

  int fileSystem_ = -1;  // from the .prj, or decided at the first point
  bool decided_ = false;
  int fileZone_ = 0;
  int mapSystem_ = 0;
  int mapZone_ = 0;
  FileToMap fileToMap_;  // positions of the file (after PROJ, for a foreign .prj) into the map
  // A CRS of the .prj that is not one of the program's: positions go through PROJ into GDA94.
  std::unique_ptr<ProjPipeline> foreign_;
  QString foreignName_;                                                       // "EPSG:7856"
  std::function<std::optional<std::pair<int, int>>(int)> chooseCoordSystem_;  // the import's own question
};

class ShapeExporter : public Exporter {
public:
  // path is the folder the files are written into (created when missing).
  ExportSummary write(const QString& path, const ExportRequest& what, Progress& progress) override;
};

// The Polygon objects of the list as a polygon shapefile: the main file at shpPath and its
// index beside it, no table. Returns the number of shapes written.
int WritePolygonShapefile(const QString& shpPath, const std::vector<TMapObject*>& objects);

}  // namespace trevanix
