// GeoPackage, GeoJSON, KML and GPX: round trips of every object type, read back by ogrinfo;
// files written by ogr2ogr and gpsbabel read object by object against their sources; styles
// of KML; files that cannot be read, unknown systems and geometry types that are not kept.
#include "FormatsTestSupport.h"
#include "formats/OgrFormat.h"
#include "geo/CoordSystems.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <set>

namespace trevanix::test {
namespace {

// These are the colours set on the fixture's polygon and expected back from every format that
// carries styles; KML's ff0000ff and 8000ff00 also come in as these two values.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00;  // 0x00BBGGRR

// What ogrinfo tells of each layer of a file: geometry type, feature count and EPSG code.
struct OgrLayerInfo {
  // The value printed after "Geometry: ", e.g. "Line String" or "Unknown (any)".
  QString geometry;
  // -1 when ogrinfo printed no count for the layer.
  int features = -1;
  // 0 when no EPSG identifier was found for the layer.
  int epsg = 0;
};

// Runs ogrinfo -so -al, which prints a summary of every layer, and fills one entry per "Layer
// name:" line from the lines that follow it.
std::map<QString, OgrLayerInfo> OgrInfo(const QString& file) {
  const ToolRun r = RunTool("ogrinfo", {"-so", "-al", file});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  std::map<QString, OgrLayerInfo> out;
  QString layer;
  for (const QString& line : r.out.split('\n')) {
    // "Layer name: " is 12 characters, so mid(12) is the name itself.
    if (line.startsWith("Layer name: ")) layer = line.mid(12).trimmed();
    // Lines before the first layer heading belong to the data source, not to a layer.
    if (layer.isEmpty()) continue;
    if (line.startsWith("Geometry: ")) out[layer].geometry = line.mid(10).trimmed();
    // "Feature Count: " is 15 characters.
    if (line.startsWith("Feature Count: ")) out[layer].features = line.mid(15).trimmed().toInt();
    // The CRS's own identifier closes its WKT: the last ID["EPSG",n] of the layer.
    const QRegularExpressionMatch m = QRegularExpression(R"(^    ID\["EPSG",(\d+)\]\])").match(line);
    // Each match overwrites the layer's epsg, so the last match in the layer's output is the one
    // kept.
    if (m.hasMatch()) out[layer].epsg = m.captured(1).toInt();
  }
  return out;
}

// A GeoPackage made by ogr2ogr from a CSV of WKT geometries (and an integer id), with the
// given CRS ("" for none).
QString MakeGpkg(const QDir& dir, const QString& name, const QByteArray& wktRows, const QString& srs) {
  // A header of id and WKT, followed by the rows the caller gives, e.g. 1,"POINT (392000
  // 6464000)".
  QFile csv(dir.filePath(name + ".csv"));
  EXPECT_TRUE(csv.open(QIODevice::WriteOnly));
  csv.write("id,WKT\n" + wktRows);
  csv.close();
  const QString out = dir.filePath(name + ".gpkg");
  // AUTODETECT_TYPE reads id as a number rather than text, and KEEP_GEOM_COLUMNS=NO leaves the WKT
  // column out of the attributes.
  QStringList args{"-f", "GPKG", out, csv.fileName(), "-oo", "AUTODETECT_TYPE=YES", "-oo", "KEEP_GEOM_COLUMNS=NO"};
  // With an empty srs no -a_srs is passed, so the GeoPackage has no CRS and the importer has to
  // ask or be told with --from.
  if (!srs.isEmpty()) args << "-a_srs" << srs;
  const ToolRun r = RunTool("ogr2ogr", args);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  return out;
}

// A farm in MGA94 zone 50 with an object of every kind that travels, and a tracked line.
struct OgrFormats : FormatsFixture {
  // The layer of group "Home" that holds every object kind.
  TMapLayer* farm = nullptr;
  // The layer of group "GPS Data" holding one line, which becomes a track in GPX.
  TMapLayer* track = nullptr;

