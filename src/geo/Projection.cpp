/*
 * Maps map coordinates to a world plane (ToWorld and FromWorld, supplied by each subclass) and the
 * world plane to pixels, using a pixel centre, world centre and scales that StoreView records.
 * SetView must run before any pixel conversion: it constrains the requested rectangle, fits it to
 * the pixel rectangle's aspect and stores the view; on an Exception it sets ScaleX and ScaleY to
 * 0, so HasView is false and MapToPixel refuses every point. TMapMGA shares zone state between
 * ToWorld, ConstrainExtent, ZoneTest and RectToWorld. ChooseProjection picks the class from the
 * view system and the extent.
 */
#include "geo/Projection.h"

#include "base/Errors.h"
#include "base/Numbers.h"

#include <cmath>
#include <limits>
#include <utility>

namespace trevanix {

namespace {

// Written by PixelToMap into both outputs when the pixel has no map position.
constexpr double kNoMap = 1.7e308;
constexpr double kQuarterPi = 0.78539816339744830963;

// A pixel offset that fits into an int with room to add the centre.
bool PixelOffset(double v, int& out) {
  const auto r = TryRound(v);
  if (!r || *r < -(int64_t(1) << 30) || *r > (int64_t(1) << 30)) return false;
  out = int(*r);
  return true;
}

// Zero counts as positive, so SnapDiagonal steps towards +x or +y when B shares A's coordinate.
double Sign(double v) { return v >= 0 ? 1.0 : -1.0; }

}  // namespace

// Each constructor calls its own class's Initialize by qualified name; during construction a
// virtual call would not reach a subclass's version anyway.
TMapProjection::TMapProjection() { TMapProjection::Initialize(); }

void TMapProjection::Initialize() {
  Bounds = {-180, 180, 90, -90};
  MinExtent = {5e-5, 5e-5};
  MaxExtent = {180, 90};
}

// Works in world units. The corners are ordered, clamped to Bounds, widened to MinExtent about
// their centre, then narrowed to MaxExtent, and clamped again after each resize because
// re-centring can push an edge past a bound. With degree limits, X1 170 and X2 190 end as 170 and
// 180, returning true.
bool TMapProjection::ConstrainExtent(double& X1, double& Y1, double& X2, double& Y2) {
  double WX1, WY1, WX2, WY2;
  ToWorld(WX1, WY1, X1, Y1);
  ToWorld(WX2, WY2, X2, Y2);
  // After these swaps corner 1 is the north-west and corner 2 the south-east, and the map corners
  // written back follow that order.
  if (WY1 < WY2) std::swap(WY1, WY2);
  if (WX1 > WX2) std::swap(WX1, WX2);
  bool clamped = false;
  auto clamp = [&] {
    if (WX1 < Bounds.West) { WX1 = Bounds.West; clamped = true; }
    if (WX2 > Bounds.East) { WX2 = Bounds.East; clamped = true; }
    if (WY1 > Bounds.North) { WY1 = Bounds.North; clamped = true; }
    if (WY2 < Bounds.South) { WY2 = Bounds.South; clamped = true; }
  };
  auto setWidth = [&](double w) {
    const double c = (WX1 + WX2) / 2;
    WX1 = c - w / 2;
    WX2 = c + w / 2;
  };
  auto setHeight = [&](double h) {
    const double c = (WY1 + WY2) / 2;
    WY2 = c - h / 2;
    WY1 = c + h / 2;
  };
  clamp();
  if (WX2 - WX1 < MinExtent.Width) { setWidth(MinExtent.Width); clamp(); }
  if (WY1 - WY2 < MinExtent.Height) { setHeight(MinExtent.Height); clamp(); }
  if (WX2 - WX1 > MaxExtent.Width) { setWidth(MaxExtent.Width); clamp(); }
  if (WY1 - WY2 > MaxExtent.Height) { setHeight(MaxExtent.Height); clamp(); }
  FromWorld(X1, Y1, WX1, WY1);
  FromWorld(X2, Y2, WX2, WY2);
  // Only clamping to Bounds makes this true; resizing to MinExtent or MaxExtent alone leaves it
  // false.
  return clamped;
}

// Only the north-west and south-east corners are converted.
void TMapProjection::RectToWorld(const TMapRect& map, TMapRect& world) {
  ToWorld(world.West, world.North, map.West, map.North);
  ToWorld(world.East, world.South, map.East, map.South);
}

void TMapProjection::RectFromWorld(const TMapRect& world, TMapRect& map) {
  FromWorld(map.West, map.North, world.West, world.North);
  FromWorld(map.East, map.South, world.East, world.South);
}

// ToWorld runs before ZoneTest because the MGA grid's ToWorld sets PointZone for this point. An
// Exception from ToWorld becomes false.
bool TMapProjection::PixelOffsets(double X, double Y, double& dx, double& dy) {
  if (!HasView()) return false;
  double WX, WY;
  try {
    ToWorld(WX, WY, X, Y);
  } catch (const Exception&) {
    return false;
  }
  if (!ZoneTest()) return false;
  // dx grows eastwards and dy northwards; pixel y grows downwards, so callers subtract dy.
  dx = (WX - WorldCentreX) / ScaleX;
  dy = (WY - WorldCentreY) / ScaleY;
  return std::isfinite(dx) && std::isfinite(dy);
}

bool TMapProjection::MapToPixelF(QPointF& pixel, double X, double Y) {
  double dx, dy;
  if (!PixelOffsets(X, Y, dx, dy)) return false;
  pixel = QPointF(PixelCentreX + dx, PixelCentreY - dy);
  return true;
}

bool TMapProjection::MapToPixel(int& PX, int& PY, double X, double Y) {
  // Set first so every failure path leaves both at NoPixel. With PixelCentreX 400 and an offset
  // that rounds to 11, PX is 411.
  PX = PY = NoPixel;
  double fx, fy;
  int dx, dy;
  if (!PixelOffsets(X, Y, fx, fy) || !PixelOffset(fx, dx) || !PixelOffset(fy, dy)) return false;
  PX = PixelCentreX + dx;
  PY = PixelCentreY - dy;
  return true;
}

// The inverse of the pixel step; only FromWorld can fail here.
bool TMapProjection::PixelToMap(int PX, int PY, double& X, double& Y) {
  const double WX = (PX - PixelCentreX) * ScaleX + WorldCentreX;
  const double WY = WorldCentreY - (PY - PixelCentreY) * ScaleY;
  try {
    FromWorld(X, Y, WX, WY);
    return true;
  } catch (const Exception&) {
    X = Y = kNoMap;
    return false;
  }
}

bool TMapProjection::WorldSizeToPixels(double DX, double DY, int& W, int& H) const {
  W = H = NoPixel;
  if (ScaleX == 0 || ScaleY == 0) return false;
  int w, h;
  // Absolute values, so a negative size still gives positive pixels: DX 250 at ScaleX 2.5 is 100
  // pixels.
  if (!PixelOffset(std::fabs(DX / ScaleX), w) || !PixelOffset(std::fabs(DY / ScaleY), h)) return false;
  W = w;
  H = h;
  return true;
}

// P keeps its world distance from A, with x and y steps in proportion to the line's run and rise.
void TMapProjection::KeepOnLine(double& X, double& Y, double AX, double AY, double BX, double BY) {
  double ax, ay, bx, by, px, py;
  ToWorld(ax, ay, AX, AY);
  ToWorld(bx, by, BX, BY);
  ToWorld(px, py, X, Y);
  const double ab = std::hypot(bx - ax, by - ay);
  // A and B are one world point, so P goes to A and the division by ab is avoided.
  if (ab == 0) {
    X = AX;
    Y = AY;
    return;
  }
  const double ap = std::hypot(px - ax, py - ay);
  const double s1 = ay >= by ? 1 : -1, s2 = ax >= bx ? 1 : -1;
  px = ax + ap * std::fabs(bx - ax) / ab * s1;
  py = ay + ap * std::fabs(by - ay) / ab * s2;
  FromWorld(X, Y, px, py);
}

// Pixel positions are truncated to ints, taken to map and then world coordinates. Each axis moves
// d times kQuarterPi from A towards B: d 100 gives 78.54 on each. If MapToPixel fails, PX and PY
// become NoPixel.
void TMapProjection::SnapDiagonal(double& PX, double& PY, double AX, double AY, double BX, double BY) {
  auto world = [&](double px, double py, double& wx, double& wy) {
    double mx, my;
    PixelToMap(TruncInt(px), TruncInt(py), mx, my);
    ToWorld(wx, wy, mx, my);
  };
  double ax, ay, bx, by, px, py;
  world(AX, AY, ax, ay);
  world(BX, BY, bx, by);
  world(PX, PY, px, py);
  if (std::hypot(bx - ax, by - ay) == 0) {
    px = ax;
    py = ay;
  } else {
    const double d = std::hypot(px - ax, py - ay);
    px = ax + d * kQuarterPi * Sign(bx - ax);
    py = ay + d * kQuarterPi * Sign(by - ay);
  }
  double mx, my;
  FromWorld(mx, my, px, py);
  int ix, iy;
  MapToPixel(ix, iy, mx, my);
  PX = ix;
  PY = iy;
}

// PixelWidth and PixelHeight are set before the empty-rectangle throw. The scales are world units
// per pixel: 1000 m over 500 pixels gives 2. They are assigned only after every finiteness check,
// so a throw keeps the previous scales. The pixel centre truncates: Left 0, Right 801 gives 400.
void TMapProjection::StoreView(double X1, double Y1, double X2, double Y2, double WX1, double WY1, double WX2,
                               double WY2, int Left, int Top, int Right, int Bottom) {
  PixelWidth = Right - Left;
  PixelHeight = Bottom - Top;
  if (Right == Left || Bottom == Top) throw EInvalidOp();
  PixelCentreX = TruncInt(Left + std::abs(Right - Left) / 2.0);
  PixelCentreY = TruncInt(Top + std::abs(Bottom - Top) / 2.0);
  MapUnitsPerPixelY = (Y1 - Y2) / (Bottom - Top);
  WorldCentreX = (WX1 + WX2) / 2;
  WorldCentreY = (WY1 + WY2) / 2;
  const double sx = std::fabs(WX2 - WX1) / std::abs(Right - Left);
  const double sy = std::fabs(WY1 - WY2) / std::abs(Bottom - Top);
  if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(WorldCentreX) || !std::isfinite(WorldCentreY))
    throw EInvalidOp();
  ScaleX = sx;
  ScaleY = sy;
  MapExtent = {X1, Y1, X2, Y2};
}

