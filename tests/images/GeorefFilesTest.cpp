// World files, ER Mapper headers, the header and grid bitmap files and scaled bitmaps: which
// file places a picture, where, and the exact message of each refusal.
#include "ImagesTestSupport.h"

#include "images/ScaledBitmap.h"

#include <QImage>

using namespace trevanix;
using namespace trevanix::test;

namespace {

// Owns a temporary directory that is deleted with the Folder, so each test starts with no world
// file, header or bitmap beside its pictures and leaves none behind.
class Folder {
public:
  // Joins a name onto the temporary directory; AgreesWithGdal passes an empty name to get the
  // folder itself for GDAL to write into.
  QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
  // Writes the text as Latin-1 bytes and replaces any earlier file of that name, so a loop can
  // rewrite one sidecar per row; the returned path is what tests substitute into expected
  // messages.
  QString text(const QString& name, const QString& content) const {
    WriteBytes(path(name), content.toLatin1());
    return path(name);
  }
  // A grey picture of w x h pixels, written by Qt in the format of its extension.
  QString picture(const QString& name, int w = 40, int h = 20) const {
    // The default 40 x 20 matches the 40 cells by 20 lines that Ers writes, and the world-file
    // cases below work out their corners from this size.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::gray);
    // A failed save is reported with the file's name, but the path is still returned.
    EXPECT_TRUE(image.save(path(name))) << name.toStdString();
    return path(name);
  }

private:
  QTemporaryDir dir_;
};

// Gathers what one Georeference call produced together with every message shown and question asked
// on the way, so a test can check all of them after the call.
struct Outcome {
  GeorefResult result;
  TMapImage image;
  QStringList messages, questions;
};

// Places a picture with scripted answers (a zone text, false for Cancel).
Outcome Place(const QString& picture, std::vector<ScriptedPrompts::Reply> replies = {}) {
  Outcome o;
  ScriptedPrompts prompts;
  // Replies are queued in order, and each question asked takes the next one: a zone text, true or
  // false for a yes/no question, or Cancelled.
  for (auto& r : replies) prompts.reply(r);
  // While the scope lives, the questions and messages raised during Georeference go to the
  // scripted prompts instead of a dialog.
  ScopedPrompts scope(prompts);
  o.result = o.image.Georeference(picture, -1);
  o.messages = prompts.messages;
  o.questions = prompts.questions;
  // A reply left over means fewer questions were asked than scripted; for example, a zone answer
  // given for an NZMG file would fail here.
  EXPECT_TRUE(prompts.replies.empty()) << picture.toStdString() << ": an answer was not asked for";
  return o;
}

// Arguments follow the line order of a world file: x pixel size, the two rotation terms, y pixel
// size, then the position of the upper-left pixel centre. Seventeen significant digits give back
// every double exactly. For example, World(0.5, 0, 0, -0.5, 500000.25, 6100000.25) describes
// 0.5-unit pixels with the first centre at 500000.25, 6100000.25.
QString World(double a, double d, double b, double e, double c, double f) {
  return QString("%1\n%2\n%3\n%4\n%5\n%6\n")
      .arg(a, 0, 'g', 17)
      .arg(d, 0, 'g', 17)
      .arg(b, 0, 'g', 17)
      .arg(e, 0, 'g', 17)
      .arg(c, 0, 'g', 17)
      .arg(f, 0, 'g', 17);
}

}  // namespace

// ---- world files -------------------------------------------------------------------------------

// The last two numbers of a world file are the centre of the upper-left pixel (as GDAL reads
// them); the picture's corner lies half a pixel out from there. Read as the corner itself, the
// picture would sit half a pixel north-west of where it belongs.
TEST(WorldFile, CornerIsHalfAPixelOutsideTheFirstCentre) {
  Folder f;
  const QString jpg = f.picture("p.jpg");
  f.text("p.jgw", World(0.5, 0, 0, -0.5, 500000.25, 6100000.25));
  // Projected coordinates do not name a zone, so exactly one zone question is expected, and "55"
  // answers it.
  const Outcome o = Place(jpg, {QString("55")});
  ASSERT_TRUE(o.result.placed()) << o.result.error.toStdString();
  EXPECT_EQ(o.result.source, "jgw");
  EXPECT_EQ(o.questions.size(), 1);
  const std::optional<TMapRect> gdal = GdalCorners(jpg);
  ASSERT_TRUE(gdal);
  // The corner lies half a pixel outside the first centre: 500000.25 - 0.5 / 2 = 500000 and
  // 6100000.25 + 0.25 = 6100000.5.
  EXPECT_DOUBLE_EQ(gdal->West, 500000);
  EXPECT_DOUBLE_EQ(gdal->North, 6100000.5);
  EXPECT_DOUBLE_EQ(o.result.sourceRect.West, gdal->West);
  EXPECT_DOUBLE_EQ(o.result.sourceRect.North, gdal->North);
  // East and South come from the picture size: 500000 + 40 * 0.5 = 500020 and 6100000.5 - 20 * 0.5
  // = 6099990.5.
  EXPECT_DOUBLE_EQ(o.result.sourceRect.East, gdal->East);
  EXPECT_DOUBLE_EQ(o.result.sourceRect.South, gdal->South);
  EXPECT_DOUBLE_EQ(o.result.sourceRect.West - 500000.25, -0.25);  // exactly half a pixel from C
  // The geographic bounds must match PROJ's conversion of GDAL's corners through the zone 55 MGA
  // pipeline.
  ExpectCornersNear(o.image.Bounds, CctCorners(MgaPipeline(55), *gdal), 0.01, "jgw");
  EXPECT_EQ(o.image.Zone, 55);
}

