// The selected ellipsoid, Redfearn's transverse Mercator series and the datum shifts.
#include "base/Errors.h"
#include "base/Numbers.h"
#include "geo/CoordSystems.h"

#include <cmath>

namespace trevanix {

namespace {

// Converts between geographic coordinates and transverse Mercator grid coordinates in 6-degree
// zones on one shared, selected ellipsoid, and shifts positions between datums. SelectCoordSet, or
// SetCoordSystem which maps a system code to a set, fills gSet with the ellipsoid's derived
// constants. The projection functions reach RequireSet, which throws while no set is defined. The
// datum shifts ignore gSet: each goes geodetic to earth-centred Cartesian on the source ellipsoid,
// applies a seven-parameter Helmert transform, then converts back on the target ellipsoid.
// GridToZone converts through geographic coordinates and leaves its chosen set selected.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;

// The false northing is added at every latitude, so the equator on the central meridian (phi = 0,
// w = 0) gives exactly E = 500000, N = 10000000.
constexpr double kFalseEasting = 500000.0;
constexpr double kFalseNorthing = 10000000.0;
constexpr double kScale = 0.9996;

struct Ellipsoid {
  double a, invF;
};
constexpr Ellipsoid kWGS84{6378137.0, 298.257223563};
constexpr Ellipsoid kGRS80{6378137.0, 298.257222101};
constexpr Ellipsoid kANS{6378160.0, 298.25};
constexpr Ellipsoid kInternational{6378388.0, 297.0};

// Only Define fills these fields. Set 0 clears only defined, so the other fields keep the last
// ellipsoid's values while every projection refuses to use them.
struct CoordSet {
  bool defined = false;
  QString datum, ellipsoid;
  double a = 0, invF = 0, f = 0, b = 0, e2 = 0, e = 0, e4 = 0, e6 = 0;
  // meridian distance coefficients of the forward series
  double A0 = 0, A2 = 0, A4 = 0, A6 = 0;
  // foot-point latitude coefficients of the inverse series
  double G = 0, n = 0, F2 = 0, F4 = 0, F6 = 0, F8 = 0;
};

CoordSet gSet;
int gSetNumber = 0;  // which set is defined, so that choosing it again costs nothing

void Define(const Ellipsoid& el, const char* datum, const char* name) {
  gSet.defined = true;
  gSet.datum = QString::fromLatin1(datum);
  gSet.ellipsoid = QString::fromLatin1(name);
  gSet.a = el.a;
  gSet.invF = el.invF;
  gSet.f = 1.0 / el.invF;
  gSet.b = el.a * (1.0 - gSet.f);
  gSet.e2 = 2.0 * gSet.f - gSet.f * gSet.f;
  gSet.e = std::sqrt(gSet.e2);
  gSet.e4 = gSet.e2 * gSet.e2;
  gSet.e6 = gSet.e4 * gSet.e2;
  const double e2 = gSet.e2, e4 = gSet.e4, e6 = gSet.e6;
  gSet.A0 = 1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256;
  gSet.A2 = 3.0 / 8.0 * (e2 + e4 / 4 + 15 * e6 / 128);
  gSet.A4 = 15.0 / 256.0 * (e4 + 3 * e6 / 4);
  gSet.A6 = 35 * e6 / 3072;
  const double f = gSet.f, n = f / (2 - f), n2 = n * n, n3 = n2 * n, n4 = n2 * n2;
  gSet.n = n;
  // G carries the factor pi/180, so it is metres of meridian per degree; GridToGeo divides by
  // 180*G/pi to turn a meridian distance back into radians.
  gSet.G = el.a * (1 - n) * (1 - n2) * (1 + 9 * n2 / 4 + 225 * n4 / 64) * (kPi / 180);
  gSet.F2 = 3 * n / 2 - 27 * n3 / 32;
  gSet.F4 = 21 * n2 / 16 - 55 * n4 / 32;
  gSet.F6 = 151 * n3 / 96;
  gSet.F8 = 1097 * n4 / 512;
}

void RequireSet() {
  if (!gSet.defined) throw EGeoMathErr(QStringLiteral("CoordSet not defined!"));
}

// Values that the arithmetic turned into NaN or infinity are errors, never results.
void RequireFinite(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) throw EInvalidOp();
}

// lon and lat are degrees; w is the longitude east of the zone's central meridian, in radians. The
// zone is not checked against lon, and the series is truncated in powers of w, so its accuracy
// falls as |w| grows.
void Forward(double& E, double& N, double lon, double lat, int zone) {
  RequireSet();
  const double a = gSet.a, e2 = gSet.e2;
  const double phi = lat * kDegToRad;
  const double w = (lon - CentralMeridian(zone)) * kDegToRad;

  // sin and cos of 2, 4 and 6 times the latitude from those of the latitude itself
  const double s = std::sin(phi), c = std::cos(phi);
  // Double-angle identities give sin 2phi, cos 2phi, sin 4phi, cos 4phi and sin 6phi = sin(4phi +
  // 2phi) from a single sin/cos pair.
  const double s2 = 2 * s * c, c2a = c * c - s * s;
  const double s4 = 2 * s2 * c2a, c4a = c2a * c2a - s2 * s2;
  const double s6 = s4 * c2a + c4a * s2;
  const double m = a * (gSet.A0 * phi - gSet.A2 * s2 + gSet.A4 * s4 - gSet.A6 * s6);

  // rho and nu are the meridian and prime-vertical radii of curvature. psi = nu/rho = (1 - e2
  // sin^2 phi)/(1 - e2) runs from 1 at a pole to 1/(1 - e2) at the equator.
  const double d = 1 - e2 * s * s;
  const double rho = a * (1 - e2) / (d * std::sqrt(d));
  const double nu = a / std::sqrt(d);
  const double psi = nu / rho, psi2 = psi * psi, psi3 = psi2 * psi, psi4 = psi3 * psi;
  const double t = s / c, t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
  const double w2 = w * w, w4 = w2 * w2, w6 = w4 * w2, w8 = w4 * w4;
  const double c2 = c * c, c3 = c2 * c, c4 = c2 * c2, c5 = c4 * c, c6 = c4 * c2, c7 = c6 * c;

  E = kFalseEasting + kScale * nu * w * c *
                          (1 + w2 * c2 / 6 * (psi - t2) +
                           w4 * c4 / 120 * (4 * psi3 * (1 - 6 * t2) + psi2 * (1 + 8 * t2) - 2 * psi * t2 + t4) +
                           w6 * c6 / 5040 * (61 - 479 * t2 + 179 * t4 - t6));
  N = kFalseNorthing +
      kScale * (m + nu * s * (w2 / 2) * c + nu * s * (w4 / 24) * c3 * (4 * psi2 + psi - t2) +
                nu * s * (w6 / 720) * c5 *
                    (8 * psi4 * (11 - 24 * t2) - 28 * psi3 * (1 - 6 * t2) + psi2 * (1 - 32 * t2) - 2 * psi * t2 + t4) +
                nu * s * (w8 / 40320) * c7 * (1385 - 3111 * t2 + 543 * t4 - t6));
  RequireFinite(E, N);
}

struct Helmert {
  double tx, ty, tz, rx, ry, rz, s;
  // Negating every parameter inverts the transform only to first order in the rotations and scale,
  // so a shift there and back ends close to the start, not exactly on it.
  Helmert reversed() const { return {-tx, -ty, -tz, -rx, -ry, -rz, -s}; }
};
constexpr Helmert kAGD84ToWGS84{-116.00, -50.47, 141.69, -1.1151e-6, -1.8908e-6, -1.6678e-6, 9.83e-8};
constexpr Helmert kNZGD49ToWGS84{54.4, -20.1, 183.1, 0, 0, 0, 0};
// The national seven-parameter set from AGD66 (no distortion grid), coordinate-frame
// rotations given in seconds of arc, scale in parts per million.
constexpr double kArcSecond = 4.84813681109536e-6;
// Each rotation times kArcSecond is radians, for example -0.303 seconds of arc becomes about
// -1.469e-6.
constexpr Helmert kAGD66ToWGS84{
    -117.808, -51.536, 137.784, -0.303 * kArcSecond, -0.446 * kArcSecond, -0.234 * kArcSecond, -0.29e-6};

struct Geocentric {
  double X, Y, Z;
};

Geocentric GeodeticToCartesian(const Ellipsoid& el, double lon, double lat, double h) {
  const double f = 1.0 / el.invF, e2 = 2 * f - f * f;
  const double phi = lat * kDegToRad, lam = lon * kDegToRad;
  const double s = std::sin(phi);
  const double nu = el.a / std::sqrt(1 - e2 * s * s);
  return {(nu + h) * std::cos(phi) * std::cos(lam), (nu + h) * std::cos(phi) * std::sin(lam),
          (nu * (1 - e2) + h) * s};
}

// Bowring's iteration, capped: it converges in two or three steps for any position on earth.
void CartesianToGeodetic(const Ellipsoid& el, const Geocentric& g, double& lon, double& lat, double& h) {
  const double a = el.a, f = 1.0 / el.invF, b = a * (1 - f), e2 = 2 * f - f * f;
  const double p = std::sqrt(g.X * g.X + g.Y * g.Y);
  // On the axis longitude is undefined, and both longitude branches below would divide by zero. So
  // p = 0 throws, and so does a NaN p, which fails p > 0.
  if (!(p > 0)) throw EGeoMathErr(QStringLiteral("Datum shift: position on the earth's axis"));
  double tanPhi = g.Z / p;
  // The loop starts from the geocentric latitude, and previous is set 2e-8 away so the body runs
  // at least once against the 1e-8 radian tolerance. A NaN never satisfies <= and keeps looping to
  // the cap, which throws.
  double phi = std::atan(tanPhi), previous = phi + 2e-8;
  constexpr int kMaxIterations = 50;
  int i = 0;
  for (; i < kMaxIterations && !(std::fabs(phi - previous) <= 1e-8); ++i) {
    previous = phi;
    const double beta = std::atan(b / a * tanPhi);
    const double sb = std::sin(beta), cb = std::cos(beta);
    tanPhi = (g.Z + b * (e2 / (1 - e2)) * sb * sb * sb) / (p - a * e2 * cb * cb * cb);
    phi = std::atan(tanPhi);
  }
  if (i == kMaxIterations) throw EGeoMathErr(QStringLiteral("Datum shift: latitude did not converge"));
  const double s = std::sin(phi);
  h = p / std::cos(phi) - a / std::sqrt(1 - e2 * s * s);
  lat = phi * kRadToDeg;
  // The quadrant comes from the signs, and the division is by the larger component. X < 0 with
  // atan(Y/X) = -10 gives 170; X < 0 with 10 gives 190, wrapped to -170. X = 0 with Y < 0 gives 90
  // - 0 - 180 = -90.
  if (std::fabs(g.X) > std::fabs(g.Y)) {
    lon = std::atan(g.Y / g.X) * kRadToDeg;
    if (g.X < 0) lon += 180;
    if (lon > 180) lon -= 360;
  } else {
    lon = 90 - std::atan(g.X / g.Y) * kRadToDeg;
    if (g.Y < 0) lon -= 180;
  }
  RequireFinite(lon, lat);
}

void Shift(const Ellipsoid& from, const Ellipsoid& to, const Helmert& t, double& lon, double& lat, double& h) {
  const Geocentric g = GeodeticToCartesian(from, lon, lat, h);
  const double k = 1 + t.s;
  // Scale sits on the diagonal and the small rotations off it, in the coordinate-frame arrangement
  // (+rz*Y in the X row). The translations are added last.
  const Geocentric r{k * g.X + t.rz * g.Y - t.ry * g.Z + t.tx,   //
                     -t.rz * g.X + k * g.Y + t.rx * g.Z + t.ty,  //
                     t.ry * g.X - t.rx * g.Y + k * g.Z + t.tz};
  CartesianToGeodetic(to, r, lon, lat, h);
}

}  // namespace

