// Logs written by gpsbabel from a GPX track replay with the track's positions and times,
// through the library and through trevanix-cli.
#include "ToolRun.h"
#include "GpsTestSupport.h"

#include "gps/GPS.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <vector>

namespace trevanix {
namespace {

const QString kData = QStringLiteral(TREVANIX_TEST_DATA "/gps/");

struct TrackPoint {
  double lat, lon;
  QDateTime time;
  int sat;
  double hdop;
};

// Streams the XML once. Each trkpt start element pushes a new point built from its lat and lon
// attributes. Later time, sat and hdop start elements fill in the most recently pushed point, and
// anything seen before the first trkpt is ignored. EXPECT rather than ASSERT is used, so a file
// that fails to open gives an empty vector, which the size check in SetUp then catches.
std::vector<TrackPoint> ReadGpx(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  QXmlStreamReader x(&f);
  std::vector<TrackPoint> points;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement() && x.name() == u"trkpt") {
      // The time stays invalid and sat and hdop stay -1 until the point's child elements are read,
      // so a point missing those elements still keeps its place in the order.
      points.push_back({x.attributes().value("lat").toDouble(), x.attributes().value("lon").toDouble(), {}, -1, -1});
    } else if (x.isStartElement() && !points.empty()) {
      // readElementText reads up to the matching end element, so the text is consumed here and
      // never reaches the loop as a separate token.
      if (x.name() == u"time") points.back().time = QDateTime::fromString(x.readElementText(), Qt::ISODateWithMs);
      else if (x.name() == u"sat") points.back().sat = x.readElementText().toInt();
      else if (x.name() == u"hdop") points.back().hdop = x.readElementText().toDouble();
    }
  }
  // The error is checked only after the loop, because atEnd also turns true when the reader hits
  // malformed XML.
  EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
  return points;
}

using CliRun = test::ToolRun;

// whileRunning is called about every 200 ms until the command ends (for at most ten seconds).
CliRun Cli(const QStringList& args, const std::function<void()>& whileRunning = {}) {
  testing_support::App();
  test::ToolOptions options;
  // The lambda captures whileRunning by reference. This is fine because RunCli finishes before Cli
  // returns. waitForFinished returns false while the process still runs, so whileRunning is called
  // after each 200 ms wait, about 50 times at most before the 10000 ms cut-off.
  if (whileRunning)
    options.afterStart = [&](QProcess& p) {
      QElapsedTimer t;
      t.start();
      while (!p.waitForFinished(200) && t.elapsed() < 10000) whileRunning();
    };
  return test::RunCli(args, options);
}

// gpsbabel writes minutes with three decimals: 1/60000 degree.
constexpr double kDegreeTolerance = 0.6 / 60000;

class GpsbabelTrack : public testing::Test {
protected:
  void SetUp() override {
    testing_support::App();
    // A failed ASSERT in SetUp stops the test before its body runs, so no test reaches gpsbabel or
    // the log without them.
    ASSERT_FALSE(QStandardPaths::findExecutable("gpsbabel").isEmpty()) << "gpsbabel is installed by scripts/setup";
    ASSERT_TRUE(dir_.isValid());
    points_ = ReadGpx(kData + "track.gpx");
    // The tests below index the GGA fixes and the CLI rows by point, so exactly seven points must
    // be read.
    ASSERT_EQ(points_.size(), 7u);
    log_ = dir_.filePath("track.nmea");
    QProcess babel;
    // Each test gets its own log, written into the fixture's temporary directory, which is removed
    // together with the fixture.
    babel.start("gpsbabel", {"-i", "gpx", "-f", kData + "track.gpx", "-o", "nmea", "-F", log_});
    ASSERT_TRUE(babel.waitForFinished(30000));
    ASSERT_EQ(babel.exitCode(), 0) << babel.readAllStandardError().toStdString();
  }
  QTemporaryDir dir_;
  std::vector<TrackPoint> points_;
  QString log_;
};

