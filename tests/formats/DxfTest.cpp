// AutoCAD DXF drawings: made by ogr2ogr and ezdxf at test time and imported into geographic
// and grid maps; exported drawings read back by ogrinfo, audited by ezdxf and imported again;
// damaged drawings.
#include "FormatsTestSupport.h"
#include "formats/DxfFormat.h"
#include "geo/CoordSystems.h"

#include <QRegularExpression>
#include <cstdio>

namespace trevanix::test {
namespace {

std::vector<TMapXY> ProjForward(const std::vector<TMapXY>& pts, int zone) { return Cs2cs(pts, true, zone); }

// Runs a Python script with the system's interpreter (where python3-ezdxf lives).
ToolRun Python(const QString& script, const QStringList& args = {}) {
  return RunTool("/usr/bin/python3", QStringList{"-c", script} + args);
}

void WriteText(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

const char* TypeName(int32_t type) {
  switch (type) {
    case otPoint: return "Point";
    case otLine: return "Line";
    case otPolygon: return "Polygon";
    case otCircle: return "Circle";
    case otLabel: return "Label";
    case otRectangle: return "Rectangle";
    default: return "?";
  }
}

// The positions of every geometry ogrinfo prints, in order.
std::vector<std::vector<TMapXY>> OgrGeometries(const QString& out) {
  std::vector<std::vector<TMapXY>> all;
  const QRegularExpression geometry(R"((?:POINT|LINESTRING|POLYGON)[A-Z ]*\(+([-0-9., ]+)\))");
  for (auto it = geometry.globalMatch(out); it.hasNext();) {
    std::vector<TMapXY> pts;
    for (const QString& xyz : it.next().captured(1).split(',')) {
      const QStringList f = xyz.trimmed().split(' ');
      pts.push_back({f.value(0).toDouble(), f.value(1).toDouble()});
    }
    all.push_back(pts);
  }
  return all;
}

struct DxfFixture : FormatsFixture {
  ImportSummary Import(const QString& path) {
    ImportTarget target;
    target.map = map;
    return DxfImporter().read(path, target, prompts, progress);
  }
  // The objects of the import by their layer's name, in file order.
  std::map<QString, std::vector<TMapObject*>> ByLayer(const ImportSummary& s) {
    std::map<QString, std::vector<TMapObject*>> out;
    for (TMapLayer* l : s.layers)
      for (TMapObject* o : l->Objects()) out[l->Name()].push_back(o);
    return out;
  }
};

// Points, a line, a line returning to its start (an open polyline), polygons (with a hole
// and a multipolygon: HATCH entities) and a text (MTEXT), written by ogr2ogr in degrees.
const char* kDrawing = R"json({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"Layer": "Bores"}, "geometry": {"type": "Point", "coordinates": [147.123456789, -35.5]}},
{"type": "Feature", "properties": {"Layer": "Bores"}, "geometry": {"type": "Point", "coordinates": [147.2, -35.25]}},
{"type": "Feature", "properties": {"Layer": "Fences"}, "geometry": {"type": "LineString", "coordinates": [[147.0, -35.0], [147.01, -35.01], [147.02, -35.0]]}},
{"type": "Feature", "properties": {"Layer": "Fences"}, "geometry": {"type": "LineString", "coordinates": [[147.1, -35.1], [147.11, -35.11], [147.12, -35.1], [147.1, -35.1]]}},
{"type": "Feature", "properties": {"Layer": "Yards"}, "geometry": {"type": "Polygon", "coordinates": [[[147.0, -35.0], [147.0, -35.02], [147.02, -35.02], [147.02, -35.0], [147.0, -35.0]], [[147.005, -35.005], [147.015, -35.005], [147.015, -35.015], [147.005, -35.015], [147.005, -35.005]]]}},
{"type": "Feature", "properties": {"Layer": "Yards"}, "geometry": {"type": "MultiPolygon", "coordinates": [[[[147.3, -35.3], [147.3, -35.31], [147.31, -35.31], [147.3, -35.3]]], [[[147.4, -35.4], [147.4, -35.41], [147.41, -35.41], [147.41, -35.4], [147.4, -35.4]]]]}},
{"type": "Feature", "properties": {"Layer": "Names", "OGR_STYLE": "LABEL(f:\"Arial\",t:\"North dam\",s:0.001g)"}, "geometry": {"type": "Point", "coordinates": [147.25, -35.35]}}
]})json";

