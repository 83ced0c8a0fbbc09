// Sentences as receivers send them, through the sentence engine, into events.
#include "gps/NmeaParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace trevanix {
namespace {

// Events become text so each case compares as one string. F fixes the number of decimals, while G
// uses %g, so whole values print bare, as in alt=0 and course=360.
std::string F(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v + 0.0);  // + 0.0: no "-0"
  return buf;
}
std::string G(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v + 0.0);
  return buf;
}
// Times arrive as fractions of a day, so multiplying by 86400 gives seconds of the day. 12:35:19
// becomes 45319.000.
std::string Seconds(double days) { return F(days * 86400.0, 3); }

// Every event of the engine, written as one line of text.
struct Recorder {
  TNmeaParser p;
  std::vector<std::string> events;

  Recorder() {
    // Called for GGA, and with zeros when a GGA does not parse.
    p.OnPosition = [this](double t, double lat, double lon, TGPSQuality q, int n, double hdop, double alt,
                          double geoid) {
      events.push_back("POS t=" + Seconds(t) + " lat=" + F(lat, 6) + " lon=" + F(lon, 6) + " q=" +
                       std::to_string(q) + " n=" + std::to_string(n) + " hdop=" + G(hdop) + " alt=" + G(alt) +
                       " geoid=" + G(geoid));
    };
    p.OnMinGPSData = [this](bool w, double dt, double lat, double lon, double speed, double course, double var) {
      // The whole part of the RMC date-time counts days and the fraction is the time of day, so
      // each is printed on its own.
      const double day = double(int64_t(dt));
      events.push_back("RMC w=" + std::to_string(w) + " day=" + F(day, 0) + " t=" + Seconds(dt - day) +
                       " lat=" + F(lat, 6) + " lon=" + F(lon, 6) + " speed=" + F(speed, 4) + " course=" +
                       G(course) + " var=" + G(var));
    };
    p.OnGeoPosition = [this](bool valid, double t, double lat, double lon) {
      events.push_back("GLL v=" + std::to_string(valid) + " t=" + Seconds(t) + " lat=" + F(lat, 6) +
                       " lon=" + F(lon, 6));
    };
    // Asks the parser, from inside the callback, which of the PRNs 0 to 31 the latest GSA marked
    // as used.
    p.OnDOP = [this](bool autoSel, bool fix3d, double pdop, double hdop, double vdop) {
      std::string used;
      for (int i = 0; i < 32; ++i)
        if (p.UsedInFix(i)) used += (used.empty() ? "" : ",") + std::to_string(i);
      events.push_back("DOP a=" + std::to_string(autoSel) + " 3d=" + std::to_string(fix3d) + " p=" + G(pdop) +
                       " h=" + G(hdop) + " v=" + G(vdop) + " used=" + used);
    };
    // Only the first n table entries belong to the report. InUse reflects an earlier GSA.
    p.OnSatteliteData = [this](int n, const TSatteliteTable& t) {
      std::string s = "SAT n=" + std::to_string(n);
      for (int i = 0; i < n; ++i) {
        const TSatteliteData& d = t[size_t(i)];
        s += " " + std::to_string(d.PRN) + "/" + std::to_string(d.Elevation) + "/" + std::to_string(d.Azimuth) +
             "/" + std::to_string(d.SNR) + (d.InUse ? "/U" : "/-");
      }
      events.push_back(s);
    };
    p.OnBearing = [this](double bt, double bm, const QString& origin, const QString& dest, bool valid) {
      events.push_back("BEAR t=" + G(bt) + " m=" + G(bm) + " origin=" + origin.toStdString() +
                       " dest=" + dest.toStdString() + " valid=" + std::to_string(valid));
    };
    p.OnNavigationInfo = [this](bool w, bool arrived, double cte, const QString& from, const QString& to,
                                double lat, double lon, double range, double bearing, double vel) {
      events.push_back("NAV w=" + std::to_string(w) + " arr=" + std::to_string(arrived) + " cte=" + F(cte, 4) +
                       " from=" + from.toStdString() + " to=" + to.toStdString() + " lat=" + F(lat, 6) +
                       " lon=" + F(lon, 6) + " range=" + F(range, 4) + " brg=" + G(bearing) + " vel=" + F(vel, 4));
    };
    p.OnBearingDistance = [this](double t, const QString& wp, double lat, double lon, double bt, double bm,
                                 double d) {
      events.push_back("BWC t=" + Seconds(t) + " wp=" + wp.toStdString() + " lat=" + F(lat, 6) + " lon=" +
                       F(lon, 6) + " bt=" + G(bt) + " bm=" + G(bm) + " d=" + G(d));
    };
    // Each waypoint's position is 0 until a WPL with its name supplies one.
    p.OnActiveRoute = [this](int no, TWaypointList& list) {
      std::string s = "ROUTE " + std::to_string(no) + ":";
      for (const TWaypointData& w : list.Items)
        s += " " + w.Name.toStdString() + "(" + F(w.Latitude, 6) + "," + F(w.Longitude, 6) + ")";
      events.push_back(s);
    };
    // Fields are joined with '|', so an empty field shows as two bars.
    p.OnUnhandled = [this](const QString& talker, const QString& id, const QStringList& data) {
      events.push_back("OTHER " + talker.toStdString() + " " + id.toStdString() + " " +
                       data.join('|').toStdString());
    };
  }
};

