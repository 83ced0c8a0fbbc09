// Shapefiles made by ogr2ogr read into a map: geometry against the GeoJSON sources, labels
// from the table, the coordinate decision, companion files.
#include "FormatsTestSupport.h"
#include "formats/ShapeFormat.h"
#include "geo/CoordSystems.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace trevanix::test {
namespace {

struct ShapeImport : FormatsFixture {
  ImportSummary Import(const QString& shp) {
    ImportTarget target;
    target.map = map;
    return ShapeImporter().read(shp, target, prompts, progress);
  }

  void ExpectSameObjects(TMapLayer& layer, const std::vector<ExpectedObject>& want, const std::string& what) {
    ASSERT_EQ(layer.ObjectCount(), int(want.size())) << what;
    for (size_t i = 0; i < want.size(); ++i) {
      TMapObject& o = *layer.Objects()[int(i)];
      EXPECT_EQ(o.ObjectType(), want[i].type) << what << " object " << i;
      const std::vector<TMapXY> got = PointsOf(o);
      // Coordinates pass through the file as doubles: exact, apart from ring direction.
      if (want[i].type == otPolygon) {
        ASSERT_EQ(o.RingCount(), 1 + int(want[i].holes.size())) << what << " object " << i;
        EXPECT_TRUE(SameRing(RingOf(o, 0), want[i].points, 0)) << what << " object " << i << ": " << Describe(got);
        for (size_t h = 0; h < want[i].holes.size(); ++h)
          EXPECT_TRUE(SameRing(RingOf(o, int(h) + 1), want[i].holes[h], 0)) << what << " object " << i << " hole " << h;
      } else
        EXPECT_EQ(Describe(got), Describe(want[i].points)) << what << " object " << i;
      for (const TMapPoint& p : o.Points()) EXPECT_EQ(p.Z, 0) << what;
    }
  }
};

// Every geometry family, plain and with Z and M values, with and without the index file.
TEST_F(ShapeImport, GeometryMatchesTheGeoJsonSource) {
  struct Row {
    const char* geojson;
    int labelQuestions;  // tables with several text fields ask which become labels (answered: none)
    size_t layers;       // with a single text field, its label layer comes too
  };
  const Row rows[] = {
      {"points.geojson", 1, 1}, {"lines.geojson", 0, 2}, {"polygons.geojson", 1, 1}, {"multipoints.geojson", 0, 2}};
  const QStringList dims = {"", "XYZ", "XYM", "XYZM"};
  int n = 0;
  for (const Row& row : rows) {
    for (const QString& dim : dims) {
      for (bool withIndex : {true, false}) {
        const QString name = QStringLiteral("f%1").arg(++n);
        const QString shp = MakeShapefile(dir, row.geojson, name, dim.isEmpty() ? QStringList{} : QStringList{"-dim", dim});
        if (!withIndex) {
          ASSERT_TRUE(QFile::remove(dir.filePath(name + ".shx")));
        }
        for (int q = 0; q < row.labelQuestions; ++q) prompts.reply(QStringList{});
        const std::string what = std::string(row.geojson) + " " + dim.toStdString() + (withIndex ? " with .shx" : " without .shx");
        const ImportSummary s = Import(shp);
        ASSERT_EQ(s.layers.size(), row.layers) << what;
        EXPECT_EQ(s.layers[0]->Name(), name);
        EXPECT_EQ(s.layers[0]->Group()->Name(), "ESRI");
        ExpectSameObjects(*s.layers[0], ExpectedFromGeoJson(row.geojson), what);
        EXPECT_EQ(s.objects, s.layers[0]->ObjectCount());
        EXPECT_TRUE(prompts.replies.empty()) << what;
      }
    }
  }
  // All files went into the one "ESRI" group, no question about coordinates was asked.
  EXPECT_EQ(map->LayerGroups().Count(), 1);
  EXPECT_FALSE(prompts.questions.contains(kCoordSelectorCaption));
}

TEST_F(ShapeImport, ChosenTextFieldsBecomeLabelLayersInWindows1252) {
  const QString shp = MakeShapefile(dir, "points.geojson", "bores");
  prompts.reply(QStringList{"name"});
  const ImportSummary s = Import(shp);
  EXPECT_EQ(prompts.questions, QStringList{kLabelFieldsCaption});
  ASSERT_EQ(s.layers.size(), 2u);
  TMapLayer* labels = s.layers[1];
  EXPECT_EQ(labels->Name(), "bores - name");
  ASSERT_EQ(labels->ObjectCount(), 2);  // the third record's name is empty
  const QStringList texts{"Café – north dam", "€5 trough"};
  for (int i = 0; i < 2; ++i) {
    TMapObject* label = labels->Objects()[i];
    TMapObject* point = s.layers[0]->Objects()[i];
    EXPECT_EQ(label->ObjectType(), otLabel);
    EXPECT_EQ(label->PointText(0), texts[i]);
    EXPECT_DOUBLE_EQ(label->Point(0).X, point->Point(0).X);
    EXPECT_DOUBLE_EQ(label->Point(0).Y, point->Point(0).Y);
    EXPECT_EQ(point->ExtraID(), label->ObjectID());
  }
  EXPECT_EQ(s.layers[0]->Objects()[2]->ExtraID(), 0);
}

TEST_F(ShapeImport, ASingleTextFieldLabelsWithoutAskingAndTheLastPartGetsTheLabel) {
  const QString shp = MakeShapefile(dir, "lines.geojson", "fences");
  const ImportSummary s = Import(shp);
  EXPECT_TRUE(prompts.questions.isEmpty());
  ASSERT_EQ(s.layers.size(), 2u);
  TMapLayer& lines = *s.layers[0];
  TMapLayer& labels = *s.layers[1];
  EXPECT_EQ(labels.Name(), "fences - fence");
  ASSERT_EQ(lines.ObjectCount(), 4);  // the second record has two parts
  ASSERT_EQ(labels.ObjectCount(), 3);
  EXPECT_EQ(labels.Objects()[1]->PointText(0), "Creek crossing");
  EXPECT_EQ(lines.Objects()[1]->ExtraID(), 0);
  EXPECT_EQ(lines.Objects()[2]->ExtraID(), labels.Objects()[1]->ObjectID());
  // The label sits at the centre of the second part's bounds.
  EXPECT_NEAR(labels.Objects()[1]->Point(0).X, 147.21, 1e-12);
  EXPECT_NEAR(labels.Objects()[1]->Point(0).Y, -35.205, 1e-12);
  // A closed line keeps its closing vertex (only polygon rings drop it).
  EXPECT_EQ(lines.Objects()[3]->PointCount(), 4);
}

TEST_F(ShapeImport, CompanionFilesAreFoundWhateverTheCaseOfTheirExtension) {
  const QString shp = MakeShapefile(dir, "polygons.geojson", "my.farm[1]");
  ASSERT_TRUE(QFile::rename(dir.filePath("my.farm[1].shx"), dir.filePath("my.farm[1].SHX")));
  ASSERT_TRUE(QFile::rename(dir.filePath("my.farm[1].dbf"), dir.filePath("my.farm[1].Dbf")));
  const QString upper = dir.filePath("my.farm[1].SHP");
  ASSERT_TRUE(QFile::rename(shp, upper));
  prompts.reply(QStringList{"owner"});
  const ImportSummary s = Import(upper);
  EXPECT_EQ(prompts.questions, QStringList{kLabelFieldsCaption});  // the table was found
  ASSERT_EQ(s.layers.size(), 2u);
  EXPECT_EQ(s.layers[0]->Name(), "my");  // everything from the first "." goes
  ExpectSameObjects(*s.layers[0], ExpectedFromGeoJson("polygons.geojson"), "upper-case companions");
  EXPECT_EQ(s.layers[1]->ObjectCount(), 2);
}

// Longitude and latitude of a grid position by PROJ (an independent transverse Mercator).
TMapXY ProjInverse(double e, double n, int zone) {
  QProcess p;
  p.start("cs2cs", {"-f", "%.10f", "+proj=utm", QString("+zone=%1").arg(zone), "+south", "+ellps=GRS80", "+to",
                    "+proj=longlat", "+ellps=GRS80"});
  p.write(QString("%1 %2\n").arg(e, 0, 'f', 3).arg(n, 0, 'f', 3).toLatin1());
  p.closeWriteChannel();
  p.waitForFinished(30000);
  const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  EXPECT_GE(f.size(), 2) << "cs2cs gave nothing";
  return f.size() >= 2 ? TMapXY{f[0].toDouble(), f[1].toDouble()} : TMapXY{};
}

TEST_F(ShapeImport, GridDataAsksForItsSystemAndIsConvertedIntoTheMapSystem) {
  const QString shp = MakeShapefile(dir, "projected.geojson", "grid");
  prompts.reply(QStringList{"MGA94"}).reply(QString("55"));
  const ImportSummary s = Import(shp);
  EXPECT_EQ(prompts.questions, (QStringList{kCoordSelectorCaption, kZonePrompt}));
  ASSERT_EQ(s.layers.size(), 1u);
  ASSERT_EQ(s.layers[0]->ObjectCount(), 2);
  const TMapXY want0 = ProjInverse(500000, 6000000, 55);
  const TMapXY want1 = ProjInverse(500100, 6000100, 55);
  TMapObject& first = *s.layers[0]->Objects()[0];
  TMapObject& second = *s.layers[0]->Objects()[1];
  // Redfearn's series and PROJ agree to well under a millimetre here (1e-8 degrees is about 1 mm).
  EXPECT_NEAR(first.Point(0).X, want0.X, 1e-8);
  EXPECT_NEAR(first.Point(0).Y, want0.Y, 1e-8);
  EXPECT_NEAR(first.Point(1).X, want1.X, 1e-8);
  EXPECT_NEAR(second.Point(0).Y, want1.Y, 1e-8);
}

TEST_F(ShapeImport, GeographicDataIsConvertedIntoAGridMapInTheMapsZone) {
  map->SetCoordSystem(mcMGA94);
  map->SetZone(55);
  const QString shp = MakeShapefile(dir, "multipoints.geojson", "drops");
  const ImportSummary s = Import(shp);
  EXPECT_FALSE(prompts.questions.contains(kCoordSelectorCaption));
  ASSERT_EQ(s.layers[0]->ObjectCount(), 3);
  // 147.5 E lies in zone 55 (central meridian 147): eastings just east of 500000.
  TMapObject& first = *s.layers[0]->Objects()[0];
  EXPECT_GT(first.Point(0).X, 500000);
  EXPECT_LT(first.Point(0).X, 600000);
  EXPECT_LT(first.Point(0).Y, 10000000);
  EXPECT_GT(first.Point(0).Y, 6000000);
}

// Shapes written by the exporter from a scratch map of plain units, so that a file can hold
// shapes that no map would keep.
QString WriteShapes(const QDir& dir, const QString& name, int32_t type, const std::vector<std::vector<TMapXY>>& shapes) {
  NullProgress quiet;
  TMapManager scratch;
  scratch.UseDatabase = false;
  TMap* m = TMap::Create(scratch);
  m->SetCoordSystem(mcOneToOne);
  TMapLayer* layer = m->AddLayerGroup("scratch")->AddLayer(name);
  for (const std::vector<TMapXY>& pts : shapes) {
    TMapObject* o = TMapObject::Create(layer, type);
    for (const TMapXY& p : pts) o->AddPoint(p.X, p.Y, 0);
  }
  ExportRequest what;
  what.map = m;
  what.layers = {layer};
  ShapeExporter().write(dir.path(), what, quiet);
  return dir.filePath(name + (type == otPolygon ? "_polygons.shp" : type == otLine ? "_lines.shp" : "_points.shp"));
}

// A grid file read in the wrong zone or with wild values: the shapes outside the valid range
// are counted in a note, and a file of which nothing can be kept fails and leaves nothing.
TEST_F(ShapeImport, ShapesOutsideTheValidRangeAreCountedAndLeftOut) {
  std::vector<std::vector<TMapXY>> some, none;
  for (int i = 0; i < 15; ++i) {
    some.push_back({i < 3 ? TMapXY{500000.0 + 100 * i, 6000000} : TMapXY{5e6, 6e6 + i}});
    none.push_back({{-4e6 - i, 6e6}});
  }
  prompts.reply(QStringList{}).reply(QStringList{"MGA94"}).reply(QString("55"));
  const ImportSummary s = Import(WriteShapes(dir, "some", otPoint, some));
  EXPECT_EQ(s.objects, 3);
  ASSERT_EQ(s.layers.size(), 1u);
  EXPECT_EQ(s.layers[0]->ObjectCount(), 3);
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(
      prompts.messages[0].endsWith("some_points.shp: 12 of 15 shapes lie outside the valid range for MGA94 "
                                   "zone 55 and were not imported"))
      << prompts.messages[0].toStdString();

  prompts.reply(QStringList{}).reply(QStringList{"MGA94"}).reply(QString("55"));
  try {
    Import(WriteShapes(dir, "none", otPoint, none));
    ADD_FAILURE() << "a file with nothing to keep was imported";
  } catch (const EMapError& e) {
    EXPECT_TRUE(
        e.message().endsWith("none_points.shp: 15 of 15 shapes lie outside the valid range for MGA94 zone 55 "
                             "and were not imported"))
        << e.message().toStdString();
  }
  ASSERT_EQ(map->LayerGroups().Count(), 1);
  EXPECT_EQ(map->LayerGroups()[0]->Layers().Count(), 1);  // the first file's layer only
}

// Shapes that were made and refused again leave no trace in the bounds of the layer, its group
// or its map: each is the union of the objects kept.
TEST_F(ShapeImport, BoundsAreTheUnionOfTheKeptObjects) {
  const std::vector<std::vector<TMapXY>> polygons = {
      {{147.0, -35.0}, {147.1, -35.0}, {147.1, -35.1}},  // kept
      {{100.0, 10.0}, {101.0, 11.0}},                     // two points: too few for a polygon
      {{147.0, -35.0}, {500.0, -35.0}, {147.0, -36.0}},   // a longitude no map can hold
  };
  prompts.reply(QStringList{});
  const ImportSummary s = Import(WriteShapes(dir, "paddocks", otPolygon, polygons));
  ASSERT_EQ(s.objects, 1);
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(prompts.messages[0].contains("1 of 3 shapes have too few points and were not imported"))
      << prompts.messages[0].toStdString();
  EXPECT_TRUE(prompts.messages[0].contains("1 of 3 shapes lie outside the valid range for WGS84 and were not imported"))
      << prompts.messages[0].toStdString();
  const TMapRect want{147.0, -35.0, 147.1, -35.1};
  for (const TMapRect& r : {s.layers[0]->Bounds(), s.layers[0]->Group()->Bounds(), map->Bounds()}) {
    EXPECT_DOUBLE_EQ(r.West, want.West);
    EXPECT_DOUBLE_EQ(r.North, want.North);
    EXPECT_DOUBLE_EQ(r.East, want.East);
    EXPECT_DOUBLE_EQ(r.South, want.South);
  }
}

// The vertices of the first feature of a shapefile as ogrinfo prints them.
std::vector<TMapXY> OgrFirstRing(const QString& shp) {
  const ToolRun r = RunTool("ogrinfo", {"-ro", "-al", "-q", shp});
  const QRegularExpressionMatch m = QRegularExpression(R"(POLYGON \(\(([^)]*)\))").match(r.out);
  EXPECT_TRUE(m.hasMatch()) << r.out.toStdString() << r.err.toStdString();
  std::vector<TMapXY> out;
  for (const QString& pair : m.captured(1).split(',')) {
    const QStringList xy = pair.trimmed().split(' ');
    out.push_back({xy.value(0).toDouble(), xy.value(1).toDouble()});
  }
  out.pop_back();  // the closing vertex
  return out;
}

// A .prj beside the file names its system: the program's own are taken as they are, others
// go through PROJ (GDA2020 lands 1.5 m or so from where GDA94 would put the same numbers);
// a CRS PROJ cannot name, or one the positions do not fit, leaves the question to the user.
TEST_F(ShapeImport, APrjBesideTheFileAnswersTheCoordinateQuestion) {
  map->SetCoordSystem(mcMGA94);
  map->SetZone(56);
  struct Row {
    const char* what;
    QString srs;
    bool asks;
  };
  const Row rows[] = {
      {"MGA94 zone 55", "EPSG:28355", false},
      {"GDA2020 MGA zone 56", "EPSG:7856", false},
      {"WGS84", "EPSG:4326", false},
      {"a transverse Mercator PROJ cannot name",
       "+proj=tmerc +lat_0=-35 +lon_0=146 +k=1 +x_0=300000 +y_0=400000 "
       "+ellps=GRS80 +units=m +no_defs",
       true},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const QString name = QStringLiteral("prj%1").arg(++n);
    const QString shp = MakeShapefile(dir, "paddocks.geojson", name, {"-t_srs", r.srs});
    ASSERT_TRUE(QFile::exists(dir.filePath(name + ".prj")));
    // Where GDAL puts the same shapes in MGA94 zone 56, from the file and its .prj.
    const QString reference = dir.filePath(name + "_ref.shp");
    ASSERT_EQ(RunTool("ogr2ogr", {"-t_srs", "EPSG:28356", reference, shp}).code, 0);
    const std::vector<TMapXY> want = OgrFirstRing(reference);
    prompts.questions.clear();
    if (r.asks) {
      prompts.reply(ScriptedPrompts::Cancelled{});
      EXPECT_THROW(Import(shp), SilentAbort);
      EXPECT_TRUE(prompts.questions.contains(kCoordSelectorCaption));
      continue;
    }
    const ImportSummary s = Import(shp);
    EXPECT_FALSE(prompts.questions.contains(kCoordSelectorCaption));
    const std::vector<TMapXY> got = RingOf(*s.layers[0]->Objects()[0], 0);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].X, want[i].X, 0.01) << i;
      EXPECT_NEAR(got[i].Y, want[i].Y, 0.01) << i;
    }
  }
  // Grid numbers in a file whose .prj says WGS84: the .prj does not fit, the user is asked.
  const QString grid = MakeShapefile(dir, "projected.geojson", "wrongprj");
  ASSERT_TRUE(QFile::exists(dir.filePath("wrongprj.prj")));
  prompts.questions.clear();
  prompts.reply(QStringList{"MGA94"}).reply(QString("56"));
  const ImportSummary s = Import(grid);
  EXPECT_TRUE(prompts.questions.contains(kCoordSelectorCaption));
  EXPECT_EQ(s.layers[0]->Objects()[0]->Point(0).X, 500000.0);
}

TEST_F(ShapeImport, CancellingAQuestionLeavesNothingBehind) {
  const QString grid = MakeShapefile(dir, "projected.geojson", "grid");
  prompts.reply(ScriptedPrompts::Cancelled{});
  EXPECT_THROW(Import(grid), SilentAbort);
  EXPECT_EQ(map->LayerGroups().Count(), 0);

  const QString bores = MakeShapefile(dir, "points.geojson", "bores");
  prompts.reply(ScriptedPrompts::Cancelled{});  // the label-field question: this file is skipped
  const ImportSummary s = Import(bores);
  EXPECT_TRUE(s.layers.empty());
  EXPECT_EQ(map->LayerGroups().Count(), 0);
}

}  // namespace
}  // namespace trevanix::test
