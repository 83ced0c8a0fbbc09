#pragma once
// Coordinate systems of maps, images and exchange files, and the one conversion between them.
// Positions are always X first, Y second: longitude then latitude, easting then northing.

#include <QString>
#include <cstdint>

namespace trevanix {

// One-byte code of a coordinate system, as stored with maps, images and views.
enum TMapCoordSystem : uint8_t {
  mcNone = 0,
  mcLoMetric = 1,  // page units of 0.1 mm
  mcAMG84 = 2,
  mcWGS84 = 3,
  mcGDA94 = 4,
  mcAGD66 = 5,
  mcAGD84 = 6,
  mcOneToOne = 7,  // plain, unconverted units
  mcMGA94 = 8,
  mcNZMG = 9,
  mcUTM = 10,
};

struct TMapXY {
  double X = 0, Y = 0;
};

// West (left X), North (top Y), East (right X), South (bottom Y); Y grows northwards.
struct TMapRect {
  double West = 0, North = 0, East = 0, South = 0;
};

// Sets (any code above 15 lies outside every set).
bool IsGridCoordSystem(int code);  // mcLoMetric, mcAMG84, mcMGA94, mcNZMG
bool IsGeogCoordSystem(int code);  // mcWGS84, mcGDA94, mcAGD66, mcAGD84
bool CoordSystemHasZone(int code);  // mcAMG84, mcMGA94, mcUTM

// The coordinate system of newly created maps (mcWGS84).
TMapCoordSystem DefaultCoordSystem();
void SetDefaultCoordSystem(TMapCoordSystem code);

// "WGS84", "MGA94", ...; "<None>" for mcNone. ECoordsError "Unknown coordinate system #N" above 9.
QString CoordSystemName(int code);
// Trimmed, case-insensitive; ECoordsError "Unknown coordinate system \"TEXT\"" otherwise.
TMapCoordSystem CoordSystemFromName(const QString& text);

// The selected ellipsoid of the transverse Mercator routines (process-wide).
void SetCoordSystem(int code);   // ECoordsError "SetCoordSystem: NAME is not ellipsoid"
void SelectCoordSet(int set);    // 0 none, 1 WGS84, 2 GRS80, 3 ANS; EGeoMathErr "Unsupported CoordSet"

// Zone of a longitude: Trunc((lon + 186) / 6); central meridian of a zone: 6 zone - 183.
int ZoneOfLongitude(double lon);
double CentralMeridian(int zone);

// Redfearn's series on the selected ellipsoid. The forward routines return 0, 0 (and zone 0)
// for a longitude or latitude outside [-360, 360].
void GeoToGrid(double& E, double& N, double& Zone, double Lon, double Lat);
void GeoToGridInZone(double& E, double& N, double Lon, double Lat, int Zone);
void GridToGeo(double& Lon, double& Lat, double E, double N, int Zone);

// Moves an MGA94 or AMG84 position into another zone of the same grid.
void GridToZone(int system, double& E, double& N, int& Zone, int wantZone);

// Datum shifts in place (degrees, metres).
void AGD84ToWGS84(double& Lon, double& Lat, double& Height);
void WGS84ToAGD84(double& Lon, double& Lat, double& Height);
// AGD66 (Australian National Spheroid) onto WGS84 by the national seven-parameter shift.
void AGD66ToWGS84(double& Lon, double& Lat, double& Height);
void NZGD49ToWGS84(double& Lon, double& Lat, double& Height);
void WGS84ToNZGD49(double& Lon, double& Lat, double& Height);

// New Zealand Map Grid on WGS84 positions (through PROJ).
void NZMGForward(double& E, double& N, double Lon, double Lat);
void NZMGInverse(double& Lon, double& Lat, double E, double N);

// The central conversion. InZone is used where the input is a zoned grid; Zone receives the
// zone of a zoned grid result and is left alone otherwise.
void ConvertCoords(int From, int To, double& X, double& Y, int& Zone, double InX, double InY, int InZone);
// Converts (West, North) and (East, South); Zone is that of the second corner.
void ConvertRect(int From, const TMapRect& Rect, int To, int InZone, TMapRect& Out, int& Zone);

void ValidateGeoPoint(int code, double Lon, double Lat);
void ValidateMapRect(int code, const TMapRect& Rect);

// A system with its zone for messages: "MGA94 zone 55", "WGS84".
QString CoordSystemText(int code, int zone);
// Raises ECoordsError unless the position lies inside the valid range of its system, where
// converting it and converting the result back gives the position again:
// - geographic systems: the ranges of ValidateGeoPoint;
// - MGA94 and AMG84: a zone of a longitude from -180.1 to 180.1 (0 to 61), the northing between the poles, the easting within
//   1100 km of the central meridian, and the geographic position (the grid's own ellipsoid)
//   between 80 degrees south and 84 north and within 9 degrees of longitude of the central
//   meridian, where the series forward and inverse agree to a few millimetres;
// - NZMG: the geographic position between 30 and 51 degrees south and 160 degrees east and
//   170 degrees west, where the grid's polynomial and its inverse agree to a few centimetres;
// - every system: finite values.
// The message for grids: "X Y lies outside the valid range for MGA94 zone 55".
void ValidatePosition(int code, double X, double Y, int zone);
// Raises ECoordsError unless a conversion's result is sound: it lies inside the valid range
// of its system, and in the same place as the input, that is, their geographic positions
// (each on its own datum) lie within 1 km of each other. Datum shifts move a position a few
// hundred metres; a result farther away comes from a formula used outside its range, which
// folds the position onto another place (a longitude far from New Zealand put through the
// New Zealand grid lands in New Zealand). The message is that of ValidatePosition for the
// result. The input is taken as checked already.
void ValidateConversion(int from, double inX, double inY, int inZone, int to, double X, double Y, int zone);

double MetresToUnits(int code, double metres);
double GroundDistance(int code, const TMapXY& P1, const TMapXY& P2);
double VincentyDistance(double Lat1, double Lat2, double DeltaLon);  // radians in, metres out
double GroundExtent(int code, const TMapRect& Rect);
void GroundRectSize(int code, const TMapRect& Rect, double& Width, double& Height);

}  // namespace trevanix
