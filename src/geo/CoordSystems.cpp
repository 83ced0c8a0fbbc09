// Coordinate system codes and names, the central conversion, checks and ground distances.
#include "geo/CoordSystems.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "base/UserPrompts.h"
#include "geo/CoordText.h"
#include "geo/ProjPipeline.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace trevanix {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = 0.017453292519943295769;
constexpr double kRadToDeg = 57.295779513082320877;
constexpr double kFarAway = 1.7e308;

TMapCoordSystem gDefaultCoordSystem = mcWGS84;

// Indexed by code 0 to 9; mcUTM (10) has no entry, so CoordSystemName rejects it.
const char* const kNames[] = {"<None>", "LOMETRIC", "AMG84", "WGS84", "GDA94",
                              "AGD66",  "AGD84",    "OneToOne", "MGA94", "NZMG"};

// The New Zealand Map Grid on the International ellipsoid, made on first use and kept.
const ProjPipeline& NZMGConverter() {
  // If construction throws, converter stays null and the next call tries again; the PROJ error is
  // replaced by a fixed message.
  static std::unique_ptr<ProjPipeline> converter;
  if (!converter) {
    try {
      converter = std::make_unique<ProjPipeline>(QStringLiteral("+proj=nzmg +ellps=intl +lon_0=173 +lat_0=-41"));
    } catch (const Exception&) {
      throw Exception(QStringLiteral("Unable to initialise NZMG."));
    }
  }
  return *converter;
}

// Shows the message, then throws SilentAbort, so control never returns to the caller.
[[noreturn]] void GridNotAvailable(int From, int To) {
  const QString text = QStringLiteral("Grid transformations not available") + QStringLiteral(" ... (") +
                       CoordSystemName(From) + QStringLiteral(" to ") + CoordSystemName(To) + QStringLiteral(")");
  Prompts().information(text);
  throw SilentAbort();
}

}  // namespace

bool IsGridCoordSystem(int code) {
  return code == mcLoMetric || code == mcAMG84 || code == mcMGA94 || code == mcNZMG;
}
bool IsGeogCoordSystem(int code) { return code == mcWGS84 || code == mcGDA94 || code == mcAGD66 || code == mcAGD84; }
bool CoordSystemHasZone(int code) { return code == mcAMG84 || code == mcMGA94 || code == mcUTM; }

TMapCoordSystem DefaultCoordSystem() { return gDefaultCoordSystem; }
void SetDefaultCoordSystem(TMapCoordSystem code) { gDefaultCoordSystem = code; }

QString CoordSystemName(int code) {
  if (code < 0 || code > 9) throw ECoordsError(QStringLiteral("Unknown coordinate system #") + QString::number(code));
  return QString::fromLatin1(kNames[code]);
}

// mcNone and mcUTM have no entry here, so "<None>" is rejected; the error message upper-cases the
// trimmed text.
TMapCoordSystem CoordSystemFromName(const QString& text) {
  static const struct {
    const char* name;
    TMapCoordSystem code;
  } order[] = {{"AMG84", mcAMG84}, {"MGA94", mcMGA94}, {"AGD66", mcAGD66},       {"AGD84", mcAGD84},
               {"WGS84", mcWGS84}, {"GDA94", mcGDA94}, {"NZMG", mcNZMG},         {"LOMETRIC", mcLoMetric},
               {"OneToOne", mcOneToOne}};
  const QString t = text.trimmed();
  for (const auto& o : order)
    if (t.compare(QLatin1String(o.name), Qt::CaseInsensitive) == 0) return o.code;
  throw ECoordsError(QStringLiteral("Unknown coordinate system \"") + t.toUpper() + QStringLiteral("\""));
}

void NZMGForward(double& E, double& N, double Lon, double Lat) {
  double h = 0;
  // The WGS84 degrees are shifted onto NZGD49 and the height is discarded; the pipeline is then
  // fed radians.
  WGS84ToNZGD49(Lon, Lat, h);
  double x = Lon * kDegToRad, y = Lat * kDegToRad;
  NZMGConverter().forward(x, y);
  E = x;
  N = y;
}

