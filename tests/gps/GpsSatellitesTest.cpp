// The satellite window's logic: GSV cycles (with the used-in-fix flags of GSA) into the sky
// plot and the signal bars, what counts as a change of either, and the plot's geometry.
#include "ToolRun.h"
#include "gps/GPSSatellites.h"
#include "gps/NmeaParser.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace trevanix {
namespace {

std::string Sentence(const std::string& body) { return "$" + body + "*" + nmea::Checksum(body) + "\r\n"; }

struct Satellites : ::testing::Test {
  TNmeaParser parser;
  TSatelliteSky sky;
  TSatelliteSignals strengths;
  int skyChanges = 0, barChanges = 0;

  void SetUp() override {
    sky.OnChanged = [this] { ++skyChanges; };
    strengths.OnChanged = [this] { ++barChanges; };
    parser.RegisterSatelliteView(&sky);
    parser.RegisterSatelliteView(&strengths);
  }
  void Feed(const std::string& bodies) {
    std::string text;
    size_t start = 0;
    while (start < bodies.size()) {
      const size_t end = bodies.find('\n', start);
      text += Sentence(bodies.substr(start, end - start));
      start = end == std::string::npos ? bodies.size() : end + 1;
    }
    parser.Feed(text);
  }
  const TSkySatellite* Find(int prn) {
    for (const TSkySatellite& s : sky.Satellites())
      if (s.PRN == prn) return &s;
    return nullptr;
  }
};

// Ten satellites in three messages; 05 and 12 are used in the fix; 07 is not tracked (no
// SNR); 46 is a WAAS satellite, numbered beyond the used-in-fix flags.
const char* const kCycle =
    "GPGSA,A,3,05,12,,,,,,,,,,,1.8,0.9,1.5\n"
    "GPGSV,3,1,10,05,45,180,42,07,10,045,,12,80,300,55,14,00,270,29\n"
    "GPGSV,3,2,10,18,30,090,30,21,05,135,20,24,60,000,35,25,15,225,48\n"
    "GPGSV,3,3,10,46,38,120,33,29,02,350,12";

TEST_F(Satellites, ACycleFillsThePlotAndTheBars) {
  Feed(kCycle);
  ASSERT_EQ(sky.Satellites().size(), 10u);
  EXPECT_EQ(skyChanges, 1);  // once, when the cycle is complete
  EXPECT_EQ(barChanges, 1);
  // In number order, each as the receiver reported it.
  EXPECT_EQ(sky.Satellites().front().PRN, 5);
  EXPECT_EQ(sky.Satellites().back().PRN, 46);
  const TSkySatellite* s5 = Find(5);
  ASSERT_TRUE(s5);
  EXPECT_EQ(s5->Elevation, 45);
  EXPECT_EQ(s5->Azimuth, 180);
  EXPECT_EQ(s5->SNR, 42);
  EXPECT_TRUE(s5->InUse && s5->Signal());
  EXPECT_TRUE(Find(12)->InUse);
  EXPECT_FALSE(Find(24)->InUse);
  ASSERT_TRUE(Find(46));
  EXPECT_FALSE(Find(46)->InUse);
  EXPECT_EQ(sky.UsedCount(), 2);
  // Signal means an SNR above 29; an untracked satellite has none.
  EXPECT_FALSE(Find(14)->Signal());
  EXPECT_TRUE(Find(18)->Signal());
  EXPECT_FALSE(Find(7)->Signal());
  EXPECT_EQ(Find(7)->SNR, 0);

  // The bars: the first ten (of twelve at most) in the receiver's order, heights from 30 to 55.
  const auto& bars = strengths.Bars();
  ASSERT_EQ(bars.size(), 10u);
  const struct {
    size_t index;
    int prn, snr;
    bool used;
    double height;
    const char *number, *snrText;
  } expected[] = {
      {0, 5, 42, true, 12 / 25.0, "05", "42"},  {1, 7, 0, false, 0, "07", "00"},
      {2, 12, 55, true, 1, "12", "55"},         {3, 14, 29, false, 0, "14", "29"},
      {4, 18, 30, false, 0, "18", "30"},        {7, 25, 48, false, 18 / 25.0, "25", "48"},
      {8, 46, 33, false, 3 / 25.0, "46", "33"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.index);
    const TSignalBar& b = bars[e.index];
    EXPECT_EQ(b.PRN, e.prn);
    EXPECT_EQ(b.SNR, e.snr);
    EXPECT_EQ(b.InUse, e.used);
    EXPECT_NEAR(b.Height, e.height, 1e-12);
    EXPECT_EQ(b.NumberText, e.number);
    EXPECT_EQ(b.SnrText, e.snrText);
  }
  EXPECT_EQ(TSatelliteSignals::BarHeight(70), 1.0);  // clipped to the plot
}

TEST_F(Satellites, OnlyAChangeOfWhatIsDrawnCountsAsOne) {
  Feed(kCycle);
  const struct {
    const char* what;
    const char* last;  // the third message of the next cycle
    int sky, bars;     // changes it makes
  } cases[] = {
      {"the same cycle again", "GPGSV,3,3,10,46,38,120,33,29,02,350,12", 0, 0},
      // 29 is the tenth satellite: its SNR shows in the bars, not on the plot.
      {"an SNR that stays weak", "GPGSV,3,3,10,46,38,120,33,29,02,350,15", 0, 1},
      {"an SNR that becomes strong", "GPGSV,3,3,10,46,38,120,33,29,02,350,31", 1, 1},
      {"a satellite that moved", "GPGSV,3,3,10,46,38,121,33,29,02,350,31", 1, 0},
      {"a satellite that set", "GPGSV,3,3,9,46,38,121,33", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    skyChanges = barChanges = 0;
    Feed(std::string("GPGSV,3,1,10,05,45,180,42,07,10,045,,12,80,300,55,14,00,270,29\n"
                     "GPGSV,3,2,10,18,30,090,30,21,05,135,20,24,60,000,35,25,15,225,48\n") +
         c.last);
    EXPECT_EQ(skyChanges, c.sky);
    EXPECT_EQ(barChanges, c.bars);
  }
  // A lost message leaves the picture of the last whole cycle.
  skyChanges = barChanges = 0;
  Feed(
      "GPGSV,3,1,10,05,45,180,42,07,10,045,,12,80,300,55,14,00,270,29\n"
      "GPGSV,3,3,10,46,38,120,33,29,02,350,12");
  EXPECT_EQ(skyChanges, 0);
  EXPECT_EQ(sky.Satellites().size(), 9u);
  // A GSA that drops 12 from the fix shows at the next cycle.
  Feed(
      "GPGSA,A,3,05,,,,,,,,,,,,1.8,0.9,1.5\n"
      "GPGSV,1,1,02,05,45,180,42,12,80,300,55");
  EXPECT_FALSE(Find(12)->InUse);
  EXPECT_TRUE(Find(5)->InUse);
  ASSERT_EQ(strengths.Bars().size(), 2u);
  EXPECT_FALSE(strengths.Bars()[1].InUse);
}

TEST(SatelliteSkyGeometry, PositionsRingsAndSpokesAgree) {
  // side 204: centre (102, 102), horizon radius 100. North up, east right.
  const int side = 204;
  const struct {
    int elevation, azimuth;
    double x, y;
  } cases[] = {
      {90, 0, 102, 102},
      {0, 0, 102, 2},
      {0, 90, 202, 102},
      {45, 180, 102, 152},
      {30, 270, 102 - 200.0 / 3, 102},
      {0, 45, 102 + 100 / std::sqrt(2.0), 102 - 100 / std::sqrt(2.0)},
      {-5, 450, 202, 102},  // below the horizon and past a full turn: brought into range
      {95, 10, 102, 102},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.elevation) + "/" + std::to_string(c.azimuth));
    const QPointF p = TSatelliteSky::Position(side, c.elevation, c.azimuth);
    EXPECT_NEAR(p.x(), c.x, 1e-9);
    EXPECT_NEAR(p.y(), c.y, 1e-9);
  }
  // Ring k is where a satellite at 90 - 15k degrees stands, and says so.
  for (int k = 1; k <= TSatelliteSky::kRings; ++k) {
    SCOPED_TRACE(k);
    const QPointF p = TSatelliteSky::Position(side, 90 - 15 * k, 0);
    EXPECT_NEAR(TSatelliteSky::RingRadius(side, k), 102 - p.y(), 1e-9);
    EXPECT_EQ(TSatelliteSky::RingLabel(k), QStringLiteral(" %1\u00BA ").arg(90 - 15 * k));
  }
  // Each spoke's label names the azimuth of a satellite drawn in its direction.
  for (int spoke = 0; spoke < TSatelliteSky::kSpokes; ++spoke) {
    SCOPED_TRACE(spoke);
    const int azimuth = TSatelliteSky::SpokeLabel(spoke).toInt() % 360;
    const QPointF label = TSatelliteSky::SpokeLabelPosition(side, spoke);
    const QPointF sat = TSatelliteSky::Position(side, 0, azimuth);
    EXPECT_NEAR(label.x() - 102, 0.9 * (sat.x() - 102), 1e-9);
    EXPECT_NEAR(label.y() - 102, 0.9 * (sat.y() - 102), 1e-9);
  }
  EXPECT_EQ(TSatelliteSky::SpokeLabel(0), "360");
  EXPECT_EQ(TSatelliteSky::SpokeLabel(3), "90");
}