TEST_F(DxfFixture, OgrDrawingLandsInGeographicAndGridMapsInTheMapsOwnSystem) {
  const QString json = dir.filePath("drawing.geojson");
  WriteText(json, kDrawing);
  const QString dxf = dir.filePath("drawing.dxf");
  const ToolRun made = RunTool("ogr2ogr", {"-f", "DXF", dxf, json});
  ASSERT_EQ(made.code, 0) << made.err.toStdString();

  // What the drawing holds, by layer: type and positions (outline, then hole) in degrees.
  struct Want {
    const char* layer;
    int32_t type;
    std::vector<TMapXY> pts;
    size_t holeAt = 0;  // where the hole's positions start (0: none)
  };
  const std::vector<Want> wants = {
      {"Bores", otPoint, {{147.123456789, -35.5}}},
      {"Bores", otPoint, {{147.2, -35.25}}},
      {"Fences", otLine, {{147.0, -35.0}, {147.01, -35.01}, {147.02, -35.0}}},
      {"Fences", otLine, {{147.1, -35.1}, {147.11, -35.11}, {147.12, -35.1}, {147.1, -35.1}}},
      {"Yards",
       otPolygon,
       {{147.0, -35.0},
        {147.0, -35.02},
        {147.02, -35.02},
        {147.02, -35.0},
        {147.005, -35.005},
        {147.015, -35.005},
        {147.015, -35.015},
        {147.005, -35.015}},
       4},
      {"Yards", otPolygon, {{147.3, -35.3}, {147.3, -35.31}, {147.31, -35.31}}},
      {"Yards", otPolygon, {{147.4, -35.4}, {147.4, -35.41}, {147.41, -35.41}, {147.41, -35.4}}},
      {"Names", otLabel, {{147.25, -35.35}}},
  };
  struct MapCase {
    const char* name;
    TMapCoordSystem system;
    int zone;
    double tolerance;  // 1e-9 degrees, or 1 mm
  };
  for (const MapCase& mc : {MapCase{"WGS84", mcWGS84, 0, 1e-9}, MapCase{"MGA94 zone 55", mcMGA94, 55, 1e-3}}) {
    SCOPED_TRACE(mc.name);
    TMapManager m2;
    m2.UseDatabase = false;
    TMap* target = TMap::Create(m2);
    target->SetCoordSystem(mc.system);
    target->SetZone(mc.zone);
    ImportTarget into;
    into.map = target;
    const ImportSummary s = DxfImporter().read(dxf, into, prompts, progress);
    EXPECT_TRUE(prompts.questions.isEmpty()) << "a drawing in degrees asks nothing";
    EXPECT_EQ(s.objects, int(wants.size()));
    ASSERT_EQ(s.layers.size(), 4u);
    EXPECT_EQ(s.layers[0]->Group()->Name(), "drawing (DXF)");
    std::map<QString, std::vector<TMapObject*>> got;
    for (TMapLayer* l : s.layers)
      for (TMapObject* o : l->Objects()) got[l->Name()].push_back(o);
    std::map<std::string, size_t> next;
    std::printf("\n%s map: object  layer   type      vertex  x expected       y expected       dx        dy\n",
                mc.name);
    for (const Want& w : wants) {
      const size_t index = next[w.layer]++;
      ASSERT_LT(index, got[w.layer].size()) << w.layer;
      TMapObject& o = *got[w.layer][index];
      EXPECT_EQ(o.ObjectType(), w.type) << w.layer << " " << index;
      std::vector<TMapXY> expected = w.pts;
      if (mc.system == mcMGA94) expected = ProjForward(w.pts, mc.zone);
      const std::vector<TMapXY> pts = PointsOf(o);
      ASSERT_EQ(pts.size(), expected.size()) << w.layer << " " << index;
      if (w.holeAt) {
        ASSERT_EQ(o.RingCount(), 2);
        EXPECT_EQ(o.RingRange(1).first, int(w.holeAt));
      }
      for (size_t i = 0; i < pts.size(); ++i) {
        const double dx = pts[i].X - expected[i].X, dy = pts[i].Y - expected[i].Y;
        std::printf("  %-14s %-9s %-6zu %-16.9f %-16.9f %-9.2e %-9.2e\n", w.layer, TypeName(w.type), i, expected[i].X,
                    expected[i].Y, dx, dy);
        EXPECT_NEAR(pts[i].X, expected[i].X, mc.tolerance) << w.layer << " " << index << " vertex " << i;
        EXPECT_NEAR(pts[i].Y, expected[i].Y, mc.tolerance) << w.layer << " " << index << " vertex " << i;
      }
    }
    EXPECT_EQ(got["Names"][0]->PointText(0), "North dam");
    target->Destroy();
  }
}

