// trevanix-cli georef, run as a user would, on pictures made by GDAL and Qt.
#include "ToolRun.h"

#include "images/ImagesTestSupport.h"

#include <QImage>
#include <QProcess>

using namespace trevanix;
using namespace trevanix::test;

namespace {

// Uses EXPECT rather than ASSERT because googletest's ASSERT macros can only be used in functions
// returning void.
QString Picture(const QDir& dir, const QString& name) {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::gray);
  EXPECT_TRUE(image.save(dir.filePath(name)));
  return dir.filePath(name);
}

void Text(const QDir& dir, const QString& name, const QByteArray& content) { WriteBytes(dir.filePath(name), content); }

}  // namespace

TEST(CliGeoref, OneLinePerPictureWithTheRefusals) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  const QString mga =
      GdalCreate(dir, "mga.tif", {"-a_srs", "EPSG:28355", "-a_ullr", "500000", "6100000", "500400", "6099800"});
  const QString nztm =
      GdalCreate(dir, "nztm.tif", {"-a_srs", "EPSG:2193", "-a_ullr", "1700000", "5400000", "1700400", "5399800"});
  const QString jpg = Picture(dir, "photo.jpg");
  // World-file lines are x pixel size, two rotation terms, a negative y size because rows run
  // downwards, and the centre of the top-left pixel: 500000.25 - 0.5 / 2 puts the west edge at
  // 500000.
  Text(dir, "photo.jgw", "0.5\n0\n0\n-0.5\n500000.25\n6100000.25\n");
  const QString degrees = Picture(dir, "deg.jpg");
  Text(dir, "deg.jgw", "0.0001\n0\n0\n-0.0001\n150.00005\n-33.00005\n");
  const QString missing = dir.filePath("missing.jpg");

  // Each file gets its own line after the header, errors included, and any error makes the exit
  // code 1 while the other files are still reported.
  ToolRun r = RunCli({"georef", mga, jpg, nztm, degrees, missing});
  EXPECT_EQ(r.code, 1) << r.err.toStdString();
  ASSERT_EQ(r.Lines().size(), 6) << r.Lines().join('\n').toStdString();
  EXPECT_EQ(r.Lines()[0], "file\tsource\tcoordsys\tzone\twest\tnorth\teast\tsouth\twidth\theight");
  const QStringList f = r.Lines()[1].split('\t');
  ASSERT_EQ(f.size(), 10) << r.Lines()[1].toStdString();
  EXPECT_EQ(f.mid(0, 4), (QStringList{mga, "geotiff", "WGS84", "55"}));
  EXPECT_EQ(f.mid(8), (QStringList{"40", "20"}));
  // Degrees are printed with nine decimals.
  EXPECT_EQ(f[4].section('.', 1).size(), 9);
  const TMapRect expected = CctCorners(MgaPipeline(55), {500000, 6100000, 500400, 6099800});
  ExpectCornersNear({f[4].toDouble(), f[5].toDouble(), f[6].toDouble(), f[7].toDouble()}, expected, 0.01, "mga.tif");
  // A world file in metres does not say its zone, so the line asks for --zone instead of guessing.
  EXPECT_EQ(r.Lines()[2],
            jpg + "\terror: " + jpg + ": the zone of the picture's positions is needed: give it with --zone N");
  EXPECT_EQ(r.Lines()[3], nztm + "\terror: GeoTiff Error: Projection ID 2193 not supported.");
  EXPECT_EQ(r.Lines()[4].section('\t', 0, 4), degrees + "\tjgw\tWGS84\t0\t150.000000000");
  EXPECT_EQ(r.Lines()[5], missing + "\terror: The picture " + missing + " does not exist");

  // --zone answers the question; --report adds the tag report after each TIFF.
  r = RunCli({"georef", "--zone", "55", "--report", jpg, mga});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  ASSERT_GE(r.Lines().size(), 4);
  // With zone 55 the world file's west edge, easting 500000, falls on the central meridian, 147
  // degrees.
  EXPECT_EQ(r.Lines()[1].section('\t', 0, 4), jpg + "\tjgw\tWGS84\t55\t147.000000000");
  EXPECT_EQ(r.Lines()[2].section('\t', 0, 1), mga + "\tgeotiff");
  EXPECT_EQ(r.Lines()[3], "---- Tiff Tags");
  EXPECT_TRUE(r.Lines().contains("Projection: GDA / MGA - Zone 55"));
  EXPECT_TRUE(r.Lines().contains("  ProjectedCSType = 28355"));
  EXPECT_EQ(r.Lines().last().left(4), "NW  ");
}

TEST(CliGeoref, ScaledBitmapWarningAndBadUsage) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  // An extended scaled bitmap with unsupported scale data (pixel data at 1111).
  QByteArray b(1111 + 8, '\0');
  auto u32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B', b[1] = 'M';
  u32(10, 1111), u32(14, 40), u32(18, 4), u32(22, 2);
  const float px = 2.0f;
  uint32_t bits;
  std::memcpy(&bits, &px, 4);
  u32(1078, bits), u32(1082, 692000), u32(1086, 6092000);
  Text(dir, "old.bmp", b);
  const QString bmp = dir.filePath("old.bmp");
  ToolRun r = RunCli({"georef", bmp});
  EXPECT_EQ(r.code, 1);
  // value(1) yields an empty string instead of failing when the line is missing; the warning goes
  // to standard error, yet the picture still gets its error line asking for the zone.
  EXPECT_EQ(r.Lines().value(1),
            bmp + "\terror: " + bmp + ": the zone of the picture's positions is needed: give it with --zone N");
  EXPECT_TRUE(r.err.contains("trevanix-cli: Warning .. unsupported scale data in image file - notify Tallorin"))
      << r.err.toStdString();
  r = RunCli({"georef", "--zone", "55", bmp});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.Lines().value(1).section('\t', 0, 3), bmp + "\tbitmap\tWGS84\t55");
  // The last two fields are the width and height taken from the header, 4 and 2.
  EXPECT_EQ(r.Lines().value(1).section('\t', 8), "4\t2");

  for (const QStringList& args : {QStringList{"georef"}, QStringList{"georef", "--zone", "99", bmp},
                                  QStringList{"georef", "--zone", "x", bmp}, QStringList{"georef", "--nope", bmp}}) {
    r = RunCli(args);
    // No file, zone 99, a zone that is not a number and an unknown option all exit with 2.
    EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains("usage: trevanix-cli [--db FILE] georef FILE...")) << r.err.toStdString();
  }
  r = RunCli({"georef", "--help"});
  // --help is not an error: it exits with 0 and prints the usage, including --report, on standard
  // output.
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.Lines().join('\n').contains("--report"));
}