// The first argument is unused. After constraining, the side that is short for the pixel aspect
// grows about its centre: a 10×5 rectangle in 200×200 pixels has W/H 2 ≥ 1, so its height becomes
// 200×(10/200) = 10.
void TMapProjection::SetView(int, double& X1, double& Y1, double& X2, double& Y2, int Left, int Top, int Right,
                             int Bottom) {
  try {
    ConstrainExtent(X1, Y1, X2, Y2);
    const double W = X2 - X1, H = Y1 - Y2;
    const int pw = Right - Left, ph = Bottom - Top;
    PixelWidth = pw;
    PixelHeight = ph;
    // A zero height or pixel height skips the fit; StoreView then throws for a zero pixel height.
    if (H != 0 && ph != 0) {
      if (std::fabs(W / H) >= std::fabs(double(pw) / ph)) {
        const double h = ph * (W / pw), c = (Y1 + Y2) / 2;
        Y1 = c + h / 2;
        Y2 = c - h / 2;
      } else {
        const double w = pw * (H / ph), c = (X1 + X2) / 2;
        X1 = c - w / 2;
        X2 = c + w / 2;
      }
    }
    double WX1, WY1, WX2, WY2;
    ToWorld(WX1, WY1, X1, Y1);
    ToWorld(WX2, WY2, X2, Y2);
    StoreView(X1, Y1, X2, Y2, WX1, WY1, WX2, WY2, Left, Top, Right, Bottom);
  } catch (const Exception&) {
    ScaleX = ScaleY = 0;
  }
}

