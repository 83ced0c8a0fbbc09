// Polygons with holes through shapefiles made by ogr2ogr: rings grouped into outlines and
// holes (also when every ring runs the wrong way), areas against GDAL's of the same data in
// MGA, labels off the holes, and the way back out to a shapefile and to the .tvx format.
#include "FormatsTestSupport.h"
#include "formats/ShapeFormat.h"
#include "formats/TvxFormat.h"
#include "geo/CoordSystems.h"

#include <QRegularExpression>
#include <iostream>
#include <map>

namespace trevanix::test {
namespace {

QByteArray Slurp(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

int32_t GetBE(const QByteArray& b, qsizetype at) {
  return int32_t(uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
                 uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3])));
}
int32_t GetLE(const QByteArray& b, qsizetype at) {
  return int32_t(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
                 uint32_t(uint8_t(b[at + 3])) << 24);
}

// Copies a polygon shapefile with every ring's vertices in reverse order: outlines run
// counter-clockwise and holes clockwise, the wrong way round for the format.
QString ReversedCopy(const QDir& dir, const QString& base, const QString& to) {
  QByteArray shp = Slurp(dir.filePath(base + ".shp"));
  qsizetype pos = 100;
  while (pos + 8 <= shp.size()) {
    const qsizetype length = qsizetype(GetBE(shp, pos + 4)) * 2, rec = pos + 8;
    if (GetLE(shp, rec) == 5) {
      const int32_t parts = GetLE(shp, rec + 36), points = GetLE(shp, rec + 40);
      const qsizetype first = rec + 44 + 4 * qsizetype(parts);
      for (int32_t k = 0; k < parts; ++k) {
        const int32_t from = GetLE(shp, rec + 44 + 4 * k), end = k + 1 < parts ? GetLE(shp, rec + 48 + 4 * k) : points;
        for (int32_t i = from, j = end - 1; i < j; ++i, --j) {
          const QByteArray a = shp.mid(first + 16 * i, 16);
          shp.replace(first + 16 * i, 16, shp.mid(first + 16 * j, 16));
          shp.replace(first + 16 * j, 16, a);
        }
      }
    }
    pos = rec + length;
  }
  for (const char* ext : {".shx", ".dbf", ".prj"}) QFile::copy(dir.filePath(base + ext), dir.filePath(to + ext));
  QFile out(dir.filePath(to + ".shp"));
  EXPECT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(shp);
  return out.fileName();
}

// One value per feature of an ogrinfo SQL query, by the feature's name.
std::map<QString, double> OgrValues(const QString& shp, const QString& sql, const QStringList& config = {}) {
  const ToolRun r = RunTool("ogrinfo", QStringList{config} << "-q"
                                                           << "-dialect"
                                                           << "SQLite"
                                                           << "-sql" << sql << shp);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  std::map<QString, double> out;
  QString name;
  for (const QString& line : r.out.split('\n')) {
    const QRegularExpressionMatch n = QRegularExpression(R"(^\s*name \(String\) = (.*)$)").match(line);
    if (n.hasMatch()) name = n.captured(1).trimmed();
    const QRegularExpressionMatch v = QRegularExpression(R"(^\s*v \((?:Real|Integer)\) = (.*)$)").match(line);
    if (v.hasMatch()) out[name] = v.captured(1).trimmed().toDouble();
  }
  return out;
}

struct ShapeHoles : FormatsFixture {
  ShapeHoles() {
    map->SetCoordSystem(mcMGA94);
    map->SetZone(55);
  }
  ImportSummary Import(const QString& shp) {
    ImportTarget target;
    target.map = map;
    return ShapeImporter().read(shp, target, prompts, progress);
  }
};

// Feature by feature: the objects it makes and the rings of each.
struct Expected {
  const char* name;
  std::vector<int> rings;
};
const Expected kFeatures[] = {{"One hole", {2}}, {"Three holes", {4}}, {"Two parts", {1, 2}}, {"Touching hole", {2}}};

