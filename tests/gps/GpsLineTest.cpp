// TGPS on a pseudo-terminal: the test plays the receiver on the other side of the line.
#include "GpsTestSupport.h"

#include "gps/GPS.h"

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace trevanix {
namespace {

using testing_support::Pty;
using testing_support::RunFor;
using testing_support::WaitUntil;

// Wraps a body as one NMEA sentence: '$', the body, '*', the checksum that nmea::Checksum computes
// over the body, then CR LF.
std::string Sentence(const std::string& body) { return "$" + body + "*" + nmea::Checksum(body) + "\r\n"; }

// Builds a GGA fix at 12:00:SS.hh, where SS = second / 100 % 60 and hh = second % 100. Gga(1)
// gives 120000.01 and Gga(150) gives 120001.50. Position, quality and the other fields are the
// same in every fix.
std::string Gga(int second) {
  char body[128];
  std::snprintf(body, sizeof body, "GPGGA,1200%02d.%02d,3158.3620,S,11550.9200,E,1,08,0.9,12.5,M,-29.0,M,,",
                second / 100 % 60, second % 100);
  return Sentence(body);
}

// One OnPosition callback as recorded. The time is in seconds of the day, and the remaining
// callback arguments are dropped.
struct Position {
  double time, lat, lon;
  TGPSQuality q;
};

// Owns a TGPS pointed at the pseudo-terminal at 4800 baud. It records every status and position
// callback in arrival order, so tests can wait on them and inspect them.
struct Receiver {
  TGPS gps;
  std::vector<TNMEAStatus> statuses;
  std::vector<Position> positions;
  explicit Receiver(const std::string& path) {
    testing_support::App();
    gps.SetPortPath(QString::fromStdString(path));
    gps.SetPortBaud(4800);
    // With the offset pinned at 0, a reported time matches the sentence's own clock: 120000.01 is
    // checked below as 43200.01 s.
    gps.PinLocalOffset(0);
    gps.OnStatus = [this](TNMEAStatus s) { statuses.push_back(s); };
    gps.OnPosition = [this](double t, double lat, double lon, TGPSQuality q, int, double, double, double) {
      // The time arrives as a fraction of a day; 0.5 times 86400 gives 43200 s.
      positions.push_back({t * 86400.0, lat, lon, q});
    };
  }
  // The statuses reported, each run of repeats counted once.
  std::vector<TNMEAStatus> Changes() const {
    std::vector<TNMEAStatus> out;
    // A status is kept only when it differs from the previous one, so open, open, valid, open
    // becomes open, valid, open.
    for (TNMEAStatus s : statuses)
      if (out.empty() || out.back() != s) out.push_back(s);
    return out;
  }
};

TEST(GpsLine, StatusFollowsTheLineThroughSilenceAndBack) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Receiver r(pty.path());
  // A short time-out, so that the silence below, waited on for up to 3000 ms, outlasts it.
  r.gps.SetTimeout(1);
  // Makes the silence report cleared data, which is checked as no-fix quality and zero latitude.
  r.gps.ClearDataOnNoComm = true;
  r.gps.SetActive(true);
  ASSERT_TRUE(r.gps.IsActive());
  ASSERT_TRUE(WaitUntil([&] { return !r.statuses.empty(); }, 2000));
  EXPECT_EQ(r.statuses.front(), nsPortOpen);

  ASSERT_TRUE(pty.write(Gga(1)));
  ASSERT_TRUE(WaitUntil([&] { return !r.positions.empty() && r.statuses.back() == nsValidNMEA; }, 2000));
  EXPECT_NEAR(r.positions[0].time, 12 * 3600 + 0.01, 1e-6);
  // 3158.3620 S is 31 + 58.362 / 60 = 31.9727 degrees, negative because it is south.
  EXPECT_NEAR(r.positions[0].lat, -31.9727, 1e-9);
  // 11550.9200 is 115 + 50.92 / 60 = 115.848667 degrees.
  EXPECT_NEAR(r.positions[0].lon, -115.848667, 1e-6);  // east is negative on the receiver
  EXPECT_EQ(r.positions[0].q, gqGPS);

  // Silence longer than the time-out: the line is reported open but silent, at every poll,
  // and the data events fire cleared.
  const size_t before = r.statuses.size();
  // Three or more further statuses ending in nsPortOpen show that the status is re-sent while the
  // line stays silent.
  ASSERT_TRUE(WaitUntil([&] { return r.statuses.size() >= before + 3 && r.statuses.back() == nsPortOpen; }, 3000));
  EXPECT_EQ(r.positions.back().q, gqNoFix);
  EXPECT_EQ(r.positions.back().lat, 0);

  // The receiver comes back.
  const size_t fixes = r.positions.size();
  ASSERT_TRUE(pty.write(Gga(2)));
  // Both conditions are needed. A new fix alone could arrive before the status change is reported,
  // or the other way round.
  ASSERT_TRUE(WaitUntil([&] { return r.statuses.back() == nsValidNMEA && r.positions.size() > fixes; }, 2000));
  EXPECT_EQ(r.positions.back().q, gqGPS);

  r.gps.SetActive(false);
  EXPECT_FALSE(r.gps.IsActive());
  // Changes collapses the repeated open-but-silent reports into one entry, so each transition
  // shows once, ending with the close from SetActive(false).
  EXPECT_EQ(r.Changes(),
            (std::vector<TNMEAStatus>{nsPortOpen, nsValidNMEA, nsPortOpen, nsValidNMEA, nsPortClosed}));
}

TEST(GpsLine, ChattyReceiverIsReadCompletelyAtEveryPoll) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Receiver r(pty.path());
  r.gps.SetActive(true);
  ASSERT_TRUE(r.gps.IsActive());
  // 300 fixes with their other sentences in one burst: about 40 KB, a minute of a busy
  // multi-constellation receiver. All of it must be through within a few polls.
  std::string burst;
  // Each round adds a GGA, a GSA and a GSV sentence. Only the GGA yields a position.
  for (int i = 0; i < 300; ++i) {
    burst += Gga(i);
    burst += Sentence("GNGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1");
    burst += Sentence("GLGSV,3,1,10,65,40,083,46,66,17,308,41,72,07,344,39,80,22,228,45");
  }
  ASSERT_TRUE(pty.write(burst));
  // Exactly 300 positions, one per GGA. On failure the count reached is printed.
  ASSERT_TRUE(WaitUntil([&] { return r.positions.size() == 300; }, 2000)) << r.positions.size();
  // Fix i carries 12:00:(i/100).(i%100), so i = 150 is expected at 43200 + 1 + 0.50 = 43201.50 s.
  for (int i = 0; i < 300; ++i) EXPECT_NEAR(r.positions[size_t(i)].time, 12 * 3600 + i / 100 * 1 + i % 100 / 100.0, 1e-6);
}

