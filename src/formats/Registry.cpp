/*
 * Holds the program's only table of exchange formats and three ways to query it. Formats builds
 * the entries once and hands out a reference that later calls share; FindFormat picks one entry by
 * its key, and FormatHelp prints the keys and titles of the entries that can import or export. An
 * entry's importer and exporter factories double as flags: an empty factory means the format
 * cannot go that way, and both lookup and help go by that test.
 */
#include "formats/Registry.h"

#include "formats/CoordsFormat.h"
#include "formats/DxfFormat.h"
#include "formats/FieldFormat.h"
#include "formats/GpsFileFormat.h"
#include "formats/GuidanceFormat.h"
#include "formats/MifFormat.h"
#include "formats/OgrFormat.h"
#include "formats/OldFarmFormat.h"
#include "formats/ShapeFormat.h"
#include "formats/SkyMapperFormat.h"
#include "formats/TvxFormat.h"
#include "formats/VegetationFormat.h"

#include <algorithm>

namespace trevanix {

// The table is a function-local static, built on the first call and kept until the program ends.
// The pointers FindFormat returns into it therefore stay valid, and the order written here is the
// order FormatHelp lists.
const std::vector<FormatEntry>& Formats() {
  // Each entry fills the FormatEntry fields by position: key, title, extensions, filter,
  // exportsToFolder, the two factories, then exportChoosesSystem and importsFolder where they
  // differ from false. Keys must stay distinct, since FindFormat stops at the first match.
  // Extensions may repeat across entries ("csv", "wpt", "shp", "txt", "trk"), so only the key
  // decides the format.
  static const std::vector<FormatEntry> formats = {
      {QStringLiteral("tvx"),
       QStringLiteral("Trevanix Export/Import Files"),
       {QStringLiteral("tvx")},
       QStringLiteral("Trevanix Export/Import Files (*.tvx)|*.tvx"),
       false,
       [] { return std::make_unique<TvxImporter>(); },
       [] { return std::make_unique<TvxExporter>(); }},
      {QStringLiteral("shp"),
       QStringLiteral("ESRI Shape (ArcView / ArcInfo) Files"),
       {QStringLiteral("shp")},
       QStringLiteral("ESRI Shp files (*.SHP)|*.SHP"),
       true,
       [] { return std::make_unique<ShapeImporter>(); },
       [] { return std::make_unique<ShapeExporter>(); }},
      {QStringLiteral("coords"),
       QStringLiteral("Waypoints/General list of coordinates (TXT, CSV Files)"),
       {QStringLiteral("txt"), QStringLiteral("csv")},
       QStringLiteral("Text Files (*.txt,*.csv)|*.txt;*.csv"),
       false,
       [] { return std::make_unique<CoordsImporter>(); },
       {}},
      {QStringLiteral("dxf"),
       QStringLiteral("AutoCad DXF files"),
       {QStringLiteral("dxf")},
       QStringLiteral("AutoCad DXF files (*.DXF)|*.dxf;*.DXF"),
       false,
       [] { return std::make_unique<DxfImporter>(); },
       [] { return std::make_unique<DxfExporter>(); },
       true},
      {QStringLiteral("mif"),
       QStringLiteral("MapInfo Files"),
       {QStringLiteral("mif")},
       QStringLiteral("MapInfo Files (*.MIF)|*.mif;*.MIF"),
       false,
       [] { return std::make_unique<MifImporter>(); },
       {}},
      {QStringLiteral("skm"),
       QStringLiteral("Skymapper (SKM Files)"),
       {QStringLiteral("skm")},
       QStringLiteral("Skymapper files (*.skm)|*.skm"),
       false,
       [] { return std::make_unique<SkyMapperImporter>(); },
       [] { return std::make_unique<SkyMapperExporter>(); }},
      {QStringLiteral("src"),
       QStringLiteral("Farmscan (SRC File)"),
       {QStringLiteral("src")},
       QStringLiteral("Farmscan files (*.src)|*.src"),
       false,
       [] { return std::make_unique<SkyMapperImporter>(true); },
       {}},
      {QStringLiteral("points-csv"),
       QStringLiteral("Generic List of Points (CSV File)"),
       {QStringLiteral("csv")},
       QStringLiteral("CSV files (*.csv)|*.csv"),
       false,
       {},
       [] { return std::make_unique<PointsCsvExporter>(); }},
      {QStringLiteral("pcx"),
       QStringLiteral("Garmin (GRM/TRK/WPT Files)"),
       {QStringLiteral("grm"), QStringLiteral("wpt"), QStringLiteral("trk")},
       QStringLiteral("Garmin files|*.grm;*.wpt;*.trk"),
       false,
       [] { return std::make_unique<Pcx5Importer>(); },
       {}},
      {QStringLiteral("mgwpt"),
       QStringLiteral("Magellan (WPT File)"),
       {QStringLiteral("wpt")},
       QStringLiteral("Magellan Waypoint files|*.wpt;"),
       false,
       [] { return std::make_unique<Pcx5Importer>(); },
       {}},
      {QStringLiteral("mapsource"),
       QStringLiteral("Garmin MapSource Text (TXT Files)"),
       {QStringLiteral("txt")},
       QStringLiteral("MapSource files|*txt"),
       false,
       [] { return std::make_unique<MapSourceTextImporter>(); },
       {}},
      {QStringLiteral("rinex"),
       QStringLiteral("Rinex (LOG/### Files)"),
       {QStringLiteral("log"), QStringLiteral("gdx")},
       QStringLiteral("Rinex Files|*.log;*.0*;*.gdx|All Files (*.*)|*.*"),
       false,
       [] { return std::make_unique<RinexImporter>(); },
       {}},
      {QStringLiteral("flights"),
       QStringLiteral("TraxNav Flight Results"),
       {},
       QString(),
       false,
       [] { return std::make_unique<FlightResultsImporter>(); },
       {},
       false,
       true},
      {QStringLiteral("traxnav"),
       QStringLiteral("TraxNav Project (PRJ/N01 Files)"),
       {QStringLiteral("prj"), QStringLiteral("no1")},
       QStringLiteral("TraxNav Files (*.NO1;*.PRJ)|*.NO1;*.PRJ;"),
       false,
       [] { return std::make_unique<TraxNavProjectImporter>(); },
       {}},
      {QStringLiteral("drop"),
       QStringLiteral("TraxNav Ascii Drop File"),
       {QStringLiteral("drp")},
       QStringLiteral("TraxNav Ascii Drop File (*.DRP;D*.*)|*.DRP;D*.*"),
       false,
       [] { return std::make_unique<DropFileImporter>(); },
       {}},
      {QStringLiteral("soiltrax"),
       QStringLiteral("SoilTrax (SXE Files)"),
       {QStringLiteral("sxe")},
       QStringLiteral("SoilTrax files (*.sxe)|*.sxe"),
       false,
       [] { return std::make_unique<SoilTraxImporter>(); },
       {}},
      {QStringLiteral("fugro"),
       QStringLiteral("Fugro South Africa (OPE/PTS/TRK Files)"),
       {QStringLiteral("pts"), QStringLiteral("ope"), QStringLiteral("trk")},
       QStringLiteral("Fugro|*.pts;*.ope;*.trk"),
       false,
       [] { return std::make_unique<FugroImporter>(); },
       {}},
      {QStringLiteral("oldfarm"),
       QStringLiteral("Windows 3.1 Oakhurst / Harvella Maps"),
       {},
       QString(),
       false,
       [] { return std::make_unique<OldFarmImporter>(); },
       {},
       false,
       true},
      {QStringLiteral("vegetation"),
       QStringLiteral("Queensland Vegetation (SHP Files)"),
       {QStringLiteral("shp")},
       QStringLiteral("Queensland Veg Files (*.SHP)|*.SHP"),
       false,
       [] { return std::make_unique<VegetationImporter>(); },
       {}},
      // Through GDAL: the formats of GIS programs, web maps and hand-held GPS units.
      {QStringLiteral("gpkg"),
       QStringLiteral("GeoPackage"),
       {QStringLiteral("gpkg")},
       QStringLiteral("GeoPackage files (*.gpkg)|*.gpkg;*.GPKG"),
       false,
       [] { return std::make_unique<OgrImporter>(OgrKind::GeoPackage); },
       [] { return std::make_unique<OgrExporter>(OgrKind::GeoPackage); }},
      {QStringLiteral("geojson"),
       QStringLiteral("GeoJSON"),
       {QStringLiteral("geojson"), QStringLiteral("json")},
       QStringLiteral("GeoJSON files (*.geojson,*.json)|*.geojson;*.json;*.GEOJSON;*.JSON"),
       true,
       [] { return std::make_unique<OgrImporter>(OgrKind::GeoJson); },
       [] { return std::make_unique<OgrExporter>(OgrKind::GeoJson); }},
      {QStringLiteral("kml"),
       QStringLiteral("KML (Keyhole Markup Language)"),
       {QStringLiteral("kml")},
       QStringLiteral("KML files (*.kml)|*.kml;*.KML"),
       false,
       [] { return std::make_unique<OgrImporter>(OgrKind::Kml); },
       [] { return std::make_unique<OgrExporter>(OgrKind::Kml); }},
      {QStringLiteral("gpx"),
       QStringLiteral("GPS Exchange Format (GPX)"),
       {QStringLiteral("gpx")},
       QStringLiteral("GPX files (*.gpx)|*.gpx;*.GPX"),
       false,
       [] { return std::make_unique<OgrImporter>(OgrKind::Gpx); },
       [] { return std::make_unique<OgrExporter>(OgrKind::Gpx); }},
  };
  // Only the importsFolder entries ("flights" and "oldfarm") have no extensions and an empty
  // filter, because they read a folder, not a file.
  return formats;
}

// A linear search over a couple of dozen entries; the cost does not matter.
const FormatEntry* FindFormat(const QString& key) {
  // The comparison ignores case, so "SHP" and "GeoJSON" find the "shp" and "geojson" entries.
  for (const FormatEntry& f : Formats())
    if (f.key.compare(key, Qt::CaseInsensitive) == 0) return &f;
  // An unknown or empty key ends here, and callers must check for nullptr.
  return nullptr;
}

// The listing makes two passes over the same entries with the same filter. The first measures the
// keys and the second writes the lines, so the width comes only from formats that are actually
// listed.
QString FormatHelp(bool forImport) {
  // Lines are collected first and joined at the end, so there is no separator after the last line.
  QStringList lines;
  // The key column as wide as the longest key listed, so that the titles line up.
  int width = 0;
  // For imports the widest key is "vegetation", which is 10 characters. For exports it is
  // "points-csv", also 10, since "vegetation" has no exporter and does not count.
  for (const FormatEntry& f : Formats())
    if (forImport ? bool(f.makeImporter) : bool(f.makeExporter)) width = std::max(width, int(f.key.size()));
  // A negative field width in arg pads on the right, which left-aligns the key. With a width of
  // 10, "tvx" is followed by seven spaces, then the two fixed spaces and the title. The suffix is
  // chosen by direction. When exporting, folder exporters get a note: "geojson" writes one file
  // per layer, while the others ("shp" here) write one file set per layer and type. When
  // importing, "flights" and "oldfarm" are marked as taking a folder. Every other case gets an
  // empty suffix.
  for (const FormatEntry& f : Formats())
    if (forImport ? bool(f.makeImporter) : bool(f.makeExporter))
      lines << QStringLiteral("  %1  %2%3")
                   .arg(f.key, -width)
                   .arg(f.title)
                   .arg(!forImport && f.exportsToFolder
                            ? f.key == QLatin1String("geojson")
                                  ? QStringLiteral(" (PATH is a folder: one file per layer)")
                                  : QStringLiteral(" (PATH is a folder: one file set per layer and type)")
                        : forImport && f.importsFolder ? QStringLiteral(" (FILE is a folder)")
                                                       : QString());
  // If no entry passes the filter, the result is an empty string.
  return lines.join(QLatin1Char('\n'));
}

}  // namespace trevanix
