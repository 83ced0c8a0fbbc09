// Choice of projection, limits and pixel round trips.
#include "geo/Projection.h"

#include <gtest/gtest.h>
#include <typeinfo>

using namespace trevanix;

namespace {

struct ViewCase {
  const char* name;
  int system;
  TMapRect rect;
  const char* expectClass;
};

const char* ClassName(const TMapProjection& p) {
  if (dynamic_cast<const TMapNZMG*>(&p)) return "NZMG";
  if (dynamic_cast<const TMapMGA*>(&p)) return "MGA";
  if (dynamic_cast<const TMapMetric*>(&p)) return "Metric";
  return "Linear";
}

const ViewCase kViews[] = {
    {"world", mcWGS84, {-170, 80, 170, -80}, "Linear"},
    {"Australia", mcGDA94, {113, -10, 154, -44}, "Linear"},
    {"district", mcWGS84, {147.0, -35.0, 147.8, -35.6}, "MGA"},
    {"farm", mcWGS84, {147.30, -35.10, 147.34, -35.13}, "MGA"},
    {"paddock", mcGDA94, {147.3201, -35.1101, 147.3209, -35.1106}, "MGA"},
    {"zones 55 and 56", mcWGS84, {149.5, -32.8, 150.5, -33.2}, "MGA"},
    {"New Zealand", mcWGS84, {166, -34, 179, -47.5}, "NZMG"},
    {"Canterbury farm", mcWGS84, {172.60, -43.50, 172.64, -43.53}, "NZMG"},
    {"MGA94 grid farm", mcMGA94, {690000, 6100000, 694000, 6097000}, "Linear"},
    {"MGA94 grid paddock", mcMGA94, {690000, 6100000, 690300, 6099800}, "Linear"},
    {"AMG84 grid district", mcAMG84, {600000, 6200000, 680000, 6120000}, "Linear"},
    {"NZMG grid farm", mcNZMG, {2480000, 5740000, 2484000, 5736000}, "Linear"},
    {"page", mcLoMetric, {0, 2970, 2100, 0}, "Metric"},
};

TEST(Projection, ChoiceAndPixelRoundTrips) {
  for (const auto& v : kViews) {
    SCOPED_TRACE(v.name);
    auto p = ChooseProjection(v.system, v.rect, 0);
    EXPECT_STREQ(ClassName(*p), v.expectClass);
    double X1 = v.rect.West, Y1 = v.rect.North, X2 = v.rect.East, Y2 = v.rect.South;
    p->SetView(v.system, X1, Y1, X2, Y2, 0, 0, 800, 600);
    ASSERT_TRUE(p->HasView());
    // grid maps keep their metres: nothing is clamped to the limits of degrees
    if (IsGridCoordSystem(v.system)) {
      EXPECT_LE(X1, v.rect.West + 1e-6);
      EXPECT_GE(X2, v.rect.East - 1e-6);
      EXPECT_GE(Y1, v.rect.North - 1e-6);
      EXPECT_LE(Y2, v.rect.South + 1e-6);
    }
    // every pixel of the view returns to itself through the map
    for (int px = 0; px <= 800; px += 80) {
      for (int py = 0; py <= 600; py += 60) {
        double x, y;
        ASSERT_TRUE(p->PixelToMap(px, py, x, y));
        int qx, qy;
        ASSERT_TRUE(p->MapToPixel(qx, qy, x, y)) << px << "," << py;
        EXPECT_EQ(qx, px);
        EXPECT_EQ(qy, py);
      }
    }
    // map -> pixel -> map lands within half a pixel (measured in world units)
    for (int i = 0; i <= 4; ++i) {
      const double x = v.rect.West + (v.rect.East - v.rect.West) * i / 4.3;
      const double y = v.rect.South + (v.rect.North - v.rect.South) * i / 4.7;
      int px, py;
      ASSERT_TRUE(p->MapToPixel(px, py, x, y));
      double bx, by, wx, wy, wbx, wby;
      p->PixelToMap(px, py, bx, by);
      p->ToWorld(wx, wy, x, y);
      p->ToWorld(wbx, wby, bx, by);
      EXPECT_LE(std::fabs(wbx - wx), p->ScaleX * 0.5 + 1e-9);
      EXPECT_LE(std::fabs(wby - wy), p->ScaleY * 0.5 + 1e-9);
    }
  }
}

TEST(Projection, LimitsOfTheLinearAndPageProjections) {
  TMapLinear linear;
  double X1 = -200, Y1 = 10, X2 = -10, Y2 = -10;
  EXPECT_TRUE(linear.ConstrainExtent(X1, Y1, X2, Y2));
  EXPECT_EQ(X1, -180);
  EXPECT_EQ(X2, -10);
  X1 = -200, X2 = 10;  // clamped, then narrowed to the widest view about its centre
  EXPECT_TRUE(linear.ConstrainExtent(X1, Y1, X2, Y2));
  EXPECT_EQ(X1, -175);
  EXPECT_EQ(X2, 5);

  X1 = 147.0, X2 = 147.000001, Y1 = -35.0, Y2 = -35.1;
  EXPECT_FALSE(linear.ConstrainExtent(X1, Y1, X2, Y2));
  EXPECT_NEAR(X2 - X1, 5e-5, 1e-12);
  EXPECT_NEAR((X1 + X2) / 2, 147.0000005, 1e-9);

  TMapMetric page;  // 2000 x 1000 mm into 400 x 400 pixels
  X1 = 0, Y1 = 10000, X2 = 20000, Y2 = 0;
  page.SetView(mcLoMetric, X1, Y1, X2, Y2, 0, 0, 400, 400);
  EXPECT_DOUBLE_EQ(page.ScaleX, 50);
  EXPECT_DOUBLE_EQ(page.ScaleY, 50);
  EXPECT_DOUBLE_EQ(Y1 - Y2, 20000);
  EXPECT_DOUBLE_EQ((Y1 + Y2) / 2, 5000);
}

TEST(Projection, MgaZonesAcrossAndPreferred) {
  // a view across zones 55 and 56 is drawn in the zone of its west edge, and all of it is placed
  TMapMGA across;
  double X1 = 149.5, Y1 = -32.8, X2 = 150.5, Y2 = -33.2;
  across.SetView(mcWGS84, X1, Y1, X2, Y2, 0, 0, 600, 400);
  EXPECT_TRUE(across.ForceZone);
  EXPECT_EQ(across.ViewZone, 55);
  for (double lon = 149.5; lon <= 150.5; lon += 0.1) {
    int px, py;
    EXPECT_TRUE(across.MapToPixel(px, py, lon, -33.0)) << lon;
  }

  // preferred zone 55: a view whose west edge lies at 151 (zone 56, easting below 400000) stays in 55
  TMapMGA preferred(55);
  X1 = 151.0, Y1 = -33.0, X2 = 151.2, Y2 = -33.1;
  preferred.SetView(mcWGS84, X1, Y1, X2, Y2, 0, 0, 600, 400);
  EXPECT_EQ(preferred.ViewZone, 55);

  // without the rule a point of another zone cannot be placed
  TMapMGA single;
  X1 = 147.0, Y1 = -35.0, X2 = 147.1, Y2 = -35.1;
  single.SetView(mcWGS84, X1, Y1, X2, Y2, 0, 0, 600, 400);
  EXPECT_FALSE(single.ForceZone);
  int px = 1, py = 1;
  EXPECT_FALSE(single.MapToPixel(px, py, 152.0, -35.0));
  EXPECT_EQ(px, NoPixel);
  EXPECT_EQ(py, NoPixel);
}

TEST(Projection, PointsThatCannotBePlaced) {
  TMapLinear fresh;  // no view yet
  int px, py;
  EXPECT_FALSE(fresh.MapToPixel(px, py, 0, 0));

  TMapLinear grid(true);  // a paddock seen at a centimetre per view: far points overflow any integer pixel
  double X1 = 690000, Y1 = 6100000.01, X2 = 690000.01, Y2 = 6100000;
  grid.SetView(mcMGA94, X1, Y1, X2, Y2, 0, 0, 100, 100);
  ASSERT_TRUE(grid.HasView());
  EXPECT_FALSE(grid.MapToPixel(px, py, 2e8, 6100000));
  QPointF f;
  EXPECT_TRUE(grid.MapToPixelF(f, 2e8, 6100000));  // the floating form still places it
  EXPECT_GT(f.x(), 1e9);
  int w, h;
  EXPECT_FALSE(grid.WorldSizeToPixels(1e8, 1, w, h));
  EXPECT_TRUE(grid.WorldSizeToPixels(0.005, 0.0025, w, h));
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 25);