struct Case {
  const char* name;
  // Chunks are the line's reads; a sentence may span them.
  std::vector<std::string> chunks;  // fed one after the other, as reads of the line
  std::vector<std::string> expected;
};

// 4807.038 N is 48 + 7.038/60 = 48.1173. 01131.000 E is 11 + 31/60, negated to -11.516667.
const std::string kGGA = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
const std::string kGGAEvent = "POS t=45319.000 lat=48.117300 lon=-11.516667 q=1 n=8 hdop=0.9 alt=545.4 geoid=46.9";
// 4916.45 N is 49 + 16.45/60 = 49.274167. 12311.12 W is 123.185333, kept positive. 225444 is
// 22*3600 + 54*60 + 44 = 82484 s.
const std::string kGLL = "$GPGLL,4916.45,N,12311.12,W,225444,A,*1D";
const std::string kGLLEvent = "GLL v=1 t=82484.000 lat=49.274167 lon=123.185333";

// Distances and speeds come out converted from nautical units at 1.852 per knot or mile. The RMC
// speed 22.4 becomes 41.4848, and the RMB range 1.3 becomes 2.4076, its velocity 0.5 becomes
// 0.9260, and its cross-track 0.66 L becomes -1.2223, negative for left. GGA quality 4 reports as
// 2. A BOD that repeats its predecessor fires nothing, and empty bearings report 1000 with
// valid=0.
const std::vector<Case> kCases = {
    // Positions: north/east, south/west, and the sign convention (east negative, west positive).
    {"gga_north_east", {kGGA + "\r\n"}, {kGGAEvent}},
    {"gga_gn_south_west_fraction",
     {"$GNGGA,092750.25,3158.3620,S,07150.9200,W,2,12,0.8,30.1,M,-20.5,M,1.2,0031*4C\r\n"},
     {"POS t=34070.250 lat=-31.972700 lon=71.848667 q=2 n=12 hdop=0.8 alt=30.1 geoid=-20.5"}},
    {"gga_empty_altitude_is_still_a_fix",
     {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,,M,,M,,*7C\r\n"},
     {"POS t=45319.000 lat=48.117300 lon=-11.516667 q=1 n=8 hdop=0.9 alt=0 geoid=0"}},
    {"gga_rtk_fixed_is_differential",
     {"$GPGGA,123519,4807.038,N,01131.000,E,4,08,0.9,545.4,M,46.9,M,,*42\r\n"},
     {"POS t=45319.000 lat=48.117300 lon=-11.516667 q=2 n=8 hdop=0.9 alt=545.4 geoid=46.9"}},
    {"gga_no_fix_empty_position",
     {"$GPGGA,123520,,,,,0,00,99.99,,,,,,*4F\r\n"},
     {"POS t=45320.000 lat=0.000000 lon=0.000000 q=0 n=0 hdop=99.99 alt=0 geoid=0"}},
    {"gga_garbage_number_gives_zeros",
     {"$GPGGA,123519,4807.038,N,01131.000,E,1,x8,0.9,545.4,M,46.9,M,,*0F\r\n"},
     {"POS t=0.000 lat=0.000000 lon=0.000000 q=0 n=0 hdop=0 alt=0 geoid=0"}},
    // Impossible positions and precisions make a bad sentence: GGA reports zeros, RMC and GLL nothing.
    {"gga_minutes_of_75",
     {"$GPGGA,010104,4875.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*40\r\n"},
     {"POS t=0.000 lat=0.000000 lon=0.000000 q=0 n=0 hdop=0 alt=0 geoid=0"}},
    {"gga_negative_hdop",
     {"$GPGGA,010106,4807.038,N,01131.000,E,1,08,-0.9,545.4,M,46.9,M,,*61\r\n"},
     {"POS t=0.000 lat=0.000000 lon=0.000000 q=0 n=0 hdop=0 alt=0 geoid=0"}},
    {"rmc_signed_longitude", {"$GPRMC,010107,A,4807.038,N,-1131.000,E,022.4,084.4,230394,003.1,W*7D\r\n"}, {}},
    {"gll_two_points", {"$GPGLL,49.16.45,N,12311.12,W,010108,A,*3A\r\n"}, {}},
    {"gll_valid_west_positive", {kGLL + "\r\n"}, {kGLLEvent}},
    {"gll_gl_talker_invalid",
     {"$GLGLL,0000.00,N,00000.00,E,000001.5,V,N*59\r\n"},
     {"GLL v=0 t=1.500 lat=0.000000 lon=0.000000"}},
    {"rmc_gb_talker_speed_and_west_variation",
     {"$GBRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*78\r\n"},
     {"RMC w=0 day=34416 t=45319.000 lat=48.117300 lon=-11.516667 speed=41.4848 course=84.4 var=3.1"}},
    {"rmc_south_east_status_a_v_empty",
     {"$GPRMC,081836,A,3751.65,S,14507.36,E,000.0,360.0,130998,011.3,E*62\r\n"
      "$GPRMC,081837,V,3751.65,S,14507.36,E,000.0,360.0,130998,011.3,E*74\r\n"
      "$GPRMC,081838,,3751.65,S,14507.36,E,000.0,360.0,130998,011.3,E*2D\r\n"},
     {"RMC w=0 day=36051 t=29916.000 lat=-37.860833 lon=-145.122667 speed=0.0000 course=360 var=-11.3",
      "RMC w=1 day=36051 t=29917.000 lat=-37.860833 lon=-145.122667 speed=0.0000 course=360 var=-11.3",
      "RMC w=1 day=36051 t=29918.000 lat=-37.860833 lon=-145.122667 speed=0.0000 course=360 var=-11.3"}},
    // Satellites: GSA marks those in use, GSV assembles the table over its messages.
    {"gsa_then_gsv_sequence",
     {"$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"
      "$GPGSV,3,1,10,04,40,083,46,05,17,308,41,09,07,344,39,12,22,228,45*73\r\n"
      "$GPGSV,3,2,10,24,71,150,,33,40,201,38,25,05,020,30,29,12,290,28*7B\r\n"
      "$GPGSV,3,3,10,31,60,100,44,02,10,045,22*7F\r\n"
      // the same last message with the signal id of newer receivers: no phantom satellite
      "$GPGSV,3,1,10,04,40,083,46,05,17,308,41,09,07,344,39,12,22,228,45*73\r\n"
      "$GPGSV,3,2,10,24,71,150,,33,40,201,38,25,05,020,30,29,12,290,28*7B\r\n"
      "$GPGSV,3,3,10,31,60,100,44,02,10,045,22,1*62\r\n"},
     {"DOP a=1 3d=1 p=2.5 h=1.3 v=2.1 used=4,5,9,12,24",
      "SAT n=10 4/40/83/46/U 5/17/308/41/U 9/7/344/39/U 12/22/228/45/U 24/71/150/0/U 33/40/201/38/- "
      "25/5/20/30/- 29/12/290/28/- 31/60/100/44/- 2/10/45/22/-",
      "SAT n=10 4/40/83/46/U 5/17/308/41/U 9/7/344/39/U 12/22/228/45/U 24/71/150/0/U 33/40/201/38/- "
      "25/5/20/30/- 29/12/290/28/- 31/60/100/44/- 2/10/45/22/-"}},
    {"gsv_lost_message_reports_nothing",
     {"$GPGSV,3,1,10,04,40,083,46,05,17,308,41,09,07,344,39,12,22,228,45*73\r\n"
      "$GPGSV,3,3,10,31,60,100,44,02,10,045,22*7F\r\n"},
     {}},
    // Sentences the engine does not parse, proprietary ones included, go to OnUnhandled;
    // $PGRMC is never taken for RMC.
    {"vtg_unhandled",
     {"$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n"},
     {"OTHER GP VTG 054.7|T|034.4|M|005.5|N|010.2|K"}},
    {"proprietary_never_standard",
     {"$PGRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
      "$PMGNWPL,3158.362,S,11550.920,E,0,M,HOME,,a*45\r\n"},
     {"OTHER PG RMC 123519|A|4807.038|N|01131.000|E|022.4|084.4|230394|003.1|W",
      "OTHER PM GNWPL 3158.362|S|11550.920|E|0|M|HOME||a"}},
    // Navigation.
    {"rmb", {"$GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V*20\r\n"},
     {"NAV w=0 arr=0 cte=-1.2223 from=003 to=004 lat=49.287333 lon=123.159500 range=2.4076 brg=52.5 vel=0.9260"}},
    {"bod_fires_on_change_only",
     {"$GPBOD,099.3,T,105.6,M,POINTB,*48\r\n$GPBOD,099.3,T,105.6,M,POINTB,*48\r\n$GPBOD,,T,,M,POINTB,*49\r\n"},
     {"BEAR t=99.3 m=105.6 origin= dest=POINTB valid=1", "BEAR t=1000 m=1000 origin= dest=POINTB valid=0"}},
    {"bwc", {"$GPBWC,225444,4917.24,N,12309.57,W,051.9,T,031.6,M,001.3,N,004*29\r\n"},
     {"BWC t=82484.000 wp=004 lat=49.287333 lon=123.159500 bt=51.9 bm=31.6 d=1.3"}},
    {"route_keeps_wpl_positions_until_names_change",
     {"$GPRTE,2,1,c,0,A,B*07\r\n$GPRTE,2,2,c,0,C*68\r\n$GPWPL,4917.16,N,12310.64,W,B*14\r\n"
      "$GPRTE,1,1,c,0,A,B,C*6B\r\n$GPRTE,1,1,c,0,A,C*05\r\n"},
     {"ROUTE 0: A(0.000000,0.000000) B(0.000000,0.000000) C(0.000000,0.000000)",
      "ROUTE 0: A(0.000000,0.000000) B(49.286000,123.177333) C(0.000000,0.000000)",
      "ROUTE 0: A(0.000000,0.000000) C(0.000000,0.000000)"}},
    // Framing and checksums.
    {"cut_in_two", {"$GPGGA,123519,4807.038,N,011", "31.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"}, {kGGAEvent}},
    {"cr_and_lf_in_two_reads", {kGGA + "\r", "\n", ""}, {kGGAEvent}},
    {"lf_only_line_ends", {kGGA + "\n" + kGLL + "\n"}, {kGGAEvent, kGLLEvent}},
    {"garbage_between_sentences",
     {"junk\r\n\x01\x02 ", "$$ " + kGGA + "\r\nnoise\r\n" + kGLL + "\r\ntrailing"}, {kGGAEvent, kGLLEvent}},
    {"bad_checksum_dropped", {"$GPGLL,4916.45,N,12311.12,W,225444,A,*1E\r\n"}, {}},
    {"lower_case_checksum_accepted", {"$GPGLL,4916.45,N,12311.12,W,225444,A,*1d\r\n"}, {kGLLEvent}},
    {"lower_case_wrong_checksum_dropped", {"$GPGLL,4916.45,N,12311.12,W,225444,A,*1e\r\n"}, {}},
    {"missing_checksum_accepted", {"$GPGLL,4916.45,N,12311.12,W,225444,A,\r\n"}, {kGLLEvent}},
    {"interrupted_sentence_dropped", {"$GPGGA,123519,4807.0" + kGLL + "\r\n"}, {kGLLEvent}},
    {"short_sentence_dropped", {"$GPGGA\r\n$GP,\r\n"}, {}},
};

class NmeaSentences : public testing::TestWithParam<Case> {};

// Each chunk is a separate Feed, so the parser must carry partial sentences between calls.
TEST_P(NmeaSentences, GiveTheirEvents) {
  Recorder r;
  for (const std::string& chunk : GetParam().chunks) r.p.Feed(chunk);
  EXPECT_EQ(r.events, GetParam().expected);
}

// Case names become test names, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, NmeaSentences, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(NmeaParser, OverlongTextWithoutEndIsDropped) {
  Recorder r;
  // A sentence that never ends: no longer than the bound is kept, so its eventual end
  // does not revive it, and the next sentence is read normally.
  r.p.Feed("$GPTXT,01,01,02,");
  // 1200 characters follow the sentence start with no line end, past the parser's bound, so the
  // later CR LF closes nothing, and the GGA after it still parses.
  for (int i = 0; i < 12; ++i) r.p.Feed(std::string(100, 'x'));
  r.p.Feed("\r\n" + kGGA + "\r\n");
  EXPECT_EQ(r.events, std::vector<std::string>{kGGAEvent});
}

