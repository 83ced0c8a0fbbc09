#pragma once
// Value types shared by the NMEA receiver and its consumers.
//
// Sign convention of the receiver: latitude is positive north; longitude is positive WEST
// and negative east, as the hemisphere letters arrive. Consumers that want east-positive
// longitudes negate the value.
//
// Date-times are days since 30 December 1899; the fraction is the time of day. A time
// without a date (GGA, GLL) is the fraction alone.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace trevanix {

enum TNMEAStatus : int {
  nsPortClosed = 0,        // closed, or opening failed
  nsPortOpen = 1,          // open, nothing received within Timeout
  nsReceiving = 2,         // bytes arrive, no sentence parsed
  nsUnparsedSentence = 3,  // a sentence with a good checksum but an id that is not parsed
  nsValidNMEA = 4,         // a parsed sentence
};

enum TGPSQuality : int { gqNoFix = 0, gqGPS = 1, gqDGPS = 2 };

enum TSpeedUnit : int { suKm = 0, suMiles = 1, suKnots = 2 };
enum TDistanceUnit : int { duKm = 0, duMiles = 1, duNm = 2 };

enum TCommParity : int { cpNone = 0, cpOdd = 1, cpEven = 2, cpMark = 3, cpSpace = 4 };

// Line indices: 0..8 the serial ports COM1..COM9, 9..12 the Garmin USB units 1..4.
enum TCommName : int {
  cnCOM1 = 0, cnCOM2, cnCOM3, cnCOM4, cnCOM5, cnCOM6, cnCOM7, cnCOM8, cnCOM9,
  cnUSB1, cnUSB2, cnUSB3, cnUSB4,
};

// Factor from knots to the speed unit, from nautical miles to the distance unit.
double SpeedFactor(TSpeedUnit unit);
double DistanceFactor(TDistanceUnit unit);

// One satellite in view.
struct TSatteliteData {
  int32_t PRN = 0;
  int32_t Elevation = 0;  // degrees
  int32_t Azimuth = 0;    // degrees
  int32_t SNR = 0;        // dB
  bool InUse = false;
  bool operator==(const TSatteliteData&) const = default;
};

inline constexpr int kSatelliteSlots = 32;
using TSatteliteTable = std::array<TSatteliteData, kSatelliteSlots>;

struct TWaypointData {
  QString Name;
  double Latitude = 0;
  double Longitude = 0;  // positive west
};

// Waypoints of the active route (filled by RTE and WPL sentences) or of a transfer.
struct TWaypointList {
  std::vector<TWaypointData> Items;
  int RouteNo = 0;
  bool Changed = true;
  QStringList PendingNames;  // names collected while an RTE sequence is incomplete
};

// A receiver of satellite tables (the sky plot and signal bars of the satellite window).
class TSatelliteView {
public:
  virtual ~TSatelliteView() = default;
  // Count is never more than the table holds.
  virtual void UpdateSatellites(int Count, const TSatteliteTable& Table) = 0;
};

// A time of day as the receiver sent it (hhmmss[.fff]), in UTC.
struct TNmeaTime {
  bool Valid = false;
  int Hour = 0, Minute = 0, Second = 0;
  uint32_t Fraction = 0;  // the digits after the point as an integer
  int FractionDigits = 0; // how many digits the receiver gave (0: none)
  double SecondsOfDay() const;
};

// One position sentence (GGA, RMC, GLL) decoded, with what it left empty.
struct TNmeaFix {
  char Id[4] = {0, 0, 0, 0};  // "GGA", "RMC" or "GLL"
  TNmeaTime Time;
  bool HasPosition = false;
  double Latitude = 0;
  double Longitude = 0;  // positive west
  int QualityCode = -1;  // GGA fix quality digit; -1 when empty or not a GGA
  int SatCount = -1;     // -1 when the sentence has none
  bool HasHDOP = false;
  double HDOP = 0;
  bool IsFix = false;    // the sentence reports a usable position
};

}  // namespace trevanix
