// Edits of many objects at once: excess vertices, relocation with its Cancel, circle radii,
// areas, deleting layer objects and sub-sampling, on geographic and grid maps.
#include "StoreTestUtil.h"
#include "base/Errors.h"
#include "geo/GeometryTools.h"
#include "store/model/GeometryEdits.h"

#include <QProcess>
#include <QRegularExpression>
#include <cmath>

namespace trevanix::test {
namespace {

struct GeometryEdits : StoreFixture {
  TMapObject* Make(int32_t type, std::initializer_list<TMapXY> pts, TMapLayer* on = nullptr) {
    TMapObject* o = TMapObject::Create(on ? on : layer, type);
    for (const TMapXY& p : pts) o->AddPoint(p.X, p.Y, 0);
    return o;
  }
  // Converts vertex i to grid coordinates in the given zone and returns only the easting. The
  // map's coordinate system is set first, ahead of the conversion, so the result follows that
  // map's datum even when the vertex lies outside the zone.
  static double EastOf(TMapObject& o, int i, int zone) {
    double e = 0, n = 0;
    SetCoordSystem(o.Map()->CoordSystem());
    GeoToGridInZone(e, n, o.Point(i).X, o.Point(i).Y, zone);
    return e;
  }
  // Runs f and returns the message of the Exception it throws, or "no error" when nothing is
  // thrown, so refusals can be compared as plain strings. Anything not derived from Exception
  // passes through.
  static QString MessageOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.message();
    }
    return "no error";
  }
};

// Geographic corners of an MGA zone 55 square, converted by PROJ.
std::vector<TMapXY> ProjGeographic(const std::vector<TMapXY>& grid) {
  // Needs cs2cs on the path. It reads one "easting northing" pair per line and prints longitude
  // and latitude with twelve decimals, as the -f format asks. Closing the write channel ends its
  // input so waitForFinished can return.
  QProcess p;
  p.start("cs2cs",
          {"-f", "%.12f", "+proj=utm", "+zone=55", "+south", "+ellps=GRS80", "+to", "+proj=longlat", "+ellps=GRS80"});
  EXPECT_TRUE(p.waitForStarted());
  for (const TMapXY& g : grid) p.write(QString("%1 %2\n").arg(g.X, 0, 'f', 3).arg(g.Y, 0, 'f', 3).toLatin1());
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished());
  std::vector<TMapXY> out;
  // Fields are split on runs of whitespace; a missing field gives an empty string and so 0.
  for (const QString& line : QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    out.push_back({f.value(0).toDouble(), f.value(1).toDouble()});
  }
  // A count that differs shows that cs2cs failed or did not start.
  EXPECT_EQ(out.size(), grid.size());
  return out;
}

TEST_F(GeometryEdits, AreasAgreeOnGridAndGeographicMapsAndWithProj) {
  const std::vector<TMapXY> square{{500000, 6100000}, {501000, 6100000}, {501000, 6101000}, {500000, 6101000}};
  double grid = 0;
  // A 1000 m square on either grid system gives 1e6 square metres; grid keeps the value from the
  // last system as the reference for the geographic square.
  for (int system : {mcMGA94, mcAMG84}) {
    TMap* m = TMap::Create(manager);
    m->SetCoordSystem(TMapCoordSystem(system));
    m->SetZone(55);
    TMapObject* o = TMapObject::Create(m->AddLayerGroup("G")->AddLayer("L"), otPolygon);
    for (const TMapXY& p : square) o->AddPoint(p.X, p.Y, 0);
    grid = o->Area();
    EXPECT_NEAR(grid, 1e6, 1e-6) << CoordSystemName(system).toStdString();
  }
  // The same square in longitude and latitude, converted by PROJ (a GDA94 map).
  map->SetCoordSystem(mcGDA94);
  TMapObject* geo = TMapObject::Create(layer, otPolygon);
  for (const TMapXY& p : ProjGeographic(square)) geo->AddPoint(p.X, p.Y, 0);
  // The same corners in degrees must give the grid area to within one part in a thousand.
  EXPECT_NEAR(geo->Area() / grid, 1, 1e-3);
  const std::vector<TLayerArea> areas = LayerAreas({layer}, std::nullopt);
  ASSERT_EQ(areas.size(), 1u);
  // With no extent every object on the layer counts, and only the geographic polygon is there, so
  // the total equals its area exactly.
  EXPECT_EQ(areas[0].squareMetres, geo->Area());
  // Only objects strictly inside an extent count; a layer without area is not listed.
  EXPECT_TRUE(LayerAreas({layer}, TMapRect{147, -35, 147.1, -35.1}).empty());
}