TEST(WorldFile, TheFirstOfJpwJpegwJgwAndBpwForBitmaps) {
  Folder f;
  const QString jpg = f.picture("p.jpg");
  f.text("p.jpw", World(0.5, 0, 0, -0.5, 500000.25, 6100000.25));
  f.text("p.JPEGW", World(0.5, 0, 0, -0.5, 510000.25, 6100000.25));
  f.text("p.jgw", World(0.5, 0, 0, -0.5, 520000.25, 6100000.25));
  // Each pass deletes the world file it read, which exposes the next one, so the loop shows the
  // order of preference. The upper-case .JPEGW is still found and is reported in lower case.
  for (const char* expected : {"jpw", "jpegw", "jgw"}) {
    const Outcome o = Place(jpg, {QString("55")});
    EXPECT_EQ(o.result.source, expected);
    // Each west edge is its C value less half a pixel, 0.25. These subtractions are exact in
    // binary, so plain equality holds.
    EXPECT_EQ(o.result.sourceRect.West, QString(expected) == "jpw"     ? 500000
                                        : QString(expected) == "jpegw" ? 510000
                                                                       : 520000);
    QFile::remove(o.result.file);
  }
  // A bitmap reads only its .bpw; a JPEG never does.
  const QString bmp = f.picture("q.bmp");
  // Degrees with 0.0001 pixels: West = 150.00005 - 0.00005 = 150. The sibling .jgw written next is
  // ignored for a bitmap.
  f.text("q.bpw", World(0.0001, 0, 0, -0.0001, 150.00005, -33.00005));
  f.text("q.jgw", World(0.5, 0, 0, -0.5, 500000.25, 6100000.25));
  const Outcome b = Place(bmp);
  EXPECT_EQ(b.result.source, "bpw");
  EXPECT_NEAR(b.image.Bounds.West, 150, 1e-12);
  // A JPEG with only a .bpw beside it finds no georeference at all.
  f.picture("r.jpg");
  f.text("r.bpw", World(0.5, 0, 0, -0.5, 500000.25, 6100000.25));
  EXPECT_EQ(Place(f.path("r.jpg")).result.error, "No georeference found for " + f.path("r.jpg"));
}