void NZMGInverse(double& Lon, double& Lat, double E, double N) {
  double x = E, y = N;
  // The pipeline's result is taken as radians, turned into degrees and shifted back onto WGS84.
  NZMGConverter().inverse(x, y);
  double lon = x * kRadToDeg, lat = y * kRadToDeg, h = 0;
  NZGD49ToWGS84(lon, lat, h);
  Lon = lon;
  Lat = lat;
}

void ConvertCoords(int From, int To, double& X, double& Y, int& Zone, double InX, double InY, int InZone) {
  // The same system copies all three values, zone included, even for mcNone or mcLoMetric.
  if (From == To) {
    X = InX;
    Y = InY;
    Zone = InZone;
    return;
  }
  // A conversion to or from mcNone yields 0, 0 and zone 0.
  if (From == mcNone || To == mcNone) {
    X = Y = 0;
    Zone = 0;
    return;
  }
  if (From == mcLoMetric) throw ECoordsError(QStringLiteral("Metric coords not convertable!"));
  if (From == mcOneToOne) throw ECoordsError(QStringLiteral("mcOneToOne coords not convertable!"));

  if (IsGridCoordSystem(From)) {
    if (IsGridCoordSystem(To)) {
      // Only AMG84 and MGA94 convert between grids, each time through geographic degrees and a
      // datum shift; the final projection picks the result's zone from the longitude, so the 0
      // passed in is not what decides it.
      double lon = 0, lat = 0, h = 1.0;
      int zone = 0;
      if (From == mcAMG84 && To == mcMGA94) {
        ConvertCoords(mcAMG84, mcAGD84, lon, lat, zone, InX, InY, InZone);
        AGD84ToWGS84(lon, lat, h);
        ConvertCoords(mcWGS84, mcMGA94, X, Y, Zone, lon, lat, 0);
      } else if (From == mcMGA94 && To == mcAMG84) {
        ConvertCoords(mcMGA94, mcWGS84, lon, lat, zone, InX, InY, InZone);
        WGS84ToAGD84(lon, lat, h);
        ConvertCoords(mcAGD84, mcAMG84, X, Y, Zone, lon, lat, 0);
      } else {
        GridNotAvailable(From, To);
      }
      return;
    }
    // A grid source continues here only towards a non-grid target; every pair not handled below
    // ends in GridNotAvailable, which throws.
    int from = From;
    double inX = InX, inY = InY;
    int inZone = InZone;
    // AMG84 to WGS84 therefore runs AMG84 to MGA94 and then MGA94 to WGS84; only AMG84 to AGD84
    // inverts directly on the AGD84 ellipsoid.
    if (From == mcAMG84 && To != mcAGD84) {
      // The MGA result carries the zone its easting was computed in; that zone goes on.
      ConvertCoords(mcAMG84, mcMGA94, inX, inY, inZone, InX, InY, InZone);
      from = mcMGA94;
    }
    // NZMGInverse yields WGS84 degrees, which also serve as GDA94 here.
    if (from == mcNZMG && (To == mcWGS84 || To == mcGDA94)) {
      NZMGInverse(X, Y, inX, inY);
      return;
    }
    if (from == mcMGA94 && To == mcAGD84) {
      // MGA positions are on the GDA94 datum: inverted on its ellipsoid, then shifted.
      double h = 1.0;
      SetCoordSystem(mcGDA94);
      GridToGeo(X, Y, inX, inY, inZone);
      WGS84ToAGD84(X, Y, h);
      return;
    }
    if (from != mcNZMG && (To == mcWGS84 || To == mcGDA94 || To == mcAGD84)) {
      // SetCoordSystem changes the process-wide ellipsoid that GridToGeo uses; here it is the
      // target's, so MGA94 to AGD66 never reaches this line and ends in GridNotAvailable.
      SetCoordSystem(To);
      GridToGeo(X, Y, inX, inY, inZone);
      return;
    }
    GridNotAvailable(from, To);
  }

  if (IsGeogCoordSystem(From) && IsGridCoordSystem(To)) {
    // GeoToGrid writes the zone as a double; TruncInt turns it into the int result.
    double zone = 0;
    if ((From == mcWGS84 || From == mcGDA94) && To == mcAMG84) {
      double lon = InX, lat = InY, h = 1.0;
      WGS84ToAGD84(lon, lat, h);
      SetCoordSystem(mcAGD84);
      GeoToGrid(X, Y, zone, lon, lat);
      Zone = TruncInt(zone);
    } else if (From == mcAGD84 && To == mcMGA94) {
      // The reverse of the AMG to MGA path: shifted onto GDA94, then projected on its ellipsoid.
      double lon = InX, lat = InY, h = 1.0;
      AGD84ToWGS84(lon, lat, h);
      SetCoordSystem(mcGDA94);
      GeoToGrid(X, Y, zone, lon, lat);
      Zone = TruncInt(zone);
    } else if (To == mcAMG84 || To == mcMGA94) {
      SetCoordSystem(From);
      GeoToGrid(X, Y, zone, InX, InY);
      Zone = TruncInt(zone);
    } else if (To == mcNZMG) {
      // NZMGForward is handed the input degrees as they are, whatever the geographic source.
      NZMGForward(X, Y, InX, InY);
    } else {
      // The only grid target left here is mcLoMetric.
      throw Exception(QStringLiteral("Unsupport coordsystem"));
    }
    return;
  }

  // WGS84 and GDA94 are treated as the same datum: the values are copied and Zone is left alone.
  const bool fromWorld = From == mcWGS84 || From == mcGDA94;
  const bool toWorld = To == mcWGS84 || To == mcGDA94;
  if (fromWorld && toWorld) {
    X = InX;
    Y = InY;
    return;
  }
  if (From == mcAGD84 && toWorld) {
    double lon = InX, lat = InY, h = 1.0;
    AGD84ToWGS84(lon, lat, h);
    X = lon;
    Y = lat;
    return;
  }
  // For any other pair, for example AGD66 to WGS84 or a geographic source to mcOneToOne, only this
  // note appears, and X, Y and Zone are not written.
  Prompts().information(QStringLiteral("Note: Ellipsoid transformations from ") + CoordSystemName(From) +
                        QStringLiteral(" to ") + CoordSystemName(To) + QStringLiteral(" not currently supported") +
                        QStringLiteral("\n\n") +
                        QStringLiteral("This may result in a 0-150 metre offset from the intended location"));
}