// A number outside 0..3 throws before gSetNumber changes, so the previous set stays selected.
void SelectCoordSet(int set) {
  if (set == gSetNumber && (set == 0 || gSet.defined)) return;
  switch (set) {
    case 0: gSet.defined = false; break;
    case 1: Define(kWGS84, "WGS84", "WGS84"); break;
    case 2: Define(kGRS80, "GDA94", "GRS80"); break;
    case 3: Define(kANS, "AGD84", "ANS"); break;
    default: throw EGeoMathErr(QStringLiteral("Unsupported CoordSet"));
  }
  gSetNumber = set;
}

// AGD66 and AGD84 both select set 3, the ANS ellipsoid labelled AGD84. Codes without an ellipsoid
// throw ECoordsError.
void SetCoordSystem(int code) {
  switch (code) {
    case mcNone: SelectCoordSet(0); break;
    case mcWGS84: SelectCoordSet(1); break;
    case mcGDA94: SelectCoordSet(2); break;
    case mcAGD66:
    case mcAGD84: SelectCoordSet(3); break;
    default:
      throw ECoordsError(QStringLiteral("SetCoordSystem: ") + CoordSystemName(code) + QStringLiteral(" is not ellipsoid"));
  }
}

// For example, lon 151 gives (151 + 186) / 6 = 56.17, truncated to zone 56, whose central meridian
// is 6*56 - 183 = 153.
int ZoneOfLongitude(double lon) { return TruncInt((lon + 186.0) / 6.0); }