// Ten messages of four satellites each announce PRNs 1 to 40, but the table has 32 entries.
TEST(NmeaParser, SatelliteSequenceLongerThanTheTableStopsAtItsEnd) {
  Recorder r;
  // Ten messages announcing 40 satellites: the table keeps 32, the report says 32.
  for (int m = 1; m <= 10; ++m) {
    std::string body = "GPGSV,10," + std::to_string(m) + ",40";
    for (int g = 0; g < 4; ++g) body += "," + std::to_string((m - 1) * 4 + g + 1) + ",45,180,40";
    // nmea::Checksum supplies the digits, so every generated sentence passes the check.
    r.p.Feed("$" + body + "*" + nmea::Checksum(body) + "\r\n");
  }
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0].rfind("SAT n=32 ", 0), 0u) << r.events[0];
  // Entries fill the table in arrival order, so the last slot holds PRN 32 and the rest are
  // dropped.
  EXPECT_EQ(r.p.Satellites()[31].PRN, 32);
  // The next sequence starts afresh.
  r.events.clear();
  // One message is a complete sequence. No GSA came before it in this sequence, so the satellite
  // shows as not in use.
  r.p.Feed("$GPGSV,1,1,01,07,10,045,22*4F\r\n");
  EXPECT_EQ(r.events, std::vector<std::string>{"SAT n=1 7/10/45/22/-"});
}