  // The map is MGA94 zone 50, so every coordinate below is in metres around the base corner e, n.
  OgrFormats() {
    map->SetCoordSystem(mcMGA94);
    map->SetZone(50);
    farm = map->AddLayerGroup("Home")->AddLayer("Paddocks");
    track = map->AddLayerGroup("GPS Data")->AddLayer("GPS Track");
    const double e = 392000, n = 6464000;
    TMapObject* poly = TMapObject::Create(farm, otPolygon);
    // The outline is 400 m by 300 m, and the hole a triangle with 50 m sides inside it.
    const std::vector<TMapPoint> outline{{e, n, 0}, {e + 400, n, 0}, {e + 400, n - 300, 0}, {e, n - 300, 0}};
    const std::vector<TMapPoint> hole{{e + 100, n - 100, 0}, {e + 150, n - 100, 0}, {e + 150, n - 150, 0}};
    poly->AddPoints(outline);
    poly->AddRing(hole);
    TMapStyle s = poly->Style();
    s.LineColor = kRed;
    s.LineWidth = 3;
    s.FillColor = kGreen;
    // FillStyle 0 is a solid fill.
    s.FillStyle = 0;
    poly->SetStyle(s);
    TMapObject* line = TMapObject::Create(farm, otLine);
    line->AddPoints(std::vector<TMapPoint>{{e, n + 50, 0}, {e + 250.5, n + 60.25, 0}, {e + 500, n + 40, 0}});
    TMapObject::Create(farm, otPoint)->AddPoint(e + 10, n + 10, 0);
    TMapObject* well = TMapObject::CreatePoint(farm, e + 20, n + 20, 0, kRed, "Well 1", 0, 10, 0);
    // The tag marks the point as a waypoint; every point read back from GPX must carry it.
    well->SetTag(WaypointTag);
    TMapPointText::Create(TMapObject::Create(farm, otLabel), e + 30, n + 30, 0, "Gate");
    TMapObject* note = TMapObject::Create(farm, otNote);  // its text at the first corner of its box
    TMapPointText::Create(note, e + 40, n + 40, 0, "Check the trough");
    // The second point is the other corner of the note's box.
    note->AddPoint(e + 140, n + 10, 0);
    TMapObject* circle = TMapObject::Create(farm, otCircle);
    // A circle given by the corners of its square; its west edge 392600 and north edge 6464600 are
    // checked after the round trip.
    circle->AddPoints(std::vector<TMapPoint>{{e + 600, n + 600, 0}, {e + 700, n + 500, 0}});
    TMapObject* rect = TMapObject::Create(farm, otRectangle);
    rect->AddPoints(std::vector<TMapPoint>{{e + 800, n + 800, 0}, {e + 900, n + 700, 0}});
    // A symbol, which every format brings back as a plain point.
    TMapObject::CreateSymbol(farm, e + 50, n + 50, 0, 0, 12, 'A', kRed, "", 0, 10, 0);
    TMapObject* tracked = TMapObject::Create(track, otLine);
    // On its own layer and group, so exports give it a file or a layer of its own.
    tracked->AddPoints(std::vector<TMapPoint>{{e - 100, n - 100, 0}, {e - 200, n - 150, 0}});
  }

  // Exports only the layers VisibleExportLayers returns for the fixture map.
  ExportSummary Export(OgrKind kind, const QString& path) {
    ExportRequest what;
    what.map = map;
    what.layers = VisibleExportLayers(*map);
    return OgrExporter(kind).write(path, what, progress);
  }

