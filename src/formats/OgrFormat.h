#pragma once
// GeoPackage, GeoJSON, KML and GPX through GDAL's vector library.
//
// Import makes a layer group named after the file and one layer per layer of the file (GPX:
// waypoints, routes and tracks; the per-vertex point layers GDAL adds beside them are left
// out). Points, lines and polygons with their holes become objects; multi-part geometries
// give one object per part and collections one per member; other geometry types (curves,
// surfaces, empty geometries) are counted and left out. The layer's coordinate reference
// system decides the conversion: one of the program's own systems (GDA2020 and its MGA zones
// are read as GDA94 and MGA94, with a note) is converted by the program, any other PROJ can
// take into GDA94 goes through PROJ, and a layer without one (or with one PROJ cannot place)
// is WGS84 when its first position is a valid geographic one, else the grid and zone the
// user chooses. Labels come from KML and GPX names, from the "label" column of files this
// program wrote, and otherwise from the text fields the user picks, into a layer
// "<layer> - <field>" beside the objects. Styles come from the style columns this program
// writes and from KML styles (line colour and width, fill colour).
//
// Export writes each layer as a layer of its own:
//   gpkg     one file; a table per layer in the map's own coordinate system and its CRS;
//   geojson  a folder with one FeatureCollection file per layer, longitude and latitude (WGS84);
//   kml      one file with a folder per layer, WGS84, the objects' styles as KML styles;
//   gpx      one file: waypoints from points, labels, notes and symbols; tracks from the lines
//            recorded by GPS tracking; routes from other lines. Polygons, circles and
//            rectangles have no place in GPX and are counted as not written.
// Circles and rectangles become polygons, symbols points, labels and notes points with their
// text. Every feature carries its object's type and style as columns (GPX: waypoints their
// kind), so that a file written here reads back into the same kinds of objects (a note, whose
// box has no place in these formats, reads back as a label of its text). A file is
// written under a temporary name and renamed when complete: a failed export leaves nothing.

#include "formats/Format.h"

#include <QString>

namespace trevanix {

// The formats GDAL reads and writes for the program.
enum class OgrKind { GeoPackage, GeoJson, Kml, Gpx };

class OgrImporter : public Importer {
public:
  explicit OgrImporter(OgrKind kind) : kind_(kind) {}
  ImportSummary read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) override;

private:
  OgrKind kind_;
};

class OgrExporter : public Exporter {
public:
  explicit OgrExporter(OgrKind kind) : kind_(kind) {}
  // path is a file, or a folder for GeoJSON (created when missing).
  ExportSummary write(const QString& path, const ExportRequest& what, Progress& progress) override;

private:
  OgrKind kind_;
};

// Names of the columns written with every feature and read back by the import.
inline const char* const kOgrTypeField = "trevanix_type";
inline const char* const kOgrLabelField = "label";

}  // namespace trevanix
