// SkyMapper and Farmscan files: writing and reading back, the reader's messages, Farmscan
// layers, colour fields and the list of points.
#include "FormatsTestSupport.h"
#include "formats/SkyMapperFormat.h"
#include "geo/CoordSystems.h"

#include <QTextStream>
#include <cmath>

namespace trevanix::test {
namespace {

struct SkyMapper : FormatsFixture {
  QString write(const QString& name, const QString& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return path;
  }

  static QString read(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
  }

  TMap* newMap(int system, int zone) {
    TMap* m = TMap::Create(manager);
    m->SetCoordSystem(TMapCoordSystem(system));
    m->SetZone(zone);
    return m;
  }

  static std::vector<TMapObject*> ofType(TMapLayer* layer, int32_t type) {
    std::vector<TMapObject*> out;
    for (TMapObject* o : layer->Objects())
      if (o->ObjectType() == type) out.push_back(o);
    return out;
  }

  // The label a Point carries.
  QString pointName(TMapObject* point) {
    TMapObject* label = manager.GetObject(point->ExtraID());
    return label ? label->PointText(0) : QString();
  }
};

// Metres between two positions of a map.
double Apart(int system, const TMapPoint& a, const TMapPoint& b) {
  return GroundDistance(system, {a.X, a.Y}, {b.X, b.Y});
}

// Every kind of object the format carries goes out and comes back where it was, on a
// geographic map and on a grid map, with its name, text and colour; names and texts with
// commas and quotes keep their fields.
TEST_F(SkyMapper, WrittenFileReadsBackWithTheSameObjectsWithinTwoCentimetres) {
  struct Case {
    int system, zone;
    double x0, y0, step;  // the first vertex and the spacing of the shapes
  };
  for (const Case& c : {Case{mcWGS84, 0, 147.1, -35.1, 0.001}, Case{mcMGA94, 55, 600123.456, 6100321.987, 100}}) {
    SCOPED_TRACE(CoordSystemName(c.system).toStdString());
    TMap* source = newMap(c.system, c.zone);
    TMapLayer* layer = source->AddLayerGroup("Farm")->AddLayer("Paddocks");
    layer->SetVisible(true);
    const double s = c.step;
    TMapObject* polygon = TMapObject::Create(layer, otPolygon);
    for (auto [dx, dy] : {std::pair{0.0, 0.0}, {3.0, 0.1}, {2.5, 2.0}, {0.2, 1.7}})
      polygon->AddPoint(c.x0 + dx * s, c.y0 + dy * s, 0);
    TMapObject* line = TMapObject::Create(layer, otLine);
    for (auto [dx, dy] : {std::pair{-1.0, -1.0}, {4.0, -1.3}, {5.0, 3.0}})
      line->AddPoint(c.x0 + dx * s, c.y0 + dy * s, 0);
    TMapObject::CreatePoint(layer, c.x0 + s, c.y0 + s, 0, 0xFF0000, "Bore, \"east\"", 0, 12, fuPoints);
    TMapObject::CreatePoint(layer, c.x0 + 2 * s, c.y0 + s, 0, 0xFF0000, QString(), 0, 12, fuPoints);
    struct Text {
      QString text;
      uint32_t colour;
      QString font;
    };
    const std::vector<Text> texts = {{"Gate, main", 0x0000FF, "Arial"}, {"Dam", 0x123456, "Courier New"}};
    for (size_t i = 0; i < texts.size(); ++i) {
      TMapObject* label = TMapObject::Create(layer, otLabel);
      TMapStyle st = manager.DefaultStyle();
      st.FontColor = texts[i].colour;
      st.FontID = manager.FontIDOf(texts[i].font);
      label->SetStyle(st);
      TMapPointText t;
      t.X = c.x0 + 0.5 * s * double(i);
      t.Y = c.y0 - 2 * s;
      t.Text = texts[i].text;
      label->AddPoint(t);
    }

    const QString path = dir.filePath(QStringLiteral("out%1.skm").arg(c.system));
    ExportRequest what;
    what.map = source;
    what.layers = {layer};
    const ExportSummary written = SkyMapperExporter().write(path, what, progress);
    EXPECT_EQ(written.objects, 6);
    const QStringList lines = read(path).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Map,Trevanix,")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(",AMG55")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "Layer,0,Trevanix,True");
    EXPECT_EQ(lines.filter("Point,0,\"Bore, \"\"east\"\"\",").size(), 1) << read(path).toStdString();
    EXPECT_EQ(lines.filter(",12,0123456,\"Courier New\"").size(), 0);  // a font name without commas is bare
    EXPECT_EQ(lines.filter(",12,0123456,Courier New").size(), 1) << read(path).toStdString();
    EXPECT_EQ(lines.filter("Point,0,Paddocks 2,").size(), 1) << read(path).toStdString();

    TMap* back = newMap(c.system, c.zone);
    ImportTarget into;
    into.map = back;
    const ImportSummary got = SkyMapperImporter().read(path, into, prompts, progress);
    ASSERT_EQ(got.layers.size(), 1u);
    TMapLayer* read = got.layers[0];
    EXPECT_EQ(read->Name(), "Trevanix");
    EXPECT_EQ(read->Group()->Name(), "Skymapper");
    EXPECT_TRUE(got.message.startsWith("Data imported into layer \"Trevanix\"")) << got.message.toStdString();

    auto same = [&](TMapObject* a, TMapObject* b) {
      ASSERT_EQ(a->PointCount(), b->PointCount());
      for (int i = 0; i < a->PointCount(); ++i)
        EXPECT_LT(Apart(c.system, a->Points()[size_t(i)], b->Points()[size_t(i)]), 0.02) << "vertex " << i;
    };
    ASSERT_EQ(ofType(read, otPolygon).size(), 1u);
    same(polygon, ofType(read, otPolygon)[0]);
    EXPECT_EQ(ofType(read, otPolygon)[0]->Style().FillStyle, 12);
    ASSERT_EQ(ofType(read, otLine).size(), 1u);
    same(line, ofType(read, otLine)[0]);
    const std::vector<TMapObject*> points = ofType(read, otPoint), sourcePoints = ofType(layer, otPoint);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(pointName(points[0]), "Bore, \"east\"");
    EXPECT_EQ(pointName(points[1]), "Paddocks 2");
    for (size_t i = 0; i < 2; ++i) same(sourcePoints[i], points[i]);
    // The labels of the file: those that are not a point's name.
    std::vector<TMapObject*> labels;
    for (TMapObject* l : ofType(read, otLabel))
      if (l->PointText(0) != "Bore, \"east\"" && l->PointText(0) != "Paddocks 2") labels.push_back(l);
    ASSERT_EQ(labels.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(labels[i]->PointText(0), texts[i].text);
      EXPECT_EQ(labels[i]->Style().FontColor, texts[i].colour) << texts[i].text.toStdString();
      EXPECT_EQ(manager.FontNameOf(labels[i]->Style().FontID), texts[i].font);
      EXPECT_EQ(labels[i]->Style().FontHeight, 12);
    }
    same(ofType(layer, otLabel).back(), labels.back());
    source->Destroy();
    back->Destroy();
  }
}

// One zone per file: objects on both sides of a zone boundary are refused, saying so, and
// nothing is written.
TEST_F(SkyMapper, ExportRefusesObjectsSpreadOverTwoZones) {
  map->SetCoordSystem(mcWGS84);
  TMapLayer* layer = map->AddLayerGroup("Farm")->AddLayer("Boundary");
  TMapObject* line = TMapObject::Create(layer, otLine);
  line->AddPoint(149.99, -30, 0);
  line->AddPoint(150.01, -30, 0);
  ExportRequest what;
  what.map = map;
  what.layers = {layer};
  const QString path = dir.filePath("two.skm");
  try {
    SkyMapperExporter().write(path, what, progress);
    ADD_FAILURE() << "no error";
  } catch (const EMapError& e) {
    EXPECT_TRUE(e.message().contains("AMG zones 55 to 56")) << e.message().toStdString();
  }
  EXPECT_FALSE(QFile::exists(path));
}

// The reader's messages stop the reading; what was made before stays in the group.
TEST_F(SkyMapper, ReaderMessagesStopTheFileAndKeepWhatWasMade) {
  const QString map55 = "Map,Trevanix,600000,6100000,1000,UTM55\n";
  const QString polygon = "Polygon,0,L\nPolyPoint,600000,6100000\nPolyPoint,600100,6100000\nPolyPoint,600100,6100100\n";
  struct Case {
    QString text, message;
    int kept;
  };
  const std::vector<Case> cases = {
      {"Map,Trevanix,0,0,0,XYZ55\n", "Unrecognised coordinate system XYZ", 0},
      {"Map,Trevanix,0,0,0,AMG\n", "No zone specified in SkyMapper file...", 0},
      {"Map,Trevanix,0,0,0,AMGxx\n", "No zone specified in SkyMapper file...", 0},
      {"Map,Trevanix,0,0,0\n", "Unrecognised coordinate system ", 0},
      {"Layer,0,L,True\nPolygon,0,L\nPolyPoint,600000,6100000\n", "No coordinate definition if file!", 0},
      {"Layer,0,L,True\nText,0,Gate,600000,6100000,12,Red,Arial\n", "No coordinate definition if file!", 0},
      {map55 + "Polygon,0,L\n", "Polygon without layer encountered", 0},
      {map55 + "Line,0,L\n", "Line without layer encountered", 0},
      {map55 + "Text,0,Gate,600000,6100000,12,Red,Arial\n", "Text without layer encountered", 0},
      {map55 + "Layer,0,L,True\n" + polygon + "Map,Trevanix,0,0,0,XYZ55\n", "Unrecognised coordinate system XYZ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    TMap* m = newMap(mcMGA94, 55);
    TMapLayerGroup* group = m->AddLayerGroup("Skymapper");
    const QString path = write("bad.skm", c.text);
    try {
      ReadSkyMapper(path, *group, false);
      ADD_FAILURE() << "no error";
    } catch (const EMapError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
    int objects = 0;
    for (TMapLayer* l : group->Layers()) objects += l->ObjectCount();
    EXPECT_EQ(objects, c.kept);
    m->Destroy();
  }
}

// Records that cannot be read are passed over: a point without a northing, a text with an
// easting that is no number, a vertex with letters. A file that makes nothing says so rather
// than claiming an import.
TEST_F(SkyMapper, UnreadableRecordsAreSkippedAndAnEmptyImportIsNotCalledOne) {
  TMap* m = newMap(mcMGA94, 55);
  ImportTarget into;
  into.map = m;
  const QString path = write("skips.skm",
                             "Map,Trevanix,600000,6100000,1000,UTM55\r\nLayer,0,Default,True\r\n"
                             "Point,0,P1,600000,0\r\nPoint,0,P2,abc,6100000\r\nText,0,T,x,6100000,12,Red,Arial\r\n"
                             "Line,0,L\r\nLinePoint,600000,6100000\r\nLinePoint,east,6100100\r\n"
                             "Point,0,P3,600050,6100050\r\n");
  const ImportSummary s = SkyMapperImporter().read(path, into, prompts, progress);
  ASSERT_EQ(s.layers.size(), 1u);
  EXPECT_EQ(s.layers[0]->Name(), "skips.skm");  // the layer called "Default" takes the file's name
  EXPECT_EQ(s.objects, 1);                      // P3; the line of one vertex is dropped
  ASSERT_EQ(ofType(s.layers[0], otPoint).size(), 1u);
  EXPECT_EQ(pointName(ofType(s.layers[0], otPoint)[0]), "P3");
  EXPECT_DOUBLE_EQ(ofType(s.layers[0], otPoint)[0]->Points()[0].X, 600050);

  const QString empty = write("empty.skm", "Map,Trevanix,600000,6100000,1000,UTM55\nLayer,0,Nothing,True\n");
  const ImportSummary none = SkyMapperImporter().read(empty, into, prompts, progress);
  EXPECT_EQ(none.objects, 0);
  EXPECT_FALSE(none.message.contains("Data imported")) << none.message.toStdString();
}

// AMG positions land in the map's own system: the same file read into an MGA map and into a
// WGS84 map gives the same places (checked through PROJ), and UTM positions are MGA as they are.
TEST_F(SkyMapper, GridPositionsAreConvertedIntoTheMapsSystem) {
  const QString amg =
      write("amg.skm", "Map,Trevanix,600000,6100000,0,AMG55\nLayer,0,L,True\nPoint,0,P,600000,6100000\n");
  const QString utm =
      write("utm.skm", "Map,Trevanix,600000,6100000,0,UTM55\nLayer,0,L,True\nPoint,0,P,600000,6100000\n");
  auto place = [&](const QString& path, int system, int zone) {
    TMap* m = newMap(system, zone);
    ImportTarget into;
    into.map = m;
    const ImportSummary s = SkyMapperImporter().read(path, into, prompts, progress);
    EXPECT_EQ(s.objects, 1);
    const TMapPoint p = ofType(s.layers.at(0), otPoint).at(0)->Points()[0];
    return TMapXY{p.X, p.Y};
  };
  const TMapXY inMga = place(amg, mcMGA94, 55), inWgs = place(amg, mcWGS84, 0);
  ASSERT_TRUE(std::fabs(inWgs.X - 148) < 1 && std::fabs(inWgs.Y + 35) < 1) << inWgs.X << " " << inWgs.Y;
  const TMapXY projected = Cs2cs({inWgs}, true, 55).at(0);
  EXPECT_NEAR(inMga.X, projected.X, 0.01);
  EXPECT_NEAR(inMga.Y, projected.Y, 0.01);
  // The shift between the two datums, about 200 m to the north-east.
  const double shift = std::hypot(inMga.X - 600000, inMga.Y - 6100000);
  EXPECT_GT(shift, 150);
  EXPECT_LT(shift, 250);

  const TMapXY asMga = place(utm, mcMGA94, 55);
  EXPECT_DOUBLE_EQ(asMga.X, 600000);
  EXPECT_DOUBLE_EQ(asMga.Y, 6100000);
}

// Farmscan spray maps: each switch between boundary points and points starts a layer of its
// own; boundaries are lines.
TEST_F(SkyMapper, FarmscanRecordsSwitchIntoLayers) {
  TMap* m = newMap(mcMGA94, 55);
  ImportTarget into;
  into.map = m;
  const QString path = write("spray.src",
                             "SPRAYMAP,UTM55\nboundarypoint,600000,6100000\nboundarypoint,600100,6100000\n"
                             "boundarypoint,600100,6100100\npoint,0,Tank,600050,6100050\npoint,0,Pump,600060,6100050\n"
                             "BoundaryPoint,601000,6101000\nboundarypoint,601100,6101000\n");
  const ImportSummary s = SkyMapperImporter(true).read(path, into, prompts, progress);
  ASSERT_EQ(s.layers.size(), 3u);
  EXPECT_EQ(s.layers[0]->Group()->Name(), "SRC");
  QStringList names;
  for (TMapLayer* l : s.layers) names << l->Name();
  EXPECT_EQ(names, (QStringList{"boundarypoint", "point", "boundarypoint (2)"}));
  ASSERT_EQ(ofType(s.layers[0], otLine).size(), 1u);
  EXPECT_EQ(ofType(s.layers[0], otLine)[0]->PointCount(), 3);
  EXPECT_EQ(ofType(s.layers[1], otPoint).size(), 2u);
  ASSERT_EQ(ofType(s.layers[2], otLine).size(), 1u);
  EXPECT_EQ(ofType(s.layers[2], otLine)[0]->Points()[1].X, 601100);
  EXPECT_EQ(s.objects, 4);
}

TEST(SkyMapperColours, NamesAndHexadecimalFormsReadBackAsTheSameColour) {
  struct Case {
    uint32_t colour;
    const char* field;
  };
  for (const Case& c : {Case{0x000000, "Black"}, Case{0x0000FF, "Red"}, Case{0xFF0000, "Blue"},
                        Case{0xC0C0C0, "Silver"}, Case{0x123456, "0123456"}, Case{0xFFFFFE, "0FFFFFE"}}) {
    EXPECT_EQ(SkyMapperColorName(c.colour), c.field);
    EXPECT_EQ(SkyMapperColorFromName(c.field), c.colour) << c.field;
  }
  // Other spellings that come in files, and what is not a colour.
  EXPECT_EQ(SkyMapperColorFromName("yellow"), 0x00FFFFu);
  EXPECT_EQ(SkyMapperColorFromName("$00123456"), 0x123456u);
  EXPECT_EQ(SkyMapperColorFromName("Tartan"), 0u);
  EXPECT_EQ(SkyMapperColorFromName(""), 0u);
}

}  // namespace
}  // namespace trevanix::test
