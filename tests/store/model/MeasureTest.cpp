// Bounds with their padding, areas, perimeters, lengths, radius, point-in-shape.
#include "StoreTestUtil.h"

#include "base/Errors.h"
#include "geo/GeometryTools.h"

#include <cmath>

using namespace trevanix;
using trevanix::test::StoreFixture;

namespace {

constexpr double kPi = 3.14159265358979323846;

double Shoelace(const std::vector<TMapXY>& pts) {
  double twice = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const TMapXY& a = pts[i];
    const TMapXY& b = pts[(i + 1) % pts.size()];
    twice += a.X * b.Y - b.X * a.Y;
  }
  return std::fabs(twice) / 2;
}

double RingLength(const std::vector<TMapXY>& pts, bool closed) {
  double sum = 0;
  for (size_t i = 1; i < pts.size(); ++i) sum += std::hypot(pts[i].X - pts[i - 1].X, pts[i].Y - pts[i - 1].Y);
  if (closed) sum += std::hypot(pts.back().X - pts[0].X, pts.back().Y - pts[0].Y);
  return sum;
}

// Geographic positions in one MGA zone, projected independently of the object.
std::vector<TMapXY> InZone(const std::vector<TMapXY>& geo, int zone) {
  SetCoordSystem(mcWGS84);
  std::vector<TMapXY> out(geo.size());
  for (size_t i = 0; i < geo.size(); ++i) GeoToGridInZone(out[i].X, out[i].Y, geo[i].X, geo[i].Y, zone);
  return out;
}

struct Measures : StoreFixture {
  TMapObject* Make(int type, const std::vector<TMapXY>& pts) {
    TMapObject* o = TMapObject::Create(layer, type);
    for (const TMapXY& p : pts) o->AddPoint(p.X, p.Y, 0);
    return o;
  }
};

struct Ring {
  const char* what;
  std::vector<TMapXY> pts;
};

std::vector<TMapXY> Reversed(std::vector<TMapXY> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

const std::vector<TMapXY> kSquare = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
const std::vector<TMapXY> kEll = {{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}};
// A dart: concave, its westernmost vertex in the middle of the list.
const std::vector<TMapXY> kDart = {{60, 50}, {100, 0}, {0, 50}, {100, 100}};

std::vector<TMapXY> Shifted(const std::vector<TMapXY>& v, double dx, double dy) {
  std::vector<TMapXY> out;
  for (const TMapXY& p : v) out.push_back({p.X + dx, p.Y + dy});
  return out;
}

TEST_F(Measures, GridPolygonAreaIsTheShoelaceAreaEitherWayRound) {
  map->SetCoordSystem(mcMGA94);
  map->SetZone(55);
  const Ring rings[] = {
      {"square ccw", kSquare},
      {"square cw", Reversed(kSquare)},
      {"L ccw", kEll},
      {"L cw", Reversed(kEll)},
      {"dart", kDart},
      {"dart cw", Reversed(kDart)},
      {"far out square", Shifted(kSquare, 500000, 6100000)},
  };
  for (const Ring& r : rings) {
    TMapObject* o = Make(otPolygon, r.pts);
    EXPECT_NEAR(o->Area(), Shoelace(r.pts), 1e-6) << r.what;
    EXPECT_NEAR(o->Measure(), RingLength(r.pts, true), 1e-9) << r.what;
    TMapObject* line = Make(otLine, r.pts);
    EXPECT_NEAR(line->Area(), Shoelace(r.pts), 1e-6) << r.what;  // a line of three or more encloses its ring
    EXPECT_NEAR(line->Measure(), RingLength(r.pts, false), 1e-9) << r.what;
  }
  EXPECT_DOUBLE_EQ(Make(otPolygon, kEll)->Area(), 30000);
  EXPECT_DOUBLE_EQ(Make(otPolygon, kEll)->Measure(), 800);
  EXPECT_EQ(Make(otLine, {{0, 0}, {3, 4}})->Area(), 0);  // two vertices enclose nothing
  EXPECT_EQ(Make(otPolygon, {{0, 0}})->Area(), 0);
}

TEST_F(Measures, RectangleCircleAndTheirTexts) {
  map->SetCoordSystem(mcMGA94);
  TMapObject* rect = Make(otRectangle, {{0, 0}, {30, 20}});
  EXPECT_DOUBLE_EQ(rect->Area(), 600);
  EXPECT_DOUBLE_EQ(rect->Measure(), 100);
  TMapObject* circle = Make(otCircle, {{0, 0}, {20, -20}});
  EXPECT_DOUBLE_EQ(circle->Measure(), 10);
  EXPECT_DOUBLE_EQ(circle->Area(), kPi * 100);
  TMapXY c;
  ASSERT_TRUE(circle->Centre(c));
  EXPECT_EQ(c.X, 10);
  EXPECT_EQ(c.Y, -10);
  EXPECT_FALSE(Make(otCircle, {{0, 0}})->Centre(c));
  try {
    rect->Centre(c);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "Center not supported for Object Rectangle");
  }
  EXPECT_EQ(circle->MeasureText(), "Radius:10.00 Metres");
  EXPECT_EQ(circle->AreaText(), QString::fromUtf8("314.16m\u00B2"));
  TMapObject* square = Make(otPolygon, kSquare);
  EXPECT_EQ(square->Description(), "1.00 Ha, Perimeter:400.00 Metres");
  EXPECT_EQ(Make(otLine, {{0, 0}, {6000, 0}})->Description(), ", Length:6.0000 Km");
  EXPECT_EQ(Make(otPoint, {{0, 0}})->Description(), ", ");
  EXPECT_EQ(FormatArea(12500), "1.25 Ha");
  EXPECT_EQ(FormatArea(9999), QString::fromUtf8("9999.00m\u00B2"));
  EXPECT_EQ(FormatArea(2.5e8), QString::fromUtf8("250.00 Km\u00B2"));
  EXPECT_EQ(FormatDistance(4999.5), "4999.50 Metres");
  EXPECT_EQ(FormatDistance(12000), "12.0000 Km");
}