  // Reads a file into a fresh map of the same system; its objects, in order.
  std::vector<TMapObject*> ReadBack(OgrKind kind, const QString& path, TMap*& into) {
    into = TMap::Create(manager);
    into->SetCoordSystem(mcMGA94);
    into->SetZone(50);
    ImportTarget target;
    target.map = into;
    const ImportSummary s = OgrImporter(kind).read(path, target, prompts, progress);
    // objectsOf returns the objects in the order of the layers the import made.
    return objectsOf(s.layers);
  }
};

// The objects of the source that a format carries, as they come back: circles and rectangles
// as polygons, symbols as points; GPX has no areas and no attached labels of their own.
struct Expected {
  int32_t type;
  std::vector<TMapXY> points;
  QString text;
  int32_t tag = 0;
};

// Builds the expected objects in source order, with the type, points and text each format gives
// back.
std::vector<Expected> ExpectedBack(const std::vector<TMapObject*>& source, bool gpx) {
  std::vector<Expected> out;
  // A label whose ID some object holds as its ExtraID is that object's name label.
  std::set<int32_t> attached;  // labels of points
  for (TMapObject* o : source)
    if (o->ExtraID() > 0) attached.insert(o->ExtraID());
  for (TMapObject* o : source) {
    const std::vector<TMapXY> p = PointsOf(*o);
    switch (o->ObjectType()) {
      case otCircle:
      case otRectangle:
      case otPolygon:
        // GPX cannot hold areas, so polygons, circles and rectangles have no counterpart.
        if (gpx) continue;
        // A circle comes back as a polygon with an empty point list, so its vertices are not
        // compared; a polygon is compared by its outer ring only.
        out.push_back({otPolygon, o->ObjectType() == otPolygon ? RingOf(*o, 0) : std::vector<TMapXY>{}, {}});
        if (o->ObjectType() == otRectangle)
          out.back().points = {{p[0].X, p[0].Y}, {p[1].X, p[0].Y}, {p[1].X, p[1].Y}, {p[0].X, p[1].Y}};
        break;
      case otLabel:
        // In GPX the attached label returns in the "waypoints - name" layer and is added at the
        // end by the test itself.
        if (gpx && attached.count(o->ObjectID())) continue;  // the waypoint's name
        out.push_back({otLabel, p, o->PointText(0)});
        break;
      case otNote: out.push_back({otLabel, {p[0]}, o->PointText(0)}); break;  // the note's box stays behind
      // The symbol's character and size are lost; only its position comes back.
      case otSymbol: out.push_back({otPoint, p, {}}); break;
      // Lines and points keep their type and points; only points keep their tag.
      default: out.push_back({o->ObjectType(), p, {}, o->ObjectType() == otPoint ? o->Tag() : 0});
    }
  }
  return out;
}

struct RoundTripCase {
  OgrKind kind;
  const char* name;  // file, or folder for GeoJSON
  double tolerance;  // metres: the map's system in GeoPackage, through WGS84 in the others
};

TEST_F(OgrFormats, EveryObjectTypeRoundTripsAndOgrinfoReadsTheFiles) {
  // GeoPackage stays in the map's grid, so 1e-9 m holds; the others go through WGS84 and come back
  // within a millimetre.
  const RoundTripCase cases[] = {{OgrKind::GeoPackage, "farm.gpkg", 1e-9},
                                 {OgrKind::GeoJson, "farm_geojson", 1e-3},
                                 {OgrKind::Kml, "farm.kml", 1e-3},
                                 {OgrKind::Gpx, "farm.gpx", 1e-3}};
  // The source objects in the order the export walks them, used to build the expected list.
  const std::vector<TMapObject*> source = objectsOf(VisibleExportLayers(*map));
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool gpx = c.kind == OgrKind::Gpx;
    const QString path = dir.filePath(c.name);
    // Returns the files written, more than one for GeoJSON, and any message about objects left
    // out.
    const ExportSummary written = Export(c.kind, path);

    // What another reader sees: a layer per map layer (GPX: waypoints, routes, tracks), the
    // counts, geometry types and CRS.
    std::map<QString, OgrLayerInfo> info;
    // The layers of all written files are merged into one map keyed by layer name.
    for (const QString& f : written.files)
      for (const auto& [layer, i] : OgrInfo(f)) info[layer] = i;
    if (gpx) {
      EXPECT_EQ(written.files, QStringList{path});
      EXPECT_EQ(info["waypoints"].features, 5);  // point, waypoint, label, note, symbol
      EXPECT_EQ(info["routes"].features, 1);
      EXPECT_EQ(info["tracks"].features, 1);
      EXPECT_EQ(info["waypoints"].geometry, "Point");
      EXPECT_EQ(info["routes"].geometry, "Line String");
      EXPECT_EQ(info["tracks"].geometry, "Multi Line String");
      EXPECT_EQ(info["waypoints"].epsg, 4326);
      // The polygon, the circle and the rectangle are the three areas among the 11 source objects.
      EXPECT_TRUE(written.message.contains("3 of 11 objects are areas, which GPX cannot hold and were not written"))
          << written.message.toStdString();
    } else {
      // GeoJSON writes one file per map layer into the folder: two layers, two files.
      EXPECT_EQ(written.files.size(), c.kind == OgrKind::GeoJson ? 2 : 1);
      // The ten source objects of Paddocks each become one feature.
      EXPECT_EQ(info["Paddocks"].features, 10);  // the well's label is an object of the layer too
      EXPECT_EQ(info["GPS Track"].features, 1);
      // KML reports no single geometry type for any layer.
      EXPECT_EQ(info["GPS Track"].geometry, c.kind == OgrKind::Kml ? "Unknown (any)" : "Line String");
      if (c.kind == OgrKind::GeoPackage) {
        EXPECT_EQ(info["Paddocks"].geometry, "Unknown (any)");
      }
      // GeoPackage keeps MGA94 zone 50, EPSG 28350; the other formats are written in WGS84, EPSG
      // 4326.
      EXPECT_EQ(info["Paddocks"].epsg, c.kind == OgrKind::GeoPackage ? 28350 : 4326);
      if (c.kind == OgrKind::Kml) {
        QFile kml(path);
        ASSERT_TRUE(kml.open(QIODevice::ReadOnly));
        EXPECT_EQ(kml.readAll().count("<Folder"), 2);  // one per layer
      }
    }

    // And back: object by object.
    std::vector<TMapObject*> back;
    // Reassigned by each ReadBack, so each written file gets its own map.
    TMap* again = nullptr;
    for (const QString& f : written.files) {
      const std::vector<TMapObject*> more = ReadBack(c.kind, f, again);
      back.insert(back.end(), more.begin(), more.end());
    }
    std::vector<Expected> expected = ExpectedBack(source, gpx);
    if (gpx) {
      // Waypoints first, then routes, then tracks, and the waypoint's name as a label of its layer.
      std::stable_partition(expected.begin(), expected.end(), [](const Expected& e) { return e.type != otLine; });
      expected.push_back({otLabel, {}, "Well 1", 0});
      // Moves the objects of the name layer to the end, where the "Well 1" label was appended to
      // the expected list.
      std::stable_partition(back.begin(), back.end(),
                            [](TMapObject* o) { return o->Layer()->Name() != "waypoints - name"; });
    }
    // The types read back, printed only when the counts differ.
    std::string kinds;
    for (TMapObject* o : back) kinds += std::to_string(o->ObjectType()) + " ";
    ASSERT_EQ(back.size(), expected.size()) << kinds;
    for (size_t i = 0; i < back.size(); ++i) {
      SCOPED_TRACE(i);
      TMapObject& o = *back[i];
      EXPECT_EQ(o.ObjectType(), expected[i].type);
      if (expected[i].type == otLabel || expected[i].type == otNote) {
        EXPECT_EQ(o.PointText(0), expected[i].text);
      }
      if (expected[i].type == otPoint) {
        // From GPX every point comes back as a waypoint, even one that was not tagged in the
        // source.
        EXPECT_EQ(o.Tag(), gpx ? WaypointTag : expected[i].tag);
      }
      if (expected[i].points.empty()) continue;  // the circle, and the label of a waypoint
      // For polygons only the outer ring is compared here; the hole is checked below.
      const std::vector<TMapXY> got = o.ObjectType() == otPolygon ? RingOf(o, 0) : PointsOf(o);
      EXPECT_TRUE(SameRing(got, expected[i].points, c.tolerance))
          << Describe(got) << " vs " << Describe(expected[i].points);
    }
    // The polygon keeps its hole and, where the format carries styles, its style.
    if (!gpx) {
      // Outside GPX the polygon is the first object read back.
      TMapObject& polygon = *back[0];
      ASSERT_EQ(polygon.RingCount(), 2);
      // The hole is compared with the source polygon's second ring at the same tolerance.
      EXPECT_TRUE(SameRing(RingOf(polygon, 1), RingOf(*source[0], 1), c.tolerance));
      EXPECT_EQ(polygon.Style().LineColor, kRed);
      EXPECT_EQ(polygon.Style().LineWidth, 3);
      EXPECT_EQ(polygon.Style().FillColor, kGreen);
      EXPECT_EQ(polygon.Style().FillStyle, 0);
      // The circle: a polygon within its square.
      TMapObject& circle = *back[7];
      ASSERT_EQ(circle.ObjectType(), otPolygon);
      // The circle comes back as a polygon of 72 vertices.
      EXPECT_EQ(circle.PointCount(), 72);
      // West 392600 and North 6464600 are e+600 and n+600, the first corner of the source square.
      EXPECT_NEAR(circle.Bounds().West, 392600, 1e-3);
      EXPECT_NEAR(circle.Bounds().North, 6464600, 1e-3);
    }
  }
}

TEST_F(OgrFormats, ACancelledImportOrExportLeavesNothingBehind) {
  const QString gpkg = dir.filePath("farm.gpkg");
  // A first export gives a file whose bytes the cancelled export must leave alone.
  Export(OgrKind::GeoPackage, gpkg);
  QFile f(gpkg);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  const int groups = map->LayerGroups().Count();

  ScriptedProgress cancelling;
  cancelling.cancelAfterChecks = 3;
  ImportTarget target;
  target.map = map;
  // The cancelled import must throw SilentAbort and must not add a layer group.
  EXPECT_THROW(OgrImporter(OgrKind::GeoPackage).read(gpkg, target, prompts, cancelling), SilentAbort);
  EXPECT_EQ(map->LayerGroups().Count(), groups);

  // An export cancelled half way leaves the file it would have replaced as it was, and no
  // temporary file.
  ScriptedProgress cancelExport;
  cancelExport.cancelAfterChecks = 3;
  ExportRequest what;
  what.map = map;
  what.layers = VisibleExportLayers(*map);
  // An export to the same path, cancelled after three checks.
  EXPECT_THROW(OgrExporter(OgrKind::GeoPackage).write(gpkg, what, cancelExport), SilentAbort);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  // QDir::Hidden also lists dot-files, so a hidden temporary file would show up here.
  EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden), QStringList{"farm.gpkg"});
}