TEST(WorldFile, SystemZoneRotationAndRefusals) {
  struct Row {
    const char* name;
    QString content;
    std::vector<ScriptedPrompts::Reply> replies;
    const char* error;  // nullptr: placed; "": cancelled
    int system;         // the frame expected: mcWGS84, mcNZMG or mcMGA94
  };
  // A placeholder that each expected error replaces with the path of the world file actually read.
  const QString file = "FILE";
  // Worked cases: with 1-unit pixels, C = 1950000 puts the corner at 1949999.5, which is outside
  // zone 55. The 1e-9 rotation terms are tolerated as noise, but 0.4 and -0.3 are refused.
  // Infinity counts as non-numeric. A positive e is refused as mirrored. An empty error marks a
  // cancelled zone question.
  const Row rows[] = {
      {"degrees are geographic, no zone asked",
       World(0.0001, 0, 0, -0.0001, 150.00005, -33.00005),
       {},
       nullptr,
       mcWGS84},
      {"1950000.5 is NZMG without a question", World(1, 0, 0, -1, 1950000.5, 5800000.5), {}, nullptr, mcNZMG},
      {"1950000 is MGA: the zone is asked, and 1950000 is no position of zone 55",
       World(1, 0, 0, -1, 1950000, 5800000),
       {QString("55")},
       "1949999.500 5800000.500 lies outside the valid range for MGA94 zone 55",
       mcMGA94},
      {"rounding noise in the rotation terms",
       World(0.5, 1e-9, -1e-9, -0.5, 500000.25, 6100000.25),
       {QString("55")},
       nullptr,
       mcMGA94},
      {"0.4 turns the picture",
       World(1, 0.4, 0, -1, 500000.5, 6100000.5),
       {},
       "The file FILE indicates the image is rotated - rotated images are not supported.",
       0},
      {"-0.3 too",
       World(1, 0, -0.3, -1, 500000.5, 6100000.5),
       {},
       "The file FILE indicates the image is rotated - rotated images are not supported.",
       0},
      {"five lines",
       "1\n0\n0\n-1\n500000\n",
       {},
       "Failed to decode coordinates from the file FILE\rIt has insufficient data (expected 6 lines)",
       0},
      {"a word",
       "1\n0\n0\n-1\nfive hundred\n6100000\n",
       {},
       "Failed to decode coordinates from the file FILE\rIt contains non-numeric data",
       0},
      {"infinity",
       "1\n0\n0\n-1\ninf\n6100000\n",
       {},
       "Failed to decode coordinates from the file FILE\rIt contains non-numeric data",
       0},
      {"upside down",
       World(1, 0, 0, 1, 500000.5, 6100000.5),
       {},
       "The file FILE places the image mirrored or upside down (the pixel width must be positive and the pixel height negative)",
       0},
      {"zone cancelled", World(1, 0, 0, -1, 500000.5, 6100000.5), {ScriptedPrompts::Cancelled{}}, "", 0},
      {"zone not a number",
       World(1, 0, 0, -1, 500000.5, 6100000.5),
       {QString("fifty")},
       "'fifty' is not a valid integer value",
       0},
  };
  Folder f;
  // One picture serves every row; only its p.jgw changes.
  const QString jpg = f.picture("p.jpg");
  for (const Row& r : rows) {
    // Overwriting p.jgw on each row keeps an earlier row's content from leaking into the next.
    const QString world = f.text("p.jgw", r.content);
    const Outcome o = Place(jpg, r.replies);
    // Refusals travel back in result.error and are never shown as messages by Georeference itself.
    EXPECT_TRUE(o.messages.isEmpty()) << r.name;
    if (!r.error) {
      ASSERT_TRUE(o.result.placed()) << r.name << ": " << o.result.error.toStdString();
      ExpectSaneBounds(o.image, r.name);
      const std::optional<TMapRect> gdal = GdalCorners(jpg);
      ASSERT_TRUE(gdal);
      EXPECT_NEAR(o.result.sourceRect.West, gdal->West, 1e-9) << r.name;
      EXPECT_NEAR(o.result.sourceRect.North, gdal->North, 1e-9) << r.name;
      // Degrees need only a unit conversion to radians; NZMG and MGA rows go through their own
      // projections.
      const QString pipeline = r.system == mcWGS84  ? QString("+step +proj=unitconvert +xy_in=deg +xy_out=rad")
                               : r.system == mcNZMG ? NzmgPipeline()
                                                    : MgaPipeline(55);
      ExpectCornersNear(o.image.Bounds, CctCorners(pipeline, o.result.sourceRect), 0.01, r.name);
      // Only the MGA rows ask for a zone; geographic and NZMG files place themselves without a
      // question.
      EXPECT_EQ(o.questions.size(), r.system == mcMGA94 ? 1 : 0) << r.name;
    } else if (QString(r.error).isEmpty()) {
      EXPECT_TRUE(o.result.cancelled) << r.name;
      EXPECT_FALSE(o.image.IsPlaced()) << r.name;
    } else {
      // The message names the world file's full path where the row says FILE.
      EXPECT_EQ(o.result.error, QString(r.error).replace("FILE", world)) << r.name;
      EXPECT_FALSE(o.image.IsPlaced()) << r.name;
    }
  }
  // The program's reader shows the refusal.
  f.text("p.jgw", "1\n0\n0\n-1\n500000\n");
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  TMapImage image;
  // Set to the picture's 40 x 20 by hand, since this object never loads the picture.
  image.Width = 40, image.Height = 20;
  // ReadGeoreference returns true even when refused: it shows the refusal as a message and leaves
  // the image unplaced.
  EXPECT_TRUE(image.ReadGeoreference(jpg));
  EXPECT_EQ(prompts.messages, QStringList{"Failed to decode coordinates from the file " + f.path("p.jgw") +
                                          "\rIt has insufficient data (expected 6 lines)"});
  EXPECT_FALSE(image.IsPlaced());
}

// ---- ER Mapper headers ---------------------------------------------------------------------------

namespace {

// Builds an ER Mapper header around the caller's CoordinateSpace body. The defaults describe 40
// cells by 20 lines of 10 units registered at 500000, 6100000, so a placed header spans 400 by 200
// units. Later arguments replace the raster, cell and registration blocks by position.
QString Ers(const QString& coordinateSpace, const QString& raster = "NrOfLines = 20\n NrOfCellsPerLine = 40\n",
            const QString& cell = "Xdimension = 10\n Ydimension = 10\n",
            const QString& registration = "Eastings = 500000\n Northings = 6100000\n") {
  return "DatasetHeader Begin\n Version = \"6.0\"\n CoordinateSpace Begin\n" + coordinateSpace +
         " CoordinateSpace End\n RasterInfo Begin\n CellType = Unsigned8BitInteger\n" + raster + " CellInfo Begin\n " +
         cell + " CellInfo End\n RegistrationCoord Begin\n " + registration +
         " RegistrationCoord End\n RasterInfo End\nDatasetHeader End\n";
}

}  // namespace