  TMapLinear empty;  // a zero-height pixel rectangle leaves no view
  X1 = 0, Y1 = 1, X2 = 1, Y2 = 0;
  empty.SetView(mcWGS84, X1, Y1, X2, Y2, 0, 0, 100, 0);
  EXPECT_FALSE(empty.HasView());
  EXPECT_FALSE(empty.MapToPixel(px, py, 0.5, 0.5));
}

TEST(Projection, KeepOnLineAndSnapDiagonal) {
  TMapLinear p(true);
  double X1 = 0, Y1 = 100, X2 = 100, Y2 = 0;
  p.SetView(mcMGA94, X1, Y1, X2, Y2, 0, 0, 100, 100);
  double x = 30, y = 40;  // 50 from A
  p.KeepOnLine(x, y, 0, 0, 10, 0);
  EXPECT_NEAR(std::hypot(x, y), 50, 1e-9);
  EXPECT_NEAR(y, 0, 1e-9);  // on the line through A and B
  x = 5, y = 5;
  p.KeepOnLine(x, y, 3, 3, 3, 3);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 3);

  double sx = 60, sy = 10;  // pixels
  p.SnapDiagonal(sx, sy, 50, 50, 70, 40);
  // d = |AP| = sqrt(10^2 + 40^2); moves d*pi/4 along +x and along +y (pixel y upward = world y up)
  const double d = std::hypot(10, 40) * 0.78539816339744830963;
  EXPECT_NEAR(sx, 50 + d, 1);
  EXPECT_NEAR(sy, 50 - d, 1);
}

}  // namespace