// Grows one world axis outward so that the sides keep the PW:PH ratio; width and height need not
// be the world differences. Width 1000, height 500 and 400×400 pixels give G 2.5 and grow
// 2.5×(400−200)/2 = 250, so the north edge rises by 250 and the south falls by 250.
void TMapProjection::FitWorld(double& WX1, double& WY1, double& WX2, double& WY2, double width, double height, int PW,
                              int PH) {
  // Either side below MinExtent.Width sets height to that width, keeping the ratio's divisor away
  // from 0. A zero PH leaves the corners as they are.
  if (height < MinExtent.Width || width < MinExtent.Width) height = MinExtent.Width;
  if (PH == 0) return;
  if (std::fabs(width / height) > std::fabs(double(PW) / PH)) {
    const double G = width / PW, grow = G * (PH - height / G) / 2;
    WY1 += grow;
    WY2 -= grow;
  } else {
    const double G = height / PH, grow = G * (PW - width / G) / 2;
    WX1 -= grow;
    WX2 += grow;
  }
}

// ---------------------------------------------------------------------------------------------

TMapLinear::TMapLinear(bool gridUnits) : gridUnits_(gridUnits) { TMapLinear::Initialize(); }

void TMapLinear::Initialize() {
  if (gridUnits_) {
    // Grid maps hold metres: room for every grid of the program, down to a centimetre.
    Bounds = {-1e9, 1e9, 1e9, -1e9};
    MinExtent = {0.01, 0.01};
    MaxExtent = {1e9, 1e9};
  } else {
    Bounds = {-180, 180, 90, -90};
    MinExtent = {5e-5, 5e-5};
    MaxExtent = {180, 180};
  }
}

