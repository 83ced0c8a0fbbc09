// trevanix-cli import and export end to end, through the built program.
#include "FormatsTestSupport.h"
#include "formats/ShapeFormat.h"
#include "formats/TvxFormat.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <map>

namespace trevanix::test {
namespace {

struct CliFormats : ::testing::Test {
  QTemporaryDir tmp;
  QDir dir{tmp.path()};
  QString db = dir.filePath("Mapping.db");

  ToolRun Cli(const QStringList& args) { return RunCli(dir, db, args); }

  // Every row of every table, read on a connection of the test's own.
  QStringList Dump(const QString& path) {
    QStringList out;
    {
      QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "dump");
      c.setDatabaseName(path);
      EXPECT_TRUE(c.open());
      QSqlQuery tables(c);
      tables.exec("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
      while (tables.next()) {
        out << "# " + tables.value(0).toString();
        QSqlQuery q(c);
        q.exec("SELECT * FROM \"" + tables.value(0).toString() + "\"");
        while (q.next()) {
          QStringList cells;
          for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
          out << cells.join('|');
        }
      }
    }
    QSqlDatabase::removeDatabase("dump");
    return out;
  }

  // The lines of a .tvx file after its group's Description, Datum and CreatedOn, with the
  // identifiers that each import hands out anew made alike.
  static QStringList TvxBody(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QString text = QString::fromLatin1(f.readAll());
    text.replace(QRegularExpression("(Old_ID|Attached_Object)=\\d+"), "\\1=N");
    return text.split("\r\n").mid(14);
  }

  // "group/layer objects" lines of `layers` for one map, without the standard layers.
  QStringList Layers(const QString& map) {
    const ToolRun r = Cli({"layers", "--map", map});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    QStringList out;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts).mid(1)) {
      const QStringList f = line.split('\t');
      if (f.value(1) != "Standard Farm Layers") out << f.value(1) + "/" + f.value(2) + " " + f.value(3);
    }
    return out;
  }
};

TEST_F(CliFormats, ShapefilesImportIntoANewMapWithTheStandardLayersAndExportAgain) {
  const QString bores = MakeShapefile(dir, "points.geojson", "bores");
  const QString grid = MakeShapefile(dir, "projected.geojson", "grid");
  ToolRun r =
      Cli({"import", "--format", "shp", "--map", "Glenrock", "--labels", "name", "--from", "MGA94:55", bores, grid});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "file\tlayers\tobjects\n" + bores + "\t2\t3\n" + grid + "\t1\t2\n");

  const ToolRun all = Cli({"layers", "--map", "Glenrock"});
  EXPECT_EQ(all.out.count("\tStandard Farm Layers\t"), 16);
  EXPECT_TRUE(all.out.contains("Glenrock\tStandard Farm Layers\tPrint Areas\t0"));
  EXPECT_EQ(Layers("Glenrock"), (QStringList{"ESRI/bores 3", "ESRI/bores - name 2", "ESRI/grid 2"}));

  const QString out = dir.filePath("Export");
  r = Cli({"export", "--format", "shp", "--map", "Glenrock", "--out", out});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QStringList files = r.out.split('\n', Qt::SkipEmptyParts);
  QStringList want;
  for (const char* base : {"/grid_lines", "/bores_points", "/bores - name_labels"})
    for (const char* ext : {".shp", ".shx", ".dbf", ".cpg", ".prj"}) want << out + base + ext;
  EXPECT_EQ(files, want);
  const ToolRun info = RunTool("ogrinfo", {"-ro", "-al", "-q", out + "/bores_points.shp"});
  EXPECT_TRUE(info.out.contains("Label (String) = Café – north dam")) << info.out.toStdString();
  EXPECT_TRUE(info.out.contains("POINT (147.123456789 -35.5)")) << info.out.toStdString();
}