TEST(GpsLine, SentencesReachThePeerAndTheRawLogKeepsItsLimit) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  QTemporaryDir dir;
  Receiver r(pty.path());
  r.gps.SetActive(true);
  ASSERT_TRUE(r.gps.IsActive());
  const QString log = dir.filePath("raw.log");
  // Starts a raw log limited to 100 bytes. Once the two fixes push past it, the log is expected to
  // be closed.
  ASSERT_TRUE(r.gps.StartRawLog(log, 100));

  ASSERT_TRUE(r.gps.SendSentence(nmea::WithChecksum(u"PMGNCMD,VERSION")));
  // The peer must read exactly the bytes sent, up to and including CR LF.
  EXPECT_EQ(pty.readUntil("\r\n", 2000), "$PMGNCMD,VERSION*28\r\n");

  const std::string sent = Gga(1) + Gga(2);
  ASSERT_TRUE(pty.write(sent));
  ASSERT_TRUE(WaitUntil([&] { return r.positions.size() == 2; }, 2000));
  EXPECT_FALSE(r.gps.RawLogOpen());
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The file holds the first 100 bytes the peer wrote, byte for byte, and nothing after them.
  EXPECT_EQ(f.readAll().toStdString(), sent.substr(0, 100));
}

TEST(GpsLine, BytesWithoutSentencesAreReportedAsReceiving) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Receiver r(pty.path());
  r.gps.SetActive(true);
  ASSERT_TRUE(r.gps.IsActive());
  // Five bursts 120 ms apart, so bytes keep arriving across several polls.
  for (int i = 0; i < 5; ++i) {
    // The line ends in CR LF but has no '$', so no sentence forms and no position can result.
    ASSERT_TRUE(pty.write("\x55\xAA noise at the wrong baud rate \x01\x02\r\n"));
    RunFor(120);
  }
  EXPECT_TRUE(WaitUntil([&] { return !r.statuses.empty() && r.statuses.back() == nsReceiving; }, 1000));
  EXPECT_TRUE(r.positions.empty());
}