TEST_F(Measures, GeographicPolygonIsMeasuredInOneMgaZone) {
  ASSERT_EQ(map->CoordSystem(), mcWGS84);
  const std::vector<TMapXY> box = {{147, -35}, {147.01, -35}, {147.01, -35.01}, {147, -35.01}};
  const std::vector<TMapXY> grid = InZone(box, 55);
  for (const auto& pts : {box, Reversed(box)}) {
    TMapObject* o = Make(otPolygon, pts);
    EXPECT_NEAR(o->Area(), Shoelace(grid), 1e-3);
    EXPECT_NEAR(o->Area(), 911.4 * 1109.4, 0.01 * 1.0e6);  // about 0.01 degree by 0.01 degree at 35 S
    EXPECT_NEAR(o->Measure(), RingLength(grid, true), 1e-3);
  }
  // Across the zone 55/56 boundary at 150 E: all vertices in the lower zone.
  const std::vector<TMapXY> straddle = {{149.99, -30}, {150.01, -30}, {150.01, -30.01}, {149.99, -30.01}};
  EXPECT_NEAR(Make(otPolygon, straddle)->Area(), Shoelace(InZone(straddle, 55)), 1e-3);
  // A concave geographic ring.
  const std::vector<TMapXY> ell = {{147, -35},       {147.02, -35},    {147.02, -35.01},
                                   {147.01, -35.01}, {147.01, -35.02}, {147, -35.02}};
  EXPECT_NEAR(Make(otPolygon, ell)->Area(), Shoelace(InZone(ell, 55)), 1e-3);
  // The radius of a circle is half its east-west extent in the grid.
  const std::vector<TMapXY> corners = InZone({{147, -35}, {147.01, -35.01}}, 55);
  EXPECT_NEAR(Make(otCircle, {{147, -35}, {147.01, -35.01}})->Measure(), std::fabs(corners[1].X - corners[0].X) / 2,
              1e-6);
}

TEST_F(Measures, BadCoordinatesGiveZeroNotACrash) {
  TMapObject* o = Make(otPolygon, {{147, -35}, {std::nan(""), -35}, {147.01, -35.01}});
  EXPECT_EQ(o->Area(), 0);
  EXPECT_EQ(o->AreaText(), "");
  map->SetCoordSystem(mcOneToOne);
  EXPECT_EQ(Make(otPolygon, kSquare)->Area(), 0);  // plain units have no ground area
}