double CentralMeridian(int zone) { return 6.0 * zone - 183.0; }

// Every comparison with NaN is false, so the range test alone would return zeros for NaN; testing
// NaN first makes it an error. Finite input outside +-360 is not an error and yields E = N = Zone
// = 0.
void GeoToGrid(double& E, double& N, double& Zone, double Lon, double Lat) {
  if (std::isnan(Lon) || std::isnan(Lat)) throw EInvalidOp();
  if (!(Lon >= -360 && Lon <= 360 && Lat >= -360 && Lat <= 360)) {
    E = N = Zone = 0;
    return;
  }
  RequireSet();
  const int zone = ZoneOfLongitude(Lon);
  Forward(E, N, Lon, Lat, zone);
  Zone = zone;
}

void GeoToGridInZone(double& E, double& N, double Lon, double Lat, int Zone) {
  if (std::isnan(Lon) || std::isnan(Lat)) throw EInvalidOp();
  if (!(Lon >= -360 && Lon <= 360 && Lat >= -360 && Lat <= 360)) {
    E = N = 0;
    return;
  }
  Forward(E, N, Lon, Lat, Zone);
}

void GridToGeo(double& Lon, double& Lat, double E, double N, int Zone) {
  RequireSet();
  const double a = gSet.a, e2 = gSet.e2;
  const double Ed = E - kFalseEasting;
  const double m = (N - kFalseNorthing) / kScale;
  const double sigma = m * kPi / (180 * gSet.G);
  // sin of 2, 4, 6 and 8 times sigma from one sine and cosine
  const double ss = std::sin(sigma), cs = std::cos(sigma);
  const double s2 = 2 * ss * cs, c2 = cs * cs - ss * ss;
  const double s4 = 2 * s2 * c2, c4 = c2 * c2 - s2 * s2;
  const double s6 = s4 * c2 + c4 * s2, s8 = 2 * s4 * c4;
  const double fp = sigma + gSet.F2 * s2 + gSet.F4 * s4 + gSet.F6 * s6 + gSet.F8 * s8;

  const double s = std::sin(fp), c = std::cos(fp);
  const double d = 1 - e2 * s * s;
  const double rho = a * (1 - e2) / (d * std::sqrt(d));
  const double nu = a / std::sqrt(d);
  const double psi = nu / rho, psi2 = psi * psi, psi3 = psi2 * psi, psi4 = psi3 * psi;
  const double t = s / c, t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
  const double x = Ed / (kScale * nu), x3 = x * x * x, x5 = x3 * x * x, x7 = x5 * x * x;
  const double k = t / (kScale * rho);
  const double sec = 1 / c;

  const double phi = fp - k * (x * Ed / 2) + k * (Ed * x3 / 24) * (-4 * psi2 + 9 * psi * (1 - t2) + 12 * t2) -
                     k * (Ed * x5 / 720) *
                         (8 * psi4 * (11 - 24 * t2) - 12 * psi3 * (21 - 71 * t2) + 15 * psi2 * (15 - 98 * t2 + 15 * t4) +
                          180 * psi * (5 * t2 - 3 * t4) + 360 * t4) +
                     k * (Ed * x7 / 40320) * (1385 + 3633 * t2 + 4095 * t4 + 1575 * t6);
  const double lam = x * sec - (x3 / 6) * sec * (psi + 2 * t2) +
                     (x5 / 120) * sec * (-4 * psi3 * (1 - 6 * t2) + psi2 * (9 - 68 * t2) + 72 * psi * t2 + 24 * t4) -
                     (x7 / 5040) * sec * (61 + 662 * t2 + 1320 * t4 + 720 * t6);
  Lat = phi * kRadToDeg;
  Lon = CentralMeridian(Zone) + lam * kRadToDeg;
  RequireFinite(Lon, Lat);
}