TEST(ErsFile, ProjectionFormsAndEveryRefusal) {
  struct Row {
    const char* name;
    QString content;
    std::vector<ScriptedPrompts::Reply> replies;
    QString pipeline;  // placed: the expected frame
    QString error;     // refused: the message after "Error reading attached .ERS file : "
    double height = 0;
  };
  // An AMG header on the AGD84 datum, reused by the rows that need a valid projection so they can
  // fail on something else.
  const QString amg = "  Datum = \"AGD84\"\n  Projection = \"TMAMG54\"\n";
  // Worked case for the last row: 4294967295 lines of 10 units put South at 6100000 - 42949672950
  // = -42943572950 and East at 500000 + 400 = 500400, so it is refused by range. "Error Line"
  // quotes the offending line, or "(finished reading file)" when the fault shows only after the
  // whole file is read. A quoted comma stays in the value and an unquoted one ends it; both still
  // read as zone 55.
  const Row rows[] = {
      {"TMAMG54", Ers(amg), {}, AmgPipeline(54), {}, 1.0},
      {"SUTM55", Ers("  Projection = \"SUTM55\"\n"), {}, MgaPipeline(55), {}, 0},
      {"MGA56 on GDA94", Ers("  Datum = \"GDA94\"\n  Projection = \"MGA56\"\n"), {}, MgaPipeline(56), {}, 0},
      {"MGA55 on GDA2020", Ers("  Datum = \"GDA2020\"\n  Projection = \"MGA55\"\n"), {}, Gda2020MgaPipeline(55), {}, 0},
      {"NUTM33 is north",
       Ers("  Projection = NUTM33\n", "NrOfLines = 20\n NrOfCellsPerLine = 40\n", "Xdimension = 10\n Ydimension = 10\n",
           "Eastings = 400000\n Northings = 5300000\n"),
       {},
       UtmNorthPipeline(33),
       {},
       0},
      {"a quoted value keeps its comma", Ers("  Projection = \"SUTM55, south\"\n"), {}, MgaPipeline(55), {}, 0},
      {"an unquoted comma ends the value", Ers("  Projection = SUTM55,south\n"), {}, MgaPipeline(55), {}, 0},
      {"comments are no keys",
       Ers("# Projection = \"TMAMG54\"\n  Projection = \"SUTM55\"\n"),
       {},
       MgaPipeline(55),
       {},
       0},
      {"zone 0 is asked", Ers("  Projection = \"MGA0\"\n"), {QString("55")}, MgaPipeline(55), {}, 0},
      {"GEODETIC",
       Ers("  Projection = \"GEODETIC\"\n"),
       {},
       {},
       "Unidentified projection of GEODETIC .. expected TM<Zone>, UTM<Zone>, or TMAMG<Zone>\r\rError Line:   Projection = \"GEODETIC\""},
      {"no lines",
       Ers(amg, " NrOfCellsPerLine = 40\n"),
       {},
       {},
       "No pixel dimensions\r\rError Line: (finished reading file)"},
      {"no cell size",
       Ers(amg, "NrOfLines = 20\n NrOfCellsPerLine = 40\n", "Xdimension = 0\n Ydimension = 10\n"),
       {},
       {},
       "No cell dimensions\r\rError Line: (finished reading file)"},
      {"no projection",
       Ers("  Datum = \"GDA94\"\n"),
       {},
       {},
       "No coordinate system\r\rError Line: (finished reading file)"},
      {"UTM without a zone",
       Ers("  Projection = \"UTM\"\n"),
       {},
       {},
       "Cannot import image without Zone!\r\rError Line: (finished reading file)"},
      {"zone question cancelled",
       Ers("  Projection = \"MGA0\"\n"),
       {ScriptedPrompts::Cancelled{}},
       {},
       "Cannot import image without Zone!\r\rError Line: (finished reading file)"},
      {"not a number",
       Ers(amg, "NrOfLines = 20\n NrOfCellsPerLine = 40\n", "Xdimension = 10\n Ydimension = 10\n",
           "Eastings = five\n Northings = 6100000\n"),
       {},
       {},
       "'five' is not a valid floating point value\r\rError Line:  Eastings = five"},
      {"4294967295 lines",
       Ers("  Projection = \"SUTM55\"\n", "NrOfLines = 4294967295\n NrOfCellsPerLine = 40\n"),
       {},
       {},
       "500400.000 -42943572950.000 lies outside the valid range for MGA94 zone 55\r\rError Line: (finished reading file)"},
  };
  Folder f;
  const QString jpg = f.picture("p.jpg");
  for (const Row& r : rows) {
    f.text("p.ers", r.content);
    const Outcome o = Place(jpg, r.replies);
    // The .ers is named as the source even when it is refused.
    EXPECT_EQ(o.result.source, "ers") << r.name;
    // An empty pipeline marks a row that must be refused.
    if (!r.pipeline.isEmpty()) {
      ASSERT_TRUE(o.result.placed()) << r.name << ": " << o.result.error.toStdString();
      ExpectSaneBounds(o.image, r.name);
      ExpectCornersNear(o.image.Bounds, CctCorners(r.pipeline, o.result.sourceRect, r.height), 0.01, r.name);
      // 40 cells * 10 = 400 and 20 lines * 10 = 200, whatever the projection.
      EXPECT_DOUBLE_EQ(o.result.sourceRect.East - o.result.sourceRect.West, 400) << r.name;
      EXPECT_DOUBLE_EQ(o.result.sourceRect.North - o.result.sourceRect.South, 200) << r.name;
    } else {
      EXPECT_EQ(o.result.error, "Error reading attached .ERS file : " + r.error) << r.name;
      EXPECT_FALSE(o.image.IsPlaced()) << r.name;
    }
  }
}