TEST_F(CliFormats, TvxExportThenImportGivesTheSameLayers) {
  const QString fences = MakeShapefile(dir, "lines.geojson", "fences");
  ASSERT_EQ(Cli({"import", "--format", "shp", "--map", "A", fences}).code, 0);
  const QString tvx = dir.filePath("a.tvx");
  ToolRun r =
      Cli({"export", "--format", "tvx", "--map", "A", "--layer", "fences", "--layer", "fences - fence", "--out", tvx});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, tvx + "\n");
  r = Cli({"import", "--format", "tvx", "--map", "B", tvx});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "file\tlayers\tobjects\n" + tvx + "\t2\t7\n");
  EXPECT_EQ(Layers("B"), (QStringList{"a.tvx/fences 4", "a.tvx/fences - fence 3"}));

  // Exported again from the second map, the file is the same apart from its own path and date.
  const QString again = dir.filePath("b.tvx");
  ASSERT_EQ(Cli({"export", "--format", "tvx", "--map", "B", "--out", again}).code, 0);
  EXPECT_EQ(TvxBody(again).join('\n').toStdString(), TvxBody(tvx).join('\n').toStdString());
}

// Each layer in the file's order, every type that travels, with point and label pairs whose
// partners come next to each other or apart: imported, saved, read back from the database
// and exported, the objects come out as they went in.
TEST_F(CliFormats, ObjectsKeepTheFilesOrderThroughImportSaveAndExport) {
  // A polygon, L line, C circle, R rectangle, S symbol, N note, T label, P point with its
  // label next to it, Q point and q its label, apart.
  const QStringList rows = {"APTL", "TLQACRSNq", "NSQRCLPAqT", "qQ"};
  const QString source = dir.filePath("ordered.tvx");
  {
    TMapManager manager;
    manager.UseDatabase = false;
    TMap* map = TMap::Create(manager);
    TMapLayerGroup* group = map->AddLayerGroup("Farm");
    const std::map<char, int32_t> types = {{'A', otPolygon},   {'L', otLine},   {'C', otCircle},
                                           {'R', otRectangle}, {'S', otSymbol}, {'N', otNote},
                                           {'T', otLabel},     {'Q', otPoint},  {'q', otLabel}};
    ExportRequest request;
    request.map = map;
    for (const QString& row : rows) {
      TMapLayer* layer = group->AddLayer("Row " + row);
      request.layers.push_back(layer);
      TMapObject* partner = nullptr;
      double x = 147;
      for (QChar c : row) {
        x += 0.001;
        const char code = c.toLatin1();
        if (code == 'P') {
          TMapObject::CreatePoint(layer, x, -35, 0, 0xFF, "P" + QString::number(x), 0, 10, 0);
          continue;
        }
        TMapObject* o = TMapObject::Create(layer, types.at(code));
        if (o->ObjectType() == otLabel) {
          TMapPointText::Create(o, x, -35, 0, QString(c) + QString::number(x));
        } else if (o->ObjectType() == otNote) {
          TMapPointText::Create(o, x, -35, 0, QString(c) + QString::number(x));
          TMapPointText::Create(o, x + 1e-4, -35.0001, 0, "");
        } else {
          const int n = code == 'A' ? 3 : (code == 'Q' || code == 'S' ? 1 : 2);
          for (int i = 0; i < n; ++i) o->AddPoint(x + i * 1e-4, -35 + i * i * 1e-4, 0);
        }
        if (code != 'Q' && code != 'q') continue;
        if (!partner) {
          partner = o;
        } else {
          o->SetExtraID(partner->ObjectID());
          partner->SetExtraID(o->ObjectID());
        }
      }
    }
    NullProgress progress;
    ASSERT_EQ(TvxExporter().write(source, request, progress).files, QStringList{source});
  }
  ToolRun r = Cli({"import", "--format", "tvx", "--map", "Ordered", source});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QString again = dir.filePath("again.tvx");
  r = Cli({"export", "--format", "tvx", "--map", "Ordered", "--out", again});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(TvxBody(again).join('\n').toStdString(), TvxBody(source).join('\n').toStdString());
}

