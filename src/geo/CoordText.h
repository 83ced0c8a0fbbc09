#pragma once
// Texts of angles and positions.

#include <QString>
#include <optional>

namespace trevanix {

// Angle display modes: 0 degrees, minutes and seconds (three decimals), 1 decimal degrees,
// 2 degrees and decimal minutes; any other value counts as 0.
// One angle without hemisphere letter; "<invalid>" when it cannot be written.
QString FormatAngle(int Mode, double Value);
// One angle of its magnitude followed by "E"/"W" (longitude) or "N"/"S" (latitude).
QString FormatLatLong(bool IsLongitude, int Mode, double Value);

}  // namespace trevanix

#include "geo/CoordSystems.h"

#include <QList>

namespace trevanix {

// A whole position with captions ("North: ...  East: ...", "Latitude: ...  Longitude: ...").
QString FormatCoord(int System, const TMapXY& Point, int Mode);
// The text of a GPS fix: its source, then the position as FormatCoord writes it with degrees,
// minutes and seconds but without captions on latitude and longitude
// ("GPS: 35° 18' 0.000"S  149°  6' 0.000"E", "GPS North: 6098000.0  East: 692000.0").
// Point holds the fix's longitude (or easting) and latitude (or northing) in System.
QString FormatLogPoint(int System, const QString& Source, const TMapXY& Point);
// A position converted from one system into another, as two texts (X text, Y text).
void FormatCoordPair(int From, int To, double X, double Y, int Zone, int Mode, QString& XText, QString& YText);
// "(N1N, W1E .. S1N, E1E)" of a rectangle converted into a geographic system.
QString FormatRect(const TMapRect& Rect, int From, int To);
// Degrees and minutes packed as one number, ddmm.mmm (whole degrees × 100 + minutes), the
// form of Magellan units' positions and waypoint files: 2730.5 is 27° 30.5'. The magnitude
// only; the hemisphere letter gives the sign. Nothing for a value that is negative, not
// finite, or whose minutes reach 60.
std::optional<double> DdmmToDegrees(double ddmm);
// The reverse: the ddmm.mmm number of a magnitude in degrees, with minutes rounded to three
// decimals (a rounding to 60 minutes carries into the degrees).
double DegreesToDdmm(double degrees);

// Degrees, minutes and seconds texts -> decimal degrees; ECoordsError "Coordinate ... is invalid!".
double ParseDMS(const QString& Deg, const QString& Min, const QString& Sec);

// The coordinate system sets of the pickers (bit n = code n).
constexpr int kGridSystemSet = 772;       // AMG84, MGA94, NZMG
constexpr int kDatumSet = 24;             // WGS84, GDA94
constexpr int kConversionToolSet = 380;   // AMG84, WGS84, GDA94, AGD66, AGD84, MGA94
// The codes of a set in list order, and the index a list of them starts on (the default
// coordinate system when listed, else the first).
QList<int> CoordSystemsOfSet(int set);
int DefaultCoordSystemIndex(int set);

// The geographic fields of the coordinate entry dialog. List formats: 0 degrees, minutes and
// seconds; 1 degrees and decimal minutes; 2 decimal degrees.
QString LatitudeTemplate(int listFormat);
QString LongitudeTemplate(int listFormat);
// Reads the magnitudes out of the field texts written in a list format; false when a field
// holds nothing but template characters.
bool ReadGeoFields(int listFormat, const QString& latText, const QString& lonText, double& lat, double& lon);
// Writes magnitudes into field texts of a list format, rounding the last unit shown. With
// `filled` every digit position of the template is written (zeros rather than blanks), the
// form a masked entry field takes.
void WriteGeoFields(int listFormat, double lat, double lon, QString& latText, QString& lonText, bool filled = false);

}  // namespace trevanix