// ---- files of other programs ----------------------------------------------------------------

struct OgrOracles : FormatsFixture {
  // Positions of the source with more decimals than a degree needs at 1e-9.
  const std::vector<TMapXY> wpts{{115.8575123456789, -31.9505123456789},
                                 {115.8585987654321, -31.9515000000001},
                                 {115.8599999999999, -31.9525555555555}};

  // Imports into the fixture map and optionally hands back the summary, e.g. for its layer names.
  std::vector<TMapObject*> Import(OgrKind kind, const QString& file, ImportSummary* summary = nullptr) {
    ImportTarget target;
    target.map = map;
    const ImportSummary s = OgrImporter(kind).read(file, target, prompts, progress);
    if (summary) *summary = s;
    return objectsOf(s.layers);
  }
};

TEST_F(OgrOracles, GpxOfGpsbabelGivesWaypointsWithLabelsARouteAndATrack) {
  QFile csv(dir.filePath("wpts.csv"));
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  csv.write("lat,lon,name\n");
  // gpsbabel's unicsv input reads the columns by the header names lat, lon and name; 13 decimals
  // keep the source digits the 1e-9 checks need.
  for (size_t i = 0; i < wpts.size(); ++i)
    csv.write(
        QStringLiteral("%1,%2,WP%3\n").arg(wpts[i].Y, 0, 'f', 13).arg(wpts[i].X, 0, 'f', 13).arg(i + 1).toLatin1());
  csv.close();
  const QString gpx = dir.filePath("walk.gpx");
  // The transform filters build one route and one track from the three waypoints, besides the
  // waypoints themselves.
  const ToolRun r = RunTool("gpsbabel", {"-i", "unicsv", "-f", csv.fileName(), "-x", "transform,rte=wpt", "-x",
                                         "transform,trk=wpt", "-o", "gpx", "-F", gpx});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();

  ImportSummary s;
  const std::vector<TMapObject*> objects = Import(OgrKind::Gpx, gpx, &s);
  QStringList layers;
  for (TMapLayer* l : s.layers) layers << l->Name();
  // The name labels come in a layer of their own, placed right after the waypoints.
  EXPECT_EQ(layers, (QStringList{"waypoints", "waypoints - name", "routes", "tracks"}));
  // Three waypoints, their three labels, one route and one track.
  ASSERT_EQ(objects.size(), 3u + 3u + 1u + 1u);
  for (size_t i = 0; i < 3; ++i) {
    TMapObject& w = *objects[i];
    EXPECT_EQ(w.ObjectType(), otPoint);
    EXPECT_EQ(w.Tag(), WaypointTag);
    EXPECT_TRUE(SameRing(PointsOf(w), {wpts[i]}, 1e-9)) << Describe(PointsOf(w));
    TMapObject& label = *objects[3 + i];
    EXPECT_EQ(label.ObjectType(), otLabel);
    EXPECT_EQ(label.PointText(0), QStringLiteral("WP%1").arg(i + 1));
    // A waypoint is linked to its label through its ExtraID.
    EXPECT_EQ(w.ExtraID(), label.ObjectID());
  }
  // The route and the track must each pass through the three waypoints in their order.
  for (TMapObject* line : {objects[6], objects[7]}) {
    EXPECT_EQ(line->ObjectType(), otLine);
    const std::vector<TMapXY> p = PointsOf(*line);
    ASSERT_EQ(p.size(), wpts.size());
    for (size_t i = 0; i < p.size(); ++i) {
      EXPECT_NEAR(p[i].X, wpts[i].X, 1e-9);
      EXPECT_NEAR(p[i].Y, wpts[i].Y, 1e-9);
    }
  }
}