TEST_F(CliFormats, AFailedImportLeavesTheDatabaseAsItWas) {
  const QString bores = MakeShapefile(dir, "points.geojson", "bores");
  const QString grid = MakeShapefile(dir, "projected.geojson", "grid");
  ASSERT_EQ(Cli({"import", "--format", "shp", "--map", "Farm", "--labels=", bores}).code, 0);
  const QStringList before = Dump(db);
  ASSERT_GT(before.size(), 50);

  struct Row {
    QStringList args;
    QString message;
  };
  QFile::copy(bores, dir.filePath("cut.shp"));
  QFile::resize(dir.filePath("cut.shp"), 120);
  const std::vector<Row> rows = {
      {{"--map", "Farm", bores}, "--labels FIELD,..."},
      {{"--map", "Farm", "--labels", "name", bores, grid}, "give their system with --from SYS[:ZONE]"},
      {{"--map", "Farm", "--labels", "name", "--from", "MGA94", bores, grid}, "--from MGA94:ZONE"},
      {{"--map", "Farm", "--labels", "nosuch", bores}, "no text or number field \"nosuch\""},
      {{"--map", "New", "--labels", "name", bores, dir.filePath("cut.shp")}, "valid .SHP file"},
  };
  for (const Row& row : rows) {
    const ToolRun r = Cli(QStringList{"import", "--format", "shp"} + row.args);
    EXPECT_EQ(r.code, 1) << row.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(row.message)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(Dump(db), before) << row.args.join(' ').toStdString();
  }
  // Bad usage: exit 2.
  EXPECT_EQ(Cli({"import", "--format", "xyz", bores}).code, 2);
  EXPECT_EQ(Cli({"import", "--format", "shp", "--from", "MARS", bores}).code, 2);
  EXPECT_EQ(Cli({"export", "--format", "shp"}).code, 2);
  const ToolRun help = Cli({"import", "--help"});
  EXPECT_TRUE(help.out.contains("tvx") && help.out.contains("shp")) << help.out.toStdString();
}

// A shapefile written by the exporter from a scratch map of plain units (no validity test
// stands between a test and the shapes it wants in a file).
QString WritePolygons(const QDir& dir, const QString& name, const std::vector<std::vector<TMapXY>>& shapes) {
  NullProgress quiet;
  TMapManager scratch;
  scratch.UseDatabase = false;
  TMap* m = TMap::Create(scratch);
  m->SetCoordSystem(mcOneToOne);
  TMapLayer* layer = m->AddLayerGroup("scratch")->AddLayer(name);
  for (const std::vector<TMapXY>& pts : shapes) {
    TMapObject* o = TMapObject::Create(layer, otPolygon);
    for (const TMapXY& p : pts) o->AddPoint(p.X, p.Y, 0);
  }
  ExportRequest what;
  what.map = m;
  what.layers = {layer};
  ShapeExporter().write(dir.path(), what, quiet);
  return dir.filePath(name + "_polygons.shp");
}