// An R12 drawing of ezdxf with POLYLINE/VERTEX entities in grid metres: the question comes
// once and is answered, closed polylines become polygons (the curve-fit flag alone does
// not), bulges become arcs, a block is placed moved and turned, colours come from the
// entity or its layer.
TEST_F(DxfFixture, EzdxfR12PolylinesBlocksAndColours) {
  const QString dxf = dir.filePath("r12.dxf");
  const ToolRun made = Python(R"py(
import sys, ezdxf
doc = ezdxf.new('R12')
doc.layers.new('Fences', dxfattribs={'color': 1})
msp = doc.modelspace()
msp.add_polyline2d([(500000, 6000000), (500100, 6000000), (500100, 6000100), (500000, 6000100)], close=True, dxfattribs={'layer': 'Paddocks', 'color': 3})
msp.add_polyline2d([(500000, 6000200), (500050, 6000250), (500100, 6000200)], dxfattribs={'layer': 'Fences'})
pl = msp.add_polyline2d([(500200, 6000000), (500250, 6000050), (500300, 6000000)], dxfattribs={'layer': 'Fences', 'flags': 2})
msp.add_polyline2d([(500400, 6000000, 0, 0, 1), (500500, 6000000, 0, 0, 0)], format='xyseb', dxfattribs={'layer': 'Creek'})
gate = doc.blocks.new(name='GATE', base_point=(0, 0))
gate.add_line((0, 0), (4, 0))
msp.add_blockref('GATE', (500050, 6000000), dxfattribs={'layer': 'Gates', 'rotation': 90})
msp.add_text('Home yard', dxfattribs={'layer': 'Names', 'height': 10, 'insert': (500010, 6000010)})
msp.add_circle((500020, 6000020), 3, dxfattribs={'layer': 'Tanks', 'color': 5})
doc.saveas(sys.argv[1])
)py",
                              {dxf});
  ASSERT_EQ(made.code, 0) << made.err.toStdString();
  map->SetCoordSystem(mcMGA94);
  map->SetZone(55);
  prompts.reply(QStringList{"MGA94"}).reply(QString("55"));
  const ImportSummary s = Import(dxf);
  EXPECT_EQ(prompts.questions, (QStringList{kCoordSelectorCaption, kZonePrompt}));
  auto got = ByLayer(s);
  ASSERT_EQ(got["Paddocks"].size(), 1u);
  TMapObject& paddock = *got["Paddocks"][0];
  EXPECT_EQ(paddock.ObjectType(), otPolygon);
  EXPECT_EQ(Describe(PointsOf(paddock)),
            Describe({{500000, 6000000}, {500100, 6000000}, {500100, 6000100}, {500000, 6000100}}));
  EXPECT_EQ(paddock.Style().LineColor, 0x00FF00u);  // colour 3, green
  ASSERT_EQ(got["Fences"].size(), 2u);
  for (TMapObject* f : got["Fences"]) {
    EXPECT_EQ(f->ObjectType(), otLine);  // the second has the curve-fit flag only: still a line
    EXPECT_EQ(f->PointCount(), 3);
    EXPECT_EQ(f->Style().LineColor, 0x0000FFu);  // by layer: red
  }
  // A bulge of 1 is a half circle: its positions lie 50 m from the middle of the chord.
  ASSERT_EQ(got["Creek"].size(), 1u);
  TMapObject& creek = *got["Creek"][0];
  EXPECT_GT(creek.PointCount(), 10);
  for (const TMapPoint& p : creek.Points()) EXPECT_NEAR(std::hypot(p.X - 500450, p.Y - 6000000), 50, 1e-6);
  // The gate's line from (0, 0) to (4, 0), turned a quarter and placed at (500050, 6000000).
  ASSERT_EQ(got["Gates"].size(), 1u);
  EXPECT_NEAR(got["Gates"][0]->Point(1).X, 500050, 1e-9);
  EXPECT_NEAR(got["Gates"][0]->Point(1).Y, 6000004, 1e-9);
  // The text hangs from its top, 10 m above its base line, 10 m high.
  ASSERT_EQ(got["Names"].size(), 1u);
  TMapObject& label = *got["Names"][0];
  EXPECT_EQ(label.PointText(0), "Home yard");
  EXPECT_EQ(label.Point(0).Y, 6000020);
  EXPECT_EQ(label.Style().FontHeight, 10);
  EXPECT_EQ(label.Style().FontUnits, fuMetres);
  ASSERT_EQ(got["Tanks"].size(), 1u);
  EXPECT_EQ(got["Tanks"][0]->ObjectType(), otCircle);
  EXPECT_DOUBLE_EQ(got["Tanks"][0]->Measure(), 3);
  EXPECT_EQ(got["Tanks"][0]->Style().LineColor, 0xFF0000u);  // colour 5, blue
  EXPECT_EQ(s.objects, 7);

  // An R2000 drawing: LWPOLYLINE with the closed bit (a polygon) and without it (a line).
  const QString lw = dir.filePath("r2000.dxf");
  const ToolRun made2000 = Python(R"py(
import sys, ezdxf
doc = ezdxf.new('R2000')
msp = doc.modelspace()
msp.add_lwpolyline([(147.0, -35.0), (147.1, -35.0), (147.1, -35.1)], close=True, dxfattribs={'layer': 'Yards'})
msp.add_lwpolyline([(147.0, -35.2), (147.1, -35.2), (147.1, -35.3)], dxfattribs={'layer': 'Tracks'})
doc.saveas(sys.argv[1])
)py",
                                  {lw});
  ASSERT_EQ(made2000.code, 0) << made2000.err.toStdString();
  prompts.questions.clear();
  const ImportSummary s2 = Import(lw);
  EXPECT_TRUE(prompts.questions.isEmpty());  // degrees: no question
  auto got2 = ByLayer(s2);
  ASSERT_EQ(got2["Yards"].size(), 1u);
  ASSERT_EQ(got2["Tracks"].size(), 1u);
  EXPECT_EQ(got2["Yards"][0]->ObjectType(), otPolygon);
  EXPECT_EQ(got2["Tracks"][0]->ObjectType(), otLine);
  // Into the grid map: where PROJ puts them.
  const std::vector<TMapXY> want = ProjForward({{147.0, -35.0}, {147.1, -35.0}, {147.1, -35.1}}, 55);
  const std::vector<TMapXY> yard = PointsOf(*got2["Yards"][0]);
  ASSERT_EQ(yard.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(yard[i].X, want[i].X, 1e-3);
    EXPECT_NEAR(yard[i].Y, want[i].Y, 1e-3);
  }
}