TEST_F(GpsbabelTrack, ReplaysWithTheTrackPositionsAndTimes) {
  TGPS gps;
  // A file-backed line lets the port path be a log file, read to its end.
  gps.SetLineFactory([] { return std::make_unique<TFileLine>(); });
  gps.SetPortPath(log_);
  // With the offset pinned at zero, the date-time reported with each RMC can be compared directly
  // with the UTC times in the GPX.
  gps.PinLocalOffset(0);
  std::vector<TNmeaFix> gga;
  std::vector<double> rmcDateTimes;
  // Only GGA fixes are kept, so that gga holds one entry per track point in the same order as
  // points_.
  gps.OnFix = [&](const TNmeaFix& f) {
    if (std::string_view(f.Id) == "GGA") gga.push_back(f);
  };
  // The second argument counts days since 1899-12-30, as the check below confirms. The other
  // values are ignored here.
  gps.OnMinGPSData = [&](bool warning, double dt, double, double, double, double, double) {
    EXPECT_FALSE(warning);
    rmcDateTimes.push_back(dt);
  };
  gps.SetActive(true);
  ASSERT_TRUE(gps.IsActive());
  // Polling is bounded at ten rounds, so a line that never reports its end fails the size checks
  // instead of hanging.
  for (int i = 0; i < 10 && !gps.LineAtEnd(); ++i) gps.Poll();

  ASSERT_EQ(gga.size(), points_.size());
  ASSERT_EQ(rmcDateTimes.size(), points_.size());
  // Day zero for the dt values. For example, dt = 1.5 is 129600 s after this epoch, which is
  // 1899-12-31 12:00 UTC.
  const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
  for (size_t i = 0; i < points_.size(); ++i) {
    const TrackPoint& p = points_[i];
    SCOPED_TRACE(i);
    EXPECT_TRUE(gga[i].IsFix);
    // kDegreeTolerance is 1e-5 degree. Rounding to three decimals of a minute is at most 0.5/60000
    // degree, so the tolerance leaves a margin.
    EXPECT_NEAR(gga[i].Latitude, p.lat, kDegreeTolerance);
    EXPECT_NEAR(-gga[i].Longitude, p.lon, kDegreeTolerance);  // positive west on the receiver
    EXPECT_NEAR(gga[i].Time.SecondsOfDay(), p.time.time().msecsSinceStartOfDay() / 1000.0, 1e-6);
    EXPECT_EQ(gga[i].SatCount, p.sat);
    EXPECT_NEAR(gga[i].HDOP, p.hdop, 1e-9);
    // Multiplying the day count by 86400 turns it into seconds. The 1 ms tolerance absorbs the
    // precision a double loses when it holds days and their fraction.
    EXPECT_NEAR(rmcDateTimes[i] * 86400.0, epoch.msecsTo(p.time.toUTC()) / 1000.0, 1e-3);
  }
}

// Unlike the library, which reports longitude positive west, the CLI prints longitude positive
// east, so it is compared with the GPX without a sign change.
TEST_F(GpsbabelTrack, CliPrintsTheTrackNorthAndEastPositive) {
  const CliRun r = Cli({"nmea", "--replay", log_});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  QStringList lines = r.out.split('\n');
  ASSERT_EQ(lines.takeFirst(), "time\tlat\tlon\tquality\tsatellites\thdop");
  // Every row ends in a newline, so splitting leaves one empty element at the end.
  ASSERT_EQ(lines.takeLast(), "");
  // RMC and GGA lines alternate; GGA lines carry quality, satellites and precision.
  ASSERT_EQ(lines.size(), qsizetype(2 * points_.size()));
  for (size_t i = 0; i < points_.size(); ++i) {
    const TrackPoint& p = points_[i];
    for (int k = 0; k < 2; ++k) {
      // Row 2i holds the RMC for point i (k = 0), and row 2i + 1 holds the GGA (k = 1).
      const QStringList c = lines[qsizetype(2 * i) + k].split('\t');
      ASSERT_EQ(c.size(), 6);
      // The expected time is the point's UTC time of day, with three digits of milliseconds.
      const QString ms = p.time.toUTC().toString("zzz");
      EXPECT_EQ(c[0], p.time.toUTC().toString("hh:mm:ss") + "." + ms) << i;
      EXPECT_NEAR(c[1].toDouble(), p.lat, kDegreeTolerance) << i;
      EXPECT_NEAR(c[2].toDouble(), p.lon, kDegreeTolerance) << i;
      if (k == 1) {
        // The expected quality is "2" for the first two points and "1" for the rest.
        EXPECT_EQ(c[3], i < 2 ? "2" : "1");
        EXPECT_EQ(c[4].toInt(), p.sat);
        EXPECT_NEAR(c[5].toDouble(), p.hdop, 1e-9);
      } else {
        // Concatenating the three columns checks that all of them are empty in an RMC row.
        EXPECT_EQ(c[3] + c[4] + c[5], "");
      }
    }
  }
}