TEST_F(CliFormats, DroppedShapesAreReportedAndLeaveNoTraceInTheSavedBounds) {
  const QString some = WritePolygons(dir, "paddocks",
                                     {{{147.0, -35.0}, {147.1, -35.0}, {147.1, -35.1}},
                                      {{100.0, 10.0}, {101.0, 11.0}},
                                      {{147.0, -35.0}, {500.0, -35.0}, {147.0, -36.0}}});
  ToolRun r = Cli({"import", "--format", "shp", "--map", "Farm", "--labels=", some});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "file\tlayers\tobjects\n" + some + "\t1\t1\n");
  EXPECT_TRUE(r.err.contains("1 of 3 shapes have too few points and were not imported")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("1 of 3 shapes lie outside the valid range for WGS84 and were not imported"))
      << r.err.toStdString();
  const ToolRun layers = Cli({"layers", "--map", "Farm"});
  QStringList row;
  for (const QString& line : layers.out.split('\n'))
    if (line.contains("\tESRI\tpaddocks_polygons\t")) row = line.split('\t');
  ASSERT_EQ(row.size(), 8) << layers.out.toStdString();
  EXPECT_EQ(row[3], "1");
  EXPECT_DOUBLE_EQ(row[4].toDouble(), 147.0);
  EXPECT_DOUBLE_EQ(row[5].toDouble(), -35.0);
  EXPECT_DOUBLE_EQ(row[6].toDouble(), 147.1);
  EXPECT_DOUBLE_EQ(row[7].toDouble(), -35.1);

  // Nothing to keep: the import fails with the count and saves nothing.
  const QStringList before = Dump(db);
  const QString none = WritePolygons(dir, "nowhere", {{{147.0, -35.0}, {400.0, -35.0}, {147.0, -36.0}}});
  r = Cli({"import", "--format", "shp", "--map", "Farm", "--labels=", none});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("1 of 1 shapes lie outside the valid range for WGS84 and were not imported"))
      << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_EQ(Dump(db), before);
}

TEST_F(CliFormats, LargeImportsAreSavedAsTheyGoYetRemainOneUnitOfWork) {
  // Enough lines for the import to save part of the way through and let those vertices go.
  constexpr int kLines = 20000;
  const QString json = dir.filePath("many.geojson");
  {
    QFile f(json);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray text = R"({"type": "FeatureCollection", "features": [)";
    for (int i = 0; i < kLines; ++i) {
      const double x = 147 + (i % 200) * 0.001, y = -35 - (i / 200) * 0.001;
      text += QStringLiteral(R"(%1{"type": "Feature", "properties": {"n": %2}, "geometry": {"type": "LineString", )"
                             R"("coordinates": [[%3, %4], [%5, %4], [%5, %6]]}})")
                  .arg(i ? "," : "")
                  .arg(i)
                  .arg(x, 0, 'f', 4)
                  .arg(y, 0, 'f', 4)
                  .arg(x + 0.0005, 0, 'f', 4)
                  .arg(y - 0.0005, 0, 'f', 4)
                  .toUtf8();
    }
    f.write(text + "]}");
  }
  const QString many = dir.filePath("many.shp");
  ASSERT_EQ(RunTool("ogr2ogr", {"-f", "ESRI Shapefile", many, json}).code, 0);

  const ToolRun ok = Cli({"import", "--format", "shp", "--map", "Big", "--labels=", many});
  ASSERT_EQ(ok.code, 0) << ok.err.toStdString();
  EXPECT_TRUE(ok.out.contains(QStringLiteral("\t1\t%1").arg(kLines))) << ok.out.toStdString();
  const ToolRun info = Cli({"info"});
  EXPECT_TRUE(info.out.contains(QStringLiteral("objects\t%1\n").arg(kLines))) << info.out.toStdString();
  EXPECT_TRUE(info.out.contains(QStringLiteral("vertices\t%1\n").arg(3 * kLines))) << info.out.toStdString();
  // Every line kept its three vertices through the saves along the way.
  const QStringList rows = Dump(db);
  const qsizetype at = rows.indexOf("# Points3d");
  ASSERT_GE(at, 0);
  std::map<QString, QString> counts;
  for (qsizetype i = at + 1; i < rows.size() && !rows[i].startsWith("# "); ++i) {
    const QStringList cells = rows[i].split('|');
    counts[cells[0]] = cells[1];
  }
  ASSERT_EQ(int(counts.size()), kLines);
  for (const auto& [object, n] : counts) ASSERT_EQ(n, "3") << object.toStdString();

  // A second file that fails after the first was saved part way: nothing of either stays.
  const QStringList before = Dump(db);
  QFile::copy(many, dir.filePath("cut.shp"));
  QFile::resize(dir.filePath("cut.shp"), 120);
  const ToolRun bad = Cli({"import", "--format", "shp", "--map", "Big 2", "--labels=", many, dir.filePath("cut.shp")});
  EXPECT_EQ(bad.code, 1);
  EXPECT_TRUE(bad.err.contains("valid .SHP file")) << bad.err.toStdString();
  EXPECT_EQ(Dump(db), before);
}

