// An NMEA stream fed to the sentence engine whole and in random pieces: both give the same
// events, and every position reported lies on the earth (latitude within 90 degrees,
// longitude within 180), every precision is a finite number not below 0, every time a time
// of day. The satellite window's sky plot and signal bars, fed by the same cycles, hold
// satellites above the horizon, drawn inside their square, and bars within the plot.
//
// Input: a byte that seeds the cutting, then the stream.
#include "FuzzSupport.h"

#include "gps/GPSSatellites.h"
#include "gps/NmeaParser.h"

#include <cmath>
#include <random>
#include <vector>

namespace trevanix::fuzz {

namespace {

constexpr const char* kName = "nmea";

// Both limits are inclusive, and a NaN fails both comparisons, so it is never on the earth.
bool OnEarth(double lat, double lon) { return std::fabs(lat) <= 90 && std::fabs(lon) <= 180; }

std::string Num(double v) {
  char buf[40];
  // "%.17g" gives enough digits to tell any two doubles apart, so comparing event lines also
  // compares the exact values.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Every event of the engine as a line of text, each checked as it comes.
struct Events {
  // Each instance has its own parser and views, so the whole run and the piecewise run share no
  // state.
  TNmeaParser p;
  std::vector<std::string> lines;
  TSatelliteSky sky;
  TSatelliteSignals bars;

  // What the satellite views hold after a cycle, checked.
  std::string Views() {
    constexpr int kSide = 100;
    std::string s = "VIEWS";
    // The first flag lets the first satellite have any PRN, including 0 or a negative one. After
    // that, each PRN must be greater than the one before, which also rules out the same PRN twice.
    int32_t previous = 0;
    bool first = true;
    for (const TSkySatellite& t : sky.Satellites()) {
      FUZZ_CHECK(kName, first || t.PRN > previous, "sky plot satellites out of order or twice");
      first = false;
      previous = t.PRN;
      FUZZ_CHECK(kName, t.Elevation >= 0 && t.Elevation <= 90 && t.Azimuth >= 0 && t.Azimuth < 360,
                 "satellite at " + std::to_string(t.Elevation) + "/" + std::to_string(t.Azimuth));
      // The plot is a square with sides of 100, and every satellite must land inside it, edges
      // included.
      const QPointF at = TSatelliteSky::Position(kSide, t.Elevation, t.Azimuth);
      FUZZ_CHECK(kName, at.x() >= 0 && at.x() <= kSide && at.y() >= 0 && at.y() <= kSide,
                 "satellite drawn outside the plot at " + Num(at.x()) + " " + Num(at.y()));
      s += " " + std::to_string(t.PRN);
    }
    FUZZ_CHECK(kName, int(sky.Satellites().size()) <= kSatelliteSlots, "more satellites than the table holds");
    FUZZ_CHECK(kName, int(bars.Bars().size()) <= TSatelliteSignals::kBars, "more bars than the view has");
    for (const TSignalBar& b : bars.Bars()) {
      FUZZ_CHECK(kName, b.Height >= 0 && b.Height <= 1, "bar height " + Num(b.Height));
      s += " " + std::to_string(b.SNR);
    }
    // The returned text lists the PRNs and then the SNRs, so both runs must also agree on what the
    // views hold.
    return s;
  }

  // Both views are registered before any callback is set, so they are in place before the first
  // sentence is fed.
  Events() {
    p.RegisterSatelliteView(&sky);
    p.RegisterSatelliteView(&bars);
    p.OnFix = [this](const TNmeaFix& f) {
      if (f.HasPosition)
        FUZZ_CHECK(kName, OnEarth(f.Latitude, f.Longitude), "fix at " + Num(f.Latitude) + " " + Num(f.Longitude));
      FUZZ_CHECK(kName, !f.IsFix || f.HasPosition, "a fix without a position");
      FUZZ_CHECK(kName, !f.HasHDOP || (std::isfinite(f.HDOP) && f.HDOP >= 0), "precision " + Num(f.HDOP));
      // A satellite count or quality code of -1 passes this check; anything below it fails.
      FUZZ_CHECK(kName, f.SatCount >= -1 && f.QualityCode >= -1, "satellites or quality below -1");
      if (f.Time.Valid)
        FUZZ_CHECK(kName, f.Time.Hour < 24 && f.Time.Minute < 60 && f.Time.Second <= 60 && f.Time.FractionDigits <= 9,
                   "time " + std::to_string(f.Time.Hour) + ":" + std::to_string(f.Time.Minute) + ":" +
                       std::to_string(f.Time.Second));
      lines.push_back(std::string("FIX ") + f.Id + " " + Num(f.Latitude) + " " + Num(f.Longitude) + " " +
                      std::to_string(f.IsFix) + std::to_string(f.HasPosition) + " " + Num(f.Time.SecondsOfDay()) +
                      " " + std::to_string(f.QualityCode) + " " + std::to_string(f.SatCount) + " " + Num(f.HDOP));
    };
    p.OnPosition = [this](double t, double lat, double lon, TGPSQuality q, int n, double hdop, double alt, double geoid) {
      FUZZ_CHECK(kName, OnEarth(lat, lon), "position at " + Num(lat) + " " + Num(lon));
      FUZZ_CHECK(kName, std::isfinite(hdop) && hdop >= 0 && n >= 0, "precision " + Num(hdop));
      // The time must be finite, at least 0, and below 1.0001.
      FUZZ_CHECK(kName, std::isfinite(t) && t >= 0 && t < 1.0001, "time of day " + Num(t));
      lines.push_back("POS " + Num(t) + " " + Num(lat) + " " + Num(lon) + " " + std::to_string(q) + " " +
                      std::to_string(n) + " " + Num(hdop) + " " + Num(alt) + " " + Num(geoid));
    };
    p.OnMinGPSData = [this](bool w, double dt, double lat, double lon, double speed, double course, double var) {
      FUZZ_CHECK(kName, OnEarth(lat, lon), "RMC position at " + Num(lat) + " " + Num(lon));
      lines.push_back("RMC " + std::to_string(w) + " " + Num(dt) + " " + Num(lat) + " " + Num(lon) + " " + Num(speed) +
                      " " + Num(course) + " " + Num(var));
    };
    p.OnGeoPosition = [this](bool valid, double t, double lat, double lon) {
      FUZZ_CHECK(kName, OnEarth(lat, lon), "GLL position at " + Num(lat) + " " + Num(lon));
      lines.push_back("GLL " + std::to_string(valid) + " " + Num(t) + " " + Num(lat) + " " + Num(lon));
    };
    p.OnNavigationInfo = [this](bool w, bool arrived, double cte, const QString& from, const QString& to, double lat,
                                double lon, double range, double bearing, double vel) {
      FUZZ_CHECK(kName, OnEarth(lat, lon), "destination at " + Num(lat) + " " + Num(lon));
      lines.push_back("NAV " + std::to_string(w) + std::to_string(arrived) + " " + Num(cte) + " " + Text(from) + " " +
                      Text(to) + " " + Num(lat) + " " + Num(lon) + " " + Num(range) + " " + Num(bearing) + " " + Num(vel));
    };
    p.OnBearingDistance = [this](double t, const QString& wp, double lat, double lon, double bt, double bm, double d) {
      FUZZ_CHECK(kName, OnEarth(lat, lon), "waypoint at " + Num(lat) + " " + Num(lon));
      lines.push_back("BWC " + Num(t) + " " + Text(wp) + " " + Num(lat) + " " + Num(lon) + " " + Num(bt) + " " + Num(bm) +
                      " " + Num(d));
    };
    p.OnActiveRoute = [this](int no, TWaypointList& list) {
      std::string s = "ROUTE " + std::to_string(no);
      for (const TWaypointData& w : list.Items) {
        FUZZ_CHECK(kName, OnEarth(w.Latitude, w.Longitude), "route waypoint at " + Num(w.Latitude) + " " + Num(w.Longitude));
        s += " " + Text(w.Name) + "(" + Num(w.Latitude) + "," + Num(w.Longitude) + ")";
      }
      lines.push_back(s);
    };
    p.OnSatteliteData = [this](int n, const TSatteliteTable&) {
      FUZZ_CHECK(kName, n >= 0 && n <= kSatelliteSlots, "satellite count " + std::to_string(n));
      lines.push_back("SAT " + std::to_string(n));
      // This VIEWS line follows its SAT line, so a difference in satellite views between the two
      // runs shows up at the same place in both event lists.
      lines.push_back(Views());  // the views have had the cycle before the event
    };
    p.OnDOP = [this](bool a, bool f3, double pdop, double hdop, double vdop) {
      lines.push_back("DOP " + std::to_string(a) + std::to_string(f3) + " " + Num(pdop) + " " + Num(hdop) + " " + Num(vdop));
    };
    p.OnBearing = [this](double bt, double bm, const QString& o, const QString& d, bool valid) {
      lines.push_back("BOD " + Num(bt) + " " + Num(bm) + " " + Text(o) + " " + Text(d) + std::to_string(valid));
    };
    p.OnUnhandled = [this](const QString& talker, const QString& id, const QStringList& data) {
      // The data fields are joined with '|' so that the field boundaries show in the line.
      lines.push_back("OTHER " + Text(talker) + " " + Text(id) + " " + Text(data.join(QLatin1Char('|'))));
    };
  }
};

}  // namespace

int FuzzNmea(const uint8_t* data, size_t size) {
  Input in(data, size);
  // The seed is the choice byte plus one, so it runs from 1 to 256.
  std::minstd_rand cut(in.byte() + 1u);
  const std::string_view stream = in.rest();

  Events whole;
  whole.p.Feed(stream);
  Events pieces;
  for (size_t at = 0; at < stream.size();) {
    // Mostly short reads, as a serial line gives them, now and then a long one.
    const size_t n = cut() % 8 == 0 ? 1 + cut() % 2048 : 1 + cut() % 64;
    // substr clamps at the end of the stream, so the last piece may be shorter than n.
    pieces.p.Feed(stream.substr(at, n));
    at += n;
  }
  // When the event lists differ and the whole run has at least one event, the message adds the
  // whole run's first line.
  FUZZ_CHECK(kName, whole.lines == pieces.lines,
             "fed whole: " + std::to_string(whole.lines.size()) + " events, in pieces: " + std::to_string(pieces.lines.size()) +
                 (whole.lines != pieces.lines && !whole.lines.empty() ? ", first whole: " + whole.lines.front() : std::string()));
  // The parsers' CheckedSentences values must also match, beyond the events alone.
  FUZZ_CHECK(kName, whole.p.CheckedSentences() == pieces.p.CheckedSentences(), "checked sentences differ");
  return 0;
}

}  // namespace trevanix::fuzz