TEST_F(OgrOracles, KmlAndGeoJsonOfOgr2ogrMatchTheirSourceObjectByObject) {
  // Objects expected from the fixture's GeoJSON, in feature order.
  const std::vector<ExpectedObject> expected = ExpectedFromGeoJson("ogr_farm.geojson");
  for (const auto& [kind, driver, file] :
       {std::tuple{OgrKind::Kml, "KML", "farm.kml"}, std::tuple{OgrKind::GeoJson, "GeoJSON", "farm.geojson"}}) {
    SCOPED_TRACE(driver);
    const QString out = dir.filePath(file);
    // ogr2ogr converts the fixture into the format under test, and the importer must match the
    // fixture.
    const ToolRun r = RunTool("ogr2ogr", {"-f", driver, out, FixturePath("ogr_farm.geojson")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ImportSummary s;
    std::vector<TMapObject*> objects = Import(kind, out, &s);
    // The labels from the names follow in a layer of their own.
    std::vector<TMapObject*> labels;
    // Labels are pulled out in their order, and the remaining objects keep theirs for the
    // comparison.
    std::erase_if(objects, [&](TMapObject* o) {
      if (o->ObjectType() != otLabel) return false;
      labels.push_back(o);
      return true;
    });
    ASSERT_EQ(objects.size(), expected.size());
    for (size_t i = 0; i < objects.size(); ++i) {
      SCOPED_TRACE(i);
      TMapObject& o = *objects[i];
      ASSERT_EQ(o.ObjectType(), expected[i].type);
      const std::vector<TMapXY> got = o.ObjectType() == otPolygon ? RingOf(o, 0) : PointsOf(o);
      ASSERT_EQ(got.size(), expected[i].points.size());
      for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_NEAR(got[k].X, expected[i].points[k].X, 1e-9);
        EXPECT_NEAR(got[k].Y, expected[i].points[k].Y, 1e-9);
      }
      // Every ring after the first is a hole, so RingCount - 1 must equal the expected hole count.
      ASSERT_EQ(size_t(o.RingCount() - 1), expected[i].holes.size());
      for (size_t h = 0; h < expected[i].holes.size(); ++h)
        EXPECT_TRUE(SameRing(RingOf(o, int(h + 1)), expected[i].holes[h], 1e-9));
    }
    QStringList texts;
    for (TMapObject* l : labels) texts << l->PointText(0);
    EXPECT_EQ(texts, (QStringList{"Bore", "Fence", "Home paddock", "Twin trees"}));  // one per feature
    // Destroys the group of the first imported layer before the next driver's file is read.
    s.layers.front()->Group()->Destroy();
  }
}

TEST_F(OgrOracles, KmlStylesBecomeObjectStyles) {
  // KML colours are aabbggrr.
  QFile kml(dir.filePath("styled.kml"));
  ASSERT_TRUE(kml.open(QIODevice::WriteOnly));
  // ff0000ff is opaque red, 8000ff00 green with alpha 80, and ffff0000 opaque blue, each in
  // aabbggrr order.
  kml.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document>
<Style id="paddock"><LineStyle><color>ff0000ff</color><width>4</width></LineStyle><PolyStyle><color>8000ff00</color></PolyStyle></Style>
<Placemark><name>North</name><styleUrl>#paddock</styleUrl><Polygon><outerBoundaryIs><LinearRing><coordinates>
115.80,-31.90 115.82,-31.90 115.82,-31.92 115.80,-31.90</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>
<Placemark><name>Creek</name><Style><LineStyle><color>ffff0000</color><width>2</width></LineStyle></Style>
<LineString><coordinates>115.80,-31.95 115.81,-31.96</coordinates></LineString></Placemark>
</Document></kml>)");
  kml.close();
  const std::vector<TMapObject*> objects = Import(OgrKind::Kml, kml.fileName());
  ASSERT_EQ(objects.size(), 4u);  // two objects and their labels
  EXPECT_EQ(objects[0]->ObjectType(), otPolygon);
  EXPECT_EQ(objects[0]->Style().LineColor, kRed);
  EXPECT_EQ(objects[0]->Style().LineWidth, 4);
  EXPECT_EQ(objects[0]->Style().FillColor, kGreen);
  // The polygon's PolyStyle gives a fill, FillStyle 0.
  EXPECT_EQ(objects[0]->Style().FillStyle, 0);
  EXPECT_EQ(objects[1]->ObjectType(), otLine);
  EXPECT_EQ(objects[1]->Style().LineColor, 0xFF0000u);  // blue
  EXPECT_EQ(objects[1]->Style().LineWidth, 2);
}