// A map with every object the format writes, exported: ogrinfo reads the layers, entities
// and positions, ezdxf's audit finds nothing, and importing the drawing gives the same objects.
TEST_F(DxfFixture, ExportReadByOgrinfoAuditedByEzdxfAndImportedAgain) {
  map->SetCoordSystem(mcMGA94);
  map->SetZone(55);
  TMapLayerGroup* g = map->AddLayerGroup("Farm");
  TMapLayer* paddocks = g->AddLayer("Paddocks");
  TMapLayer* works = g->AddLayer("Works");
  auto make = [](TMapLayer* l, int32_t type, std::vector<TMapXY> pts, uint32_t colour = 0) {
    TMapObject* o = TMapObject::Create(l, type);
    TMapStyle s = o->Style();
    s.LineColor = s.FillColor = s.FontColor = colour;
    s.FontHeight = 20;
    s.FontUnits = fuMetres;
    o->SetStyle(s);
    for (const TMapXY& p : pts) o->AddPoint(p.X, p.Y, 0);
    return o;
  };
  make(paddocks, otPolygon, {{500000, 6000000}, {500100, 6000000}, {500100, 6000100}}, 0x0000FF);
  make(paddocks, otLine, {{500000.125, 6000200.5}, {500300.25, 6000250.75}}, 0x00FF00);
  make(works, otRectangle, {{500400, 6000100}, {500450, 6000050}});
  make(works, otPoint, {{500500.001, 6000500.002}}, 0xFF0000);
  make(works, otCircle, {{500550, 6000650}, {500650, 6000550}});
  TMapObject* label = TMapObject::Create(works, otLabel);
  TMapStyle ls = label->Style();
  ls.FontHeight = 20;
  ls.FontUnits = fuMetres;
  label->SetStyle(ls);
  label->AddPoint(TMapPointText{{500700, 6000700, 0}, QString::fromUtf8("Dam – 50% full")});

  const QString dxf = dir.filePath("farm.dxf");
  ExportRequest what;
  what.map = map;
  what.layers = {paddocks, works};
  const ExportSummary written = DxfExporter().write(dxf, what, progress);
  EXPECT_EQ(written.objects, 6);
  QFile f(dxf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.startsWith("999\r\nTrevanix")) << text.left(80).toStdString();
  EXPECT_TRUE(text.contains("coordinates in MGA94 zone 55")) << text.left(200).toStdString();
  EXPECT_TRUE(text.contains(" 40\r\n50.000000000\r\n")) << "a circle of radius 50 m";

  // ogrinfo: one layer "entities", the features with their layers and positions.
  // GDAL takes the code page ANSI_1252 for Latin-1 unless told.
  const ToolRun info = RunTool("ogrinfo", {"--config", "DXF_ENCODING", "CP1252", "-ro", "-al", "-q", dxf});
  ASSERT_EQ(info.code, 0) << info.err.toStdString();
  std::printf("\nogrinfo of the export:\n%s\n", qPrintable(info.out.left(3000)));
  EXPECT_EQ(info.out.count("OGRFeature(entities)"), 6);
  EXPECT_EQ(info.out.count("Layer (String) = Paddocks"), 2);
  EXPECT_EQ(info.out.count("Layer (String) = Works"), 4);
  const std::vector<std::vector<TMapXY>> geometries = OgrGeometries(info.out);
  const std::vector<std::vector<TMapXY>> wantGeometries = {
      {{500000, 6000000}, {500100, 6000000}, {500100, 6000100}, {500000, 6000000}},  // closed: the first again
      {{500000.125, 6000200.5}, {500300.25, 6000250.75}},
      {{500400, 6000100}, {500450, 6000100}, {500450, 6000050}, {500400, 6000050}, {500400, 6000100}},
      {{500500.001, 6000500.002}},
  };
  ASSERT_GE(geometries.size(), wantGeometries.size());
  for (size_t i = 0; i < wantGeometries.size(); ++i) {
    ASSERT_EQ(geometries[i].size(), wantGeometries[i].size()) << i;
    for (size_t k = 0; k < geometries[i].size(); ++k) {
      EXPECT_NEAR(geometries[i][k].X, wantGeometries[i][k].X, 1e-9) << i << " " << k;
      EXPECT_NEAR(geometries[i][k].Y, wantGeometries[i][k].Y, 1e-9) << i << " " << k;
    }
  }
  EXPECT_TRUE(info.out.contains("Text (String) = Dam – 50% full")) << info.out.toStdString();

  const ToolRun audit = Python(R"py(
import sys, ezdxf
from collections import Counter
doc = ezdxf.readfile(sys.argv[1])
a = doc.audit()
print(doc.dxfversion, len(a.errors), len(a.fixes), sorted(Counter(e.dxftype() for e in doc.modelspace()).items()))
for e in a.errors: print('error', e)
for e in a.fixes: print('fix', e)
)py",
                               {dxf});
  ASSERT_EQ(audit.code, 0) << audit.err.toStdString();
  std::printf("ezdxf audit: %s\n", qPrintable(audit.out));
  EXPECT_EQ(audit.out.trimmed(), "AC1009 0 0 [('CIRCLE', 1), ('POINT', 1), ('POLYLINE', 3), ('TEXT', 1)]");

  // Imported into a map of the same system: the same objects, asked nothing.
  TMapManager m2;
  m2.UseDatabase = false;
  TMap* back = TMap::Create(m2);
  back->SetCoordSystem(mcMGA94);
  back->SetZone(55);
  ImportTarget into;
  into.map = back;
  const ImportSummary s = DxfImporter().read(dxf, into, prompts, progress);
  EXPECT_TRUE(prompts.questions.isEmpty());
  ASSERT_EQ(s.layers.size(), 2u);
  std::vector<TMapObject*> before, after;
  for (TMapLayer* l : {paddocks, works})
    for (TMapObject* o : l->Objects()) before.push_back(o);
  for (TMapLayer* l : s.layers) {
    EXPECT_TRUE(l->Name() == "Paddocks" || l->Name() == "Works") << l->Name().toStdString();
    for (TMapObject* o : l->Objects()) after.push_back(o);
  }
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    TMapObject& a = *before[i];
    TMapObject& b = *after[i];
    SCOPED_TRACE(i);
    // A rectangle comes back as the polygon of its four corners.
    EXPECT_EQ(b.ObjectType(), a.ObjectType() == otRectangle ? otPolygon : a.ObjectType());
    std::vector<TMapXY> want = PointsOf(a);
    if (a.ObjectType() == otRectangle)
      want = {{500400, 6000100}, {500450, 6000100}, {500450, 6000050}, {500400, 6000050}};
    EXPECT_EQ(Describe(PointsOf(b)), Describe(want));
    if (a.ObjectType() == otLabel) {
      EXPECT_EQ(b.PointText(0), a.PointText(0));
      EXPECT_EQ(b.Style().FontHeight, 20);
    }
  }
  EXPECT_EQ(after[0]->Style().LineColor, 0x0000FFu);
  EXPECT_EQ(after[1]->Style().LineColor, 0x00FF00u);
  EXPECT_EQ(after[3]->Style().FillColor, 0xFF0000u);
  back->Destroy();
}