TEST_F(GeometryEdits, RelocationMovesInMetresKeepsShapesAcrossZonesAndCancelRestoresEveryVertex) {
  // A paddock across the boundary of zones 55 and 56 (150 degrees east), a point and a circle.
  TMapObject* paddock = Make(otPolygon, {{149.99, -30}, {150.01, -30}, {150.01, -30.01}, {149.99, -30.01}});
  TMapObject* bore = Make(otPoint, {{150.0, -30.005}});
  TMapObject* dam = Make(otCircle, {{149.995, -30.002}, {149.996, -30.003}});
  TMapObject* box = Make(otRectangle, {{149.9, -29.9}, {150.1, -30.1}});
  TMapObject* outside = Make(otLine, {{151, -30}, {151.01, -30}});
  // Only objects inside the rectangle are returned, in the order they were made. The rectangle
  // itself and the line at 151 degrees are left out.
  const std::vector<TMapObject*> targets = RelocationTargets(box, {layer});
  EXPECT_EQ(targets, (std::vector<TMapObject*>{paddock, bore, dam}));
  // Vertices copied before any move, to check Cancel against.
  std::vector<std::vector<TMapPoint>> before;
  for (TMapObject* o : targets) before.emplace_back(o->Points().begin(), o->Points().end());
  // Ground lengths of the paddock's four sides on WGS84; the (i + 1) % 4 closes the ring back to
  // vertex 0.
  auto sides = [&] {
    std::vector<double> out;
    for (int i = 0; i < 4; ++i) {
      const TMapPoint& a = paddock->Point(i);
      const TMapPoint& b = paddock->Point((i + 1) % 4);
      out.push_back(GroundDistance(mcWGS84, {a.X, a.Y}, {b.X, b.Y}));
    }
    return out;
  };
  const std::vector<double> shape = sides();

  TRelocation move(targets);
  const double east0 = EastOf(*paddock, 1, 55);
  move.Apply(100, 0, 0);
  // Vertex 1 lies at 150.01 degrees, east of the zone boundary, yet its shift is measured in zone
  // 55 on both readings, so a 100 m move reads as 100 m there.
  EXPECT_NEAR(EastOf(*paddock, 1, 55) - east0, 100, 1e-3);
  EXPECT_TRUE(paddock->Modified());
  // The third value turns the objects, as the side lengths and the circle check below test.
  move.Apply(100, -50, 30);
  // Turned in one grid zone, the sides keep their length to the grid's change of scale over
  // the paddock (centimetres); a vertex taken into its own zone would move by kilometres.
  for (size_t i = 0; i < shape.size(); ++i) EXPECT_NEAR(sides()[i], shape[i], 0.05) << "side " << i;
  // The circle is shifted, never turned: its corners stay due north-west and south-east.
  EXPECT_NEAR(GroundDistance(mcWGS84, {dam->Point(0).X, dam->Point(0).Y}, {dam->Point(1).X, dam->Point(1).Y}),
              GroundDistance(mcWGS84, {before[2][0].X, before[2][0].Y}, {before[2][1].X, before[2][1].Y}), 0.01);

  // After two Apply calls, Cancel must put every vertex back to within 1e-9 of the copy taken
  // before the first.
  move.Cancel();
  for (size_t k = 0; k < targets.size(); ++k)
    for (int i = 0; i < targets[k]->PointCount(); ++i) {
      EXPECT_NEAR(targets[k]->Point(i).X, before[k][size_t(i)].X, 1e-9);
      EXPECT_NEAR(targets[k]->Point(i).Y, before[k][size_t(i)].Y, 1e-9);
    }
  EXPECT_EQ(outside->Point(0).X, 151);

  // Three refusals: nothing selected, a selection that is not a rectangle, and a tiny rectangle at
  // the origin that holds no objects.
  EXPECT_EQ(MessageOf([&] { RelocationTargets(nullptr, {layer}); }), "You need to select an object first...");
  EXPECT_EQ(MessageOf([&] { RelocationTargets(paddock, {layer}); }), "Selected object is not a rectangle!?");
  EXPECT_EQ(MessageOf([&] {
              RelocationTargets(Make(otRectangle, {{0, 0}, {0.001, -0.001}}), {layer});
            }),
            "No objects within rectangle!");
}

