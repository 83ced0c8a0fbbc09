#pragma once
// ESRI shapefiles: a main file (.shp), its index (.shx) and its attribute table (.dbf).
//
// Import makes one layer per file in the layer group "ESRI" and turns chosen character fields
// of the table into label layers. The first point decides the file's coordinate system: WGS84
// when it is a valid geographic position, else the grid system and zone the user picks; every
// point is converted into the system of the map. Shapes with a position outside the valid
// range of either system, or too few points, are left out and counted in a note; a file of
// which nothing can be kept fails. An index that disagrees with the main file is passed over
// for the main file's own records. Export writes, per layer and object type, one shapefile
// with a two-column table.

#include "formats/Format.h"

namespace trevanix {

class ShapeImporter : public Importer {
public:
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;

private:
  void decideCoordSystem(double x, double y, UserPrompts& ask);
  // Appends a file position converted into the map's system; false, with the system whose
  // valid range it leaves ("MGA94 zone 55"), when it lies outside the valid range of the
  // file's system or its result outside that of the map's.
  bool toMap(double x, double y, std::vector<TMapPoint>& out, QString& outside) const;

  int fileSystem_ = -1;  // decided at the first point
  int fileZone_ = 0;
  int mapSystem_ = 0;
  int mapZone_ = 0;
  bool identity_ = false;
};

class ShapeExporter : public Exporter {
public:
  // path is the folder the files are written into (created when missing).
  ExportSummary write(const QString& path, const ExportRequest& what, Progress& progress) override;
};

}  // namespace trevanix