// GDAL writes ER Mapper headers too; the corners agree with gdalinfo's, a registration cell
// other than the first included.
TEST(ErsFile, AgreesWithGdal) {
  Folder f;
  // GDAL writes a GeoTIFF in EPSG:28355 with its upper-left corner at 500000, 6100000 and its
  // lower-right corner at 500400, 6099800.
  const QString tif = GdalCreate(QDir(f.path("")), "g.tif",
                                 {"-a_srs", "EPSG:28355", "-a_ullr", "500000", "6100000", "500400", "6099800"});
  // gdal_translate writes both g.ers and the raster data file g beside it.
  ASSERT_EQ(RunTool("gdal_translate", {"-q", "-of", "ERS", tif, f.path("g.ers")}).code, 0);
  const QString ers = QString::fromLatin1(ReadBytes(f.path("g.ers")));
  // The registration coordinate is moved to cell 4, 2 instead of the first cell by inserting those
  // keys before CellType. GDAL and the reader must then both shift the corner by that many cells.
  f.text("h.ers", QString(ers).replace("CellType", "RegistrationCellX = 4\n\t\tRegistrationCellY = 2\n\t\tCellType"));
  ASSERT_TRUE(QFile::copy(f.path("g"), f.path("h")));  // the raster data GDAL wants beside its header
  for (const char* name : {"g", "h"}) {
    // Each JPEG is named after its header, so Place reads g.ers or h.ers.
    const QString jpg = f.picture(QString(name) + ".jpg");
    const Outcome o = Place(jpg);
    ASSERT_TRUE(o.result.placed()) << name << ": " << o.result.error.toStdString();
    // The reference corners come from GDAL reading the same .ers header.
    const std::optional<TMapRect> gdal = GdalCorners(f.path(QString(name) + ".ers"));
    ASSERT_TRUE(gdal);
    EXPECT_DOUBLE_EQ(o.result.sourceRect.West, gdal->West) << name;
    EXPECT_DOUBLE_EQ(o.result.sourceRect.North, gdal->North) << name;
    EXPECT_DOUBLE_EQ(o.result.sourceRect.East, gdal->East) << name;
    EXPECT_DOUBLE_EQ(o.result.sourceRect.South, gdal->South) << name;
  }
}

// ---- header and grid bitmap files ---------------------------------------------------------------

TEST(HeaderFile, WrittenAndReadBack) {
  Folder f;
  const QString jpg = f.picture("p.jpg");
  TMapImage written;
  // Many significant digits check that the written precision survives the round trip.
  written.Bounds = {147.123456789012, -35.2, 147.2, -35.312345678901};
  // Leading spaces and embedded quotes must come back unchanged (see the Description check below).
  written.Description = "  \"Home\" paddock, 2023 \"";
  written.Transparent = true;
  written.TransparentColour = 0x00FF00;
  written.CreatedOn = QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7));
  written.Width = 40, written.Height = 20;
  written.Generated = true;
  written.Year = "2023";
  written.LegendText = "$TrevanixLegend\nLow=1\nHigh=9";
  written.PaletteText = "Colour1=255";
  // Writes p.tvm beside the picture; the group and area names are read back below as GroupName and
  // AreaName.
  written.WriteHeaderFile(jpg, PrecisionNames{"North farm", "Creek"});
  // The header file uses CRLF line ends.
  const QStringList lines = QString::fromLatin1(ReadBytes(f.path("p.tvm"))).split("\r\n");
  EXPECT_EQ(lines.mid(0, 4), (QStringList{"$Trevanix", "", "Global", "{"}));
  EXPECT_TRUE(lines.contains("  Datum=WGS84"));
  EXPECT_FALSE(lines.contains("  Zone=0"));  // written for grids only

  const Outcome o = Place(jpg);
  ASSERT_TRUE(o.result.placed()) << o.result.error.toStdString();
  EXPECT_EQ(o.result.source, "tvm");
  const TMapImage& read = o.image;
  EXPECT_DOUBLE_EQ(read.Bounds.West, written.Bounds.West);
  EXPECT_DOUBLE_EQ(read.Bounds.North, written.Bounds.North);
  EXPECT_DOUBLE_EQ(read.Bounds.East, written.Bounds.East);
  EXPECT_DOUBLE_EQ(read.Bounds.South, written.Bounds.South);
  EXPECT_EQ(read.Description, written.Description);
  EXPECT_TRUE(read.Transparent);
  EXPECT_EQ(read.TransparentColour, 0x00FF00);
  EXPECT_EQ(read.CreatedOn, written.CreatedOn);
  EXPECT_TRUE(read.Generated);
  EXPECT_EQ(read.GroupName, "North farm");
  EXPECT_EQ(read.AreaName, "Creek");
  EXPECT_EQ(read.Year, "2023");
  // The legend and palette come back without their $TrevanixLegend line and in lower case.
  EXPECT_EQ(read.LegendText, "low=1\nhigh=9");
  EXPECT_EQ(read.PaletteText, "colour1=255");

  // Bounds in a grid come back geographic, where PROJ puts them.
  TMapImage grid;
  // An MGA zone 55 grid: this time Zone is written, and the reader converts the bounds to WGS84
  // degrees but keeps the zone.
  grid.CoordSystem = mcMGA94;
  grid.Zone = 55;
  grid.Bounds = {500000, 6100000, 500400, 6099800};
  grid.Width = 40, grid.Height = 20;
  grid.WriteHeaderFile(jpg);
  EXPECT_TRUE(QString::fromLatin1(ReadBytes(f.path("p.tvm"))).contains("\r\n  Zone=55\r\n"));
  const Outcome g = Place(jpg);
  ASSERT_TRUE(g.result.placed()) << g.result.error.toStdString();
  EXPECT_EQ(g.image.CoordSystem, mcWGS84);
  EXPECT_EQ(g.image.Zone, 55);
  ExpectCornersNear(g.image.Bounds, CctCorners(MgaPipeline(55), grid.Bounds), 0.01, "tvm in MGA");
}