TEST_F(GeometryEdits, CircleRadiusAndExcessPoints) {
  // A circle is kept as two corner points, north-west then south-east.
  TMapObject* circle = Make(otCircle, {{147.0, -35.0}, {147.002, -35.002}});
  SetCircleRadius(circle, 50);
  EXPECT_NEAR(CircleRadiusOf(*circle), 50, 1e-6);
  const TMapPoint &nw = circle->Point(0), &se = circle->Point(1);
  // A radius of 50 m puts the corners a diameter apart, 100 m both east-west and north-south.
  EXPECT_NEAR(GroundDistance(mcWGS84, {nw.X, nw.Y}, {se.X, nw.Y}), 100, 0.1);
  EXPECT_NEAR(GroundDistance(mcWGS84, {nw.X, nw.Y}, {nw.X, se.Y}), 100, 0.1);
  EXPECT_EQ(MessageOf([&] {
              SetCircleRadius(Make(otCircle, {{147, -35}}), 10);
            }),
            "The object is not completely drawn");
  EXPECT_EQ(MessageOf([&] { SetCircleRadius(nullptr, 10); }), "You need to select a circle object first...");

  TMapObject* line = Make(otLine, {{147, -35}, {147.001, -35.001}, {147.002, -35.002}, {147.003, -35.003}});
  TMapObject* polygon = Make(otPolygon, {{147, -35}, {147.01, -35}, {147.01, -35.01}});
  // The four vertices are in line, so with a tolerance of 1 both interior vertices go, giving a
  // return of 2, and the end vertex stays.
  EXPECT_EQ(RemoveExcessPoints(*line, 1), 2);
  EXPECT_EQ(line->PointCount(), 2);
  EXPECT_EQ(line->Point(1).X, 147.003);
  // The line now has 2 vertices and the polygon 3, each one short of the minimum named in its
  // message.
  const struct {
    TMapObject* selected;
    const char* message;
  } refusals[] = {
      {circle, "This function only works with lines and polygons."},
      {line, "A line must have at least 3 points for this\rfunction to work."},
      {polygon, "A polygon must have at least 4 points for\rthis function to work."},
  };
  for (const auto& r : refusals)
    EXPECT_EQ(MessageOf([&] { ExcessPointCandidates(r.selected, {layer}, std::nullopt); }), r.message);
  EXPECT_EQ(MessageOf([&] { ExcessPointCandidates(nullptr, {layer}, std::nullopt); }),
            "There are no polygon or line objects visible to\rwhich this function can be applied.");
}

TEST_F(GeometryEdits, DeletingLayerObjectsByScope) {
  const TMapRect view{0, 10, 10, 0};
  const struct {
    TDeleteScope scope;
    int deleted;
  } rows[] = {{TDeleteScope::VisibleIncludingPartly, 2}, {TDeleteScope::VisibleOnlyWhole, 1}, {TDeleteScope::All, 3}};
  map->SetCoordSystem(mcMGA94);
  for (const auto& r : rows) {
    TMapLayer* l = group->AddLayer("Scope " + QString::number(int(r.scope)));
    Make(otLine, {{2, 2}, {3, 3}}, l);    // inside (bounds padded by a metre)
    Make(otLine, {{9, 9}, {12, 12}}, l);  // partly
    Make(otLine, {{20, 20}, {30, 30}}, l);
    const TDeleteResult done = DeleteLayerObjects({l}, view, r.scope, true);
    EXPECT_EQ(done.objects, r.deleted) << int(r.scope);
    // Only the All scope reports a layer, the one case that leaves the layer empty.
    EXPECT_EQ(done.layers, r.scope == TDeleteScope::All ? 1 : 0);
  }
}

