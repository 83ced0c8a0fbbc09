// Bearings, compass names, the bearing-change reduction, the positions sub-sampling removes,
// and rings: how a shape's rings make polygons with holes, and a point inside them.
#include "geo/GeometryTools.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace trevanix {
namespace {

// Bearings run counter-clockwise from north, in degrees: west is 90 and east is 270. Compass names
// follow the same turn.
TEST(GeometryTools, BearingsAndCompassNamesRunCounterClockwiseFromNorth) {
  const struct {
    TMapXY to;
    double bearing;
    const char* name;
  } rows[] = {
      {{0, 1}, 0, "N"},        {{-1, 1}, 45, "NW"},     {{-1, 0}, 90, "W"},
      {{-1, -1}, 135, "SW"},   {{0, -1}, 180, "S"},     {{1, -1}, 225, "SE"},
      {{1, 0}, 270, "E"},      {{1, 1}, 315, "NE"},     {{-1e-5, 1}, 0.00057296, "N"},  // just west of north
      {{-0.2, 1}, 11.30993247, "NNW"},
  };
  for (const auto& r : rows) {
    const double b = Bearing({0, 0}, r.to);
    EXPECT_NEAR(b, r.bearing, 1e-6) << r.to.X << "," << r.to.Y;
    EXPECT_EQ(CompassPointName(b), r.name) << b;
  }
  // Within 1e-4 radians east of north the angle is 0.
  EXPECT_EQ(Bearing({0, 0}, {1e-5, 1}), 0);
  EXPECT_NEAR(Bearing({0, 0}, {1e-3, 1}), 359.94270, 1e-5);
  // From these checks, each name covers 22.5 degrees centred on its point. A boundary value falls
  // to the sector counter-clockwise of it: 11.25 gives NNW, and 348.74, just short of 348.75,
  // gives NNE.
  EXPECT_EQ(CompassPointName(100), "W");
  EXPECT_EQ(CompassPointName(350), "N");
  EXPECT_EQ(CompassPointName(348.74), "NNE");
  EXPECT_EQ(CompassPointName(11.25), "NNW");
}

TEST(GeometryTools, RectangleTestsAndRotation) {
  // This rectangle spans x and y from 0 to 10. Intersection counts shared corners, but RectInside
  // and PointInRect treat the boundary as outside.
  const TMapRect r{0, 10, 10, 0};
  EXPECT_TRUE(RectsIntersect(r, TMapRect{10, 20, 20, 10}));  // touching corners count
  EXPECT_FALSE(RectsIntersect(r, TMapRect{10.5, 20, 20, 10}));
  EXPECT_TRUE(RectInside(TMapRect{1, 9, 9, 1}, r));
  EXPECT_FALSE(RectInside(TMapRect{0, 9, 9, 1}, r));  // strict
  EXPECT_TRUE(PointInRect({5, 5}, r));
  EXPECT_FALSE(PointInRect({0, 5}, r));
  // Rotating (2, 1) a quarter turn about (1, 1) gives (1, 2).
  const TMapXY p = RotatePoint(TMapXY{1, 1}, TMapXY{2, 1}, std::acos(-1.0) / 2);  // a quarter turn counter-clockwise
  EXPECT_NEAR(p.X, 1, 1e-12);
  EXPECT_NEAR(p.Y, 2, 1e-12);
  // The integer form rounds: (10, 0) turned 30 degrees is (8.66, 5), which gives (9, 5).
  EXPECT_EQ(RotatePoint(QPoint(0, 0), QPoint(10, 0), std::acos(-1.0) / 6), QPoint(9, 5));
  EXPECT_EQ(PlanarDistance(QPoint(0, 0), QPoint(3, 4)), 5);
}

TEST(GeometryTools, BearingChangeReduction) {
  // d is sin 1°, so (0,0) to (d,1) has bearing 359 and (d,1) to (0,2) has bearing 1. The change
  // counts as 358, not 2.
  const double d = std::sin(std::acos(-1.0) / 180);  // one degree either side of north
  const struct {
    const char* what;
    std::vector<TMapXY> points;
    bool polygon;
    double tolerance;
    std::vector<size_t> kept;
  } rows[] = {
      {"collinear line", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, false, 1, {0, 4}},
      {"collinear line, tolerance 0", {{0, 0}, {1, 1}, {2, 2}}, false, 0, {0, 1, 2}},
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true, 90, {0, 1, 2, 3}},
      {"square, above its turns", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true, 91, {1, 3}},
      {"359 against 1 counts as 358", {{0, 0}, {d, 1}, {0, 2}}, false, 10, {0, 1, 2}},
      {"359 against 1 at 359", {{0, 0}, {d, 1}, {0, 2}}, false, 359, {0, 2}},
      {"a bend survives, the straight run goes", {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}}, false, 5, {0, 2, 4}},
  };
  // ReducedVertices returns the indices it keeps. In these rows a line's two ends always stay, and
  // an inner vertex stays when its bearing change is at least the tolerance.
  for (const auto& r : rows) EXPECT_EQ(ReducedVertices(r.points, r.polygon, r.tolerance), r.kept) << r.what;
}