// A geographic map written in one grid zone for the whole file: positions east of the zone's
// edge stay in the chosen zone, where PROJ puts them, and the file says so.
TEST_F(DxfFixture, ExportWritesOneZoneForTheWholeFile) {
  TMapLayer* l = map->AddLayerGroup("Farm")->AddLayer("Boundary");
  const std::vector<TMapXY> pts = {{146.5, -35.0}, {147.5, -35.0}, {150.5, -35.2}};  // zone 56 begins at 150 E
  TMapObject* o = TMapObject::Create(l, otLine);
  for (const TMapXY& p : pts) o->AddPoint(p.X, p.Y, 0);
  const QString dxf = dir.filePath("zone.dxf");
  ExportRequest what;
  what.map = map;
  what.layers = {l};
  what.coordSystem = std::pair<int, int>(mcMGA94, 55);
  DxfExporter().write(dxf, what, progress);
  const ToolRun info = RunTool("ogrinfo", {"-ro", "-al", "-q", dxf});
  const QRegularExpressionMatch m = QRegularExpression(R"(LINESTRING Z \(([^)]*)\))").match(info.out);
  ASSERT_TRUE(m.hasMatch()) << info.out.toStdString();
  const QStringList written = m.captured(1).split(',');
  const std::vector<TMapXY> want = ProjForward(pts, 55);
  ASSERT_EQ(written.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const QStringList xyz = written[i].trimmed().split(' ');
    EXPECT_NEAR(xyz[0].toDouble(), want[size_t(i)].X, 2e-3) << i;
    EXPECT_NEAR(xyz[1].toDouble(), want[size_t(i)].Y, 2e-3) << i;
  }
  QFile f(dxf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("coordinates in MGA94 zone 55"));

  // Read back into the geographic map: the positions again, without a question.
  const ImportSummary s = Import(dxf);
  EXPECT_TRUE(prompts.questions.isEmpty());
  const std::vector<TMapXY> back = PointsOf(*s.layers[0]->Objects()[0]);
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(back[i].X, pts[i].X, 1e-8) << i;
    EXPECT_NEAR(back[i].Y, pts[i].Y, 1e-8) << i;
  }
}