TEST(HeaderFile, WhatTheReaderSkipsShowsAndRefuses) {
  Folder f;
  const QString jpg = f.picture("p.jpg");
  // Written with comma decimals, which the first row shows are read as points (147,1 gives West
  // 147.1).
  const QString body = "Coordinates\n{\n  Datum=GDA94\n  East=147,2\n  West=147,1\n  North=-35,2\n  South=-35,3\n}\n";
  struct Row {
    const char* name;
    QString content;
    bool placed;
    QStringList messages;
    QString error;
  };
  // An upper-case $TREVANIX first line and a ';' comment are accepted; an unnamed section only
  // warns. A zone of 1e300 is reported upper-cased as 1E300. East less than West gives no image.
  const Row rows[] = {
      {"comma decimals, comments, an unnamed section",
       "$TREVANIX\n; a comment\n{\n}\n" + body,
       true,
       {"Warning - Section start without section name in file"},
       {}},
      {"not a header file",
       "$Something\n" + body,
       false,
       {},
       "The file TVM is not a header file (its first line is not $Trevanix)"},
      {"no south",
       "$Trevanix\nCoordinates\n{\n  Datum=WGS84\n  East=147.2\n  West=147.1\n  North=-35.2\n}\n",
       false,
       {},
       "The header file TVM gives no South coordinate"},
      {"unknown datum",
       "$Trevanix\nCoordinates\n{\n  Datum=ED50\n}\n",
       false,
       {},
       "Unknown coordinate system \"ED50\""},
      {"east of west",
       "$Trevanix\nCoordinates\n{\n  East=147.1\n  West=147.2\n  North=-35.2\n  South=-35.3\n}\n",
       false,
       {},
       "The corners 147.2 -35.2 and 147.1 -35.3 in WGS84 do not enclose an image"},
      {"a zone of 10^300",
       "$Trevanix\nCoordinates\n{\n  Datum=MGA94\n  Zone=1e300\n  East=500400\n  West=500000\n  North=6100000\n  South=6099800\n}\n",
       false,
       {},
       "Zone 1E300 does not exist"},
  };
  for (const Row& r : rows) {
    const QString tvm = f.text("p.tvm", r.content);
    const Outcome o = Place(jpg);
    // Only the unnamed-section row shows a message; every refusal stays in result.error.
    EXPECT_EQ(o.messages, r.messages) << r.name;
    EXPECT_EQ(o.result.placed(), r.placed) << r.name << ": " << o.result.error.toStdString();
    // The path of the header file read replaces TVM in the expected error.
    EXPECT_EQ(o.result.error, QString(r.error).replace("TVM", tvm)) << r.name;
    if (r.placed) {
      EXPECT_DOUBLE_EQ(o.image.Bounds.West, 147.1) << r.name;
    }
  }
  // The program's reader ignores a file that is not a header file, and raises the others.
  f.text("p.tvm", "$Something\n" + body);
  TMapImage image;
  EXPECT_TRUE(image.ReadGeoreference(jpg));
  EXPECT_FALSE(image.IsPlaced());
  f.text("p.tvm", "$Trevanix\nCoordinates\n{\n  Datum=ED50\n}\n");
  EXPECT_THROW(image.ReadGeoreference(jpg), Exception);
  // A header file beside an ER Mapper header wins.
  f.text("p.tvm", "$Trevanix\n" + body);
  f.text("p.ers", Ers("  Projection = \"SUTM55\"\n"));
  EXPECT_EQ(Place(jpg).result.source, "tvm");
}