TEST(GeometryTools, SubSamplePositions) {
  // first takes at most n leading indices.
  auto first = [](const std::vector<size_t>& v, size_t n) { return std::vector<size_t>(v.begin(), v.begin() + ptrdiff_t(std::min(n, v.size()))); };
  // One object's vertices: every s-th from the first, s rounded half to even.
  EXPECT_EQ(SubSampleObjectPositions(100, 100), std::vector<size_t>{});
  // Here s = 100 / (100 - p), rounded half to even: 50 gives 2, 75 gives 4, 80 gives 5, 60 gives
  // 2.5 and so 2. Each s-th index from 0 is listed.
  EXPECT_EQ(SubSampleObjectPositions(100, 50).size(), 50u);
  EXPECT_EQ(first(SubSampleObjectPositions(100, 50), 3), (std::vector<size_t>{0, 2, 4}));
  EXPECT_EQ(first(SubSampleObjectPositions(100, 75), 3), (std::vector<size_t>{0, 4, 8}));
  EXPECT_EQ(SubSampleObjectPositions(100, 75).size(), 25u);
  EXPECT_EQ(first(SubSampleObjectPositions(10, 60), 3), (std::vector<size_t>{0, 2, 4}));  // 2.5 rounds to 2
  EXPECT_EQ(first(SubSampleObjectPositions(10, 80), 3), (std::vector<size_t>{0, 5}));
  EXPECT_EQ(SubSampleObjectPositions(100, 99).size(), 1u);
  // A layer's points: Round(k s) with s unrounded.
  EXPECT_EQ(SubSampleLayerPositions(10, 60), (std::vector<size_t>{0, 2, 5, 8}));  // 0, 2.5, 5, 7.5
  EXPECT_EQ(SubSampleLayerPositions(7, 50), (std::vector<size_t>{0, 2, 4, 6}));
  EXPECT_EQ(SubSampleLayerPositions(5, 100), std::vector<size_t>{});
  EXPECT_EQ(SubSampleLayerPositions(0, 50), std::vector<size_t>{});
}

// ---- rings --------------------------------------------------------------------------------------

std::vector<TMapXY> Box(double w, double s, double e, double n, bool clockwise) {
  // With Y up, going from the south-west corner north, then east, then south is clockwise.
  // Reversing the list makes it counter-clockwise.
  std::vector<TMapXY> r{{w, s}, {w, n}, {e, n}, {e, s}};  // clockwise with Y up
  if (!clockwise) std::reverse(r.begin(), r.end());
  return r;
}

// Each group prints as "[outline hole hole ...]", using the rings' indices in the input.
std::string Groups(const std::vector<RingGroup>& groups) {
  std::string out;
  for (const RingGroup& g : groups) {
    out += "[" + std::to_string(g.outline);
    for (size_t h : g.holes) out += " " + std::to_string(h);
    out += "]";
  }
  return out;
}

