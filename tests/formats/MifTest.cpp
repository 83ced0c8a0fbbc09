// MapInfo MIF files: made by ogr2ogr at test time and written by hand, imported into
// geographic and grid maps with their pen, brush and font clauses; damaged files.
#include "FormatsTestSupport.h"
#include "formats/DxfFormat.h"
#include "formats/MifFormat.h"
#include "geo/CoordSystems.h"

#include <QDirIterator>
#include <cstdio>

namespace trevanix::test {
namespace {

// Opens with Truncate, so any earlier contents are replaced. ASSERT_TRUE in a void helper only
// returns from the helper on failure, so the calling test carries on without the file.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// A failed open is recorded but not fatal; readAll on an unopened file gives an empty array, so
// the byte comparison in the caller fails as well.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

// A MIF file made by ogr2ogr from GeoJSON text.
QString MakeMif(const QDir& dir, const QString& name, const QByteArray& geojson) {
  // The GeoJSON source sits next to the MIF under the same base name, so "farm" gives farm.geojson
  // and farm.mif in the test folder.
  const QString json = dir.filePath(name + ".geojson");
  WriteBytes(json, geojson);
  const QString mif = dir.filePath(name + ".mif");
  // ogr2ogr takes the destination before the source. The -dsco FORMAT=MIF option makes the MapInfo
  // driver write a MIF/MID pair rather than a TAB file.
  const ToolRun r = RunTool("ogr2ogr", {"-f", "MapInfo File", "-dsco", "FORMAT=MIF", mif, json});
  // EXPECT rather than ASSERT: the path is returned even if ogr2ogr failed, and the import that
  // follows then fails on its own.
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  return mif;
}

// Adds an Import helper that runs MifImporter with the fixture's prompts and progress.
struct MifFixture : FormatsFixture {
  ImportSummary Import(const QString& path, TMap* into = nullptr) {
    ImportTarget target;
    // With no map given, objects go into the fixture's own map.
    target.map = into ? into : map;
    return MifImporter().read(path, target, prompts, progress);
  }
};

// A region with a hole, a region of two separate rings, a polyline, a line, a polyline of two
// sections, a point and a text: what ogr2ogr writes for them.
const char* kFeatures = R"json({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"name": "House"}, "geometry": {"type": "Polygon", "coordinates": [[[147.0, -35.0], [147.0, -35.02], [147.02, -35.02], [147.02, -35.0], [147.0, -35.0]], [[147.005, -35.005], [147.015, -35.005], [147.015, -35.015], [147.005, -35.015], [147.005, -35.005]]]}},
{"type": "Feature", "properties": {"name": "Two"}, "geometry": {"type": "MultiPolygon", "coordinates": [[[[147.1, -35.1], [147.1, -35.11], [147.11, -35.11], [147.1, -35.1]]], [[[147.2, -35.2], [147.2, -35.21], [147.21, -35.21], [147.21, -35.2], [147.2, -35.2]]]]}},
{"type": "Feature", "properties": {"name": "Fence"}, "geometry": {"type": "LineString", "coordinates": [[147.0, -35.0], [147.01, -35.01], [147.02, -35.0]]}},
{"type": "Feature", "properties": {"name": "Gate"}, "geometry": {"type": "LineString", "coordinates": [[147.3, -35.3], [147.31, -35.31]]}},
{"type": "Feature", "properties": {"name": "Creek"}, "geometry": {"type": "MultiLineString", "coordinates": [[[147.4, -35.4], [147.41, -35.41]], [[147.5, -35.5], [147.51, -35.5], [147.52, -35.52]]]}},
{"type": "Feature", "properties": {"name": "Bore"}, "geometry": {"type": "Point", "coordinates": [147.123456789, -35.5]}},
{"type": "Feature", "properties": {"name": "Lbl", "OGR_STYLE": "LABEL(f:\"Arial\",t:\"North dam\",s:12pt,c:#0000FF)"}, "geometry": {"type": "Point", "coordinates": [147.2, -35.3]}}
]})json";