void ConvertRect(int From, const TMapRect& Rect, int To, int InZone, TMapRect& Out, int& Zone) {
  // zone is reset to the caller's value before each corner, and only the second corner's zone is
  // written back.
  int zone = Zone;
  ConvertCoords(From, To, Out.West, Out.North, zone, Rect.West, Rect.North, InZone);
  zone = Zone;
  ConvertCoords(From, To, Out.East, Out.South, zone, Rect.East, Rect.South, InZone);
  Zone = zone;
}

void ValidateGeoPoint(int code, double Lon, double Lat) {
  if (IsGridCoordSystem(code)) return;
  if (!IsGeogCoordSystem(code)) throw ECoordsError(QStringLiteral("No coordinate system specified!"));
  // The limits allow 0.1 degree beyond the true range; the negated form also rejects NaN.
  if (!(Lon >= -180.1 && Lon <= 180.1))
    throw ECoordsError(QStringLiteral("Invalidate Longitude (west/east) of ") + FormatAngle(0, Lon) +
                       QStringLiteral(" - valid range is -180 (west) to +180 (east)"));
  if (!(Lat >= -90.1 && Lat <= 90.1))
    throw ECoordsError(QStringLiteral("Invalidate Latitude (north/south) of ") + FormatAngle(0, Lat) +
                       QStringLiteral(" - valid range is -90 (south) to +90 (north)"));
}