TEST(GridBitmapFile, WrittenAndReadBackAcrossAZoneBoundary) {
  Folder f;
  const QString jpg = f.picture("p.jpg");
  struct Row {
    const char* name;
    TMapRect bounds;
    const char* grid;
  };
  const Row rows[] = {
      {"inside zone 55", {147.1, -35.2, 147.2, -35.3}, "Grid=AMG55"},
      // 150 degrees east is the boundary of zones 55 and 56: both corners go into zone 56
      {"across 150 degrees east", {149.95, -35.2, 150.05, -35.3}, "Grid=AMG56"},
  };
  for (const Row& r : rows) {
    TMapImage image;
    image.Bounds = r.bounds;
    image.Width = 100, image.Height = 50;
    // Writes p.gbm beside the picture, in the zone that holds the bounds.
    image.WriteGridBitmapFile(jpg);
    // Lines, as the checks below expect: [CoordSystem], Grid=, a single space, [Coords], Top=,
    // Left=, Bottom=, Right=, then a ninth line holding (Top - Bottom) / 50 after an
    // eight-character prefix.
    const QStringList lines = QString::fromLatin1(ReadBytes(f.path("p.gbm"))).split("\r\n");
    ASSERT_GE(lines.size(), 9) << r.name;
    EXPECT_EQ(lines.mid(0, 4), (QStringList{"[CoordSystem]", r.grid, " ", "[Coords]"})) << r.name;
    // mid(4) and mid(7) drop the "Top=" and "Bottom=" prefixes.
    const double top = lines[4].mid(4).toDouble(), bottom = lines[6].mid(7).toDouble();
    // Formatting the read value with no decimals must give the same line, which shows Top is
    // written in whole metres.
    EXPECT_EQ(lines[4], QString("Top=%1").arg(top, 0, 'f', 0)) << r.name;  // whole metres
    // 50 is the image height, so this value is the height of one pixel row in metres.
    EXPECT_DOUBLE_EQ(lines[8].mid(8).toDouble(), (top - bottom) / 50) << r.name;
    const Outcome o = Place(jpg);
    ASSERT_TRUE(o.result.placed()) << r.name << ": " << o.result.error.toStdString();
    EXPECT_EQ(o.result.source, "gbm");
    // Whole metres and the datum shift there and back: within a metre and a half.
    ExpectCornersNear(o.image.Bounds, r.bounds, 1.5, r.name);
    // PROJ agrees on where the written corners lie.
    const TMapRect written{lines[5].mid(5).toDouble(), top, lines[7].mid(6).toDouble(), bottom};
    // The zone comes from the last two characters of the Grid line, for example AMG56 gives 56.
    ExpectCornersNear(o.image.Bounds, CctCorners(AmgPipeline(QString(r.grid).right(2).toInt()), written, 1.0), 0.01,
                      r.name);
  }
  // Each refusal is checked by its ending only, since the message begins with text naming the
  // file.
  struct Bad {
    const char* content;
    const char* error;
  };
  // Section headers are optional, as the rows without them show. The value "north" is reported
  // upper-cased as 'NORTH', and a fractional zone is refused as an integer.
  const Bad bad[] = {
      {"[CoordSystem]\nGrid=MGA55\n \n[Coords]\nLeft=500000\nBottom=6099800\nRight=500400\n", "has no Top= line"},
      {"[Coords]\nTop=6100000\nLeft=500000\nBottom=6099800\nRight=500400\n", "has no Grid= line"},
      {"Grid=AMG55\nTop=north\nLeft=500000\nBottom=6099800\nRight=500400\n",
       "'NORTH' is not a valid floating point value"},
      {"Grid=AMG55.5\nTop=6100000\nLeft=500000\nBottom=6099800\nRight=500400\n", "'55.5' is not a valid integer value"},
  };
  for (const Bad& b : bad) {
    f.text("p.gbm", b.content);
    const Outcome o = Place(jpg);
    EXPECT_TRUE(o.result.error.endsWith(b.error)) << o.result.error.toStdString();
  }
  // An MGA grid is read through the MGA pipeline rather than AMG.
  f.text("p.gbm", "Grid=MGA55\nTop=6100000\nLeft=500000\nBottom=6099800\nRight=500400\n");
  const Outcome mga = Place(jpg);
  ASSERT_TRUE(mga.result.placed()) << mga.result.error.toStdString();
  ExpectCornersNear(mga.image.Bounds, CctCorners(MgaPipeline(55), {500000, 6100000, 500400, 6099800}), 0.01, "MGA");
}

// ---- scaled bitmaps -------------------------------------------------------------------------------