TEST_F(Measures, BoundsArePaddedForThinTypesOnGridAndGeographicMaps) {
  struct Row {
    TMapCoordSystem system;
    int type;
    std::vector<TMapXY> pts;
    TMapRect expected;
  };
  const double gx = 0.0001079335, gy = 0.00008952909;
  const Row rows[] = {
      {mcMGA94, otPoint, {{500000, 6100000}}, {499999, 6100001, 500001, 6099999}},
      {mcMGA94, otPolygon, {{0, 0}, {10, 5}, {20, 0}}, {0, 5, 20, 0}},
      {mcMGA94, otLine, {{0, 0}, {0.5, 10}}, {-2, 11, 2.5, -1}},           // same X: twice the padding east-west
      {mcMGA94, otLine, {{0, 0}, {10, 0.2}, {10, 50}}, {-1, 52, 11, -2}},  // first two share Y
      {mcWGS84, otPoint, {{147, -35}}, {147 - gx, -35 + gy, 147 + gx, -35 - gy}},
      {mcWGS84, otLine, {{147, -35}, {147, -35.1}}, {147 - 2 * gx, -35 + gy, 147 + 2 * gx, -35.1 - gy}},
      {mcWGS84, otLabel, {{147, -35}}, {147 - gx, -35 + gy, 147 + gx, -35 - gy}},
  };
  for (const Row& r : rows) {
    map->SetCoordSystem(r.system);
    TMapObject* o = Make(r.type, r.pts);
    o->RecalcBounds();
    const TMapRect& b = o->Bounds();
    EXPECT_NEAR(b.West, r.expected.West, 1e-9) << ObjectTypeName(r.type).toStdString();
    EXPECT_NEAR(b.North, r.expected.North, 1e-9) << ObjectTypeName(r.type).toStdString();
    EXPECT_NEAR(b.East, r.expected.East, 1e-9) << ObjectTypeName(r.type).toStdString();
    EXPECT_NEAR(b.South, r.expected.South, 1e-9) << ObjectTypeName(r.type).toStdString();
  }
  TMapObject* empty = TMapObject::Create(layer, otPoint);
  empty->RecalcBounds();
  EXPECT_FALSE(MapRectIsSet(empty->Bounds()));  // padding never makes an empty object look set
}

TEST_F(Measures, BoundsFollowVerticesUpToLayerGroupAndMap) {
  map->SetCoordSystem(mcMGA94);
  TMapObject* o = Make(otPolygon, kSquare);
  EXPECT_TRUE(SameMapRect(o->Bounds(), (TMapRect{0, 100, 100, 0})));
  EXPECT_TRUE(SameMapRect(layer->Bounds(), o->Bounds()));
  EXPECT_TRUE(SameMapRect(map->Bounds(), o->Bounds()));
  o->SetPointXY(2, 300, 100);  // setters widen at once
  EXPECT_EQ(o->Bounds().East, 300);
  EXPECT_EQ(group->Bounds().East, 300);
  o->SetPointXY(2, 100, 100);  // ...and narrowing waits for a recomputation
  EXPECT_EQ(o->Bounds().East, 300);
  map->RecalcBounds();
  EXPECT_EQ(o->Bounds().East, 100);
  EXPECT_EQ(map->Bounds().East, 100);
  o->DeletePoint(3);  // a deletion recomputes
  EXPECT_TRUE(SameMapRect(o->Bounds(), (TMapRect{0, 100, 100, 0})));

  // Bulk work under the Loading flag: no bookkeeping until the flag goes off.
  manager.SetLoading(true);
  TMapObject* bulk = Make(otPolygon, Shifted(kSquare, 1000, 0));
  EXPECT_FALSE(MapRectIsSet(bulk->Bounds()));
  manager.SetLoading(false);
  EXPECT_EQ(bulk->Bounds().East, 1100);
  EXPECT_EQ(map->Bounds().East, 1100);
  // A recomputation that finds the same bounds leaves a saved object unmodified.
  bulk->SetModified(false);
  bulk->RecalcBounds();
  EXPECT_FALSE(bulk->Modified());
}

TEST_F(Measures, PointInShape) {
  map->SetCoordSystem(mcMGA94);
  TMapObject* ell = Make(otPolygon, kEll);
  EXPECT_TRUE(ell->Contains(50, 150));
  EXPECT_FALSE(ell->Contains(150, 150));  // in the notch, inside the bounds
  EXPECT_FALSE(ell->Contains(250, 50));   // outside the bounds
  EXPECT_TRUE(Make(otRectangle, {{0, 0}, {10, 10}})->Contains(5, 5));
  EXPECT_FALSE(Make(otLine, {{0, 0}, {10, 10}, {20, 0}})->Contains(10, 5));  // no area
  TMapObject* circle = Make(otCircle, {{0, 0}, {10, -10}});
  try {
    circle->Contains(5, -5);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "Circle cannot be used for this operation");
  }
}

}  // namespace