void ValidateMapRect(int code, const TMapRect& Rect) {
  ValidateGeoPoint(code, Rect.West, Rect.North);
  ValidateGeoPoint(code, Rect.East, Rect.South);
  // Equal edges pass, so a rectangle of zero width or height is accepted.
  if (Rect.West > Rect.East) throw ECoordsError(QStringLiteral("East less than West!"));
  if (Rect.North < Rect.South) throw ECoordsError(QStringLiteral("North less than South!"));
}

QString CoordSystemText(int code, int zone) {
  const QString name = CoordSystemName(code);
  return CoordSystemHasZone(code) ? Format("%s zone %d", {name, zone}) : name;
}

namespace {

// Always throws, so callers can treat it as the end of the path.
[[noreturn]] void OutsideValidRange(int code, double X, double Y, int zone) {
  throw ECoordsError(Format("%.3f %.3f lies outside the valid range for %s", {X, Y, CoordSystemText(code, zone)}));
}

// Longitude and latitude of a position on its own datum; false for systems without one.
bool GeographicOf(int code, double X, double Y, int zone, double& lon, double& lat) {
  if (IsGeogCoordSystem(code)) {
    lon = X, lat = Y;
    return true;
  }
  if (code == mcMGA94 || code == mcAMG84) {
    // This selects the grid's own datum ellipsoid process-wide, so a later GridToGeo or GeoToGrid
    // without its own SetCoordSystem uses it.
    SetCoordSystem(code == mcMGA94 ? mcGDA94 : mcAGD84);
    GridToGeo(lon, lat, X, Y, zone);
    return true;
  }
  if (code == mcNZMG) {
    NZMGInverse(lon, lat, X, Y);
    return true;
  }
  return false;
}

}  // namespace

void ValidatePosition(int code, double X, double Y, int zone) {
  // Systems other than the geographic ones, MGA94, AMG84 and NZMG, get only the finite check.
  if (IsGeogCoordSystem(code)) {
    ValidateGeoPoint(code, X, Y);
    return;
  }
  auto outside = [&] { OutsideValidRange(code, X, Y, zone); };
  if (!std::isfinite(X) || !std::isfinite(Y)) outside();
  if (code == mcMGA94 || code == mcAMG84) {
    constexpr double kFalseEasting = 500000, kMaxOffset = 1100000, kMaxNorthing = 20000000, kMaxDegrees = 9;
    // The easting may run from -600000 to 1600000, and the northing from 0 to 20000000; NaN fails
    // both tests.
    if (zone < 0 || zone > 61 || !(std::fabs(X - kFalseEasting) <= kMaxOffset) || !(Y >= 0 && Y <= kMaxNorthing))
      outside();
    double lon = 0, lat = 0;
    try {
      SetCoordSystem(code == mcMGA94 ? mcGDA94 : mcAGD84);
      GridToGeo(lon, lat, X, Y, zone);
    } catch (const EInvalidOp&) {
      outside();
    }
    // The grid is drawn between 80 degrees south and 84 north; nearer the poles its series part
    // from their inverse by kilometres.
    if (!(lat >= -80 && lat <= 84 && std::fabs(lon - CentralMeridian(zone)) <= kMaxDegrees)) outside();
  } else if (code == mcNZMG) {
    double lon = 0, lat = 0;
    try {
      NZMGInverse(lon, lat, X, Y);
    } catch (const Exception&) {
      outside();
    }
    // Adding 360 turns 170 degrees west (-170) into 190, so one range from 160 to 190 covers both
    // sides of the antimeridian.
    if (lon < 0) lon += 360;
    // Farther north or south the grid's polynomial and its inverse part by more than a few
    // centimetres (12 cm at 28.5 degrees south, 5 cm at 52).
    if (!(lat >= -51 && lat <= -30 && lon >= 160 && lon <= 190)) outside();
  }
}