// Damaged drawings: one error naming the line for a file that is not ASCII DXF or whose
// pairs are out of step; entities that cannot be made, and positions outside the grid, are
// left out and counted in one note; a failed or cancelled import leaves nothing.
TEST_F(DxfFixture, MalformedDrawings) {
  const QByteArray good = "  0\nSECTION\n  2\nENTITIES\n  0\nPOINT\n  8\nA\n 10\n147.5\n 20\n-35.5\n";
  struct Row {
    const char* what;
    QByteArray bytes;
    const char* error;  // the error's text, or nullptr for an import with this note
    const char* note;
  };
  const Row rows[] = {
      {"a text file", "hello\nworld\n", "Non-numeric where group code expected at line 1 (\"hello\")", nullptr},
      {"a line missing", "  0\nSECTION\n  2\nENTITIES\n  0\nPOINT\n 10\n147\n-35\n  0\nENDSEC\n",
       "Non-numeric where group code expected at line 9 (\"-35\")", nullptr},
      {"a code without its value", good + "  0", "the group code 0 at line 13 has no value", nullptr},
      {"binary DXF", QByteArray("AutoCAD Binary DXF\r\n\x1a\0", 22) + QByteArray(40, '\1'),
       "this is a binary DXF file; only ASCII DXF files can be read", nullptr},
      {"no entities", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n",
       "no entity of the drawing could be imported", nullptr},
      {"an unreadable number",
       good + "  0\nPOINT\n  8\nA\n 10\n1e999\n 20\n-35\n  0\nLINE\n 10\n147\n 20\n-35\n  0\nENDSEC\n", nullptr,
       "not read: 1 entities with numbers that cannot be read"},
      {"types not read", good + "  0\nSPLINE\n  8\nA\n  0\nREGION\n  8\nA\n  0\nENDSEC\n", nullptr,
       "not read: 1 REGION entities, 1 SPLINE entities"},
      {"a polygon of two positions",
       good + "  0\nLWPOLYLINE\n  8\nA\n 70\n1\n 10\n147\n 20\n-35\n 10\n147.1\n 20\n-35\n  0\nENDSEC\n", nullptr,
       "1 of 2 entities have too few points"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const QString path = dir.filePath("bad.dxf");
    WriteText(path, r.bytes);
    prompts.messages.clear();
    const int groups = map->LayerGroups().Count();
    if (r.error) {
      try {
        Import(path);
        ADD_FAILURE() << "imported";
      } catch (const EMapError& e) {
        EXPECT_TRUE(e.message().contains(r.error)) << e.message().toStdString();
        EXPECT_TRUE(e.message().startsWith(path)) << e.message().toStdString();
      }
      EXPECT_EQ(map->LayerGroups().Count(), groups);
      continue;
    }
    const ImportSummary s = Import(path);
    EXPECT_GE(s.objects, 1);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(r.note)) << prompts.messages[0].toStdString();
  }

  // Grid positions: a cancelled question leaves nothing; negative eastings are reported.
  const QString grid = dir.filePath("grid.dxf");
  WriteText(grid,
            "  0\nSECTION\n  2\nENTITIES\n  0\nPOINT\n  8\nA\n 10\n500000\n 20\n6000000\n"
            "  0\nPOINT\n  8\nA\n 10\n-900000\n 20\n6000000\n  0\nENDSEC\n  0\nEOF\n");
  const int groups = map->LayerGroups().Count();
  prompts.reply(ScriptedPrompts::Cancelled{});
  EXPECT_THROW(Import(grid), SilentAbort);
  EXPECT_EQ(map->LayerGroups().Count(), groups);
  prompts.messages.clear();
  prompts.reply(QStringList{"MGA94"}).reply(QString("55"));
  const ImportSummary s = Import(grid);
  EXPECT_EQ(s.objects, 1);
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(prompts.messages[0].contains("1 of 2 entities lie outside the valid range for MGA94 zone 55"))
      << prompts.messages[0].toStdString();
}

TEST(DxfColours, TheIndexColoursAndTheNearestIndex) {
  struct Row {
    int index;
    uint32_t colour;  // 0x00BBGGRR
  };
  const Row rows[] = {{1, 0x0000FF},  {2, 0x00FFFF},  {3, 0x00FF00},  {4, 0xFFFF00},   {5, 0xFF0000},
                      {6, 0xFF00FF},  {7, 0x000000},  {8, 0x808080},  {9, 0xC0C0C0},   {10, 0x0000FF},
                      {11, 0x7F7FFF}, {12, 0x0000CC}, {30, 0x007FFF}, {250, 0x333333}, {255, 0xFFFFFF}};
  for (const Row& r : rows) {
    EXPECT_EQ(AciColor(r.index), r.colour) << r.index;
    // The first index of a colour is the one written.
    const int first = r.index == 10 ? 1 : r.index;
    EXPECT_EQ(NearestAci(r.colour), first) << r.index;
  }
  EXPECT_EQ(AciColor(NearestAci(0x0A0AF5)), 0x0000FFu);  // near red: red
}

}  // namespace
}  // namespace trevanix::test