// Areas on the ground as GIS tools give them: ogr2ogr projects the same polygons into MGA
// zone 55 and measures them; simplify then drops the vertex that lies on a straight edge.
TEST_F(CliFormats, AreasAgreeWithGdalInMgaAndSimplifyKeepsThem) {
  const QString shp = MakeShapefile(dir, "paddocks.geojson", "blocks");
  ASSERT_EQ(Cli({"import", "--format", "shp", "--map", "Areas", "--labels=", shp}).code, 0);
  const QString projected = dir.filePath("mga55.shp");
  ASSERT_EQ(RunTool("ogr2ogr", {"-t_srs", "EPSG:28355", projected, FixturePath("paddocks.geojson")}).code, 0);
  const ToolRun ogr = RunTool("ogrinfo", {"-q", "-sql", "SELECT OGR_GEOM_AREA FROM mga55", projected});
  std::vector<double> expected;
  const QRegularExpression value("OGR_GEOM_AREA \\(Real\\) = ([0-9.e+]+)");
  for (auto m = value.globalMatch(ogr.out); m.hasNext();) expected.push_back(m.next().captured(1).toDouble());
  ASSERT_EQ(expected.size(), 3u) << ogr.out.toStdString() << ogr.err.toStdString();

  auto areas = [&] {
    const ToolRun r = Cli({"areas", "--map", "Areas", "--layer", "blocks"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    return r.out.split('\n', Qt::SkipEmptyParts);
  };
  const QStringList lines = areas();
  ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[0], "layer\tobject\tlabel\tarea_m2\tarea_text");
  double total = 0;
  for (int i = 0; i < 3; ++i) {
    const QStringList f = lines[i + 1].split('\t');
    ASSERT_EQ(f.size(), 5);
    EXPECT_EQ(f[0], "blocks");
    EXPECT_NEAR(f[3].toDouble() / expected[size_t(i)], 1, 1e-3) << lines[i + 1].toStdString();
    total += f[3].toDouble();
  }
  const QStringList sum = lines[4].split('\t');
  EXPECT_EQ(sum.mid(0, 2), (QStringList{"blocks", "total"}));
  EXPECT_NEAR(sum[3].toDouble(), total, 0.01);
  EXPECT_TRUE(sum[4].endsWith(" Ha")) << sum[4].toStdString();

  // Polygons of more than three vertices: the house paddock (5, one on its northern edge) and
  // the square across the zone boundary (4).
  ToolRun r = Cli({"simplify", "--map", "Areas", "--layer", "blocks", "--tolerance", "1", "--dry-run"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "objects\tvertices_before\tvertices_after\n2\t9\t8\n");
  r = Cli({"simplify", "--map", "Areas", "--layer", "blocks", "--tolerance", "1"});
  EXPECT_EQ(r.out, "objects\tvertices_before\tvertices_after\n2\t9\t8\n");
  r = Cli({"simplify", "--map", "Areas", "--layer", "blocks", "--tolerance", "1"});
  EXPECT_EQ(r.out, "objects\tvertices_before\tvertices_after\n2\t8\t8\n");  // saved: nothing left to drop
  // The vertex on the northern edge lay on a parallel, which curves a little in the grid: the
  // paddock's area changes by square metres, not more.
  const QStringList after = areas();
  ASSERT_EQ(after.size(), lines.size());
  for (int i = 1; i < lines.size(); ++i)
    EXPECT_NEAR(after[i].split('\t')[3].toDouble(), lines[i].split('\t')[3].toDouble(), 10) << after[i].toStdString();
  EXPECT_EQ(Cli({"simplify", "--map", "Areas", "--layer", "blocks", "--tolerance", "x"}).code, 2);
  EXPECT_EQ(Cli({"areas", "--map", "Nowhere"}).code, 1);
}

// --extent writes only what lies inside the rectangle; --partial include adds what crosses it.
TEST_F(CliFormats, ExportRestrictedToAnExtent) {
  const QString shp = MakeShapefile(dir, "paddocks.geojson", "blocks");
  ASSERT_EQ(Cli({"import", "--format", "shp", "--map", "Cut", "--labels=", shp}).code, 0);
  auto features = [&](const QStringList& extra) {
    const QString out = dir.filePath("cut%1").arg(extra.join("").size());
    const ToolRun r =
        Cli(QStringList{"export", "--format", "shp", "--map", "Cut", "--layer", "blocks", "--out", out} + extra);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const ToolRun info = RunTool("ogrinfo", {"-ro", "-so", "-al", out + "/blocks_polygons.shp"});
    const QRegularExpressionMatch m = QRegularExpression("Feature Count: (\\d+)").match(info.out);
    return m.hasMatch() ? m.captured(1).toInt() : 0;  // no file: nothing was written
  };
  EXPECT_EQ(features({}), 3);
  // Holds the first block whole and half of the second.
  const QStringList extent{"--extent", "146.99,-34.99,147.03,-35.03"};
  EXPECT_EQ(features(extent), 1);
  EXPECT_EQ(features(extent + QStringList{"--partial", "include"}), 2);
  EXPECT_EQ(features(extent + QStringList{"--partial", "exclude"}), 1);
  EXPECT_EQ(Cli({"export", "--format", "shp", "--map", "Cut", "--out", dir.path(), "--partial", "include"}).code, 2);
  EXPECT_EQ(Cli({"export", "--format", "shp", "--map", "Cut", "--out", dir.path(), "--extent", "1,2,3"}).code, 2);
  EXPECT_EQ(Cli({"export", "--format", "shp", "--map", "Cut", "--out", dir.path(), "--extent", "146,-34,148,-36",
                 "--partial", "some"})
                .code,
            2);
}

// Polygons with holes in a later run of the program: each area less its holes, named by its
// label (whose layer is read only when asked for).
TEST_F(CliFormats, AreasLeaveOutHolesAndNameEachPolygonByItsLabel) {
  const QString shp = MakeShapefile(dir, "holes.geojson", "holes");
  ASSERT_EQ(Cli({"import", "--format", "shp", "--map", "Holes", "--labels", "name", shp}).code, 0);
  const ToolRun r = Cli({"areas", "--map", "Holes", "--layer", "holes"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  QStringList labels;
  double total = 0;
  for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts).mid(1)) {
    const QStringList f = line.split('\t');
    if (f.value(1) == "total") continue;
    labels << f.value(2);
    total += f.value(3).toDouble();
  }
  EXPECT_EQ(labels, (QStringList{"One hole", "Three holes", "", "Two parts", "Touching hole"}));
  // The same four features measured by GDAL in MGA zone 55.
  const ToolRun ogr = RunTool("ogrinfo", {"-q", "-dialect", "SQLite", "-sql",
                                          "SELECT sum(ST_Area(ST_Transform(geometry, 28355))) AS a FROM holes", shp});
  const QRegularExpressionMatch m = QRegularExpression("a \\(Real\\) = ([0-9.e+]+)").match(ogr.out);
  ASSERT_TRUE(m.hasMatch()) << ogr.out.toStdString() << ogr.err.toStdString();
  EXPECT_NEAR(total / m.captured(1).toDouble(), 1, 1e-3);
}

TEST_F(CliFormats, CoordinateFilesConvertAndImportAsPoints) {
  auto write = [&](const QString& name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return dir.filePath(name);
  };
  const QString in = write("wells.csv", "-35.0,147.0,Well 3\r\n-35.5,147.5\r\nnot a line\r\n-35.25,147.25,Dam\r\n");
  const QString out = dir.filePath("wells-mga.csv");
  ToolRun r = Cli({"coordfile", "--from", "GDA94", "--to", "MGA94", in, "--out", out});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out,
            "Complete. Converted 3 out of 4 lines. (If this is lower than expected, ensure that you have the "
            "coordinates in the right order in the file)\n");
  EXPECT_EQ(r.err, "trevanix-cli coordfile: line 3: fewer than two fields\n");
  QFile result(out);
  ASSERT_TRUE(result.open(QIODevice::ReadOnly));
  EXPECT_EQ(result.readAll(),
            "Easting,Northing,Zone\r\n500000.000,6126956.936,55\r\n545346.739,6071391.642,55\r\n"
            "522743.336,6099203.676,55\r\n");
  result.close();
  // Never over its input; over another file only with --force.
  EXPECT_EQ(Cli({"coordfile", "--from", "GDA94", "--to", "MGA94", in, "--out", out}).code, 1);
  EXPECT_EQ(Cli({"coordfile", "--from", "GDA94", "--to", "MGA94", in, "--out", out, "--force"}).code, 0);
  EXPECT_EQ(Cli({"coordfile", "--from", "GDA94", "--to", "MGA94", in, "--out", in, "--force"}).code, 1);
  EXPECT_EQ(Cli({"coordfile", "--from", "NZMG", "--to", "MGA94", in, "--out", out}).code, 2);

  // Imported as points with their labels, converted into the map's own system (the new map is
  // geographic).
  const QString grid = write("bores.txt", "500000,6126956.936,55,Bore 1\n545346.739,6071391.642,55\n");
  r = Cli({"import", "--format", "coords", "--from", "MGA94:55", "--map", "Wells", grid});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "file\tlayers\tobjects\n" + grid + "\t1\t2\n");
  r = Cli({"import", "--format", "coords", "--from", "GDA94", "--map", "Wells", in});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const ToolRun layers = Cli({"layers", "--map", "Wells"});
  EXPECT_TRUE(layers.out.contains("Wells\tCoordImport\tbores.txt\t3\t")) << layers.out.toStdString();
  // Latitude first: the layer spans longitudes 147 to 147.5 and latitudes -35 to -35.5.
  QString wells;
  for (const QString& line : layers.out.split('\n'))
    if (line.contains("\twells.csv\t")) wells = line;
  const QStringList f = wells.split('\t');
  ASSERT_EQ(f.size(), 8) << layers.out.toStdString();
  EXPECT_EQ(f[3], "5");  // three points and two labels
  EXPECT_NEAR(f[4].toDouble(), 147.0, 0.01);
  EXPECT_NEAR(f[5].toDouble(), -35.0, 0.01);
  EXPECT_NEAR(f[6].toDouble(), 147.5, 0.01);
  EXPECT_NEAR(f[7].toDouble(), -35.5, 0.01);
}