TEST_F(MifFixture, OgrMadeFileGivesEveryObjectWithItsStyleInGeographicAndGridMaps) {
  const QString mif = MakeMif(dir, "farm", kFeatures);
  struct Want {
    int32_t type;
    std::vector<TMapXY> pts;  // a polygon's outline, then its hole
    int rings = 1;
  };
  // One entry per object in the order the importer yields them. The MultiPolygon "Two" becomes two
  // polygons and the MultiLineString "Creek" two lines, which is why nine objects come from seven
  // features. Closing vertices are not kept: the house outline's five coordinates give four
  // vertices, plus four for its hole, eight in all, and Two's first ring of four coordinates gives
  // three.
  const std::vector<Want> wants = {
      {otPolygon,
       {{147.0, -35.0},
        {147.0, -35.02},
        {147.02, -35.02},
        {147.02, -35.0},
        {147.005, -35.005},
        {147.015, -35.005},
        {147.015, -35.015},
        {147.005, -35.015}},
       2},
      {otPolygon, {{147.1, -35.1}, {147.1, -35.11}, {147.11, -35.11}}},
      {otPolygon, {{147.2, -35.2}, {147.2, -35.21}, {147.21, -35.21}, {147.21, -35.2}}},
      {otLine, {{147.0, -35.0}, {147.01, -35.01}, {147.02, -35.0}}},
      {otLine, {{147.3, -35.3}, {147.31, -35.31}}},
      {otLine, {{147.4, -35.4}, {147.41, -35.41}}},
      {otLine, {{147.5, -35.5}, {147.51, -35.5}, {147.52, -35.52}}},
      {otPoint, {{147.123456789, -35.5}}},
      {otLabel, {}},  // placed at the top of its box, which ogr2ogr computes
  };
  // One target map per case, so the same file is checked against geographic and grid storage.
  struct MapCase {
    const char* name;
    TMapCoordSystem system;
    int zone;
    double tolerance;  // 1e-9 degrees or 1 mm
  };
  // The WGS84 map compares degrees at 1e-9. The MGA94 zone 55 map compares metres at 1e-3, after
  // the expected degrees have been projected.
  for (const MapCase& mc : {MapCase{"WGS84", mcWGS84, 0, 1e-9}, MapCase{"MGA94 zone 55", mcMGA94, 55, 1e-3}}) {
    SCOPED_TRACE(mc.name);
    TMap* target = TMap::Create(manager);
    target->SetCoordSystem(mc.system);
    target->SetZone(mc.zone);
    const ImportSummary s = Import(mif, target);
    // Positions in degrees must import without any question, unlike the grid positions of the next
    // test.
    EXPECT_TRUE(prompts.questions.isEmpty());
    ASSERT_EQ(s.layers.size(), 1u);
    EXPECT_EQ(s.layers[0]->Group()->Name(), "MapInfo");
    TMapLayer& layer = *s.layers[0];
    // The layer and the summary must both count nine objects, one per entry of wants.
    ASSERT_EQ(layer.ObjectCount(), int(wants.size()));
    EXPECT_EQ(s.objects, int(wants.size()));
    std::printf("\n%s map: object type      rings vertices  first vertex                       largest difference\n",
                mc.name);
    for (size_t i = 0; i < wants.size(); ++i) {
      TMapObject& o = *layer.Objects()[int(i)];
      EXPECT_EQ(o.ObjectType(), wants[i].type) << i;
      // The label has no expected points; only its type is checked here and its text and colour
      // further down.
      if (wants[i].pts.empty()) continue;
      // For the grid map the expected degrees go through Cs2cs into the map's zone, so both sides
      // are compared in metres.
      const std::vector<TMapXY> want = mc.system == mcMGA94 ? Cs2cs(wants[i].pts, true, mc.zone) : wants[i].pts;
      const std::vector<TMapXY> got = PointsOf(o);
      EXPECT_EQ(o.RingCount(), wants[i].rings) << i;
      // ASSERT so the vertex loop below never indexes past the shorter list.
      ASSERT_EQ(got.size(), want.size()) << i;
      // worst only feeds the printed table; the verdict rests on the EXPECT_NEAR checks.
      double worst = 0;
      for (size_t k = 0; k < got.size(); ++k) {
        worst = std::max({worst, std::fabs(got[k].X - want[k].X), std::fabs(got[k].Y - want[k].Y)});
        EXPECT_NEAR(got[k].X, want[k].X, mc.tolerance) << i << " " << k;
        EXPECT_NEAR(got[k].Y, want[k].Y, mc.tolerance) << i << " " << k;
      }
      // got[0] exists here, because empty expectations were skipped and the sizes were asserted
      // equal.
      std::printf("  %-6zu %-9s %-5d %-9zu %-16.9f %-16.9f %.2e\n", i, qPrintable(ObjectTypeName(o.ObjectType())),
                  o.RingCount(), got.size(), got[0].X, got[0].Y, worst);
    }
    // Pen (1,2,0): one pixel, pattern 2 is a solid line, black; Brush (1,...): no fill.
    for (int i : {3, 4, 5, 6}) {
      // Objects 3 to 6 are the fence, the gate and the two creek lines, all drawn with Pen
      // (1,2,0).
      EXPECT_EQ(layer.Objects()[i]->Style().LineStyle, 0) << i;
      EXPECT_EQ(layer.Objects()[i]->Style().LineWidth, 1) << i;
    }
    // Objects 0 to 2 are the house and the two parts of "Two", whose Brush (1,...) gives FillStyle
    // 1.
    for (int i : {0, 1, 2}) EXPECT_EQ(layer.Objects()[i]->Style().FillStyle, 1) << i;
    // The label is the ninth and last object.
    TMapObject& label = *layer.Objects()[8];
    EXPECT_EQ(label.PointText(0), "North dam");
    // The GeoJSON colour #0000FF is blue as RRGGBB; the map keeps colours as BBGGRR, so blue is
    // stored as 0xFF0000.
    EXPECT_EQ(label.Style().FontColor, 0xFF0000u);  // blue in the file's order: 255
    // Each case builds and destroys its own map, so the second case starts with no objects from
    // the first.
    target->Destroy();
  }
}