void TMapLinear::ToWorld(double& WX, double& WY, double X, double Y) {
  WX = X;
  WY = Y;
}
void TMapLinear::FromWorld(double& X, double& Y, double WX, double WY) {
  X = WX;
  Y = WY;
}

TMapMetric::TMapMetric() { TMapMetric::Initialize(); }

// 1e6 tenths of a millimetre is 100 m of page; the minimum is 0.2 mm.
void TMapMetric::Initialize() {
  Bounds = {-1e6, 1e6, 1e6, -1e6};
  MinExtent = {2, 2};
  MaxExtent = {1e6, 1e6};
}


// ---------------------------------------------------------------------------------------------

TMapMGA::TMapMGA(int preferredZone) : PreferredZone(preferredZone) { TMapMGA::Initialize(); }

// Metres of the grid; TMapMGA's own ConstrainExtent reads only MinExtent from these.
void TMapMGA::Initialize() {
  Bounds = {150000, 850000, 20000000, 0};
  MinExtent = {0.01, 0.01};
  MaxExtent = {1e10, 1e10};
}

// With ForceZone every point is projected into FixedZone; otherwise GeoToGrid picks the zone and
// leaves it in PointZone, which ConstrainExtent and ZoneTest read straight after.
void TMapMGA::ToWorld(double& WX, double& WY, double X, double Y) {
  SelectCoordSet(1);
  if (ForceZone) {
    GeoToGridInZone(WX, WY, X, Y, TruncInt(FixedZone));
    PointZone = FixedZone;
  } else {
    GeoToGrid(WX, WY, PointZone, X, Y);
  }
}

// Always inverts in ViewZone, whatever zone ToWorld used.
void TMapMGA::FromWorld(double& X, double& Y, double WX, double WY) {
  SelectCoordSet(1);
  GridToGeo(X, Y, WX, WY, TruncInt(ViewZone));
}

// A point of another zone than the view's is refused unless it is FixedZone; while ForceZone is
// set, PointZone equals FixedZone, so every point passes.
bool TMapMGA::ZoneTest() const { return PointZone == ViewZone || PointZone == FixedZone; }

// Forces the view's zone so both corners share one grid, restoring ForceZone and FixedZone on the
// normal path and on a throw.
void TMapMGA::RectToWorld(const TMapRect& map, TMapRect& world) {
  const bool force = ForceZone;
  const double fixed = FixedZone;
  ForceZone = true;
  FixedZone = ViewZone;
  try {
    TMapProjection::RectToWorld(map, world);
  } catch (...) {
    ForceZone = force;
    FixedZone = fixed;
    throw;
  }
  ForceZone = force;
  FixedZone = fixed;
}

// ViewZone comes from the north-west corner. With PreferredZone 55 and that corner in zone 56 at
// an easting below 400000, everything is forced into zone 55. Otherwise, corners in different
// zones put the south-east corner into the north-west corner's zone. ForceZone stays as left here
// for later placements. Always returns false.
bool TMapMGA::ConstrainExtent(double& X1, double& Y1, double& X2, double& Y2) {
  if (Y1 < Y2) std::swap(Y1, Y2);
  if (X1 > X2) std::swap(X1, X2);
  ForceZone = false;
  double WX1, WY1, WX2, WY2;
  ToWorld(WX1, WY1, X1, Y1);
  const double Z1 = PointZone;
  ToWorld(WX2, WY2, X2, Y2);
  const double Z2 = PointZone;
  ViewZone = Z1;
  if (PreferredZone > 0 && Z1 == PreferredZone + 1 && WX1 < 400000) {
    ForceZone = true;
    FixedZone = PreferredZone;
    ToWorld(WX1, WY1, X1, Y1);
    ToWorld(WX2, WY2, X2, Y2);
    ViewZone = FixedZone;
  } else if (Z1 != Z2) {
    ForceZone = true;
    FixedZone = Z1;
    ToWorld(WX2, WY2, X2, Y2);
  }
  // Enlarging moves the south-east easting and the north-west northing only.
  if (WX2 - WX1 < MinExtent.Width) WX2 = WX1 + MinExtent.Width;
  if (WY1 - WY2 < MinExtent.Height) WY1 = WY2 + MinExtent.Height;
  FromWorld(X1, Y1, WX1, WY1);
  FromWorld(X2, Y2, WX2, WY2);
  return false;
}