namespace {

std::vector<TMapPoint> Points(const std::vector<TMapXY>& v) {
  std::vector<TMapPoint> out;
  for (const TMapXY& p : v) out.push_back({p.X, p.Y, 0});
  return out;
}

}  // namespace

TEST_F(Measures, HolesAreOutsideThePolygonAndComeOffItsArea) {
  map->SetCoordSystem(mcMGA94);
  TMapObject* o = TMapObject::Create(layer, otPolygon);
  o->AddRing(Points(kSquare));
  o->AddRing(Points(Shifted({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, 10, 10)));   // counter-clockwise as drawn
  o->AddRing(Points(Reversed(Shifted({{0, 0}, {30, 0}, {30, 10}}, 50, 60))));  // either way round
  EXPECT_EQ(o->RingCount(), 3);
  EXPECT_NEAR(o->Area(), 10000 - 400 - 150, 1e-9);
  EXPECT_NEAR(o->Measure(), 400 + 80 + (40 + std::hypot(30, 10)), 1e-9);  // every ring is edge
  EXPECT_TRUE(o->Contains(5, 5));
  EXPECT_FALSE(o->Contains(15, 15));  // in the first hole
  EXPECT_FALSE(o->Contains(75, 62));  // in the second
  EXPECT_TRUE(o->Contains(55, 68));   // beside the second, above its slope
  EXPECT_TRUE(o->IsValid());
  // A hole of two vertices is no hole: the object is not valid.
  TMapObject* thin = TMapObject::Create(layer, otPolygon);
  thin->AddRing(Points(kSquare));
  thin->AddRing(Points({{10, 10}, {20, 20}}));
  EXPECT_FALSE(thin->IsValid());
}

TEST_F(Measures, EditsKeepEachVertexInItsRing) {
  map->SetCoordSystem(mcMGA94);
  TMapObject* o = TMapObject::Create(layer, otPolygon);
  o->AddRing(Points(kSquare));                                   // 0..3
  o->AddRing(Points({{10, 10}, {20, 10}, {20, 20}}));            // 4..6
  o->AddRing(Points({{50, 50}, {60, 50}, {60, 60}, {50, 60}}));  // 7..10
  auto ranges = [&] {
    std::vector<std::pair<int, int>> out;
    for (int r = 0; r < o->RingCount(); ++r) out.push_back(o->RingRange(r));
    return out;
  };
  using R = std::vector<std::pair<int, int>>;
  TMapPointText v;
  v.X = 15, v.Y = 5;
  o->InsertPoint(4, v);  // at the first hole's start: the end of the outline
  EXPECT_EQ(ranges(), (R{{0, 5}, {5, 8}, {8, 12}}));
  o->InsertPoint(8, v);  // the end of the first hole
  EXPECT_EQ(ranges(), (R{{0, 5}, {5, 9}, {9, 13}}));
  o->InsertPoint(0, v);  // before everything: the outline
  EXPECT_EQ(ranges(), (R{{0, 6}, {6, 10}, {10, 14}}));
  EXPECT_EQ(o->RingOfPoint(9), 1);
  EXPECT_EQ(o->RingOfPoint(10), 2);
  // Deleting keeps three a ring; the first hole has four now, then three.
  EXPECT_TRUE(o->DeletePoint(9));
  EXPECT_EQ(ranges(), (R{{0, 6}, {6, 9}, {9, 13}}));
  EXPECT_FALSE(o->DeletePoint(6));
  EXPECT_TRUE(o->DeleteRing(1));
  EXPECT_EQ(ranges(), (R{{0, 6}, {6, 10}}));
  EXPECT_EQ(o->Point(6).X, 50);
  EXPECT_FALSE(o->DeleteRing(0));  // the outline stays
  EXPECT_FALSE(o->DeleteRing(2));
  // Ring starts must increase and leave each ring a vertex.
  for (const std::vector<int32_t>& bad : {std::vector<int32_t>{0}, {10}, {6, 6}, {7, 6}}) {
    EXPECT_THROW(o->SetRingStarts(bad), EMapError);
    EXPECT_EQ(ranges(), (R{{0, 6}, {6, 10}}));
  }
  o->SetRingStarts({});
  EXPECT_EQ(o->RingCount(), 1);
  o->ClearPoints();
  EXPECT_EQ(o->RingCount(), 0);
}