TEST_F(MifFixture, GridFileAsksForItsSystem) {
  const QString mif = MakeMif(dir, "grid", R"json({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"id": 1}, "geometry": {"type": "LineString", "coordinates": [[500000.0, 6000000.0], [500100.0, 6000100.0]]}},
{"type": "Feature", "properties": {"id": 2}, "geometry": {"type": "Point", "coordinates": [500200.0, 6000000.0]}}]})json");
  // Replies are queued in the order the questions come: the system from the selector first, then
  // the zone.
  prompts.reply(QStringList{"MGA94"}).reply(QString("55"));
  // No target is given, so the objects go into the fixture map.
  const ImportSummary s = Import(mif);
  // Exactly these two questions and in this order; a third question or a swapped order fails the
  // test.
  EXPECT_EQ(prompts.questions, (QStringList{kCoordSelectorCaption, kZonePrompt}));
  ASSERT_EQ(s.objects, 2);
  // The grid positions go through Cs2cs the other way (false), so the 1e-8 tolerance below is in
  // degrees.
  const std::vector<TMapXY> want = Cs2cs({{500000, 6000000}, {500100, 6000100}, {500200, 6000000}}, false, 55);
  const std::vector<TMapXY> line = PointsOf(*s.layers[0]->Objects()[0]);
  const std::vector<TMapXY> point = PointsOf(*s.layers[0]->Objects()[1]);
  // The line must keep both of its vertices; the point is read on its own.
  ASSERT_EQ(line.size(), 2u);
  for (const auto& [got, expected] :
       {std::pair{line[0], want[0]}, std::pair{line[1], want[1]}, std::pair{point[0], want[2]}}) {
    EXPECT_NEAR(got.X, expected.X, 1e-8);  // about a millimetre
    EXPECT_NEAR(got.Y, expected.Y, 1e-8);
  }
}