void ValidateConversion(int from, double inX, double inY, int inZone, int to, double X, double Y, int zone) {
  // The result is checked first; an invalid result therefore raises its range message before any
  // distance is measured.
  ValidatePosition(to, X, Y, zone);
  double lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
  try {
    // A system without a datum on either side, such as mcOneToOne, skips the distance check.
    if (!GeographicOf(from, inX, inY, inZone, lon1, lat1) || !GeographicOf(to, X, Y, zone, lon2, lat2)) return;
  } catch (const Exception&) {
    OutsideValidRange(to, X, Y, zone);
  }
  // The great-circle distance on a sphere of the earth's mean radius is close enough here.
  constexpr double kEarthRadius = 6371000, kSamePlace = 1000;
  // This is the haversine formula; 0.009 degrees of latitude apart gives about 1001 m, just over
  // kSamePlace.
  const double p1 = lat1 * kDegToRad, p2 = lat2 * kDegToRad, dl = (lon2 - lon1) * kDegToRad;
  const double h = std::sin((p2 - p1) / 2) * std::sin((p2 - p1) / 2) +
                   std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  // The clamp keeps rounding from pushing h above 1 and making asin return NaN; the negated test
  // below also treats NaN as far.
  const double metres = 2 * kEarthRadius * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
  if (!(metres <= kSamePlace)) {
    // Geographic results get a nine-decimal message that names the source system instead.
    if (IsGeogCoordSystem(to)) {
      throw ECoordsError(Format("%.9f %.9f lies outside the valid range of the conversion from %s",
                                {X, Y, CoordSystemText(from, inZone)}));
    }
    OutsideValidRange(to, X, Y, zone);
  }
}

double MetresToUnits(int code, double metres) {
  if (IsGeogCoordSystem(code)) {
    // For geographic systems, the result is the latitude in degrees spanned by a northward step of
    // metres, measured at a fixed point 200 m east of the false easting of zone 51 on the system's
    // ellipsoid; this also changes the process-wide ellipsoid.
    SetCoordSystem(code);
    double lon = 0, lat1 = 0, lat2 = 0;
    GridToGeo(lon, lat1, 500200, 6100200, 51);
    GridToGeo(lon, lat2, 500200, 6100200 + metres, 51);
    return std::fabs(lat2 - lat1);
  }
  // One metre is 10000 units of 0.1 mm.
  if (code == mcLoMetric) return metres * 10000;
  return metres;
}