// When ConstrainExtent forced a zone, the sizes handed to FitWorld are ground distances across the
// middle of the rectangle instead of grid differences.
void TMapMGA::SetView(int, double& X1, double& Y1, double& X2, double& Y2, int Left, int Top, int Right, int Bottom) {
  try {
    ForceZone = false;
    ConstrainExtent(X1, Y1, X2, Y2);
    double width = 0, height = 0;
    if (ForceZone) {
      const double midLat = (Y1 + Y2) / 2, midLon = (X1 + X2) / 2;
      width = GroundDistance(mcWGS84, {X1, midLat}, {X2, midLat});
      height = GroundDistance(mcWGS84, {midLon, Y2}, {midLon, Y1});
    }
    double WX1, WY1, WX2, WY2;
    ToWorld(WX1, WY1, X1, Y1);
    ToWorld(WX2, WY2, X2, Y2);
    if (!ForceZone) {
      width = WX2 - WX1;
      height = WY1 - WY2;
    }
    FitWorld(WX1, WY1, WX2, WY2, width, height, Right - Left, Bottom - Top);
    FromWorld(X1, Y1, WX1, WY1);
    FromWorld(X2, Y2, WX2, WY2);
    StoreView(X1, Y1, X2, Y2, WX1, WY1, WX2, WY2, Left, Top, Right, Bottom);
  } catch (const Exception&) {
    ScaleX = ScaleY = 0;
  }
}

// ---------------------------------------------------------------------------------------------

TMapNZMG::TMapNZMG() {
  TMapNZMG::Initialize();
  double E, N;
  NZMGForward(E, N, 173, -41);  // raises "Unable to initialise NZMG." when PROJ cannot
}

void TMapNZMG::Initialize() {
  // TMapNZMG's SetView does not call ConstrainExtent, so these limits are not applied there.
  Bounds = {1500000, 10000000, 10000000, 2000000};
  MinExtent = {0.1, 0.1};
  MaxExtent = {1e10, 1e10};
}

void TMapNZMG::ToWorld(double& WX, double& WY, double X, double Y) { NZMGForward(WX, WY, X, Y); }
void TMapNZMG::FromWorld(double& X, double& Y, double WX, double WY) { NZMGInverse(X, Y, WX, WY); }

// Converts, fits and stores without constraining the requested rectangle.
void TMapNZMG::SetView(int, double& X1, double& Y1, double& X2, double& Y2, int Left, int Top, int Right, int Bottom) {
  try {
    double WX1, WY1, WX2, WY2;
    ToWorld(WX1, WY1, X1, Y1);
    ToWorld(WX2, WY2, X2, Y2);
    FitWorld(WX1, WY1, WX2, WY2, WX2 - WX1, WY1 - WY2, Right - Left, Bottom - Top);
    FromWorld(X1, Y1, WX1, WY1);
    FromWorld(X2, Y2, WX2, WY2);
    StoreView(X1, Y1, X2, Y2, WX1, WY1, WX2, WY2, Left, Top, Right, Bottom);
  } catch (const Exception&) {
    ScaleX = ScaleY = 0;
  }
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TMapProjection> ChooseProjection(int viewSystem, const TMapRect& r, int preferredZone) {
  // A geographic rectangle with West above 155, East below 180 and North below −30 gets the New
  // Zealand grid. Otherwise a ground extent of 150000 m or more, or one TryTrunc cannot give,
  // draws plain degrees; 100 km gets the MGA grid. Page views get TMapMetric, mcNone degree
  // limits, and every other grid metre limits.
  if (IsGeogCoordSystem(viewSystem)) {
    if (r.West > 155 && r.East < 180 && r.North < -30) return std::make_unique<TMapNZMG>();
    const auto extent = TryTrunc(GroundExtent(viewSystem, r));
    if (!extent || *extent >= 150000) return std::make_unique<TMapLinear>();
    return std::make_unique<TMapMGA>(preferredZone);
  }
  if (viewSystem == mcLoMetric) return std::make_unique<TMapMetric>();
  if (viewSystem == mcNone) return std::make_unique<TMapLinear>();
  return std::make_unique<TMapLinear>(true);
}

}  // namespace trevanix
