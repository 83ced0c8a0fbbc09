// GeoTIFF placement against GDAL: pictures made by gdal_create (or written here where GDAL
// will not write them), their corners as gdalinfo gives them, and the geographic corners as
// PROJ's cct gives them through pipelines written out in full.
#include "ImagesTestSupport.h"

#include "base/Format.h"

#include <QCoreApplication>

#include <QStandardPaths>

using namespace trevanix;
using namespace trevanix::test;

namespace {

// The outcome of one Georeference call: the result it returned, the image it placed or left
// unplaced, and the report lines it wrote.
struct Placed {
  GeorefResult result;
  TMapImage image;
  QStringList report;
};

// The prompts are scripted and scoped for the call, so any message shown while placing fails the
// check; placing is expected to report errors only through the result. The zone is passed on
// unchanged, -1 unless a caller gives one.
Placed Place(const QString& path, int zone = -1) {
  Placed p;
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  p.result = p.image.Georeference(path, zone, &p.report);
  EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('|').toStdString();
  return p;
}

// One gdal_create fixture for PlacesWhereGdalAndProjSay. A non-empty error marks a row that must
// be refused, and such rows carry no pipeline.
struct TiffRow {
  QString name;
  QStringList options;  // gdal_create options
  QString pipeline;     // from the corners to WGS84 radians; empty when refused
  QString reportLine;   // a line the report holds
  QString error;        // the message that refuses the picture
  double height = 0;    // the height cct gives the corners (1 m where the program shifts AGD84 at 1 m)
};

// Builds a TiffRow with error and height defaulting to empty and 0, so only the refused rows and
// the AGD84 row need to spell them out.
TiffRow Row(QString name, QStringList options, QString pipeline, QString reportLine, QString error = {},
            double height = 0) {
  return {std::move(name), std::move(options), std::move(pipeline), std::move(reportLine), std::move(error), height};
}

std::vector<TiffRow> Rows() {
  std::vector<TiffRow> rows;
  // Formats the corners with three decimals as gdal_create's -a_ullr option, in the order west,
  // north, east, south.
  auto ullr = [](double w, double n, double e, double s) {
    return QStringList{"-a_ullr", QString::number(w, 'f', 3), QString::number(n, 'f', 3), QString::number(e, 'f', 3),
                       QString::number(s, 'f', 3)};
  };
  // One row per zone from 49 to 56, each with the same corners; the code is 283 followed by the
  // zone, so zone 55 gives EPSG:28355, and the expected report line names that zone.
  for (int zone = 49; zone <= 56; ++zone)
    rows.push_back(Row(QString("GDA94 MGA %1").arg(zone),
                       QStringList{"-a_srs", QString("EPSG:283%1").arg(zone)} + ullr(412000, 6231000, 412400, 6230800),
                       MgaPipeline(zone), QString("Projection: GDA / MGA - Zone %1").arg(zone)));
  rows.push_back(Row("GDA2020 MGA 55", QStringList{"-a_srs", "EPSG:7855"} + ullr(500000, 6100000, 500400, 6099800),
                     Gda2020MgaPipeline(55), "Projection: GDA2020 / MGA - Zone 55"));
  // Southern UTM is expected to use the MGA pipeline with its GRS80 ellipsoid replaced by WGS84.
  rows.push_back(Row("WGS84 UTM 55 south", QStringList{"-a_srs", "EPSG:32755"} + ullr(600000, 6100000, 600400, 6099800),
                     MgaPipeline(55).replace("GRS80", "WGS84"), "Projection: WGS84 / UTM - Zone 55"));
  rows.push_back(Row("WGS84 UTM 33 north", QStringList{"-a_srs", "EPSG:32633"} + ullr(400000, 5300000, 400400, 5299800),
                     UtmNorthPipeline(33), "Projection: WGS84 / UTM - Zone 33 North"));
  // The only row that expects cct to give the corners a height of 1 m.
  rows.push_back(Row("AGD84 AMG 55", QStringList{"-a_srs", "EPSG:20355"} + ullr(692000, 6092000, 692400, 6091800),
                     AmgPipeline(55), "Projection: AGD84 / AMG - Zone 55", {}, 1.0));
  rows.push_back(Row("NZMG", QStringList{"-a_srs", "EPSG:27200"} + ullr(2658000, 5990000, 2658400, 5989800),
                     NzmgPipeline(), "Projection: NZMG"));
  rows.push_back(Row("NZGD49 North Island Grid",
                     QStringList{"-a_srs", "EPSG:27291"} + ullr(300000, 400000, 300400, 399800), NorthIslandPipeline(),
                     "Projection: NZGD49 / North Island Grid"));
  // Geographic rows are already in degrees, so the pipeline only converts them to radians; the
  // GDA2020 row appends the GDA2020-to-GDA94 steps after that.
  rows.push_back(Row("WGS84 geographic", QStringList{"-a_srs", "EPSG:4326"} + ullr(150, -33, 150.004, -33.002),
                     "+step +proj=unitconvert +xy_in=deg +xy_out=rad",
                     "Projection Unknown - using ModelTypeGeoGraphic"));
  rows.push_back(Row("GDA2020 geographic", QStringList{"-a_srs", "EPSG:7844"} + ullr(150, -33, 150.004, -33.002),
                     QString("+step +proj=unitconvert +xy_in=deg +xy_out=rad") + kGda2020ToGda94,
                     "Projection Unknown - using ModelTypeGeoGraphic"));
  // Refused rows: no pipeline, a report line that must still appear, and the exact error message.
  rows.push_back(Row("NZTM, unsupported", QStringList{"-a_srs", "EPSG:2193"} + ullr(1700000, 5400000, 1700400, 5399800),
                     {}, "  ProjectedCSType = 2193", "GeoTiff Error: Projection ID 2193 not supported."));
  rows.push_back(Row("AGD66 geographic, unsupported",
                     QStringList{"-a_srs", "EPSG:4202"} + ullr(150, -33, 150.004, -33.002), {},
                     "Projection Unknown - using ModelTypeGeoGraphic",
                     "GeoTiff Error: Geographic coordinate system 4202 not supported."));
  // With no options the picture has no georeference, yet the report still holds the tag listing.
  rows.push_back(Row("no georeference", {}, {}, "---- Tiff Tags", "GeoTiff Error: No Tie Points found"));
  // Big-endian and BigTIFF change only the file layout; the loop checks through tiffdump that each
  // really has that layout.
  rows.push_back(
      Row("big-endian",
          QStringList{"-a_srs", "EPSG:28355", "-co", "ENDIANNESS=BIG"} + ullr(500000, 6100000, 500400, 6099800),
          MgaPipeline(55), "Projection: GDA / MGA - Zone 55"));
  rows.push_back(Row("BigTIFF",
                     QStringList{"-a_srs", "EPSG:28356", "-co", "BIGTIFF=YES"} + ullr(500000, 6100000, 500400, 6099800),
                     MgaPipeline(56), "Projection: GDA / MGA - Zone 56"));
  // A raster of points; its report shows Raster Type = 2 and its corners must still match GDAL's.
  rows.push_back(
      Row("raster of points",
          QStringList{"-a_srs", "EPSG:28355", "-mo", "AREA_OR_POINT=Point"} + ullr(500000, 6100000, 500400, 6099800),
          MgaPipeline(55), "  Raster Type = 2"));
  return rows;
}

}  // namespace