// What users tripped over when importing: --labels= with a single text field, a table that
// cannot be read, and names holding a percent sign and a digit.
TEST_F(CliFormats, LabelsTablesAndNamesAsTheUserMeantThem) {
  const QString fences = MakeShapefile(dir, "lines.geojson", "fences");  // one text field
  ToolRun r = Cli({"import", "--format", "shp", "--map", "A", "--labels=", fences});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(Layers("A"), QStringList{"ESRI/fences 4"});  // no "fences - fence" layer
  r = Cli({"import", "--format", "shp", "--map", "B", fences});
  EXPECT_EQ(Layers("B"), (QStringList{"ESRI/fences 4", "ESRI/fences - fence 3"}));

  // A damaged table costs the labels only.
  const QString broken = MakeShapefile(dir, "lines.geojson", "broken");
  {
    QFile dbf(dir.filePath("broken.dbf"));
    ASSERT_TRUE(dbf.open(QIODevice::ReadWrite));
    dbf.resize(20);
  }
  r = Cli({"import", "--format", "shp", "--map", "C", broken});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("cannot be read, so the shapes are imported without labels")) << r.err.toStdString();
  EXPECT_EQ(Layers("C"), QStringList{"ESRI/broken 4"});

  // "%2" in a file name stays as it is, in the layer names and in the output.
  const QString block = MakeShapefile(dir, "lines.geojson", "Block %2");
  r = Cli({"import", "--format", "shp", "--map", "D", "--labels=", block, block});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "file\tlayers\tobjects\n" + block + "\t1\t4\n" + block + "\t1\t4\n");
  EXPECT_EQ(Layers("D"), (QStringList{"ESRI/Block %2 4", "ESRI/Block %2 (2) 4"}));
}