TEST_F(GeometryEdits, SubSamplingObjectsAndLayers) {
  map->SetCoordSystem(mcMGA94);
  TMapObject* line = TMapObject::Create(layer, otLine);
  // X runs from 0 to 99.
  for (int i = 0; i < 100; ++i) line->AddPoint(i, i % 7, 0);
  EXPECT_EQ(SubSampleObject(*line, 100), 0);
  // Keeping 50 percent removes the even-indexed vertices 0, 2, ..., 98, leaving X = 1, 3, ..., 99.
  EXPECT_EQ(SubSampleObject(*line, 50), 50);
  ASSERT_EQ(line->PointCount(), 50);
  EXPECT_EQ(line->Point(0).X, 1);  // 0, 2, 4, ... went
  EXPECT_EQ(line->Point(49).X, 99);
  // Keeping 75 percent of 50 vertices drops indices 0, 4, ..., 48, which is 13 vertices.
  EXPECT_EQ(SubSampleObject(*line, 75), 13);  // every fourth from the first of 50
  // An object left with too few vertices goes.
  TMapObject* small = Make(otPolygon, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const int before = layer->ObjectCount();
  // Halving four vertices removes 2, which leaves too few for a polygon, so the object is deleted
  // from the layer.
  EXPECT_EQ(SubSampleObject(*small, 50), 2);
  EXPECT_EQ(layer->ObjectCount(), before - 1);

  // A polygon is sub-sampled ring by ring: a hole left too small goes, the outline stays.
  TMapObject* holed = TMapObject::Create(layer, otPolygon);
  std::vector<TMapPoint> outline, bigHole, smallHole{{60, 60, 0}, {70, 60, 0}, {70, 70, 0}, {60, 70, 0}};
  for (int i = 0; i < 20; ++i) outline.push_back({100 * std::cos(i * 0.314159), 100 * std::sin(i * 0.314159), 0});
  for (int i = 0; i < 10; ++i) bigHole.push_back({-20 + 10 * std::cos(i * 0.628318), 10 * std::sin(i * 0.628318), 0});
  holed->AddRing(outline);
  holed->AddRing(bigHole);
  holed->AddRing(smallHole);
  // The 20-vertex outline loses 10 and the 10-vertex hole loses 5. The 4-vertex hole would keep 2,
  // too few, so all 4 go along with its ring.
  EXPECT_EQ(SubSampleObject(*holed, 50), 10 + 5 + 4);
  ASSERT_EQ(holed->RingCount(), 2);
  // Ring ranges are half-open: after the outline's 10 vertices, the hole spans indices 10 to 14.
  EXPECT_EQ(holed->RingRange(1), std::make_pair(10, 15));
  // Within a ring the even-indexed vertices go too, so the hole now starts at its second original
  // vertex.
  EXPECT_EQ(holed->Point(10).X, bigHole[1].X);
  // The bearing-change reduction too works within each ring and keeps every ring.
  TMapObject* square = TMapObject::Create(layer, otPolygon);
  square->AddRing(std::vector<TMapPoint>{{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}});
  square->AddRing(std::vector<TMapPoint>{{10, 10, 0}, {10, 20, 0}, {10, 30, 0}, {20, 30, 0}, {20, 10, 0}});
  // Each ring has one vertex in line with its neighbours, (50, 0) and (10, 20), so one goes from
  // each. The hole then spans 4 to 7, and its 10 by 20 area is taken from the square's.
  EXPECT_EQ(RemoveExcessPoints(*square, 1), 2);
  EXPECT_EQ(square->RingRange(1), std::make_pair(4, 8));
  EXPECT_EQ(square->Area(), 10000 - 200);

  TMapLayer* points = group->AddLayer("Bait");
  for (int i = 0; i < 10; ++i) Make(otPoint, {{double(i), 0}}, points);
  Make(otLine, {{0, 0}, {1, 1}}, points);
  // Of the ten points, 4 are removed at 60 percent, and the line on the layer is not touched, so
  // 11 objects become 7.
  EXPECT_EQ(SubSampleLayer(*points, 60), 4);  // the points numbered 0, 2, 5, 8
  std::vector<double> left;
  for (TMapObject* o : points->Objects())
    if (o->ObjectType() == otPoint) left.push_back(o->Point(0).X);
  EXPECT_EQ(left, (std::vector<double>{1, 3, 4, 6, 7, 9}));
  EXPECT_EQ(points->ObjectCount(), 7);  // the line stays
}

}  // namespace
}  // namespace trevanix::test
