// trevanix-cli with SkyMapper, Farmscan, points CSV and GPS unit files, end to end through the
// built program, and the batch conversion of SkyMapper folders into shapefiles.
#include "FormatsTestSupport.h"

#include <QProcessEnvironment>
#include <QStandardPaths>

namespace trevanix::test {
namespace {

struct CliGpsSkyMapper : ::testing::Test {
  QTemporaryDir tmp;
  QDir dir{tmp.path()};
  QString db = dir.filePath("Mapping.db");

  ToolRun Cli(const QStringList& args, const QString& workDir = QString()) {
    return RunCli(QStringList{"--db", db} + args, ToolOptions().Env(HomeEnvironment(dir.path())).In(workDir));
  }

  QString write(const QString& relative, const QByteArray& text) {
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
  }

  static QString read(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
  }
};

const QByteArray kFarm =
    "Map,Trevanix,600000,6100000,1000,UTM55\r\nLayer,0,Spray Runs,True\r\n"
    "Polygon,0,Spray Runs\r\nPolyPoint,600000,6100000\r\nPolyPoint,600300,6100000\r\nPolyPoint,600300,6100200\r\n"
    "Line,0,Spray Runs\r\nLinePoint,600000,6099900\r\nLinePoint,600400,6099900\r\n"
    "Point,0,\"Bore, east\",600100,6100100\r\nText,0,Dam,600200,6100050,12,0123456,Arial\r\n";

// Imported, exported and imported again through the command line, a SkyMapper file keeps its
// objects; the list of points names its columns and keeps a label with a comma in one field.
TEST_F(CliGpsSkyMapper, SkyMapperAndPointsCsvThroughTheCommandLine) {
  const QString farm = write("farm.skm", kFarm);
  ToolRun r = Cli({"import", "--format", "skm", "--map", "A", farm});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // Polygon, line, point and text; the point's name is a label of its own.
  EXPECT_EQ(r.out, "file\tlayers\tobjects\n" + farm + "\t1\t4\n");

  const QString out = dir.filePath("out.skm");
  r = Cli({"export", "--format", "skm", "--map", "A", "--layer", "Spray Runs", "--out", out});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, out + "\n");
  const QString text = read(out);
  EXPECT_TRUE(text.startsWith("Map,Trevanix,")) << text.toStdString();
  EXPECT_TRUE(text.contains("Point,0,\"Bore, east\",")) << text.toStdString();
  EXPECT_TRUE(text.contains(",12,0123456,Arial\r\n")) << text.toStdString();

  r = Cli({"import", "--format", "skm", "--map", "B", out});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "file\tlayers\tobjects\n" + out + "\t1\t4\n");

  const QString csv = dir.filePath("points.csv");
  r = Cli({"export", "--format", "points-csv", "--map", "A", "--layer", "Spray Runs", "--out", csv});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QStringList lines = read(csv).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << read(csv).toStdString();
  EXPECT_EQ(lines[0], "Lat, Long, Label");
  // GDAL's CSV reader sees three fields, the label whole.
  const ToolRun info = RunTool("ogrinfo", {"-ro", "-al", "-q", csv});
  EXPECT_TRUE(info.out.contains("Label (String) = Bore, east")) << info.out.toStdString();
  const QStringList fields = lines[1].split(',');
  ASSERT_GE(fields.size(), 3);
  EXPECT_NEAR(fields[0].toDouble(), -35.0, 1.0);
  EXPECT_NEAR(fields[1].toDouble(), 148.1, 1.0);
  EXPECT_GE(fields[0].section('.', 1).size(), 7) << "too few decimals: " << lines[1].toStdString();

  // A file that is no SkyMapper file at all is refused and leaves no map behind.
  QByteArray noise(4096, '\0');
  for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
  r = Cli({"import", "--format", "skm", "--map", "Noise", write("noise.skm", noise)});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("noise.skm: the file defines no layer; nothing was imported")) << r.err.toStdString();
  r = Cli({"maps"});
  EXPECT_FALSE(r.out.contains("Noise")) << r.out.toStdString();
}

TEST_F(CliGpsSkyMapper, FarmscanAndGpsUnitFilesImport) {
  const QString spray = write("spray.src",
                              "SPRAYMAP,UTM55\nboundarypoint,600000,6100000\nboundarypoint,600100,6100000\n"
                              "point,0,Tank,600050,6100050\n");
  const QString pcx = write("unit.wpt",
                            "M  G WGS 84 121\nU  LAT LON DM\nW  BORE1  S2730.000 E15315.000\n"
                            "T  S2730.000 E15300.000\nT  S2736.000 E15306.000\n");
  const QString magellan = write("magellan.wpt", "WPT,2730.000,S,15315.000,E,0,M,BORE1,,a\n");
  const QString mapsource = write("ms.txt", "Datum\tWGS 84\nWaypoint\tW1\t\t\tS27 30.000 E153 15.000\n");
  struct Case {
    const char* format;
    QString file;
    int layers, objects;
  };
  for (const Case& c : {Case{"src", spray, 2, 2}, Case{"pcx", pcx, 1, 2}, Case{"mgwpt", magellan, 1, 1},
                        Case{"mapsource", mapsource, 1, 1}}) {
    const ToolRun r = Cli({"import", "--format", c.format, "--map", c.format, c.file});
    ASSERT_EQ(r.code, 0) << c.format << ": " << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("file\tlayers\tobjects\n%1\t%2\t%3\n").arg(c.file).arg(c.layers).arg(c.objects));
  }
  // A reader's message fails the import and saves nothing.
  const QString bad = write("bad.wpt", "M  G NAD 27 1\n");
  const ToolRun r = Cli({"import", "--format", "pcx", "--map", "bad", bad});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("only WGS84 datum supported")) << r.err.toStdString();
}