// Clauses written by hand, in Windows-1252, with line feeds alone and with carriage returns
// alone: the file is read as it is and left as it was.
TEST_F(MifFixture, PenBrushFontAndTextClausesWhateverTheLineEnds) {
  // Pen (2,2,16711680) is width 2, pattern 2, colour 0xFF0000 in MIF's RRGGBB order. Brush
  // (2,65280) is 0x00FF00, which reads the same in either order. Font style 3 and colour 255 are
  // checked on the label. \x96 is a Windows-1252 byte, and the doubled quotes inside the Text
  // string stand for one quote each.
  const QByteArray text =
      "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  name Char(20)\nData\n\n"
      "Pline 2\n147 -35\n147.1 -35.1\n    Pen (2,2,16711680)\n"
      "Pline 2\n147 -35\n147.1 -35.2\n    Pen (3,1,0)\n"
      "Region 1\n  4\n147 -35\n147 -35.1\n147.1 -35.1\n147 -35\n    Pen (1,2,0)\n    Brush (2,65280)\n"
      "Point 147.5 -35.5\n    Symbol (35,0,12)\n"
      "Text \"He said \"\"hi\"\" \x96 twice\"\n    147 -35 147.0001 -34.9999\n    Font (\"Times New Roman\",3,9,255)\n"
      "Ellipse 147 -35 147.1 -35.1\nRect 147 -35 147.1 -35.1\n";
  // For "\r\n", replacing "\n" works because the text holds no "\r" beforehand, so every line end
  // becomes one CRLF pair.
  for (const char* ends : {"\n", "\r", "\r\n"}) {
    SCOPED_TRACE(QByteArray(ends).toHex().toStdString());
    QByteArray bytes = text;
    bytes.replace("\n", ends);
    // Each line-end variant gets its own file, named from the hex of its end, e.g.
    // clauses-0d0a.MIF, with an upper-case extension.
    const QString path = dir.filePath(QStringLiteral("clauses-%1.MIF").arg(QByteArray(ends).toHex()));
    WriteBytes(path, bytes);
    // A snapshot of the folder, so an import that leaves a converted copy or a side file next to
    // the source is caught.
    const QStringList before = QDir(dir).entryList(QDir::Files);
    const ImportSummary s = Import(path);
    // The source must be byte for byte as it was written.
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), before);
    ASSERT_EQ(s.objects, 7);
    TMapLayer& l = *s.layers[0];
    // The layer is named after the file name with its extension, e.g. clauses-0a.MIF.
    EXPECT_EQ(l.Name(), QFileInfo(path).fileName());
    const TMapStyle& red = l.Objects()[0]->Style();
    EXPECT_EQ(red.LineWidth, 2);
    EXPECT_EQ(red.LineStyle, 0);  // pattern 2: solid
    // 16711680 is 0xFF0000 in the file's RRGGBB order, which becomes 0x0000FF in the map's BBGGRR
    // order.
    EXPECT_EQ(red.LineColor, 0x0000FFu);
    EXPECT_EQ(l.Objects()[1]->Style().LineStyle, 5);  // pattern 1: no line
    EXPECT_EQ(l.Objects()[1]->Style().LineWidth, 3);
    const TMapStyle& paddock = l.Objects()[2]->Style();
    EXPECT_EQ(l.Objects()[2]->ObjectType(), otPolygon);
    EXPECT_EQ(paddock.FillStyle, 0);  // a brush without a background colour: solid
    // 65280 is 0x00FF00, the same value in either colour order.
    EXPECT_EQ(paddock.FillColor, 0x00FF00u);
    EXPECT_EQ(l.Objects()[3]->Style(), manager.DefaultStyle());  // the symbol clause is not read
    TMapObject& label = *l.Objects()[4];
    // The doubled quotes become single ones and the Windows-1252 byte 0x96 becomes an en dash.
    EXPECT_EQ(label.PointText(0), QString::fromUtf8("He said \"hi\" – twice"));
    // Font style 3 in the file gives both bold and italic.
    EXPECT_EQ(label.Style().FontStyle, fsBold | fsItalic);
    EXPECT_EQ(label.Style().FontID, manager.FontIDOf("Times New Roman"));
    // Colour 255 is blue in the file's order, stored as 0xFF0000.
    EXPECT_EQ(label.Style().FontColor, 0xFF0000u);
    EXPECT_EQ(label.Style().FontUnits, fuMetres);  // 0.0001 degrees of box: 11 m on the ground
    EXPECT_EQ(label.Style().FontHeight, 11);
    // The label is placed at its box's upper edge, -34.9999, not at its first corner's -35.
    EXPECT_DOUBLE_EQ(label.Point(0).Y, -34.9999);
    EXPECT_EQ(l.Objects()[5]->ObjectType(), otCircle);
    EXPECT_EQ(l.Objects()[6]->ObjectType(), otRectangle);
  }
}