// The test clears ReportPending by hand, acting as whatever consumes the report.
TEST(NmeaParser, StatusBookkeepingFollowsWhatWasParsed) {
  TNmeaParser p;
  p.OnPosition = [](double, double, double, TGPSQuality, int, double, double, double) {};
  // A valid sentence the parser does not handle sets both the current and the reported status to
  // nsUnparsedSentence.
  p.Feed("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n");
  EXPECT_EQ(p.CurrentStatus, nsUnparsedSentence);
  EXPECT_TRUE(p.ReportPending);
  EXPECT_EQ(p.ReportedStatus, nsUnparsedSentence);
  p.ReportPending = false;
  p.Feed(kGGA + "\r\n");
  EXPECT_EQ(p.ReportedStatus, nsValidNMEA);
  // A GGA that does not parse reports zeros and leaves the report alone.
  p.ReportPending = false;
  // nsPortOpen is planted, so that any report made by the failed GGA would show.
  p.ReportedStatus = nsPortOpen;
  p.Feed("$GPGGA,123519,4807.038,N,01131.000,E,1,x8,0.9,545.4,M,46.9,M,,*0F\r\n");
  EXPECT_FALSE(p.ReportPending);
  // The VTG and both GGAs passed the checksum, so all three count as checked, whether or not they
  // parsed.
  EXPECT_EQ(p.CheckedSentences(), 3u);
}

