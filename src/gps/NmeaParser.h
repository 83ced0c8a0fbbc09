#pragma once
// The NMEA 0183 sentence engine of the receiver: bytes in, events out, no I/O.
//
// Feed() cuts the bytes into sentences ("$" ... LF, with or without the CR before the LF),
// checks each checksum, splits the fields and hands the sentence to the handler of its id.
// Handlers run only when someone listens (an event is assigned), and report through the
// events below. The class keeps what the sentences build up over time: the satellite table
// of a GSV sequence, the used-in-fix flags of GSA, the route of RTE/WPL, the last bearings
// of BOD, and the status bookkeeping that TGPS reports.

#include "gps/GPSTypes.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trevanix {

using TStatusEvent = std::function<void(TNMEAStatus Status)>;
using TPositionEvent = std::function<void(double FixTime, double Latitude, double Longitude, TGPSQuality Quality,
                                          int SatCount, double HDOP, double Altitude, double GeodidHeight)>;
using TSatteliteDataEvent = std::function<void(int SatCount, const TSatteliteTable& SatteliteData)>;
using TBearingEvent = std::function<void(double BearingTrue, double BearingMag, const QString& NameOrigin,
                                         const QString& NameDest, bool Valid)>;
using TActiveRouteEvent = std::function<void(int RouteNo, TWaypointList& Waypoints)>;
using TNavigationInfoEvent =
    std::function<void(bool Warning, bool Arrived, double CTE, const QString& OriginWaypoint,
                       const QString& DestWaypoint, double DestLat, double DestLon, double RangeDest,
                       double BearingDest, double Velocity)>;
using TMinGPSDataEvent = std::function<void(bool Warning, double FixDateTime, double Latitude, double Longitude,
                                            double Speed, double Course, double MagVariation)>;
using TGeoPositionEvent = std::function<void(bool Valid, double FixTime, double Latitude, double Longitude)>;
using TDOPEvent = std::function<void(bool AutoSelect, bool Fix3D, double PDOP, double HDOP, double VDOP)>;
using TBearingDistanceEvent =
    std::function<void(double Time, const QString& Waypoint, double Latitude, double Longitude,
                       double BearingTrue, double BearingMag, double Distance)>;
using TUnhandledEvent = std::function<void(const QString& Talker, const QString& ID, const QStringList& Data)>;
// Every position sentence (GGA, RMC, GLL) as decoded, including what it left empty.
using TFixEvent = std::function<void(const TNmeaFix& Fix)>;

class TNmeaParser {
public:
  // The longest unfinished sentence kept between two reads; longer text is dropped.
  static constexpr size_t kMaxPending = 1024;
  // Fields after the address that a sentence may carry; the rest are dropped.
  static constexpr int kMaxFields = 62;
  // Waypoint names an RTE sequence may collect before it is abandoned.
  static constexpr int kMaxRouteNames = 1000;

  TNmeaParser();
  virtual ~TNmeaParser();
  TNmeaParser(const TNmeaParser&) = delete;
  TNmeaParser& operator=(const TNmeaParser&) = delete;

  // Cuts the bytes into sentences and handles every complete one. An unfinished sentence
  // waits for the next call.
  void Feed(const char* data, size_t size);
  void Feed(std::string_view bytes) { Feed(bytes.data(), bytes.size()); }
  // Forgets an unfinished sentence and the sequences in progress (on open and close).
  void ResetFraming();

  // Units of reported speeds and distances (they arrive in knots and nautical miles).
  TSpeedUnit SpeedUnit = suKm;
  TDistanceUnit DistanceUnit = duKm;
  // Added to every reported time (days); TGPS keeps it at the local time-zone offset.
  double LocalOffset = 0;

  TPositionEvent OnPosition;
  TSatteliteDataEvent OnSatteliteData;
  TBearingEvent OnBearing;
  TActiveRouteEvent OnActiveRoute;
  TNavigationInfoEvent OnNavigationInfo;
  TMinGPSDataEvent OnMinGPSData;
  TGeoPositionEvent OnGeoPosition;
  TDOPEvent OnDOP;
  TBearingDistanceEvent OnBearingDistance;
  TUnhandledEvent OnUnhandled;
  TFixEvent OnFix;

  // Waypoints of the active route: RTE sequences set the names, WPL sentences the positions.
  TWaypointList GarminUSBWaypointsList;

  void RegisterSatelliteView(TSatelliteView* view);
  void UnregisterSatelliteView(TSatelliteView* view);
  void ClearSatelliteViews();

  const TSatteliteTable& Satellites() const { return satellites_; }
  bool UsedInFix(int satelliteNumber) const;

  // Fires every data event with cleared values, then clears every registered view.
  void FireClearedEvents();

  // Status bookkeeping: what the sentences set, and what TGPS reports.
  TNMEAStatus CurrentStatus = nsPortClosed;
  TNMEAStatus ReportedStatus = nsPortClosed;
  bool ReportPending = false;
  // Sentences that passed the checksum test since the parser was made.
  uint64_t CheckedSentences() const { return checkedSentences_; }

protected:
  // A sentence whose id has no handler (and every proprietary sentence). Talker is the
  // first two characters of the address, ID the rest; Data holds the fields.
  virtual void HandleOtherSentence(std::string_view Talker, std::string_view ID,
                                   std::span<const std::string_view> Data);

private:
  void HandleSentence(std::string_view body);
  void Dispatch(std::string_view address, std::span<const std::string_view> f);
  void MarkHandled();

  bool HandleGGA(std::span<const std::string_view> f);
  // The position handlers return false for a bad sentence (its status bookkeeping is skipped).
  bool HandleRMC(std::span<const std::string_view> f);
  bool HandleGLL(std::span<const std::string_view> f);
  void HandleGSA(std::span<const std::string_view> f);
  void HandleGSV(std::span<const std::string_view> f);
  void HandleRMB(std::span<const std::string_view> f);
  bool HandleBOD(std::span<const std::string_view> f);
  void HandleBWC(std::span<const std::string_view> f);
  void HandleRTE(std::span<const std::string_view> f);
  void HandleWPL(std::span<const std::string_view> f);

  std::string pending_;    // the unfinished sentence, from its "$"
  std::string joined_;     // scratch: pending text + the rest of it from a new read
  uint64_t checkedSentences_ = 0;

  TSatteliteTable satellites_{};
  std::array<bool, kSatelliteSlots> usedInFix_{};
  int gsvCounter_ = 0;
  int rteExpected_ = 0;
  double lastBearingTrue_ = 0, lastBearingMag_ = 0;
  std::vector<TSatelliteView*> views_;
};

// Pieces of the sentence engine, exposed for the tools and the tests.
namespace nmea {
// The checksum text of a sentence body (the text between "$" and "*"): two upper-case hex
// digits. Received sentences may give them in lower case too.
std::string Checksum(std::string_view body);
// "$" + body + "*" + checksum: a sentence ready to send (without CR LF).
QString WithChecksum(QStringView body);
// ddmm.mmmm and its hemisphere letter; false when a field is empty, the value is not digits
// with at most one point, its minutes reach 60 or it lies beyond 90 (latitude, negativeLetter
// 'S') or 180 degrees (longitude).
bool ParseCoordinate(std::string_view value, std::string_view hemisphere, char negativeLetter, double& degrees);
// hhmmss[.f...]; Valid false when the field is too short or not a time.
TNmeaTime ParseTime(std::string_view field);
}  // namespace nmea

}  // namespace trevanix