TEST_F(MifFixture, MalformedFiles) {
  // A minimal header with no Charset or Delimiter lines, which every row below builds on.
  const QByteArray head = "Version 300\nColumns 1\n  id Integer\nData\n";
  struct Row {
    const char* what;
    QByteArray bytes;
    // When error is null the row must import with one object kept and exactly one message
    // containing note; otherwise the import must throw an EMapError containing error.
    const char* error;  // nullptr: imported, with this note
    const char* note;
  };
  // The two easting rows hold numbers outside degree ranges, which no grid decodes, so the error
  // names the position with two decimals: X=-5000.00,Y=6000000.00. Each row that imports holds two
  // objects, one of which is left out.
  const Row rows[] = {
      {"no data section", "Version 300\nColumns 1\n  id Integer\n", "No data found in file", nullptr},
      {"a negative easting", head + "Point -5000 6000000\n",
       "Unknown coordinate system .. X=-5000.00,Y=6000000.00 .. not decodable!", nullptr},
      {"an easting no grid has", head + "Point 5000 6000000\n",
       "Unknown coordinate system .. X=5000.00,Y=6000000.00 .. not decodable!", nullptr},
      {"a line ending early", head + "Pline 5\n147 -35\n147.1 -35.1\n", "no object of the file could be imported",
       nullptr},
      {"a number that is not one", head + "Region 1\n  3\n147 -35\n147 x\n147.1 -35.1\nPoint 147 -35\n", nullptr,
       "1 objects could not be read"},
      {"a point outside", head + "Point 147 -35\nPoint 170 -95\n", nullptr,
       "1 of 2 objects lie outside the valid range for WGS84"},
      {"a line of one point", head + "Point 147 -35\nPline 1\n147 -35\n", nullptr,
       "1 of 2 objects have too few points"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Every row reuses bad.mif, and WriteBytes truncates it first.
    const QString path = dir.filePath("bad.mif");
    WriteBytes(path, r.bytes);
    // Cleared so that each row sees only its own messages.
    prompts.messages.clear();
    // The MapInfo group may not exist before the first successful import, so a missing group
    // counts as zero layers.
    const int layers =
        map->FindLayerGroupByName("MapInfo") ? map->FindLayerGroupByName("MapInfo")->Layers().Count() : 0;
    if (r.error) {
      try {
        Import(path);
        // Reached only if Import returned instead of throwing.
        ADD_FAILURE() << "imported";
      } catch (const EMapError& e) {
        EXPECT_TRUE(e.message().contains(r.error)) << e.message().toStdString();
      }
      const int after =
          map->FindLayerGroupByName("MapInfo") ? map->FindLayerGroupByName("MapInfo")->Layers().Count() : 0;
      // A failed import must not leave behind a layer added before the error was found.
      EXPECT_EQ(after, layers) << "a failed import left a layer";
      continue;
    }
    // The rows that import each leave one of their two objects behind.
    const ImportSummary s = Import(path);
    EXPECT_EQ(s.objects, 1);
    // Exactly one message: the note must be given once and nothing else reported.
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(r.note)) << prompts.messages[0].toStdString();
  }
  // A cancelled question leaves nothing.
  const QString grid = dir.filePath("grid.mif");
  // A grid position, so the importer has to ask for the coordinate system.
  WriteBytes(grid, head + "Point 500000 6000000\n");
  const int groups = map->LayerGroups().Count();
  const int layers = map->FindLayerGroupByName("MapInfo") ? map->FindLayerGroupByName("MapInfo")->Layers().Count() : 0;
  // The queued answer is a cancel of the first question.
  prompts.reply(ScriptedPrompts::Cancelled{});
  // A cancel ends the import with SilentAbort, not with an EMapError carrying a message.
  EXPECT_THROW(Import(grid), SilentAbort);
  // Neither a new group nor a new layer may remain after the cancel.
  EXPECT_EQ(map->LayerGroups().Count(), groups);
  EXPECT_EQ(map->FindLayerGroupByName("MapInfo") ? map->FindLayerGroupByName("MapInfo")->Layers().Count() : 0, layers);
}