// A fix record tells a missing field from a zero: -1 marks an absent count or quality, and the Has
// flags mark absent values.
TEST(NmeaParser, FixRecordsKeepWhatTheSentenceLeftEmpty) {
  TNmeaParser p;
  std::vector<TNmeaFix> fixes;
  p.OnFix = [&](const TNmeaFix& f) { fixes.push_back(f); };
  p.Feed("$GNGGA,092750.25,3158.3620,S,07150.9200,W,2,12,0.8,30.1,M,-20.5,M,1.2,0031*4C\r\n"
         "$GPGGA,123520,,,,,0,00,99.99,,,,,,*4F\r\n"
         "$GPGLL,4916.45,N,12311.12,W,225444,A,*1D\r\n"
         "$GPGGA,,4807.038,N,01131.000,E,1,,,,,,,,\r\n");
  ASSERT_EQ(fixes.size(), 4u);
  EXPECT_TRUE(fixes[0].IsFix);
  EXPECT_EQ(fixes[0].Time.FractionDigits, 2);
  EXPECT_EQ(fixes[0].Time.Fraction, 25u);
  EXPECT_EQ(fixes[0].QualityCode, 2);
  EXPECT_FALSE(fixes[1].IsFix);
  EXPECT_FALSE(fixes[1].HasPosition);
  EXPECT_TRUE(fixes[2].IsFix);
  // GLL carries neither quality nor satellite count, so both stay -1 while IsFix follows its
  // status A.
  EXPECT_EQ(fixes[2].QualityCode, -1);
  EXPECT_EQ(fixes[2].SatCount, -1);
  EXPECT_TRUE(fixes[3].IsFix);
  // The last GGA has an empty time and no checksum. It still counts as a fix from quality 1, with
  // the time marked invalid and no HDOP.
  EXPECT_FALSE(fixes[3].Time.Valid);
  EXPECT_EQ(fixes[3].SatCount, -1);
  EXPECT_FALSE(fixes[3].HasHDOP);
}