// Each fixture is checked with libtiff's and libgeotiff's own dumps first, so that a row tests
// what its name says.
TEST(GeoTiff, PlacesWhereGdalAndProjSay) {
  QTemporaryDir dir;
  int i = 0;
  for (const TiffRow& row : Rows()) {
    const std::string what = row.name.toStdString();
    // Each row gets its own file, t0.tif, t1.tif and so on.
    const QString path = GdalCreate(QDir(dir.path()), QString("t%1.tif").arg(i++), row.options);
    const QString dump = RunTool("tiffdump", {path}).out;
    // The two layout words must appear in the dump for their own row and for no other.
    const bool big = row.name == "big-endian", bigTiff = row.name == "BigTIFF";
    EXPECT_EQ(dump.contains("big-endian"), big) << what;
    EXPECT_EQ(dump.contains("BigTIFF"), bigTiff) << what;
    const QString geo = RunTool("listgeo", {path}).out;
    // Only projected rows whose second option is an EPSG code are checked with listgeo; mid(5)
    // strips "EPSG:", so EPSG:28355 must show as PCS = 28355. The row with no options is skipped
    // by the size check.
    if (row.options.size() > 1 && row.options[1].startsWith("EPSG:") && !row.name.contains("geographic")) {
      EXPECT_TRUE(geo.contains("PCS = " + row.options[1].mid(5))) << what << geo.toStdString();
    }

    const Placed p = Place(path);
    // The source is geotiff whether the picture is placed or refused.
    EXPECT_EQ(p.result.source, "geotiff") << what;
    EXPECT_TRUE(p.report.contains(row.reportLine)) << what << "\n" << p.report.join('\n').toStdString();
    if (!row.error.isEmpty()) {
      EXPECT_EQ(p.result.error, row.error) << what;
      EXPECT_FALSE(p.image.IsPlaced()) << what;
      // The report's last line repeats the error without its "GeoTiff Error: " prefix, after
      // "ERROR: ".
      EXPECT_EQ(p.report.last(), "ERROR: " + row.error.mid(QString("GeoTiff Error: ").size())) << what;
      continue;
    }
    ASSERT_TRUE(p.result.placed()) << what << ": " << p.result.error.toStdString();
    // The test expects every picture GdalCreate makes here to be 40 by 20 pixels.
    EXPECT_EQ(p.image.PixelWidth(), 40);
    EXPECT_EQ(p.image.PixelHeight(), 20);
    // Whatever the file's own system, the placed image is held in WGS84.
    EXPECT_EQ(p.image.CoordSystem, mcWGS84);
    ExpectSaneBounds(p.image, what);
    // The corners as read are GDAL's exactly (a raster of points included: its tie point is a
    // pixel centre, half a pixel inside the corner).
    const std::optional<TMapRect> gdal = GdalCorners(path);
    // sourceRect keeps the corners in the file's own system, and they must equal GDAL's to 1e-6.
    ASSERT_TRUE(gdal) << what;
    EXPECT_NEAR(p.result.sourceRect.West, gdal->West, 1e-6) << what;
    EXPECT_NEAR(p.result.sourceRect.North, gdal->North, 1e-6) << what;
    EXPECT_NEAR(p.result.sourceRect.East, gdal->East, 1e-6) << what;
    EXPECT_NEAR(p.result.sourceRect.South, gdal->South, 1e-6) << what;
    // Converted within a centimetre of PROJ (the grids' own series against PROJ's).
    ExpectCornersNear(p.image.Bounds, CctCorners(row.pipeline, *gdal, row.height), 0.01, what);
    // A placed picture's report ends with its bounds, north and west first and then south and
    // east.
    EXPECT_EQ(p.report.last(), Format("NW  (%f,%f) -> (%f,%f)", {p.image.Bounds.North, p.image.Bounds.West,
                                                                 p.image.Bounds.South, p.image.Bounds.East}));
  }
}

