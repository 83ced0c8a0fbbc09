// Makes the seed corpus of every harness from the test fixtures: shapefiles written by
// ogr2ogr from the GeoJSON fixtures (with their index and table), their tables alone, .tvx
// files exported from what they import, the NMEA logs, and coordinate lines of the survey
// stations.
//
//   fuzz_seeds FOLDER     (FOLDER/<harness>/ receives the seeds)
#include "FuzzSupport.h"

#include "MapChecks.h"
#include "gps/GarminLink.h"
#include "gps/GarminUsbPacket.h"

#include "base/Errors.h"
#include "base/Progress.h"
#include "formats/ShapeFormat.h"
#include "formats/TvxFormat.h"
#include "geo/CoordSystems.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <cstdio>
#include <cstring>

using namespace trevanix;
using namespace trevanix::fuzz;

namespace {

// Root of the test fixtures, fixed when the program is built; every fixture path below is built on
// it.
const QString kData = QStringLiteral(TREVANIX_TEST_DATA);
// Output root, set at the start of main before any seed is written; each harness's seeds go in a
// folder of this root named after the harness.
QDir gOut;
// Counts the seeds written, for the closing report.
int gWritten = 0;

// Writes one seed as gOut/<harness>/<name>. main has already made one folder for each kTargets
// entry, so harness must be one of those names.
void Seed(const QString& harness, const QString& name, const std::string& bytes) {
  // The count rises after the write returns, so it counts only the seeds actually handed to
  // WriteFile.
  WriteFile(gOut.filePath(harness + QLatin1Char('/') + name), bytes);
  ++gWritten;
}

// Reads a whole file as raw bytes. Any failure to open ends the program with status 1, so callers
// never check the result.
std::string Slurp(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "fuzz_seeds: cannot read %s\n", qPrintable(path));
    std::exit(1);
  }
  const QByteArray b = f.readAll();
  // The size is passed explicitly, so bytes after a NUL in binary files such as .shp and .tif are
  // kept.
  return std::string(b.constData(), size_t(b.size()));
}

// A shapefile of a fixture, made by ogr2ogr.
QString MakeShapefile(const QString& geojson, const QString& folder) {
  // completeBaseName drops only the last suffix, so "a.b.geojson" gives "a.b", and the .shp takes
  // that name inside folder.
  const QString name = QFileInfo(geojson).completeBaseName();
  const QString shp = folder + QLatin1Char('/') + name + QStringLiteral(".shp");
  QProcess p;
  // The ENCODING layer option makes ogr2ogr write the attribute table in the CP1252 code page.
  p.start(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), QStringLiteral("-lco"),
                                      QStringLiteral("ENCODING=CP1252"), shp, geojson});
  // The wait is two minutes. A timeout, a crash, a nonzero exit or a failure to start the tool
  // ends the whole run, because seeds made from a partial shapefile would mislead the fuzzer.
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "fuzz_seeds: ogr2ogr failed on %s: %s\n", qPrintable(geojson),
                 p.readAllStandardError().constData());
    std::exit(1);
  }
  // ogr2ogr writes the .shx and .dbf beside this .shp with the same base name, and main reads them
  // from there.
  return shp;
}

// A file of another format made by ogr2ogr from a fixture.
std::string OgrFile(const QString& geojson, const QString& out, const QStringList& format) {
  // Removed first so that the bytes read back come from this run and not from an earlier fixture's
  // file at the same path.
  QFile::remove(out);
  QProcess p;
  // ogr2ogr takes the destination before the source, so out and geojson follow the format options
  // in that order.
  p.start(QStringLiteral("ogr2ogr"), format + QStringList{out, geojson});
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "fuzz_seeds: ogr2ogr failed on %s: %s\n", qPrintable(geojson),
                 p.readAllStandardError().constData());
    std::exit(1);
  }
  return Slurp(out);
}