// DXF and MIF through the command line: a grid MIF needs --from (nothing is saved without
// it); a drawing in degrees asks nothing; the export writes the zone --to names.
TEST_F(CliFormats, DxfAndMifImportAndDxfExport) {
  const QString mif = dir.filePath("grid.mif");
  ToolRun r = RunTool("ogr2ogr", {"-f", "MapInfo File", "-dsco", "FORMAT=MIF", mif, FixturePath("projected.geojson")});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QString dxf = dir.filePath("fences.dxf");
  r = RunTool("ogr2ogr", {"-f", "DXF", "-skipfailures", dxf, FixturePath("lines.geojson")});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();

  r = Cli({"import", "--format", "mif", "--map", "Farm", mif});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("give their system with --from SYS[:ZONE]")) << r.err.toStdString();
  EXPECT_FALSE(Cli({"maps"}).out.contains("Farm"));

  r = Cli({"import", "--format", "mif", "--map", "Farm", "--from", "MGA94:55", mif});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "file\tlayers\tobjects\n" + mif + "\t1\t2\n");
  r = Cli({"import", "--format", "dxf", "--map", "Farm", dxf});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const int lines = int(ExpectedFromGeoJson("lines.geojson").size());
  EXPECT_EQ(r.out, "file\tlayers\tobjects\n" + dxf + QString("\t1\t%1\n").arg(lines));
  EXPECT_EQ(Layers("Farm"), (QStringList{"MapInfo/grid.mif 2", QString("fences (DXF)/0 %1").arg(lines)}));

  // Written in MGA94 zone 55 from the geographic map: the grid positions of the MIF again.
  const QString out = dir.filePath("out.dxf");
  r = Cli({"export", "--format", "dxf", "--map", "Farm", "--layer", "grid.mif", "--to", "MGA94:55", "--out", out});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, out + "\n");
  const ToolRun info = RunTool("ogrinfo", {"-ro", "-al", "-q", out});
  const QRegularExpressionMatch m = QRegularExpression(R"(LINESTRING Z \(([^)]*)\))").match(info.out);
  ASSERT_TRUE(m.hasMatch()) << info.out.toStdString();
  const QStringList first = m.captured(1).split(',');
  ASSERT_EQ(first.size(), 2);
  EXPECT_NEAR(first[0].split(' ').value(0).toDouble(), 500000, 1e-3);
  EXPECT_NEAR(first[0].split(' ').value(1).toDouble(), 6000000, 1e-3);
  EXPECT_NEAR(first[1].split(' ').value(0).toDouble(), 500100, 1e-3);
  EXPECT_NEAR(first[1].split(' ').value(1).toDouble(), 6000100, 1e-3);

  r = Cli({"export", "--format", "shp", "--map", "Farm", "--to", "MGA94:55", "--out", dir.filePath("shp")});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(Cli({"import", "--help"}).out.contains(QRegularExpression("\\n  mif +MapInfo Files\\n")));
  EXPECT_TRUE(Cli({"export", "--help"}).out.contains(QRegularExpression("\\n  dxf +AutoCad DXF files\\n")));
}

}  // namespace
}  // namespace trevanix::test