// An unchanged zone returns before any check, leaving E, N and the selected set untouched.
// Otherwise only MGA94 and AMG84 grids move, and only into zones 1..60. The GDA94 or AGD84 set
// chosen here stays selected afterwards.
void GridToZone(int system, double& E, double& N, int& Zone, int wantZone) {
  if (Zone == wantZone) return;
  if (system != mcMGA94 && system != mcAMG84)
    throw ECoordsError(CoordSystemName(system) + QStringLiteral(" has no zones"));
  if (wantZone < 1 || wantZone > 60) throw ECoordsError(QStringLiteral("Zone %1 does not exist").arg(wantZone));
  SetCoordSystem(system == mcMGA94 ? mcGDA94 : mcAGD84);
  double lon = 0, lat = 0;
  GridToGeo(lon, lat, E, N, Zone);
  GeoToGridInZone(E, N, lon, lat, wantZone);
  Zone = wantZone;
}

void AGD84ToWGS84(double& Lon, double& Lat, double& Height) { Shift(kANS, kWGS84, kAGD84ToWGS84, Lon, Lat, Height); }
void WGS84ToAGD84(double& Lon, double& Lat, double& Height) {
  Shift(kWGS84, kANS, kAGD84ToWGS84.reversed(), Lon, Lat, Height);
}
void AGD66ToWGS84(double& Lon, double& Lat, double& Height) { Shift(kANS, kWGS84, kAGD66ToWGS84, Lon, Lat, Height); }
void NZGD49ToWGS84(double& Lon, double& Lat, double& Height) {
  Shift(kInternational, kWGS84, kNZGD49ToWGS84, Lon, Lat, Height);
}
void WGS84ToNZGD49(double& Lon, double& Lat, double& Height) {
  Shift(kWGS84, kInternational, kNZGD49ToWGS84.reversed(), Lon, Lat, Height);
}

}  // namespace trevanix