// GDA2020 coordinates of a place lie about 1.5 to 1.8 m north-east of its GDA94 ones: the same
// numbers read as GDA2020 land that far south-west of where they land as GDA94.
TEST(GeoTiff, Gda2020IsShiftedOntoGda94) {
  QTemporaryDir dir;
  // The same four numbers are read once as GDA94 and once as GDA2020, so any difference in
  // placement comes from the datum shift alone.
  const QStringList ullr{"-a_ullr", "500000", "6100000", "500400", "6099800"};
  const Placed gda94 = Place(GdalCreate(QDir(dir.path()), "a.tif", QStringList{"-a_srs", "EPSG:28355"} + ullr));
  const Placed gda2020 = Place(GdalCreate(QDir(dir.path()), "b.tif", QStringList{"-a_srs", "EPSG:7855"} + ullr));
  ASSERT_TRUE(gda94.result.placed() && gda2020.result.placed());
  const TMapRect& a = gda94.image.Bounds;
  const TMapRect& b = gda2020.image.Bounds;
  // The accepted distance, 1.3 to 1.9 m, is a little wider than the 1.5 to 1.8 m stated above; the
  // two comparisons that follow require the GDA2020 corner to lie west and south of the GDA94 one.
  const double apart = MetresApart(a.West, a.North, b.West, b.North);
  EXPECT_GT(apart, 1.3);
  EXPECT_LT(apart, 1.9);
  EXPECT_LT(b.West, a.West);
  EXPECT_LT(b.North, a.North);
}

// A northern UTM zone is not an MGA zone 10,000 km south: the picture lands in Europe.
TEST(GeoTiff, NorthernUtmLandsNorthOfTheEquator) {
  QTemporaryDir dir;
  const Placed p = Place(GdalCreate(QDir(dir.path()), "n.tif",
                                    {"-a_srs", "EPSG:32633", "-a_ullr", "400000", "5300000", "400400", "5299800"}));
  ASSERT_TRUE(p.result.placed()) << p.result.error.toStdString();
  EXPECT_NEAR(p.image.Bounds.North, 47.84, 0.01);
  EXPECT_NEAR(p.image.Bounds.West, 13.66, 0.01);
}