using CliRun = test::ToolRun;

CliRun Cli(const QStringList& args) { return test::RunCli(args); }

// The command line prints each whole cycle as the window shows it; a cycle with a lost
// message is left out.
TEST(SatellitesCli, PrintsEveryWholeCycleAndStopsAtTheLimit) {
  QTemporaryDir dir;
  QFile log(dir.filePath("sky.nmea"));
  ASSERT_TRUE(log.open(QIODevice::WriteOnly));
  std::string text;
  for (const char* body : {
           "GPGSA,A,3,05,12,,,,,,,,,,,1.8,0.9,1.5",
           "GPGSV,2,1,05,05,45,180,42,07,10,045,,12,80,300,55,14,00,270,29",
           "GPGSV,2,2,05,46,38,120,33",
           "GPGSV,2,1,05,05,46,181,41,07,10,045,,12,80,300,55,14,00,270,29",  // its second is lost
           "GPGSA,A,3,12,,,,,,,,,,,,2.0,1.1,1.7",
           "GPGSV,1,1,02,12,81,301,50,05,47,182,40",
       })
    text += Sentence(body);
  text += "noise between sentences\r\n";
  log.write(QByteArray::fromStdString(text));
  log.close();

  const CliRun r = Cli({"satellites", "--replay", log.fileName()});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out,
            "cycle\tprn\televation\tazimuth\tsnr\tused\n"
            "1\t5\t45\t180\t42\t1\n"
            "1\t7\t10\t45\t0\t0\n"
            "1\t12\t80\t300\t55\t1\n"
            "1\t14\t0\t270\t29\t0\n"
            "1\t46\t38\t120\t33\t0\n"
            "2\t5\t47\t182\t40\t0\n"
            "2\t12\t81\t301\t50\t1\n");

  const CliRun one = Cli({"satellites", "--limit", "1", "--replay", log.fileName()});
  ASSERT_EQ(one.code, 0);
  EXPECT_EQ(one.out.count('\n'), 6);
  EXPECT_FALSE(one.out.contains("\n2\t"));

  EXPECT_EQ(Cli({"satellites"}).code, 2);
  EXPECT_EQ(Cli({"satellites", "--replay", log.fileName(), "--limit", "0"}).code, 2);
  const CliRun missing = Cli({"satellites", "--replay", dir.filePath("none.nmea")});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(missing.err.contains("cannot open")) << missing.err.toStdString();
}

}  // namespace
}  // namespace trevanix
