// Shapefiles written by the exporter, read back by ogrinfo: features, geometry, attributes;
// file names stay in the chosen folder and keep their case.
#include "FormatsTestSupport.h"
#include "formats/ShapeFormat.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

namespace trevanix::test {
namespace {

struct OgrFeature {
  QStringList fields;  // "Name = value" as ogrinfo prints them
  QString geometry;    // WKT
};

// The features of a shapefile as ogrinfo reports them.
std::vector<OgrFeature> OgrFeatures(const QString& shp) {
  const ToolRun r = RunTool("ogrinfo", {"-ro", "-al", "-q", shp});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  std::vector<OgrFeature> out;
  for (const QString& raw : r.out.split('\n')) {
    const QString line = raw.trimmed();
    if (line.startsWith("OGRFeature(")) out.emplace_back();
    else if (out.empty() || line.isEmpty()) continue;
    else if (line.contains(" (String) = ")) out.back().fields << line.section(" (String) = ", 0, 0) + " = " + line.section(" (String) = ", 1);
    else if (QRegularExpression("^[A-Z]+ ").match(line).hasMatch() || line.startsWith("POINT")) out.back().geometry = line;
  }
  return out;
}

struct ShapeExport : FormatsFixture {
  TMapLayer* paddocks = nullptr;
  TMapLayer* tracks = nullptr;

  ShapeExport() {
    map->SetCoordSystem(mcMGA94);
    map->SetZone(55);
    TMapLayerGroup* farm = map->AddLayerGroup("Farm");
    paddocks = farm->AddLayer("Paddocks/../North");
    tracks = farm->AddLayer("Tracks");
    // A hectare drawn counter-clockwise, four corners without the closing point.
    TMapObject* square = TMapObject::Create(paddocks, otPolygon);
    for (auto [x, y] : {std::pair{500000.0, 6000000.0}, {500100.0, 6000000.0}, {500100.0, 6000100.0}, {500000.0, 6000100.0}})
      square->AddPoint(x, y, 0);
    TMapObject* line = TMapObject::Create(tracks, otLine);
    line->AddPoint(500000, 6000000, 0);
    line->AddPoint(500250.5, 6000125.25, 0);
    TMapObject::CreatePoint(paddocks, 500050, 6000050, 0, 0xFF, "Dam 1", 0, 12, 0);
    TMapObject* label = TMapObject::Create(paddocks, otLabel);
    TMapPointText::Create(label, 500010, 6000020, 0, QString("Café € ") + QString(60, 'x'));
  }
};

TEST_F(ShapeExport, OgrinfoReadsBackTheFeaturesGeometryAndAttributes) {
  ExportRequest request;
  request.map = map;
  request.layers = {paddocks, tracks};
  const QString folder = dir.filePath("Out Folder");
  const ExportSummary s = ShapeExporter().write(folder, request, progress);

  // One file set per layer and type, in type order; the layer name cannot leave the folder.
  QStringList names;
  for (const QString& f : s.files) names << QFileInfo(f).fileName();
  QStringList want;
  for (const char* base :
       {"paddocks____north_polygons", "tracks_lines", "paddocks____north_points", "paddocks____north_labels"})
    for (const char* ext : {".shp", ".shx", ".dbf", ".cpg", ".prj"}) want << QString(base) + ext;
  EXPECT_EQ(names, want);
  for (const QString& f : s.files) EXPECT_EQ(QFileInfo(f).absolutePath(), QDir(folder).absolutePath());
  int onDisk = 0;
  for (QDirIterator it(tmp.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++onDisk;
  EXPECT_EQ(onDisk, 20);
  EXPECT_EQ(s.objects, 5);
  EXPECT_EQ(s.message, "Exported 5 objects to 4 shapefiles in " + QDir(folder).absolutePath());
  // The .prj names the map's system, and GDAL knows it for what it is.
  const ToolRun crs = RunTool("ogrinfo", {"-ro", "-so", "-al", s.files[0]});
  EXPECT_TRUE(crs.out.contains("GDA94 / MGA zone 55") || crs.out.contains("GDA_1994_MGA_Zone_55"))
      << crs.out.toStdString();
  EXPECT_TRUE(crs.out.contains("ID[\"EPSG\",28355]")) << crs.out.toStdString();

  const auto polygons = OgrFeatures(s.files[0]);
  ASSERT_EQ(polygons.size(), 1u);
  // Written clockwise (an outer ring) and closed: five points.
  EXPECT_EQ(polygons[0].geometry,
            "POLYGON ((500000 6000100,500100 6000100,500100 6000000,500000 6000000,500000 6000100))");
  EXPECT_EQ(polygons[0].fields, (QStringList{"Label = (null)", "Calc Area = 1.0000"}));

  const auto lines = OgrFeatures(s.files[5]);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].geometry, "LINESTRING (500000 6000000,500250.5 6000125.25)");

  const auto points = OgrFeatures(s.files[10]);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].geometry, "POINT (500050 6000050)");
  EXPECT_EQ(points[0].fields, (QStringList{"Label = Dam 1", "Calc Area = (null)"}));

  const auto labels = OgrFeatures(s.files[15]);
  ASSERT_EQ(labels.size(), 2u);  // the point's own label and the free one
  QStringList texts;
  for (const auto& l : labels) texts << l.fields.value(0);
  EXPECT_TRUE(texts.contains("Label = Dam 1")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("Label = Café € " + QString(43, 'x'))) << texts.join('|').toStdString();  // 50 characters
}

TEST_F(ShapeExport, ExportedFilesImportBackToTheSameGeometry) {
  ExportRequest request;
  request.map = map;
  request.layers = {paddocks, tracks};
  const ExportSummary s = ShapeExporter().write(dir.path(), request, progress);
  TMap* back = TMap::Create(manager);
  back->SetCoordSystem(mcMGA94);
  back->SetZone(55);
  ImportTarget target;
  target.map = back;
  // The .prj written beside each file answers the question of its coordinate system.
  prompts.reply(QStringList{});
  const ImportSummary polygons = ShapeImporter().read(s.files[0], target, prompts, progress);
  ASSERT_EQ(polygons.layers[0]->ObjectCount(), 1);
  EXPECT_TRUE(SameRing(PointsOf(*polygons.layers[0]->Objects()[0]), PointsOf(*paddocks->Objects()[0]), 0));
  prompts.reply(QStringList{});
  const ImportSummary lines = ShapeImporter().read(s.files[5], target, prompts, progress);
  EXPECT_TRUE(prompts.replies.empty());
  EXPECT_FALSE(prompts.questions.contains(kCoordSelectorCaption));
  EXPECT_EQ(Describe(PointsOf(*lines.layers[0]->Objects()[0])), Describe(PointsOf(*tracks->Objects()[0])));
}

TEST_F(ShapeExport, LayersWithoutObjectsOfATypeWriteNoFileAndRestrictionsApply) {
  ExportRequest request;
  request.map = map;
  request.layers = {tracks};
  request.restrictTo = TMapRect{499000, 6000200, 500200, 5999000};
  request.includePartial = false;  // the line reaches east of the view
  EXPECT_TRUE(ShapeExporter().write(dir.path(), request, progress).files.isEmpty());
  request.includePartial = true;
  EXPECT_EQ(ShapeExporter().write(dir.path(), request, progress).files.size(), 5);  // with the .prj
}

}  // namespace
}  // namespace trevanix::test