TEST_F(ShapeHoles, RingsBecomePolygonsWithHolesWhateverTheirDirection) {
  const QString shp = MakeShapefile(dir, "holes.geojson", "holes");
  const QString reversed = ReversedCopy(dir, "holes", "reversed");
  const QString areaSql = "SELECT name, ST_Area(ST_Transform(geometry, 28355)) AS v FROM %1";
  // GDAL reads rings running the wrong way by their nesting only when told to.
  const QStringList byNesting{"--config", "OGR_ORGANIZE_POLYGONS", "DEFAULT"};
  for (const auto& [file, config] : {std::pair{shp, QStringList{}}, std::pair{reversed, byNesting}}) {
    const QString base = QFileInfo(file).completeBaseName();
    SCOPED_TRACE(base.toStdString());
    const std::map<QString, double> gdal = OgrValues(file, areaSql.arg(base), config);
    const ImportSummary s = Import(file);
    ASSERT_EQ(s.layers.size(), 2u);  // the polygons and their labels
    TMapLayer& layer = *s.layers[0];
    int at = 0;
    std::cout << base.toStdString() << ": feature | objects | rings | area (m2) | GDAL area (m2) | difference\n";
    for (const Expected& f : kFeatures) {
      double area = 0;
      std::string rings;
      for (int want : f.rings) {
        ASSERT_LT(at, layer.ObjectCount());
        TMapObject& o = *layer.Objects()[at++];
        EXPECT_EQ(o.RingCount(), want) << f.name;
        EXPECT_TRUE(o.IsValid()) << f.name;
        area += o.Area();
        rings += (rings.empty() ? "" : "+") + std::to_string(o.RingCount());
      }
      ASSERT_EQ(gdal.count(f.name), 1u) << f.name;
      const double theirs = gdal.at(f.name);
      EXPECT_NEAR(area, theirs, theirs * 0.001) << f.name;
      std::cout << "  " << f.name << " | " << f.rings.size() << " | " << rings << " | " << area << " | " << theirs
                << " | " << (area - theirs) / theirs * 100 << " %\n";
    }
    EXPECT_EQ(layer.ObjectCount(), at);
    // Each label lies on its polygon, never in a hole (the middle of "One hole" is its hole).
    for (TMapObject* o : layer.Objects()) {
      if (o->ExtraID() <= 0) continue;
      TMapObject* label = manager.FindObject(o->ExtraID());
      ASSERT_NE(label, nullptr);
      EXPECT_TRUE(o->Contains(label->Point(0).X, label->Point(0).Y)) << label->PointText(0).toStdString();
    }
  }
}

TEST_F(ShapeHoles, ExportWritesEachPolygonAsOneRecordWithItsHoles) {
  const ImportSummary in = Import(MakeShapefile(dir, "holes.geojson", "holes"));
  TMapLayer& layer = *in.layers[0];
  QDir out(dir.filePath("out"));
  ExportRequest request;
  request.map = map;
  request.layers = {&layer};
  const ExportSummary s = ShapeExporter().write(out.path(), request, progress);
  const QString shp = s.files[0];
  const QString table = QFileInfo(shp).completeBaseName();
  // GDAL, reading by ring direction alone, finds every hole in its polygon and each valid.
  const ToolRun r = RunTool("ogrinfo", {"-q", "-dialect", "SQLite", "-sql",
                                        "SELECT ST_NumInteriorRing(geometry) AS h, ST_IsValid(geometry) AS ok, "
                                        "ST_Area(geometry) AS a FROM \"" +
                                            table + "\"",
                                        shp});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const auto values = [&](const char* field) {
    std::vector<double> v;
    const QRegularExpression re(QStringLiteral(R"(^\s*%1 \((?:Real|Integer)\) = (.*)$)").arg(field));
    for (const QString& line : r.out.split('\n'))
      if (const QRegularExpressionMatch m = re.match(line); m.hasMatch()) v.push_back(m.captured(1).toDouble());
    return v;
  };
  const std::vector<double> holes = values("h"), ok = values("ok"), area = values("a");
  ASSERT_EQ(int(holes.size()), layer.ObjectCount());
  for (int i = 0; i < layer.ObjectCount(); ++i) {
    TMapObject& o = *layer.Objects()[i];
    EXPECT_EQ(holes[size_t(i)], o.RingCount() - 1) << i;
    EXPECT_EQ(ok[size_t(i)], 1) << i;
    EXPECT_NEAR(area[size_t(i)], o.Area(), o.Area() * 1e-9) << i;
  }

  // The .tvx format has no holes: each ring goes as a polygon of its own, and the message
  // says how many holes went that way.
  const QString tvx = dir.filePath("holes.tvx");
  const ExportSummary t = TvxExporter().write(tvx, request, progress);
  EXPECT_TRUE(t.message.contains("(6 holes written as polygons of their own")) << t.message.toStdString();
  const QString text = QString::fromUtf8(Slurp(tvx));
  EXPECT_EQ(text.count(QRegularExpression(R"(Type\s*=\s*Polygon)")), 5 + 6);
}

}  // namespace
}  // namespace trevanix::test