// Both readers show their progress and stop at a cancel, leaving nothing in the map.
TEST_F(MifFixture, ProgressAndCancelOfBothReaders) {
  // 3000 points whose X steps by 1e-4 from 147 to 147.2999, written with six decimals, enough for
  // the progress bar to move many times.
  QByteArray mif = "Version 300\nColumns 1\n  id Integer\nData\n";
  // A minimal DXF: group code 0 starts each entity, 8 gives its layer, and 10 and 20 give X and Y.
  QByteArray dxf = "  0\nSECTION\n  2\nENTITIES\n";
  for (int i = 0; i < 3000; ++i) {
    const QByteArray x = QByteArray::number(147 + i * 1e-4, 'f', 6);
    mif += "Point " + x + " -35\n";
    dxf += "  0\nPOINT\n  8\nBores\n 10\n" + x + "\n 20\n-35\n";
  }
  // The ENTITIES section and the file are closed only after all 3000 points.
  dxf += "  0\nENDSEC\n  0\nEOF\n";
  struct Row {
    const char* what;
    QByteArray bytes;
    // A factory, so the full read and the cancelled read each get a fresh importer.
    std::function<std::unique_ptr<Importer>()> make;
  };
  const Row rows[] = {{"mif", mif, [] { return std::make_unique<MifImporter>(); }},
                      {"dxf", dxf, [] { return std::make_unique<DxfImporter>(); }}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const QString path = dir.filePath(QStringLiteral("many.") + r.what);
    WriteBytes(path, r.bytes);
    ImportTarget target;
    target.map = map;
    ScriptedProgress shown;
    // A recording progress, so the test can check its caption, its positions and how it ended.
    const ImportSummary s = r.make()->read(path, target, prompts, shown);
    EXPECT_EQ(s.objects, 3000);
    EXPECT_TRUE(shown.ended && shown.completed);
    // More than ten positions shows the bar moved along the file and was not only set at the start
    // and the end.
    EXPECT_GT(shown.positions.size(), 10u);  // the bar moves along the file
    EXPECT_TRUE(shown.caption.startsWith("Progress - ")) << shown.caption.toStdString();
    // Groups and layers are counted after the full import, so the cancelled read is measured
    // against a map that already holds those objects.
    const int groups = map->LayerGroups().Count();
    int layers = 0;
    for (TMapLayerGroup* g : map->LayerGroups()) layers += g->Layers().Count();
    ScriptedProgress cancelling;
    // Set to cancel after three checks.
    cancelling.cancelAfterChecks = 3;
    EXPECT_THROW(r.make()->read(path, target, prompts, cancelling), SilentAbort);
    // The progress must still be ended, but not marked completed.
    EXPECT_TRUE(cancelling.ended && !cancelling.completed);
    // Both the group count and the total layer count must be as they were before the cancelled
    // read.
    EXPECT_EQ(map->LayerGroups().Count(), groups);
    int after = 0;
    for (TMapLayerGroup* g : map->LayerGroups()) after += g->Layers().Count();
    EXPECT_EQ(after, layers);
  }
}

}  // namespace
}  // namespace trevanix::test