// ---- input that cannot be kept ----------------------------------------------------------------

struct CliOgr : ::testing::Test {
  // A temporary folder per test, holding the database and the input files.
  QTemporaryDir tmp;
  QDir dir{tmp.path()};
  // Every CLI call below uses this database path.
  QString db = dir.filePath("Mapping.db");

  ToolRun Cli(const QStringList& args) { return RunCli(dir, db, args); }
  // Finds "objects<TAB>n" at the start of a line of the info output and returns n, or -1 if the
  // line is missing.
  int Objects() {
    const ToolRun r = Cli({"info"});
    const QRegularExpressionMatch m = QRegularExpression(R"(\nobjects\t(\d+))").match(r.out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  }
  // Returns the path so a case can use the file right where it is written.
  QString Write(const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  QString Gpkg(const QString& name, const QByteArray& wktRows, const QString& srs) {
    return MakeGpkg(dir, name, wktRows, srs);
  }
};

TEST_F(CliOgr, BadInputFailsClearlyAndSavesNothing) {
  // The database must exist before any import.
  ASSERT_EQ(Cli({"init"}).code, 0);
  // Grid positions given without a CRS: they need --from to be read.
  const QString grid = "1,\"POINT (392000 6464000)\"\n2,\"LINESTRING (392000 6464000,392100 6464100)\"\n";
  // A curve beside a point, used after the failing cases.
  const QString curves = "1,\"CIRCULARSTRING (0 0,1 1,2 0)\"\n2,\"POINT (115.8 -31.9)\"\n";
  struct Case {
    const char* what;
    QStringList args;
    int code;
    const char* message;  // in stderr
  };
  // Each case must exit with code 1 and name its reason on stderr.
  const Case cases[] = {
      {"not a GeoPackage",
       {"--format", "gpkg", Write("junk.gpkg", "this is no database")},
       1,
       "cannot be read as a GeoPackage file"},
      {"GeoJSON cut short",
       {"--format", "geojson", Write("cut.geojson", R"({"type":"FeatureCollection","features":[{"type":)")},
       1,
       "cannot be read as a GeoJSON file"},
      {"grid positions without a CRS, no --from", {"--format", "gpkg", Gpkg("grid", grid.toLatin1(), "")}, 1, "--from"},
      {"only geometry types that are not kept",
       {"--format", "gpkg", Gpkg("arcs", "1,\"CIRCULARSTRING (0 0,1 1,2 0)\"\n", "EPSG:4326")},
       1,
       "1 of 1 geometries are of the type Circular String and were not imported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun r = Cli(QStringList{"import", "--map", "Farm"} + c.args);
    EXPECT_EQ(r.code, c.code) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    // Every failing case must leave the database with no objects.
    EXPECT_EQ(Objects(), 0);
    // No "maps 1" line, so the map Farm is not created by a failing import.
    EXPECT_FALSE(Cli({"info"}).out.contains("maps\t1"));
  }

  // --from answers the question; a curve beside a point is counted and left out.
  ToolRun r =
      Cli({"import", "--map", "Farm", "--format", "gpkg", "--from", "MGA94:50", Gpkg("grid2", grid.toLatin1(), "")});
  // With --from MGA94:50 the same grid rows import without a question, and their two objects are
  // saved.
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(Objects(), 2);
  // The curve is left out and counted, and the point is saved: two plus one gives three objects.
  r = Cli({"import", "--map", "Farm", "--format", "gpkg", Gpkg("mixed", curves.toLatin1(), "EPSG:4326")});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("1 of 2 geometries are of the type Circular String and were not imported"))
      << r.err.toStdString();
  EXPECT_EQ(Objects(), 3);
}

TEST_F(OgrOracles, Gda2020IsReadAsGda94WithANoteAndOtherSystemsGoThroughProj) {
  // The fixture map is set to MGA94 zone 50, the zone of both files.
  map->SetCoordSystem(mcMGA94);
  map->SetZone(50);
  // The same grid position in MGA2020 zone 50, and in the UTM zone of WGS84, which PROJ converts.
  const QString mga = MakeGpkg(dir, "mga2020", "1,\"POINT (392000 6464000)\"\n", "EPSG:7850");
  const QString utm = MakeGpkg(dir, "utm", "1,\"POINT (392000 6464000)\"\n", "EPSG:32750");
  for (const QString& file : {mga, utm}) {
    SCOPED_TRACE(file.toStdString());
    const std::vector<TMapObject*> objects = Import(OgrKind::GeoPackage, file);
    ASSERT_EQ(objects.size(), 1u);
    // Both files must land on the same grid numbers in the map, within a centimetre.
    EXPECT_NEAR(objects[0]->Point(0).X, 392000, 0.01);
    EXPECT_NEAR(objects[0]->Point(0).Y, 6464000, 0.01);
  }
  // One note only, for the GDA2020 file; the UTM file goes through PROJ without a note.
  EXPECT_EQ(prompts.messages.filter("GDA2020 (EPSG:7850) was read as MGA94 zone 50").size(), 1);
  // Neither file has to ask for its system, as both carry a CRS.
  EXPECT_TRUE(prompts.questions.isEmpty());
}

TEST_F(CliOgr, GpxNamesAreLabelsUnlessTheLabelsOptionSaysOtherwise) {
  ASSERT_EQ(Cli({"init"}).code, 0);
  const QString gpx = Write("bores.gpx", R"(<?xml version="1.0"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="-31.95" lon="115.85"><name>Bore</name></wpt></gpx>)");
  struct Case {
    QStringList options;
    int objects;  // in the database afterwards
  };
  // The database keeps growing across cases: an empty --labels imports the waypoint alone (1); the
  // default adds it and its name label (3); --labels name does the same again (5).
  const Case cases[] = {{{"--labels="}, 1}, {{}, 3}, {{"--labels", "name"}, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.join(' ').toStdString());
    const ToolRun r = Cli(QStringList{"import", "--map", "Farm", "--format", "gpx"} + c.options + QStringList{gpx});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Objects(), c.objects);
  }
  // The labels option naming "owner" makes the import fail with exit code 1.
  EXPECT_EQ(Cli({"import", "--map", "Farm", "--format", "gpx", "--labels", "owner", gpx}).code, 1);
  // The failed import adds nothing, so the count stays at five.
  EXPECT_EQ(Objects(), 5);
}

}  // namespace
}  // namespace trevanix::test