double VincentyDistance(double Lat1, double Lat2, double DeltaLon) {
  constexpr double kOneMinusF = 0.9966471893188163511;
  constexpr double f = 0.003352810681183668;
  constexpr double b = 6356752.314140348;
  constexpr double ep2 = 0.006739496775481645;
  constexpr double kPoleLimit = 1.570505438586231;  // 89 degrees 59 minutes
  // A latitude within one minute of either pole gives kFarAway instead of iterating.
  if (std::fabs(Lat1) >= kPoleLimit || std::fabs(Lat2) >= kPoleLimit) return kFarAway;

  double L = std::fabs(DeltaLon);
  if (L > kPi) L = 2 * kPi - L;  // the shorter way round
  const double U1 = std::atan(kOneMinusF * std::tan(Lat1));
  const double U2 = std::atan(kOneMinusF * std::tan(Lat2));
  const double sU1 = std::sin(U1), cU1 = std::cos(U1), sU2 = std::sin(U2), cU2 = std::cos(U2);

  double lambda = L, sinSigma = 0, cosSigma = 0, sigma = 0, cos2Alpha = 0, cos2SigmaM = 0;
  constexpr int kMaxIterations = 200;
  bool converged = false;
  // Vincenty's inverse iteration: each pass refines lambda, the longitude difference on the
  // auxiliary sphere, until two passes agree to 5e-14 rad.
  for (int i = 0; i < kMaxIterations; ++i) {
    const double sl = std::sin(lambda), cl = std::cos(lambda);
    sinSigma = std::hypot(cU2 * sl, cU1 * sU2 - sU1 * cU2 * cl);
    // Breaking here or on a non-finite lambda leaves converged false, so the call ends in
    // EGeoMathErr; GroundDistance avoids a zero longitude difference for that reason.
    if (!(sinSigma > 0)) break;  // coincident or antipodal: no azimuth to iterate on
    cosSigma = sU1 * sU2 + cU1 * cU2 * cl;
    sigma = std::atan2(sinSigma, cosSigma);
    const double sinAlpha = cU1 * cU2 * sl / sinSigma;
    cos2Alpha = 1 - sinAlpha * sinAlpha;
    cos2SigmaM = cos2Alpha != 0 ? cosSigma - 2 * sU1 * sU2 / cos2Alpha : 0;
    const double C = f / 16 * cos2Alpha * (4 + f * (4 - 3 * cos2Alpha));
    const double previous = lambda;
    lambda = L + (1 - C) * f * sinAlpha *
                     (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
    if (!std::isfinite(lambda)) break;
    if (std::fabs(lambda - previous) <= 5e-14) {
      converged = true;
      break;
    }
  }
  if (!converged) throw EGeoMathErr(QStringLiteral("Distance calculation did not converge"));

  // A and B come from the k1 form of the series in u2, and the distance is b * A * (sigma -
  // deltaSigma).
  const double u2 = cos2Alpha * ep2;
  const double r = std::sqrt(1 + u2);
  const double k1 = (r - 1) / (r + 1);
  const double A = (1 + k1 * k1 / 4) / (1 - k1);
  const double B = k1 * (1 - 3 * k1 * k1 / 8);
  const double deltaSigma =
      B * sinSigma *
      (cos2SigmaM + B / 4 *
                        (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                         B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
  return b * A * (sigma - deltaSigma);
}

double GroundDistance(int code, const TMapXY& P1, const TMapXY& P2) {
  // Non-geographic systems use the straight-line distance in their own units.
  if (!IsGeogCoordSystem(code)) return std::hypot(P2.X - P1.X, P2.Y - P1.Y);
  try {
    // Clamping to 89 degrees keeps both latitudes inside VincentyDistance's pole limit.
    const double lat1 = std::clamp(P1.Y, -89.0, 89.0), lat2 = std::clamp(P2.Y, -89.0, 89.0);
    const double dL = std::fabs(P2.X - P1.X) * kDegToRad;
    double d = dL != 0 ? VincentyDistance(lat1 * kDegToRad, lat2 * kDegToRad, dL) : 0;
    // Under 500 km, and when both points fall in the same MGA94 zone, the grid distance replaces
    // the ellipsoidal one. For example, points 3 degrees of longitude apart across a zone boundary
    // keep the Vincenty value. The zone 50 passed in is not read on the geographic-to-MGA94 paths,
    // and the calls change the process-wide ellipsoid.
    if (d < 500000) {
      double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
      int z1 = 0, z2 = 0;
      ConvertCoords(code, mcMGA94, e1, n1, z1, P1.X, lat1, 50);
      ConvertCoords(code, mcMGA94, e2, n2, z2, P2.X, lat2, 50);
      if (z1 == z2) d = std::hypot(e2 - e1, n2 - n1);
    }
    if (!std::isfinite(d)) return kFarAway;
    return d;
  } catch (const std::exception&) {
    return kFarAway;
  }
}

double GroundExtent(int code, const TMapRect& Rect) {
  // For geographic rectangles the east-west width changes with latitude, so the largest of the
  // top, bottom and middle widths is returned.
  const double mid = (Rect.North + Rect.South) / 2;
  const double top = GroundDistance(code, {Rect.West, Rect.North}, {Rect.East, Rect.North});
  const double bottom = GroundDistance(code, {Rect.West, Rect.South}, {Rect.East, Rect.South});
  const double middle = GroundDistance(code, {Rect.West, mid}, {Rect.East, mid});
  return std::max({top, bottom, middle});
}

void GroundRectSize(int code, const TMapRect& Rect, double& Width, double& Height) {
  const double midY = (Rect.North + Rect.South) / 2, midX = (Rect.West + Rect.East) / 2;
  // The width is measured along the middle latitude and the height along the middle meridian.
  Width = GroundDistance(code, {Rect.West, midY}, {Rect.East, midY});
  Height = GroundDistance(code, {midX, Rect.North}, {midX, Rect.South});
}

}  // namespace trevanix