// The third argument names the hemisphere letter that makes the result negative. In lower case the
// letter still counts, so "17959.999" "w" gives 179 + 59.999/60 = 179.999983. Every failing row
// expects d to come back 0.
TEST(NmeaParser, CoordinatesKeepTheirHemisphere) {
  struct Row {
    const char *value, *hemisphere;
    char negative;
    bool ok;
    double degrees;
  };
  const Row rows[] = {
      {"3158.362", "S", 'S', true, -31.9727},    {"3158.362", "N", 'S', true, 31.9727},
      {"11550.920", "E", 'E', true, -115.848667}, {"11550.920", "W", 'E', true, 115.848667},
      {"00000.000", "W", 'E', true, 0},          {"17959.999", "w", 'E', true, 179.999983},
      {"3158.362", "", 'S', false, 0},           {"", "S", 'S', false, 0},
      {"3158.362", "E", 'S', false, 0},          {"31x8.362", "S", 'S', false, 0},
      // the ends of the ranges, and what no position can be
      {"9000.000", "N", 'S', true, 90},          {"18000.000", "W", 'E', true, 180},
      {"9000.001", "N", 'S', false, 0},          {"9130.000", "S", 'S', false, 0},
      {"19000.000", "E", 'E', false, 0},         {"4875.000", "N", 'S', false, 0},
      {"4860", "N", 'S', false, 0},              {"4807.038e3", "N", 'S', false, 0},
      {"4807.038E1", "N", 'S', false, 0},        {"-4807.038", "N", 'S', false, 0},
      {"+4807.038", "N", 'S', false, 0},         {"48-07.038", "N", 'S', false, 0},
      {"4807.0.38", "N", 'S', false, 0},         {" 4807.038", "N", 'S', false, 0},
      {".", "N", 'S', false, 0},                 {"inf", "N", 'S', false, 0},
      {"4807.", "N", 'S', true, 48.116667},     {".5", "N", 'S', true, 0.008333},
  };
  for (const Row& r : rows) {
    // 99 is no expected result, so a row whose value was never written fails.
    double d = 99;
    EXPECT_EQ(nmea::ParseCoordinate(r.value, r.hemisphere, r.negative, d), r.ok) << r.value << r.hemisphere;
    EXPECT_NEAR(d, r.degrees, 1e-6) << r.value << r.hemisphere;
  }
}

}  // namespace
}  // namespace trevanix