// Tie points that are not the upper-left pixel: the first one with its pixel position places
// the picture, as GDAL places it. Tie points without a pixel scale (ground control points) are
// refused, and GDAL gives them no rectangle either.
TEST(GeoTiff, TiePointsWithTheirPixelPositions) {
  QTemporaryDir dir;
  // scale holds three pixel sizes; ties holds six numbers per tie point, the pixel position and
  // then the ground position. With 10 m pixels, the first row's tie at pixel (100, 50) on 501000,
  // 6099500 puts the corner at 501000 - 1000 = 500000 and 6099500 + 500 = 6100000.
  struct Row {
    const char* name;
    std::vector<double> scale, ties;
    const char* error;
  };
  const Row rows[] = {
      {"one tie point inside", {10, 10, 0}, {100, 50, 0, 501000, 6099500, 0}, nullptr},
      {"several, the first inside",
       {10, 10, 0},
       {10, 10, 0, 500100, 6099900, 0, 30, 15, 0, 500300, 6099850, 0, 0, 0, 0, 500000, 6100000, 0},
       nullptr},
      {"several without a scale",
       {},
       {0, 0, 0, 500000, 6100000, 0, 40, 0, 0, 500400, 6100000, 0, 0, 20, 0, 500000, 6099800, 0},
       "GeoTiff Error: No Scale information - infers that image is not linear - i.e. Not orthorectified"},
  };
  int i = 0;
  for (const Row& r : rows) {
    // Each row is written both little- and big-endian, and tiffdump confirms which.
    for (bool bigEndian : {false, true}) {
      const QString path = QDir(dir.path()).filePath(QString("tp%1.tif").arg(i++));
      // The key 3072 carries the code 28355, which listgeo must then report as the PCS.
      WriteBytes(path, BuildTiff(40, 20, GeoFields(r.scale, r.ties, {{1024, 1}, {1025, 1}, {3072, 28355}}), bigEndian));
      const QString dump = RunTool("tiffdump", {path}).out;
      ASSERT_TRUE(dump.contains(bigEndian ? "big-endian" : "little-endian")) << dump.toStdString();
      ASSERT_TRUE(RunTool("listgeo", {path}).out.contains("PCS = 28355")) << r.name;
      const Placed p = Place(path);
      const std::optional<TMapRect> gdal = GdalCorners(path);
      // For a refused row GDAL must give no rectangle either.
      if (r.error) {
        EXPECT_EQ(p.result.error, r.error) << r.name;
        EXPECT_FALSE(gdal) << r.name;
        continue;
      }
      ASSERT_TRUE(p.result.placed()) << r.name << ": " << p.result.error.toStdString();
      ASSERT_TRUE(gdal) << r.name;
      // Every placed row is laid out so that its upper-left corner comes to 500000, 6100000.
      EXPECT_NEAR(p.result.sourceRect.West, 500000, 1e-6) << r.name;
      EXPECT_NEAR(p.result.sourceRect.North, 6100000, 1e-6) << r.name;
      EXPECT_NEAR(p.result.sourceRect.West, gdal->West, 1e-6) << r.name;
      EXPECT_NEAR(p.result.sourceRect.North, gdal->North, 1e-6) << r.name;
      EXPECT_NEAR(p.result.sourceRect.East, gdal->East, 1e-6) << r.name;
      EXPECT_NEAR(p.result.sourceRect.South, gdal->South, 1e-6) << r.name;
    }
  }
}