TEST(GpsLine, ALineThatCannotOpenReportsClosed) {
  testing_support::App();
  // Two ways to fail: a device path that does not exist, and an empty path with a USB unit chosen.
  for (const QString& path : {QStringLiteral("/nonexistent/ttyUSB9"), QString()}) {
    TGPS gps;
    std::vector<TNMEAStatus> statuses;
    gps.OnStatus = [&](TNMEAStatus s) { statuses.push_back(s); };
    gps.SetPortPath(path);
    if (path.isEmpty()) gps.SetPort(cnUSB1);  // no serial device behind a USB unit
    gps.SetActive(true);
    EXPECT_FALSE(gps.IsActive());
    // Only a closed status is reported, and never an open one first.
    EXPECT_EQ(statuses, std::vector<TNMEAStatus>{nsPortClosed});
    // Sending on a line that never opened fails.
    EXPECT_FALSE(gps.SendSentence("$PMGNCMD,VERSION*28"));
  }
}

// A simulation log comes one fix time at a time, at the pace of its times.
TEST(GpsLine, ASimulationLogIsPlayedAtItsRecordedPace) {
  QTemporaryDir dir;
  QFile log(dir.filePath("sim.nmea"));
  ASSERT_TRUE(log.open(QIODevice::WriteOnly));
  // All three sentences carry the time 010000.00, so they come out together in the first read.
  const QByteArray a =
      "$GPRMC,010000.00,A,3748.000,S,14506.000,E,0,0,010324,,*00\r\n"
      "$GPGGA,010000.00,3748.000,S,14506.000,E,1,08,0.9,0,M,0,M,,*00\r\n"
      "$GPGSA,A,3,04,05,,,,,,,,,,,1.8,0.9,1.5*00\r\n";
  const QByteArray b = "$GPRMC,010002.00,A,3748.000,S,14506.003,E,0,0,010324,,*00\r\n";
  const QByteArray c = "$GPGLL,3748.001,S,14506.003,E,010002.50,A*00\r\n";
  log.write(a + b + c);
  log.close();
  qint64 now = 0;
  // The clock is the lambda over now, so the test sets the time by hand. Fix times 010000 and
  // 010002 lie 2000 units apart.
  TPacedFileLine line([&] { return now; });
  ASSERT_TRUE(line.Open({log.fileName()}));
  char buf[1024];
  const auto read = [&] {
    const qint64 n = line.Read(buf, sizeof buf);
    // A negative Read result counts as no data.
    return QByteArray(buf, int(std::max<qint64>(n, 0)));
  };
  EXPECT_EQ(read(), a);
  now = 1999;
  EXPECT_EQ(read(), "");  // two seconds lie between the first and the second time
  EXPECT_FALSE(line.AtEnd());
  now = 2000;
  EXPECT_EQ(read(), b);
  now = 2499;
  EXPECT_EQ(read(), "");
  // c is stamped 010002.50, half a second after b, so it is due at 2500.
  now = 2500;
  EXPECT_EQ(read(), c);
  // After the last sentence has been read, the line reports its end.
  EXPECT_TRUE(line.AtEnd());
}

// The reason reaches the user: a missing device and a port another program holds.
TEST(GpsLine, ALineThatCannotOpenSaysWhy) {
  testing_support::App();
  TGPS missing;
  missing.SetPortPath(QStringLiteral("/nonexistent/ttyUSB9"));
  missing.SetActive(true);
  EXPECT_TRUE(missing.OpenError().startsWith("no such device")) << missing.OpenError().toStdString();

  Pty pty;
  ASSERT_TRUE(pty.ok());
  // Two TGPS objects on the same pty path. The first holds it, so the second must fail to open
  // with a reason.
  TGPS first, second;
  first.SetPortPath(QString::fromStdString(pty.path()));
  second.SetPortPath(QString::fromStdString(pty.path()));
  first.SetActive(true);
  ASSERT_TRUE(first.IsActive());
  // A successful open leaves OpenError empty.
  EXPECT_TRUE(first.OpenError().isEmpty());
  second.SetActive(true);
  ASSERT_FALSE(second.IsActive());
  EXPECT_TRUE(second.OpenError().startsWith("busy")) << second.OpenError().toStdString();
}

}  // namespace
}  // namespace trevanix