// A tree of SkyMapper files: good files, a file without its Map record, a file of two layers
// in a subfolder, and a link to a folder outside that must not be followed. The shapefiles
// mirror the tree and GDAL reads them.
TEST_F(CliGpsSkyMapper, BatchConversionOfAFolderTree) {
  write("src/a.skm", kFarm);
  write("src/b.SKM", "Layer,0,L,True\nPolygon,0,L\nPolyPoint,600000,6100000\n");
  write("src/notes.txt", "not a SkyMapper file");
  write("src/sub/c.skm",
        "Map,Trevanix,0,0,0,AMG55\nLayer,0,One,True\n"
        "Polygon,0,One\nPolyPoint,600000,6100000\nPolyPoint,600300,6100000\nPolyPoint,600300,6100200\n"
        "Polygon,0,One\nPolyPoint,601000,6100000\nPolyPoint,601300,6100000\nPolyPoint,601300,6100200\n"
        "Layer,0,Two,True\n"
        "Polygon,0,Two\nPolyPoint,602000,6100000\nPolyPoint,602300,6100000\nPolyPoint,602300,6100200\n");
  write("outside/d.skm", kFarm);
  ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("src/link")));
  const QString src = dir.filePath("src"), dst = dir.filePath("dst");

  ToolRun r = Cli({"skm2shp", src, dst, "--recursive"}, dir.filePath("src"));
  EXPECT_EQ(r.code, 1) << r.err.toStdString();
  const QStringList want = {dst + "/a.shp",
                            dst + "/sub/c-0.shp",
                            dst + "/sub/c-1.shp",
                            "3 files ok, 1 had errors...",
                            "",
                            src + "/b.SKM failed - No coordinate definition if file!"};
  EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts).join('|').toStdString(),
            QStringList(want).filter(QRegularExpression(".")).join('|').toStdString());
  EXPECT_FALSE(QFile::exists(dst + "/link/d.shp"));
  EXPECT_FALSE(QFile::exists(dst + "/a.dbf"));
  struct Expect {
    QString file;
    int features;
  };
  for (const Expect& e : {Expect{"a.shp", 1}, Expect{"sub/c-0.shp", 2}, Expect{"sub/c-1.shp", 1}}) {
    const ToolRun info = RunTool("ogrinfo", {"-ro", "-so", "-al", dst + "/" + e.file});
    EXPECT_EQ(info.code, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains("Geometry: Polygon")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("Feature Count: %1").arg(e.features))) << info.out.toStdString();
  }
  // WGS84 unless asked: the AMG file lies near 148° E, 35° S.
  const ToolRun extent = RunTool("ogrinfo", {"-ro", "-so", "-al", dst + "/sub/c-1.shp"});
  EXPECT_TRUE(extent.out.contains("Extent: (148.")) << extent.out.toStdString();

  // Without --recursive only the top folder; everything fine gives the plain report.
  QDir(dst).removeRecursively();
  QFile::remove(src + "/b.SKM");
  r = Cli({"skm2shp", src, dst});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, dst + "/a.shp\nCompleted without errors\n");

  // More than four errors go to a list in the destination folder, not the working folder.
  for (int i = 0; i < 5; ++i) write(QStringLiteral("many/bad%1.skm").arg(i), "Polygon,0,L\n");
  const QString work = dir.filePath("work");
  QDir().mkpath(work);
  r = Cli({"skm2shp", dir.filePath("many"), dir.filePath("manyout")}, work);
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.out.startsWith("0 files ok, 5 had errors...")) << r.out.toStdString();
  const QString errors = read(dir.filePath("manyout/Errors.txt"));
  EXPECT_EQ(errors.count(" failed - Polygon without layer encountered\r\n"), 5) << errors.toStdString();
  EXPECT_FALSE(QFile::exists(work + "/Errors.txt"));

  // An empty folder says so.
  QDir().mkpath(dir.filePath("empty"));
  r = Cli({"skm2shp", dir.filePath("empty"), dir.filePath("emptyout")});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("No files found in folder \"" + dir.filePath("empty") + "/\"")) << r.err.toStdString();
}

}  // namespace
}  // namespace trevanix::test