TEST(GeometryTools, RingsMakeOutlinesWithTheHolesInsideThem) {
  const bool cw = true, ccw = false;
  // Clockwise rings are outlines and counter-clockwise rings inside them are holes. A hole is
  // matched by containment even when listed before its outline, and an island inside a hole starts
  // a new group.
  const struct {
    const char* what;
    std::vector<std::vector<TMapXY>> rings;
    const char* groups;
  } rows[] = {
      {"one outline", {Box(0, 0, 10, 10, cw)}, "[0]"},
      {"one hole", {Box(0, 0, 10, 10, cw), Box(2, 2, 4, 4, ccw)}, "[0 1]"},
      {"three holes",
       {Box(0, 0, 10, 10, cw), Box(1, 1, 2, 2, ccw), Box(3, 3, 4, 4, ccw), Box(5, 5, 6, 6, ccw)},
       "[0 1 2 3]"},
      {"two parts, the second with a hole",
       {Box(20, 0, 30, 10, cw), Box(40, 0, 50, 10, cw), Box(42, 2, 44, 4, ccw)},
       "[0][1 2]"},
      {"hole listed before its outline",
       {Box(42, 2, 44, 4, ccw), Box(0, 0, 10, 10, cw), Box(40, 0, 50, 10, cw)},
       "[1][2 0]"},
      {"hole touching the outline at a vertex", {Box(0, 0, 10, 10, cw), {{0, 0}, {4, 2}, {4, 4}, {2, 4}}}, "[0 1]"},
      {"island in a lake in a paddock", {Box(0, 0, 10, 10, cw), Box(2, 2, 8, 8, ccw), Box(4, 4, 6, 6, cw)}, "[0 1][2]"},
      {"every ring the wrong way round", {Box(0, 0, 10, 10, ccw), Box(2, 2, 4, 4, cw)}, "[0 1]"},
      {"two outlines the wrong way round", {Box(0, 0, 10, 10, ccw), Box(20, 0, 30, 10, ccw)}, "[0][1]"},
      {"island the wrong way round", {Box(0, 0, 10, 10, ccw), Box(2, 2, 8, 8, cw), Box(4, 4, 6, 6, ccw)}, "[0 1][2]"},
      {"a flat ring is an outline", {Box(0, 0, 10, 10, cw), {{1, 1}, {2, 2}, {3, 3}}}, "[0][1]"},
      {"a ring crossing the outline is no hole", {Box(0, 0, 10, 10, cw), Box(5, 5, 15, 8, ccw)}, "[0][1]"},
  };
  for (const auto& r : rows) EXPECT_EQ(Groups(GroupRings(r.rings)), r.groups) << r.what;
}

// InteriorPoint treats the first ring as the outline and the others as holes. Its point must test
// 1 against the outline and -1 against every hole.
TEST(GeometryTools, InteriorPointLiesInTheOutlineAndOutsideEveryHole) {
  const std::vector<TMapXY> square = Box(0, 0, 100, 100, true);
  // A hole over the middle, a U shape whose middle is outside, a thin ring.
  const std::vector<TMapXY> middle = Box(20, 20, 80, 80, false);
  const std::vector<TMapXY> u = {{0, 0}, {0, 100}, {30, 100}, {30, 30}, {70, 30}, {70, 100}, {100, 100}, {100, 0}};
  const struct {
    const char* what;
    std::vector<std::vector<TMapXY>> rings;
  } rows[] = {
      {"plain square", {square}},
      {"hole in the middle", {square, middle}},
      {"U shape", {u}},
      {"holes across every middle line", {square, Box(10, 10, 90, 48, false), Box(10, 52, 90, 90, false)}},
  };
  for (const auto& r : rows) {
    // InteriorPoint takes spans, so each row's vectors are viewed as spans without being copied.
    std::vector<std::span<const TMapXY>> spans(r.rings.begin(), r.rings.end());
    const std::optional<TMapXY> p = InteriorPoint(spans);
    ASSERT_TRUE(p) << r.what;
    EXPECT_EQ(PointInRing(r.rings[0], *p), 1) << r.what;
    for (size_t h = 1; h < r.rings.size(); ++h) EXPECT_EQ(PointInRing(r.rings[h], *p), -1) << r.what;
  }
  // An empty list and a ring with no area give no point.
  EXPECT_FALSE(InteriorPoint({}));
  const std::vector<TMapXY> flat{{0, 0}, {5, 0}, {9, 0}};
  EXPECT_FALSE(InteriorPoint({flat}));
  // The edge counts as neither side.
  EXPECT_EQ(PointInRing(square, {0, 50}, 1e-9), 0);
  EXPECT_EQ(PointInRing(square, {50, 50}), 1);
  EXPECT_EQ(PointInRing(square, {150, 50}), -1);
  // A counter-clockwise ring has positive area and a clockwise ring negative area, the reverse of
  // the usual sign with Y up.
  EXPECT_GT(SignedRingArea(middle), 0);
  EXPECT_LT(SignedRingArea(square), 0);
}

}  // namespace
}  // namespace trevanix