namespace {

// An 8-bit bitmap of w x h pixels whose pixel x, y (from the top) has the value x + y, with a
// grey colour table; plain: the values in the header; extended: after the table, pixel data at
// the offset.
QByteArray ScaledBitmap(int w, int h, float pixel, int32_t easting, int32_t northing, uint32_t extendedOffset = 0) {
  // Rows of a BMP are padded to four bytes: a width of 40 gives 40, and 41 would give 44.
  const int stride = (w + 3) / 4 * 4;
  // Pixel data follows the 14-byte file header, the 40-byte info header and the 256-entry table of
  // 4 bytes: 14 + 40 + 1024 = 1078.
  const uint32_t dataAt = extendedOffset ? extendedOffset : 1078;
  QByteArray b(int(dataAt) + stride * h, '\0');
  // Little-endian 32-bit write, as BMP fields are stored.
  auto u32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B', b[1] = 'M';
  // Offset 2 holds the file size, offset 10 the pixel data offset, and offset 14 the info header
  // size.
  u32(2, uint32_t(b.size()));
  u32(10, dataAt);
  u32(14, 40);
  u32(18, uint32_t(w));
  u32(22, uint32_t(h));
  // One plane at offset 26, 8 bits per pixel at 28, and 256 table colours at 46.
  b[26] = 1, b[28] = 8;
  u32(46, 256);
  // Blue, green and red are equal, giving a grey table; the fourth byte of each entry stays zero.
  for (int i = 0; i < 256; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = char(i);
  uint32_t bits;
  // The float's bit pattern is stored as a 32-bit integer.
  std::memcpy(&bits, &pixel, 4);
  if (extendedOffset) {
    // The extended variant puts the scale, easting and northing right after the colour table, at
    // 1078, 1082 and 1086, ahead of pixel data at the given offset.
    u32(1078, bits), u32(1082, uint32_t(easting)), u32(1086, uint32_t(northing));
  } else {
    // The plain variant uses the file header's reserved bytes at 6 and the info header's two
    // resolution fields at 38 and 42.
    u32(6, bits), u32(38, uint32_t(easting)), u32(42, uint32_t(northing));
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b[int(dataAt) + (h - 1 - y) * stride + x] = char(x + y);  // bottom-up rows
  return b;
}

}  // namespace

TEST(ScaledBitmap, BothVariantsPlaceThemselvesInTheZoneGiven) {
  Folder f;
  struct Row {
    const char* name;
    uint32_t offset;
    bool warned;
  };
  // Only the 1111 offset expects a warning; the plain layout and an offset of 2200 expect none.
  for (const Row& r : {Row{"plain", 0, false}, Row{"extended 2200", 2200, false}, Row{"extended 1111", 1111, true}}) {
    const QString bmp = f.path(QString("s%1.bmp").arg(r.offset));
    WriteBytes(bmp, ScaledBitmap(40, 20, 2.0f, 692000, 6092000, r.offset));
    // true accepts the first question about the image, and "55" then answers the zone question.
    const Outcome o = Place(bmp, {true, QString("55")});
    ASSERT_TRUE(o.result.placed()) << r.name << ": " << o.result.error.toStdString();
    EXPECT_EQ(o.result.source, "bitmap");
    EXPECT_EQ(o.questions.first(),
              "This is a Oakhurst/Harvella image...\r\rYou will need to choose the zone for this image...");
    EXPECT_EQ(o.messages, r.warned ? QStringList{kScaleDataWarning} : QStringList{}) << r.name;
    EXPECT_EQ(o.image.PixelWidth(), 40);
    EXPECT_EQ(o.image.PixelHeight(), 20);
    // The stored easting and northing are the lower-left corner: South = 6092000 - 20 rows * 2.0 =
    // 6092000 - 40.
    EXPECT_EQ(o.result.sourceRect.West, 692000);
    EXPECT_EQ(o.result.sourceRect.South, 6092000 - 40);
    ExpectCornersNear(o.image.Bounds, CctCorners(AmgPipeline(55), o.result.sourceRect, 1.0), 0.01, r.name);
    // Rebuilt as an ordinary bitmap, the pixels decode where they were written.
    const QImage decoded = QImage::fromData(OrdinaryBitmap(ReadBytes(bmp), bmp), "BMP");
    ASSERT_FALSE(decoded.isNull()) << r.name;
    EXPECT_EQ(decoded.size(), QSize(40, 20));
    // Pixel values are x + y: 7 + 5 = 12 and 39 + 19 = 58, which shows the rows were not flipped.
    EXPECT_EQ(qGray(decoded.pixel(7, 5)), 12) << r.name;
    EXPECT_EQ(qGray(decoded.pixel(39, 19)), 58) << r.name;
  }
  const QString bmp = f.path("s.bmp");
  WriteBytes(bmp, ScaledBitmap(40, 20, 2.0f, 692000, 6092000, 2200));
  // Declining the first question cancels, and so does cancelling the zone question that follows an
  // acceptance.
  EXPECT_TRUE(Place(bmp, {false}).result.cancelled);
  EXPECT_TRUE(Place(bmp, {true, ScriptedPrompts::Cancelled{}}).result.cancelled);
  // A header file beside it places it instead, without a question.
  f.text("s.tvm", "$Trevanix\nCoordinates\n{\n  East=147.2\n  West=147.1\n  North=-35.2\n  South=-35.3\n}\n");
  // No replies are scripted, so the header file is read without asking about the bitmap.
  EXPECT_EQ(Place(bmp).result.source, "tvm");
  // An ordinary bitmap has no georeference of its own.
  const QString plain = f.picture("o.bmp");
  // A BMP saved by Qt carries no scale values, so nothing places it.
  EXPECT_EQ(Place(plain).result.error, "No georeference found for " + plain);
}