TEST(GeoTiff, RefusalsOfTheKeyDirectory) {
  QTemporaryDir dir;
  const std::vector<double> scale{10, 10, 0}, tie{0, 0, 0, 500000, 6100000, 0};
  struct Row {
    const char* name;
    std::vector<TiffField> fields;
    const char* error;
  };
  const Row rows[] = {
      {"only a user-defined projection", GeoFields(scale, tie, {{1024, 1}, {3072, 32767}}), "Projection ID not found."},
      {"no model type", GeoFields(scale, tie, {{3072, 28355}}), "Model definition not found."},
      {"geocentric model", GeoFields(scale, {0, 0, 0, 500000, 6100000, 0}, {{1024, 3}, {3072, 28355}}),
       "File does not contain a supported model."},
      {"no scale", GeoFields({0, 0, 0}, tie, {{1024, 1}, {3072, 28355}}),
       "No Scale information - infers that image is not linear - i.e. Not orthorectified"},
      {"no key directory", {{33550, 12, scale, {}}, {33922, 12, tie, {}}}, "No key directory found"},
      {"half a tie point", GeoFields(scale, {0, 0, 0, 500000}, {{1024, 1}, {3072, 28355}}),
       "No Coordinates (TiePoints) found."},
      {"northern UTM code of no zone", GeoFields(scale, tie, {{1024, 1}, {3072, 32661}}),
       "Projection ID 32661 not supported."},
      {"feet", GeoFields(scale, tie, {{1024, 1}, {3072, 28355}, {3076, 9002}}),
       "Linear units 9002 not supported with projection ID 28355."},
      {"outside the zone", GeoFields(scale, {0, 0, 0, 5000000, 6100000, 0}, {{1024, 1}, {3072, 28355}}),
       "5000000.000 6100000.000 lies outside the valid range for MGA94 zone 55"},
  };
  // Every row rewrites the same k.tif; each must be refused with the given text after the "GeoTiff
  // Error: " prefix and leave the image unplaced.
  for (const Row& r : rows) {
    const QString path = QDir(dir.path()).filePath("k.tif");
    WriteBytes(path, BuildTiff(40, 20, r.fields));
    const Placed p = Place(path);
    EXPECT_EQ(p.result.error, QString("GeoTiff Error: ") + r.error) << r.name;
    EXPECT_FALSE(p.image.IsPlaced()) << r.name;
  }
}

// The report names every directory entry and the keys; with errors shown (the desktop's Ctrl
// key) it is written to the user's data folder, and the error is shown.
TEST(GeoTiff, ReportGoesToTheDataFolder) {
  QTemporaryDir dir;
  // The data folder is redirected into the temporary directory, and the organisation and
  // application names are set because they form part of the data location, so the report lands
  // inside the temporary directory.
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
  QCoreApplication::setOrganizationName("Tallorin");
  QCoreApplication::setApplicationName("Mapping");
  const QString path = dir.filePath("r.tif");
  WriteBytes(path,
             BuildTiff(40, 20, GeoFields({10, 10, 0}, {0, 0, 0, 1700000, 5400000, 0}, {{1024, 1}, {3072, 2193}})));
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  TMapImage image;
  QStringList report;
  // The third argument shows errors, so the refusal reaches the prompts as exactly one message.
  EXPECT_FALSE(image.ReadGeoTIFF(path, &report, true));
  EXPECT_EQ(prompts.messages, QStringList{"GeoTiff Error: Projection ID 2193 not supported."});
  const QString written = GeoTiffReportPath();
  EXPECT_TRUE(written.startsWith(dir.filePath("data") + "/")) << written.toStdString();
  const QByteArray text = ReadBytes(written);
  // The file holds exactly the report lines, each ending in a newline.
  EXPECT_EQ(QString::fromUtf8(text), report.join('\n') + '\n');
  EXPECT_TRUE(std::any_of(report.begin(), report.end(), [](const QString& l) {
    // section('=', 4) takes the text after the fourth '=', the offset of the six tie values, which
    // must be greater than 8.
    return l.startsWith("  tag=33922  | type=12  | len=6  | offset=") && l.section('=', 4).toLongLong() > 8;
  })) << report.join('\n').toStdString();
  // The key count of 2 matches the two keys given to GeoFields.
  EXPECT_TRUE(report.contains("  DirVer: 1  Revision: 1.0  # Keys:2"));
  EXPECT_TRUE(report.contains("  Model Type = 1"));
  EXPECT_TRUE(report.contains("  ProjectedCSType = 2193"));
  EXPECT_TRUE(report.contains("  Pixel (0.00,0.00) --> World (1700000.00, 5400000.00)"));
  // Without errors shown nothing is written.
  QFile::remove(written);
  prompts.messages.clear();
  // With no report list and errors not shown, the read still fails but prompts nothing and writes
  // no file.
  EXPECT_FALSE(image.ReadGeoTIFF(path, nullptr, false));
  EXPECT_TRUE(prompts.messages.isEmpty());
  EXPECT_FALSE(QFile::exists(written));
}