TEST(NmeaCli, MixedLogGivesOneLinePerFix) {
  const CliRun r = Cli({"nmea", "--replay", kData + "mixed.nmea"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // Southern latitudes and western longitudes print as negative numbers. Fixes without GGA data
  // leave the last three columns empty. Fractional seconds appear only when present, for example
  // ".25" and ".5".
  EXPECT_EQ(r.out,
            "time\tlat\tlon\tquality\tsatellites\thdop\n"
            "09:27:50.25\t-31.972700000\t-71.848666667\t2\t12\t0.8\n"
            "08:18:36\t-37.860833333\t145.122666667\t\t\t\n"
            "22:54:44\t49.274166667\t-123.185333333\t\t\t\n"
            "12:35:19\t48.117300000\t11.516666667\t4\t\t\n"
            "00:00:01.5\t0.000000000\t0.000000000\t\t\t\n");
  const CliRun limited = Cli({"nmea", "--limit", "2", "--replay", kData + "mixed.nmea"});
  EXPECT_EQ(limited.code, 0);
  // With --limit 2, the output is the header plus two fixes, which makes three newlines.
  EXPECT_EQ(limited.out.count('\n'), 3);
}

// Impossible positions and precisions are no fixes; checksums in lower case are good ones.
TEST(NmeaCli, OddSentencesGiveNoImpossibleFixes) {
  const CliRun r = Cli({"nmea", "--replay", kData + "odd.nmea"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // Positions of exactly 90 degrees latitude and -180 degrees longitude are still printed as
  // fixes.
  EXPECT_EQ(r.out,
            "time\tlat\tlon\tquality\tsatellites\thdop\n"
            "02:02:01\t-31.972700000\t-71.848666667\t1\t12\t0.8\n"
            "02:02:28\t-37.860833333\t145.122666667\t\t\t\n"
            "02:03:28\t90.000000000\t-180.000000000\t\t\t\n");
}

TEST(NmeaCli, BadUsageAndMissingFiles) {
  const QString file = kData + "mixed.nmea";
  for (const QStringList& args :
       {QStringList{"nmea"}, QStringList{"nmea", "--replay", file, "--port", "/dev/ttyUSB0"},
        QStringList{"nmea", "--replay", file, "--baud", "9600"}, QStringList{"nmea", "--replay", file, "--limit", "0"},
        QStringList{"nmea", "--port", "/dev/ttyUSB0", "--baud", "fast"}, QStringList{"nmea", "--replay", file, "extra"},
        QStringList{"nmea", "--port", "LPT1:x/"}, QStringList{"nmea", "--port", "usb:5"},
        QStringList{"nmea", "--port", "usb", "--baud", "9600"}}) {
    const CliRun r = Cli(args);
    // Exit code 2 means the arguments were rejected before any source was opened. Each list is
    // reported by its joined text when it fails.
    EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains("usage: trevanix-cli")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
  }
  // No Garmin unit is attached on USB where the tests run.
  for (const QStringList& args : {QStringList{"nmea", "--replay", "/nonexistent/log.nmea"},
                                  QStringList{"nmea", "--port", "/nonexistent/ttyUSB0"},
                                  QStringList{"nmea", "--port", "usb:2"}}) {
    const CliRun r = Cli(args);
    // These argument lists are accepted but their sources fail to open. Exit code 1 separates them
    // from usage errors. Note that "usb:2" passes argument checks here, while "usb:5" above does
    // not.
    EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("cannot open")) << r.err.toStdString();
  }
}

TEST(NmeaCli, ReadsAReceiverOnAPort) {
  // The pseudo-terminal's path stands in for a serial device, so the CLI reads it as a port.
  testing_support::Pty pty;
  ASSERT_TRUE(pty.ok());
  const std::string fix = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
  // The same GGA sentence is written again on every wait, and --limit 2 ends the command after two
  // fixes. That is why both rows are identical.
  const CliRun r = Cli({"nmea", "--port", QString::fromStdString(pty.path()), "--baud", "9600", "--limit", "2"},
                       [&] { pty.write(fix, 100); });
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "time\tlat\tlon\tquality\tsatellites\thdop\n"
                   "12:35:19\t48.117300000\t11.516666667\t1\t8\t0.9\n"
                   "12:35:19\t48.117300000\t11.516666667\t1\t8\t0.9\n");
}

}  // namespace
}  // namespace trevanix