// The .tvx text of what a shapefile imports into a map of the system.
std::string TvxOf(const QString& shp, TMapCoordSystem system, int zone, const QString& folder) {
  // Runs the real shapefile import into a fresh map in the given system and zone, then the real
  // .tvx export of exactly the layers that import produced. The seeds therefore hold text the
  // writer really emits.
  TMapManager& manager = FuzzManager();
  FuzzPrompts prompts;
  ScopedPrompts scoped(prompts);
  NullProgress progress;
  // The map is created outside the try. On an exception the program exits, so Destroy is only
  // reached on success.
  TMap* map = TMap::Create(manager);
  map->SetCoordSystem(system);
  map->SetZone(zone);
  ImportTarget target;
  target.map = map;
  std::string text;
  try {
    // s.layers limits the export to the layers this import created.
    const ImportSummary s = ShapeImporter().read(shp, target, prompts, progress);
    ExportRequest what;
    what.map = map;
    what.layers = s.layers;
    // The same path serves every call. It is read back at once, before any later call writes it
    // again.
    const QString path = folder + QStringLiteral("/seed.tvx");
    TvxExporter().write(path, what, progress);
    text = Slurp(path);
  } catch (const Exception& e) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", qPrintable(e.message()));
    std::exit(1);
  }
  // Destroyed only after the text has been read.
  map->Destroy();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  // Must be set before the first Seed call, since Seed resolves every path against it.
  gOut = QDir(QFile::decodeName(argv[1]));
  for (size_t i = 0; i < kTargetCount; ++i) {
    const QString sub = QString::fromLatin1(kTargets[i].name);
    // Each harness folder is emptied first, so a fixture that was removed or renamed leaves no
    // stale seed behind. The replay runs every file in the folder.
    QDir(gOut.filePath(sub)).removeRecursively();  // seeds of an older fixture set go
    // mkpath returns false when the folder cannot be made, and the run stops with status 1 before
    // any seed is written.
    if (!gOut.mkpath(sub)) {
      std::fprintf(stderr, "fuzz_seeds: cannot create %s\n", qPrintable(gOut.filePath(sub)));
      return 1;
    }
  }
  // Intermediate files such as shapefiles, drawings and TIFFs go here, apart from the seed
  // folders.
  const QString work = ScratchDir() + QStringLiteral("/seeds");
  QDir().mkpath(work);

  // Shapefiles, their tables and what they give as .tvx files.
  for (const QFileInfo& json :
       QDir(kData + QStringLiteral("/formats")).entryInfoList({QStringLiteral("*.geojson")}, QDir::Files, QDir::Name)) {
    // The GDAL formats' fixture mixes geometry types, which one shapefile cannot hold.
    if (json.fileName().startsWith(QLatin1String("ogr_"))) continue;
    // One shapefile per fixture; its three parts feed the shapefile, dbf and tvx seeds.
    const QString shp = MakeShapefile(json.filePath(), work);
    // chopped(4) removes ".shp", leaving the common base path of the .shx and .dbf.
    const QString base = shp.chopped(4), name = json.completeBaseName();
    const std::string main = Slurp(shp), index = Slurp(base + QStringLiteral(".shx")),
                      table = Slurp(base + QStringLiteral(".dbf"));
    // Only the fixture named "projected" is treated as grid data, and that changes the third
    // choice byte.
    const bool grid = name == QLatin1String("projected");
    // Choice bits: 0 index, 1 table, 2 UTF-8 code page, 3-4 map system, 5-7 coordinate answer.
    for (const uint8_t choice : {uint8_t(0x03), uint8_t(0x02 | 1 << 3), uint8_t(0x07 | (grid ? 2 << 5 : 3 << 3))}) {
      // By the bit layout above, 0x03 means index and table; 0x0A means table only, with map
      // system 1. The third byte is 0x47 for the grid fixture (index, table, UTF-8, coordinate
      // answer 2) and 0x1F otherwise (index, table, UTF-8, map system 3).
      std::string seed(1, char(choice));
      AppendPiece(seed, main);
      AppendPiece(seed, index);
      // The table is added bare and last, after the two framed pieces.
      seed += table;
      // The choice goes into the name as two lower-case hex digits, so fixture "points" with
      // choice 0x0A gives "points-0a".
      Seed(QStringLiteral("shapefile"), QStringLiteral("%1-%2").arg(name).arg(choice, 2, 16, QLatin1Char('0')), seed);
    }
    // The dbf harness gets the table alone; its first byte is 0 here and 1 for the "-utf8" twin.
    Seed(QStringLiteral("dbf"), name, std::string(1, '\0') + table);
    Seed(QStringLiteral("dbf"), name + QStringLiteral("-utf8"), std::string(1, '\1') + table);
    // .tvx choice: 0 WGS84, 2 MGA94 zone 55.
    Seed(QStringLiteral("tvx"), name, std::string(1, '\0') + TvxOf(shp, mcWGS84, 0, work));
    // The second .tvx seed comes from an import into MGA94 zone 55 and carries choice 2, so its
    // coordinates are grid metres.
    Seed(QStringLiteral("tvx"), name + QStringLiteral("-mga"), std::string(1, '\2') + TvxOf(shp, mcMGA94, 55, work));
    // DXF and MIF drawings of the fixture. Choice: bits 0-1 the map's system, 2-3 the answer.
    const std::string dxf = OgrFile(json.filePath(), work + QStringLiteral("/seed.dxf"),
                                    {QStringLiteral("-skipfailures"), QStringLiteral("-f"), QStringLiteral("DXF")});
    // The same DXF bytes are seeded twice, differing only in the choice byte 0 or 1.
    Seed(QStringLiteral("dxf"), name, std::string(1, '\0') + dxf);
    Seed(QStringLiteral("dxf"), name + QStringLiteral("-mga"), std::string(1, '\1') + dxf);
    // The MIF driver writes a .mid beside the .mif, and OgrFile removes only the .mif, so the .mid
    // left by the previous fixture is removed here.
    QFile::remove(work + QStringLiteral("/seed.mid"));
    const std::string mif =
        OgrFile(json.filePath(), work + QStringLiteral("/seed.mif"),
                {QStringLiteral("-skipfailures"), QStringLiteral("-f"), QStringLiteral("MapInfo File"),
                 QStringLiteral("-dsco"), QStringLiteral("FORMAT=MIF")});
    // As with DXF, one MIF seed per choice byte 0 and 1.
    Seed(QStringLiteral("mif"), name, std::string(1, '\0') + mif);
    Seed(QStringLiteral("mif"), name + QStringLiteral("-mga"), std::string(1, '\1') + mif);
  }
  // An R12 drawing with polylines, a block placed twice, a text and a circle, in grid metres.
  Seed(
      QStringLiteral("dxf"), QStringLiteral("r12-grid"),
      std::string(1, '\1') +
          "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nGATE\n 10\n0\n 20\n0\n  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n4\n"
          " 21\n0\n  0\nENDBLK\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nPOLYLINE\n  8\nFences\n 66\n1\n 10\n0\n 20\n0\n"
          " 70\n1\n  0\nVERTEX\n  8\nFences\n 10\n500000\n 20\n6000000\n 42\n0.5\n  0\nVERTEX\n  8\nFences\n 10\n500100\n"
          " 20\n6000000\n  0\nVERTEX\n  8\nFences\n 10\n500100\n 20\n6000100\n  0\nSEQEND\n  0\nINSERT\n  8\nGates\n  2\nGATE\n"
          " 10\n500050\n 20\n6000000\n 50\n90\n  0\nINSERT\n  8\nGates\n  2\nGATE\n 10\n500100\n 20\n6000050\n 41\n2\n"
          "  0\nTEXT\n  8\nNames\n 10\n500010\n 20\n6000010\n 40\n5\n  1\nHome %%d\n  0\nCIRCLE\n  8\nTanks\n 62\n5\n"
          " 10\n500020\n 20\n6000020\n 40\n3\n  0\nENDSEC\n  0\nEOF\n");
  // A MIF file with every object and clause, its lines ended by line feeds alone.
  Seed(
      QStringLiteral("mif"), QStringLiteral("clauses"),
      std::string(1, '\0') +
          "Version 300\nCharset \"WindowsLatin1\"\nColumns 1\n  name Char(20)\nData\n\nRegion 2\n  4\n147 -35\n147 -35.1\n"
          "147.1 -35.1\n147 -35\n  3\n147.02 -35.02\n147.02 -35.05\n147.05 -35.05\n    Pen (2,2,16711680)\n"
          "    Brush (2,65280)\nPline\n3\n147 -35\n147.1 -35.1\n147.2 -35\n    Pen (1,5,255)\nPLINE MULTIPLE 2\n  2\n"
          "147 -35\n147.1 -35.1\n  2\n147.2 -35.2\n147.3 -35.3\nLine 147 -35 147.1 -35.1\nPoint 147.5 -35.5\n"
          "    Symbol (35,0,12)\nRect 147 -35 147.1 -35.1\nRoundrect 147 -35 147.1 -35.1\n0.01\nEllipse 147 -35 147.1 -35.1\n"
          "Text \"He said \"\"hi\"\"\"\n    147 -35 147.01 -34.99\n    Font (\"Times New Roman\",3,0,255)\n    Angle 30\n");

  // SkyMapper files in grid metres of both kinds, and a Farmscan spray map. Choice: bits 0-1
  // the map's system, bit 2 Farmscan.
  const std::string skm =
      "Map,Trevanix,600000,6100000,1000,UTM55\r\nLayer,0,Paddocks,True\r\nPolygon,0,Paddocks\r\n"
      "PolyPoint,600000,6100000\r\nPolyPoint,600300,6100000\r\nPolyPoint,600300,6100200\r\nLine,0,Paddocks\r\n"
      "LinePoint,600000,6099900\r\nLinePoint,600400,6099900\r\nPoint,0,\"Bore, east\",600100,6100100\r\n"
      "Text,0,Dam,600200,6100050,12,0123456,Arial\r\nLayer,0,Default,True\r\nText,0,Gate,600250,6100050,10,Red,Arial\r\n";
  // Choice 0: the map's system is 0 and the file is read as SkyMapper, not Farmscan.
  Seed(QStringLiteral("skymapper"), QStringLiteral("utm"), std::string(1, '\0') + skm);
  // Keeps everything from the first CRLF on and replaces only the header line. The body is the
  // same; the header names AMG55 with zero origin and scale. Choice 1.
  Seed(QStringLiteral("skymapper"), QStringLiteral("amg-mga"),
       std::string(1, '\1') + "Map,Trevanix,0,0,0,AMG55" + skm.substr(skm.find("\r\n")));
  // Choice 4 sets bit 2 alone, so this text is read as Farmscan with map system 0.
  Seed(QStringLiteral("skymapper"), QStringLiteral("farmscan"),
       std::string(1, '\4') +
           "SPRAYMAP,UTM55\nboundarypoint,600000,6100000\nboundarypoint,600100,6100000\nboundarypoint,600100,6100100\n"
           "point,0,Tank,600050,6100050\nboundarypoint,601000,6101000\nboundarypoint,601100,6101000\n");
  // GPS unit files. Choice: bit 0 MapSource text, bits 1-2 the map's system.
  for (const char* format : {"DMS", "DM", "DEG"}) {
    // Each format writes the same position in its own notation: 27°30'00" = 27°30.000' = 27.5°
    // south, and 153°15' = 153.25° east.
    const std::string f(format);
    const std::string at = f == "DMS" ? "S273000.0 E1531500.0" : f == "DM" ? "S2730.000 E15315.000" : "S27.5 E153.25";
    // The three PCX5 seeds take choice 0 and are named "pcx5-DMS", "pcx5-DM" and "pcx5-DEG".
    Seed(QStringLiteral("gpsfile"), QStringLiteral("pcx5-") + QString::fromLatin1(format),
         std::string(1, '\0') + "H  SOFTWARE NAME & VERSION\r\nM  G WGS 84 121 +0.0e+00\r\nU  LAT LON " + f +
             "\r\nW  BORE1  " + at + " 01-JAN-00 00:00:00 -9999\r\nT  " + at + "\r\nT  " + at + "\r\nH  X\r\n");
  }
  // Choice 2 gives the map's system 1 (bits 1-2) and leaves bit 0 clear, so the file is not read
  // as MapSource text. Its lines end in bare line feeds.
  Seed(QStringLiteral("gpsfile"), QStringLiteral("pcx5-utm"),
       std::string(1, '\2') +
           "M  G WGS 84 121\nU  UTM\nW  A  55H 600000 6100000\nT  55H 600000 6100000\n"
           "T  55H 600100 6100100\n");
  // One waypoint line separated by commas and one by spaces, both under choice 0.
  Seed(QStringLiteral("gpsfile"), QStringLiteral("magellan"),
       std::string(1, '\0') + "WPT,2730.000,S,15315.000,E,0,M,BORE1,,a\r\nWPT 2736.000 S 15306.000 E 0 M GATE\r\n");
  // Bit 0 set: MapSource text. Positions mix degrees-minutes, degrees-minutes-seconds, decimal
  // degrees and a UTM grid point.
  Seed(QStringLiteral("gpsfile"), QStringLiteral("mapsource"),
       std::string(1, '\1') +
           "Grid\tLat/Lon hddd\r\nDatum\tWGS 84\r\n\r\nWaypoint\tBORE 1\tnorth, paddock\tUser Waypoint\tS27 30.741 "
           "E153 01.541\t\r\nWaypoint\tGATE\t\t\tS27.5 E153.25\r\n\r\nTrack\tT1\r\n\r\nTrackpoint\tS27 30 0.000 "
           "E153 0 0.000\r\nTrackpoint\t56 J 500988 6957075\t\t\t\r\nTrackpoint\tS27.52 E153.03\r\n");

  // Guidance files. flights: choice bits 0-1 the map's system, bits 2-6 every n-th; rinex: the system.
  {
    // Builds one record: sync bytes of 0xFB, a type byte, then a 48-byte payload. For sync 2 the
    // record is 2 + 1 + 48 = 51 bytes.
    auto record = [](int sync, uint8_t type, int32_t lat, int32_t lon, uint16_t speed, bool drop) {
      std::string r(size_t(sync), '\xFB');
      r += char(type);
      std::string p(48, '\0');
      // Writes width bytes low byte first. speed 3000 = 0x0BB8 becomes B8 0B at payload offsets 19
      // and 20; negative lat and lon are stored as their two's-complement 32-bit patterns.
      auto put = [&](int at, uint32_t v, int width) {
        for (int i = 0; i < width; ++i) p[size_t(at + i)] = char((v >> (8 * i)) & 0xFF);
      };
      put(0, 720000, 4);
      put(4, uint32_t(lat), 4);
      put(8, uint32_t(lon), 4);
      put(19, speed, 2);
      p[36] = drop ? 1 : 0;
      // These two payload bytes are always the same values, whatever the arguments.
      p[40] = '\xFB', p[41] = '\x03';
      return r + p;
    };
    // Choice 4 means map system 0 with every n-th = 1. The records vary the sync count, the drop
    // flag and the type, and the last is cut to 30 of its 51 bytes, so the file ends mid-record.
    Seed(QStringLiteral("flights"), QStringLiteral("mixed"),
         std::string(1, '\4') + record(2, 3, -27500000, 151900000, 3000, false) +
             record(1, 3, -27501000, 151901000, 3000, true) + record(2, 7, -27000000, 153000000, 5000, false) +
             record(2, 3, -27502000, 151902000, 2700, false) +
             record(2, 3, -27503000, 151903000, 3000, false).substr(0, 30));
  }
  // Choice 1 is the map's system. The text mixes comma and space separators, and gives one
  // boundary point in grid metres with a zone.
  Seed(QStringLiteral("rinex"), QStringLiteral("sections"),
       std::string(1, '\1') +
           "// log\n$OPERATION:,BOUNDARIES\n1,151.9,-27.5,0\n2,151.91,-27.5,0\n3,400000,6960000,56\n+\n"
           "$OPERATION:,WEEDMAPPING\n1 151.95 -27.6 0 0 2\n2 151.96 -27.61 0 0 2\n+\n"
           "$OPERATION:,WAYPOINTS\nBore 1,-27.55,151.92\n");

  // fieldfile: choice bits 0-1 the map's system, bits 2-3 SoilTrax, Fugro .pts, .ope, .trk.
  Seed(QStringLiteral("fieldfile"), QStringLiteral("soiltrax"),
       std::string(1, '\1') +
           "$paddock:,North\n$operation:,waypoints\nBore,-27.55,151.92\n$endlayer:\n$operation:,soil samples\n"
           "1,a,b,S1,c,d,-27.56,151.93\n$endlayer:\n$operation:,boundary\n1,400000,6960000,56\n"
           "2,400100,6960000,56\n3,400100,6960100,56\n+,1,Home\n");
  // Choice 0x04 gives kind 1 (Fugro .pts) and system 0. The SoilTrax seed above uses 0x01: kind 0,
  // system 1.
  Seed(QStringLiteral("fieldfile"), QStringLiteral("fugro-pts"),
       std::string(1, '\4') + "h\n1,-27.55,151.92,12.5,abc;Tree 12;x\n2,-27.56,151.93,0,one\n");
  // Choice 0x09 is binary 1001: kind 2 (.ope) in bits 2-3 and system 1 in bits 0-1.
  Seed(QStringLiteral("fieldfile"), QStringLiteral("fugro-ope"),
       std::string(1, '\x09') + "h\n0,6160000,600000,0,x,a;Dam;b\n1,6160000,600100,0\n2,6160100,600100,0\n");
  // Choice 0x0C is binary 1100: kind 3 (.trk) and system 0.
  Seed(QStringLiteral("fieldfile"), QStringLiteral("fugro-trk"),
       std::string(1, '\x0C') + "h\n1,-27.5,151.9,3\n2,-27.51,151.91,4\n");

  // XML table documents: the reference document of the writer, and one of another schema with
  // values of every kind, an unknown table and column, a duplicate key and a value over lines.
  Seed(QStringLiteral("xmltable"), QStringLiteral("two-tables"),
       Slurp(kData + QStringLiteral("/backup/two-tables.xml")));
  // The xmltable seeds carry no choice byte; the document starts at the first byte.
  Seed(
      QStringLiteral("xmltable"), QStringLiteral("drift"),
      "<?xml version=\"1.0\"?>\r\n<root>\r\n  <SourceVersion>5.6.8</SourceVersion>\r\n  <tables>\r\n    <Maps>\r\n"
      "      <record>\r\n        <MapID>7</MapID>\r\n        <Description>A &amp; B &lt;c&gt;\r\nsecond</Description>\r\n"
      "        <CreatedOn>05/04/2006 10:11:12</CreatedOn>\r\n        <Zone>2.5</Zone>\r\n        <Old>x</Old>\r\n"
      "      </record>\r\n      <record>\r\n        <MapID>7</MapID>\r\n      </record>\r\n    </Maps>\r\n"
      "    <Points3d>\r\n      <record>\r\n        <ObjectID>1</ObjectID>\r\n        <PointID>0</PointID>\r\n"
      "        <X>147.5</X>\r\n        <Y>-35.25</Y>\r\n        <Z>0</Z>\r\n      </record>\r\n      <record>\r\n"
      "        <ObjectID>1</ObjectID>\r\n        <PointID>1</PointID>\r\n        <X>147.6</X>\r\n        <Y>-35.3</Y>\r\n"
      "        <Z>0</Z>\r\n        <Ring>1</Ring>\r\n      </record>\r\n    </Points3d>\r\n    <Images>\r\n      <record>\r\n"
      "        <ImageID>1</ImageID>\r\n        <Image>AP88</Image>\r\n        <Transparent>True</Transparent>\r\n"
      "      </record>\r\n    </Images>\r\n    <Unknown>\r\n      <record>\r\n        <A>1</A>\r\n      </record>\r\n"
      "    </Unknown>\r\n  </tables>\r\n</root>\r\n");

  // A unit's side of a Garmin download: every stuffing case, a long record, a damaged frame
  // and garbage between frames.
  {
    // Two bytes, low first: le16(370) = 0x0172 gives 72 01.
    auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF)); };
    // The literal "noise" sits between two frames, so the reader must find the next frame after
    // bytes that are no frame.
    QByteArray unit = EncodeGarminFrame(gpAck, QByteArray::fromHex("0a00")) +
                      EncodeGarminFrame(gpAck, QByteArray::fromHex("fe00")) +
                      EncodeGarminFrame(gpProductData, le16(111) + le16(370) + "Unit 0123456" + QByteArray(1, '\0')) +
                      EncodeGarminFrame(gpProtocolArray, QByteArray::fromHex("500000416400446d00")) + "noise" +
                      EncodeGarminFrame(gpRecords, le16(3));
    // One waypoint in each of three record types, each named after its type's number.
    for (const TGarminRecordType t : {TGarminRecordType::D109, TGarminRecordType::Generic, TGarminRecordType::D110}) {
      QByteArray r = EncodeGarminWaypoint(t, {QStringLiteral("tank %1").arg(int(t)), -35.000001, 148.1 + int(t)});
      // Writes a 0x10, 0x03 pair into the record data after the record is encoded and before it is
      // framed, so the framing has to stuff those bytes.
      r[t == TGarminRecordType::Generic ? 6 : 24] = 0x10;
      r[t == TGarminRecordType::Generic ? 7 : 25] = 0x03;
      unit += EncodeGarminFrame(gpWaypoint, r);
    }
    QByteArray longRecord = EncodeGarminWaypoint(TGarminRecordType::D109, {QStringLiteral("long"), 1, 2});
    // The first 57 bytes of a D109 record, followed by 198 bytes of 0x10, give a 255-byte body in
    // which every byte after the start needs stuffing.
    longRecord = longRecord.left(57) + QByteArray(198, '\x10');
    unit += EncodeGarminFrame(gpWaypoint, longRecord);
    QByteArray damaged = EncodeGarminFrame(gpWaypoint, QByteArray(20, 'a'));
    // Changed after framing, so this frame's bytes no longer match what the encoder produced. The
    // transfer-complete frame follows it.
    damaged[6] = 'b';
    unit += damaged + EncodeGarminFrame(gpTransferComplete, le16(7));
    // The two seeds differ only in their first byte, 0 or 5, and are named "download0" and
    // "download5".
    for (const char cut : {'\0', '\5'})
      Seed(QStringLiteral("garmin"), QStringLiteral("download%1").arg(int(cut)),
           std::string(1, cut) + unit.toStdString());
  }

  // A unit's side of a download on USB: session start, product, protocols, "data available",
  // waypoints in two record types and the end, then a packet cut short.
  {
    auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF)); };
    // Wraps data in an application-layer USB packet with the given id.
    auto app = [](int id, const QByteArray& d) {
      return EncodeGarminUsbPacket(kGarminUsbApplication, uint16_t(id), d);
    };
    // Two protocol-layer packets come first, then the product, protocol array and record count at
    // the application layer.
    QByteArray unit =
        EncodeGarminUsbPacket(kGarminUsbProtocolLayer, gupSessionStarted, QByteArray::fromHex("78563412")) +
        EncodeGarminUsbPacket(kGarminUsbProtocolLayer, gupDataAvailable) +
        app(gpProductData, le16(111) + le16(370) + "Unit Software 3.70" + QByteArray(1, '\0')) +
        app(gpProtocolArray, QByteArray::fromHex("500000416400446d00")) + app(gpRecords, le16(3));
    for (const TGarminRecordType t : {TGarminRecordType::D109, TGarminRecordType::Generic, TGarminRecordType::D108})
      unit += app(gpWaypoint, EncodeGarminWaypoint(t, {QStringLiteral("tank %1").arg(int(t)), -35.000001, 148.1}));
    // An id with no meaning to the reader, placed before the end of the transfer.
    unit += app(0x1234, "unknown id") + app(gpTransferComplete, le16(7));
    // Choice bytes 0 and 3 give "download0" and "download3".
    for (const char cut : {'\0', '\3'})
      Seed(QStringLiteral("garminusb"), QStringLiteral("download%1").arg(int(cut)),
           std::string(1, cut) + unit.toStdString());
    // A waypoint packet of 60 bytes of data, cut to the first 40 bytes of the encoded packet, so
    // the stream ends inside it. Choice 1.
    Seed(QStringLiteral("garminusb"), QStringLiteral("truncated"),
         std::string(1, '\1') + (unit + app(gpWaypoint, QByteArray(60, 'w')).left(40)).toStdString());
  }

  // NMEA logs, cut in two ways.
  for (const QFileInfo& log :
       QDir(kData + QStringLiteral("/gps")).entryInfoList({QStringLiteral("*.nmea")}, QDir::Files, QDir::Name))
    for (const char cut : {'\0', '\7'}) {
      // The nmea and simulation harnesses get the same bytes under the same cut byte, named after
      // the log plus "0" or "7".
      Seed(QStringLiteral("nmea"), log.completeBaseName() + QString::number(int(cut)),
           std::string(1, cut) + Slurp(log.filePath()));
      // The same logs as simulation lines, the clock moving 1 ms or 281 ms a read.
      Seed(QStringLiteral("simulation"), log.completeBaseName() + QString::number(int(cut)),
           std::string(1, cut) + Slurp(log.filePath()));
    }

  // Coordinate lines of the survey stations: geographic (latitude, longitude columns) and grid
  // (zone, easting, northing columns), between the pairs the command serves.
  std::string geographic, grid;
  for (const QString& line :
       QString::fromStdString(Slurp(kData + QStringLiteral("/geo/geo.csv"))).split(QLatin1Char('\n'))) {
    // Only lines of exactly three fields are kept; a header of three fields passes too.
    const QStringList f = line.trimmed().split(QLatin1Char(','));
    // Column 2 is written before column 1, so the line reads longitude then latitude.
    if (f.size() == 3) geographic += (f[2] + QLatin1Char(' ') + f[1] + QLatin1Char('\n')).toStdString();
  }
  for (const QString& line :
       QString::fromStdString(Slurp(kData + QStringLiteral("/geo/grid.csv"))).split(QLatin1Char('\n'))) {
    const QStringList f = line.trimmed().split(QLatin1Char(','));
    // Only four-field lines are kept. Columns 2, 3 and 1 are written in that order: easting,
    // northing, zone.
    if (f.size() == 4)
      grid += (f[2] + QLatin1Char(' ') + f[3] + QLatin1Char(' ') + f[1] + QLatin1Char('\n')).toStdString();
  }
  // Besides valid points, this has a comma-separated line, an out-of-range easting and a line that
  // is no number.
  const std::string zone55 =
      "273741.297 5796489.777\n228854.052,5828259.038\n800000 6126956.936\n1e9 6e6\nnot a position\n";
  const std::string newZealand = "174.7762 -41.2865\n172.6362 -43.5321\n2659000 5989000\n";
  // One convert seed: the source and target system with zone, the lines to convert and the seed's
  // file name.
  struct Pair {
    int fromSystem, fromZone, toSystem, toZone;
    const std::string* lines;
    const char* name;
  };
  const Pair pairs[] = {
      {mcGDA94, 0, mcMGA94, 0, &geographic, "gda-mga"},    {mcWGS84, 0, mcAMG84, 0, &geographic, "wgs-amg"},
      {mcGDA94, 0, mcMGA94, 55, &geographic, "gda-mga55"}, {mcMGA94, 0, mcGDA94, 0, &grid, "mga-gda"},
      {mcMGA94, 0, mcAMG84, 0, &grid, "mga-amg"},          {mcAMG84, 0, mcWGS84, 0, &grid, "amg-wgs"},
      {mcMGA94, 55, mcMGA94, 56, &zone55, "mga55-mga56"},  {mcAGD84, 0, mcGDA94, 0, &geographic, "agd-gda"},
      {mcGDA94, 0, mcNZMG, 0, &newZealand, "gda-nzmg"},    {mcNZMG, 0, mcWGS84, 0, &newZealand, "nzmg-wgs"},
  };
  for (const Pair& p : pairs) {
    // ConvertSystemIndex maps a system and zone to the harness's index, and a negative value means
    // the harness has no such entry. Each index is written as a single byte.
    const int from = ConvertSystemIndex(p.fromSystem, p.fromZone), to = ConvertSystemIndex(p.toSystem, p.toZone);
    if (from < 0 || to < 0) {
      std::fprintf(stderr, "fuzz_seeds: the convert harness has no system for %s\n", p.name);
      return 1;
    }
    // Two choice bytes, source then target, come before the lines.
    Seed(QStringLiteral("convert"), QString::fromLatin1(p.name), std::string{char(from), char(to)} + *p.lines);
  }
  // GeoTIFFs made by gdal_create: the grids and datums placed, byte orders, BigTIFF, a raster
  // of points, a code not supported and a picture without georeference.
  struct TiffSeed {
    const char* name;
    QStringList options;
  };
  // -a_ullr takes upper-left x and y, then lower-right x and y: 80 m by 40 m over the 8 × 4
  // raster, giving 10 m pixels. The wgs84 case gives 0.008/8 = 0.001° pixels.
  const QStringList mgaCorners{QStringLiteral("-a_ullr"), QStringLiteral("500000"), QStringLiteral("6100000"),
                               QStringLiteral("500080"), QStringLiteral("6099960")};
  auto srs = [](const char* code) { return QStringList{QStringLiteral("-a_srs"), QString::fromLatin1(code)}; };
  // The "plain" entry gets no options, so its TIFF has no spatial reference and no corners.
  const TiffSeed tiffs[] = {
      {"mga55", srs("EPSG:28355") + mgaCorners},
      {"mga55-big-endian",
       srs("EPSG:28355") + mgaCorners + QStringList{QStringLiteral("-co"), QStringLiteral("ENDIANNESS=BIG")}},
      {"mga55-bigtiff",
       srs("EPSG:28355") + mgaCorners + QStringList{QStringLiteral("-co"), QStringLiteral("BIGTIFF=YES")}},
      {"mga55-points",
       srs("EPSG:28355") + mgaCorners + QStringList{QStringLiteral("-mo"), QStringLiteral("AREA_OR_POINT=Point")}},
      {"gda2020-mga55", srs("EPSG:7855") + mgaCorners},
      {"utm33-north",
       srs("EPSG:32633") + QStringList{QStringLiteral("-a_ullr"), QStringLiteral("400000"), QStringLiteral("5300000"),
                                       QStringLiteral("400080"), QStringLiteral("5299960")}},
      {"wgs84", srs("EPSG:4326") + QStringList{QStringLiteral("-a_ullr"), QStringLiteral("150"), QStringLiteral("-33"),
                                               QStringLiteral("150.008"), QStringLiteral("-33.004")}},
      {"north-island",
       srs("EPSG:27291") + QStringList{QStringLiteral("-a_ullr"), QStringLiteral("300000"), QStringLiteral("400000"),
                                       QStringLiteral("300080"), QStringLiteral("399960")}},
      {"nztm",
       srs("EPSG:2193") + QStringList{QStringLiteral("-a_ullr"), QStringLiteral("1700000"), QStringLiteral("5400000"),
                                      QStringLiteral("1700080"), QStringLiteral("5399960")}},
      {"plain", {}},
  };
  for (const TiffSeed& t : tiffs) {
    const QString out = work + QStringLiteral("/seed.tif");
    // All TIFFs share one path; the old one is removed so the bytes read are this run's.
    QFile::remove(out);
    QProcess p;
    p.start(
        QStringLiteral("gdal_create"),
        QStringList{QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("GTiff"), QStringLiteral("-outsize"),
                    QStringLiteral("8"), QStringLiteral("4"), QStringLiteral("-bands"), QStringLiteral("1")} +
            t.options + QStringList{out});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
      std::fprintf(stderr, "fuzz_seeds: gdal_create failed for %s: %s\n", t.name, p.readAllStandardError().constData());
      return 1;
    }
    // geotiff seeds have no choice byte.
    Seed(QStringLiteral("geotiff"), QString::fromLatin1(t.name), Slurp(out));
  }

  // Pictures (choice bits 0-1: 0 TIFF, 1 bitmap, 2 JPEG; bit 2: read window by window): an RGB
  // and a grey TIFF by GDAL, a bitmap and a JPEG by Qt.
  for (const int bands : {3, 1}) {
    const QString out = work + QStringLiteral("/picture.tif");
    QFile::remove(out);
    QProcess p;
    p.start(QStringLiteral("gdal_create"),
            QStringList{QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("GTiff"),
                        QStringLiteral("-outsize"), QStringLiteral("9"), QStringLiteral("5"), QStringLiteral("-bands"),
                        QString::number(bands), QStringLiteral("-burn"), QStringLiteral("77"), out});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
      std::fprintf(stderr, "fuzz_seeds: gdal_create failed: %s\n", p.readAllStandardError().constData());
      return 1;
    }
    const std::string tif = Slurp(out);
    Seed(QStringLiteral("picture"), QStringLiteral("tif-%1").arg(bands), std::string(1, '\0') + tif);
    // Bit 2 set (choice 4): the same TIFF is read window by window.
    Seed(QStringLiteral("picture"), QStringLiteral("tif-%1-windowed").arg(bands), std::string(1, '\4') + tif);
  }
  {
    QImage checker(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) checker.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFFC02020u);
    for (const auto& [format, choice] : {std::pair<const char*, char>{"BMP", '\1'}, {"JPG", '\2'}}) {
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      // Encoded into memory; the save result is not checked.
      checker.save(&buffer, format);
      // BMP goes with choice 1 and JPG with choice 2, as files "bmp" and "jpg".
      Seed(QStringLiteral("picture"), QString::fromLatin1(format).toLower(),
           std::string(1, choice) + std::string(bytes.constData(), size_t(bytes.size())));
    }
  }

  // Georeference files beside a picture (choice byte: 0 header, 1 grid bitmap, 2 world file,
  // 3 ER Mapper header, 4 scaled bitmap).
  const std::pair<const char*, std::string> texts[] = {
      {"tvm", std::string(1, '\0') +
                  "$Trevanix\r\n\r\nGlobal\r\n{\r\n  Description=\" Home paddock\"\r\n  Transparent=True\r\n}\r\n\r\n"
                  "Coordinates\r\n{\r\n  Datum=MGA94\r\n  East=500080\r\n  West=500000\r\n  North=6100000\r\n"
                  "  South=6099960\r\n  Zone=55\r\n}\r\n"},
      {"gbm", std::string(1, '\1') + "[CoordSystem]\r\nGrid=AMG55\r\n \r\n[Coords]\r\nTop=6092000\r\nLeft=692000\r\n"
                                     "Bottom=6091960\r\nRight=692080\r\nmPerPix=10\r\n"},
      {"bpw-mga", std::string(1, '\2') + "10\n0\n0\n-10\n500005\n6099995\n"},
      {"bpw-degrees", std::string(1, '\2') + "0.001\n0\n0\n-0.001\n150.0005\n-33.0005\n"},
      {"bpw-nzmg", std::string(1, '\2') + "10\n0\n0\n-10\n2658005\n5989995\n"},
      {"ers", std::string(1, '\3') +
                  "DatasetHeader Begin\n\tCoordinateSpace Begin\n\t\tDatum\t= \"GDA94\"\n\t\tProjection\t= \"MGA55\"\n"
                  "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tNrOfLines\t= 4\n\t\tNrOfCellsPerLine\t= 8\n"
                  "\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n"
                  "\t\tRegistrationCoord Begin\n\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6100000\n"
                  "\t\tRegistrationCoord End\n\tRasterInfo End\nDatasetHeader End\n"},
  };
  // Each text already starts with its choice byte, so it is written unchanged.
  for (const auto& [name, bytes] : texts) Seed(QStringLiteral("georef"), QString::fromLatin1(name), bytes);
  // Scaled bitmaps of 8 x 4 pixels: plain, and extended with pixel data at 1111 and 2200.
  for (const uint32_t offset : {0u, 1111u, 2200u}) {
    // With no offset the pixels follow a 14-byte file header, a 40-byte info header and a
    // 256-entry palette: 14 + 40 + 1024 = 1078.
    const uint32_t dataAt = offset ? offset : 1078;
    // 8 × 4 pixels at one byte each add 32 bytes after the pixel start.
    std::string b(dataAt + 32, '\0');
    auto u32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B', b[1] = 'M';
    // Fields in the standard BMP header: file size at 2, pixel offset at 10, info-header size at
    // 14, width at 18, height at 22.
    u32(2, uint32_t(b.size())), u32(10, dataAt), u32(14, 40), u32(18, 8), u32(22, 4);
    // One plane at byte 26 and 8 bits per pixel at byte 28, stored as 16-bit fields.
    b[26] = 1, b[28] = 8;
    const float pixel = 10.0f;
    uint32_t bits;
    std::memcpy(&bits, &pixel, 4);
    // With no offset, the float and the two numbers go into the header's reserved bytes at 6 and
    // its resolution fields at 38 and 42. With an offset they sit at 1078-1089, in the gap before
    // the pixels.
    u32(offset ? 1078 : 6, bits), u32(offset ? 1082 : 38, 692000), u32(offset ? 1086 : 42, 6092000);
    // Choice 4 for every scaled bitmap, named "bitmap-0", "bitmap-1111" and "bitmap-2200".
    Seed(QStringLiteral("georef"), QStringLiteral("bitmap-%1").arg(offset), std::string(1, '\4') + b);
  }

  // Palette files: the shipped ones, and lines of every kind the reader skips.
  for (const QFileInfo& f : QDir(QStringLiteral(TREVANIX_DATA_DIR "/palettes"))
                                .entryInfoList({QStringLiteral("*.tvp")}, QDir::Files, QDir::Name))
    Seed(QStringLiteral("palette"), f.completeBaseName().replace(QLatin1Char(' '), QLatin1Char('-')),
         Slurp(f.absoluteFilePath()));
  // The last line has no line ending, so the reader must handle a final line without a terminator.
  Seed(QStringLiteral("palette"), QStringLiteral("odd-lines"),
       "$TrevanixPalette\r\nrgb=1,10,20,30\nRgb=2, 11 ,21,31\r\nRGB=3,12,22\r\nRGB=300,1,1,1\r\nRGB=-1,1,1,1\r\n"
       "RGB=5,256,0,0\r\nRGB=6,1x,2,3\r\nRGB=\r\nRG\r\nRGB=255,7,8,9");
  // A header and settings with no RGB line at all.
  Seed(QStringLiteral("palette"), QStringLiteral("no-lines"), "$TrevanixPalette\r\nVersion=768\r\nSize=256\r\n");

  // gWritten counts every Seed call, across all harnesses.
  std::printf("fuzz_seeds: %d seeds in %s\n", gWritten, qPrintable(gOut.path()));
  return 0;
}
