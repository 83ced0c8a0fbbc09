// Live positions from a Garmin unit on USB: the position record, the sentences made from it
// (read back by the receiver's own sentence engine), and a receiver on a unit played behind
// the endpoint interface.
#include "FakeGarminUsbUnit.h"

#include "gps/GPS.h"
#include "gps/GarminPvt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

namespace trevanix {
namespace {

using testing_support::FakeUsbUnit;
using testing_support::Le16;

// Wednesday 10 January 2024, 12:34:56.5 UTC: the week began on Sunday 7 January, 12425 days
// after 31 December 1989, and GPS time ran 18 leap seconds ahead of UTC.
TGarminPvt Record(double lat, double lon, int16_t fix = gpf3D) {
  TGarminPvt p;
  p.Altitude = 101.5f;
  p.MslHeight = -20.25f;  // the ellipsoid 20.25 m below sea level: 81.25 m above sea level
  p.Fix = fix;
  p.WeekDays = 12425;
  p.LeapSeconds = 18;
  p.TimeOfWeek = 3 * 86400 + 12 * 3600 + 34 * 60 + 56.5 + 18;
  p.Latitude = lat;
  p.Longitude = lon;
  p.VelocityEast = -3.0f;  // 5 m/s towards 323.13 degrees
  p.VelocityNorth = 4.0f;
  return p;
}

TEST(GarminPvt, RecordLayoutTimeAndDamage) {
  const TGarminPvt p = Record(-31.953512, 115.857048);
  const QByteArray bytes = EncodeGarminPvt(p);
  ASSERT_EQ(bytes.size(), 64);
  // The fix kind sits at offset 16 and the latitude, in radians, at 26.
  EXPECT_EQ(bytes.mid(16, 2), Le16(3));
  double latRad;
  std::memcpy(&latRad, bytes.constData() + 26, 8);
  EXPECT_NEAR(latRad, -31.953512 * M_PI / 180, 1e-15);

  const std::optional<TGarminPvt> back = DecodeGarminPvt(bytes);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->Latitude, -31.953512, 1e-12);
  EXPECT_NEAR(back->Longitude, 115.857048, 1e-12);
  EXPECT_EQ(back->Time(), QDateTime(QDate(2024, 1, 10), QTime(12, 34, 56, 500), Qt::UTC));

  EXPECT_FALSE(DecodeGarminPvt(bytes.left(63)));  // a record cut short
  QByteArray nan = bytes;
  const double notANumber = std::nan("");
  std::memcpy(nan.data() + 34, &notANumber, 8);
  EXPECT_FALSE(DecodeGarminPvt(nan));
  EXPECT_FALSE(DecodeGarminPvt(EncodeGarminPvt(Record(95, 10))));  // beyond the pole
  EXPECT_TRUE(DecodeGarminPvt(EncodeGarminPvt(Record(95, 10, gpfInvalid))));  // no position claimed
}

TEST(GarminPvt, SentencesReadBackAsTheRecord) {
  struct Case {
    double lat, lon;
    int16_t fix;
    int quality;  // GGA digit
  };
  const Case cases[] = {
      {-31.953512, 115.857048, gpf3D, 1},   // south and east
      {51.4778, -0.0014, gpf2DDiff, 2},     // north and west, differential
      {-0.99999999999, 179.999999999, gpf3D, 1},  // minutes that round up to a whole degree
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lat);
    TNmeaParser parser;
    std::vector<TNmeaFix> fixes;
    parser.OnFix = [&](const TNmeaFix& f) { fixes.push_back(f); };
    double altitude = 0, geoid = 0, speed = 0, course = 0, time = 0;
    bool warning = true;
    parser.OnPosition = [&](double, double, double, TGPSQuality, int, double, double alt, double sep) {
      altitude = alt;
      geoid = sep;
    };
    parser.OnMinGPSData = [&](bool w, double t, double, double, double s, double crs, double) {
      warning = w;
      time = t;
      speed = s;
      course = crs;
    };
    parser.Feed(GarminPvtSentences(Record(c.lat, c.lon, c.fix)).toStdString());
    ASSERT_EQ(fixes.size(), 2u);
    for (const TNmeaFix& f : fixes) {
      EXPECT_TRUE(f.IsFix);
      EXPECT_NEAR(f.Latitude, c.lat, 1e-7);
      EXPECT_NEAR(f.Longitude, -c.lon, 1e-7);  // the sentence engine counts west positive
      EXPECT_EQ(f.Time.Hour * 10000 + f.Time.Minute * 100 + f.Time.Second, 123456);
    }
    EXPECT_EQ(fixes[0].QualityCode, c.quality);
    EXPECT_NEAR(altitude, 81.25, 0.06);
    EXPECT_NEAR(geoid, 20.25, 0.06);  // the geoid's height above the ellipsoid
    EXPECT_FALSE(warning);
    EXPECT_NEAR(course, 323.13, 0.05);
    EXPECT_GT(speed, 0);
    // 10 January 2024 12:34:56.5 as a day count from 30 December 1899 (local offset 0).
    EXPECT_NEAR(time, 45301 + (12 * 3600 + 34 * 60 + 56.5) / 86400.0, 1e-6);
  }

  // Without a fix both sentences say so and carry no position.
  TNmeaParser parser;
  std::vector<TNmeaFix> fixes;
  parser.OnFix = [&](const TNmeaFix& f) { fixes.push_back(f); };
  parser.Feed(GarminPvtSentences(Record(-31, 115, gpfInvalid)).toStdString());
  ASSERT_EQ(fixes.size(), 2u);
  EXPECT_FALSE(fixes[0].IsFix);
  EXPECT_FALSE(fixes[1].IsFix);
  EXPECT_FALSE(fixes[0].HasPosition);
}

// A receiver set to a USB port reads the unit's positions as sentences, on a worker thread.
class GarminUsbReceiver : public testing::Test {
protected:
  void SetUp() override {
    devices.Attach({QStringLiteral("GPSMAP 64"), QStringLiteral("1-7"), 1, 2, 3});
    devices.Opener = [this](const QString& id) -> std::unique_ptr<TGarminUsbIo> {
      if (id != "1-7") return nullptr;
      struct Recording : FakeUsbUnit {
        std::vector<QByteArray>* out = nullptr;
        ~Recording() override { *out = hostCommands; }
      };
      auto unit = std::make_unique<Recording>();
      unit->out = &commands;
      unit->waitWhenEmpty = true;
      unit->failWrites = unplugged;
      for (int i = 0; i < 5; ++i) unit->positions.push_back(EncodeGarminPvt(Record(-31.95 - i * 1e-4, 115.85)));
      return unit;
    };
  }

  // Polls as the receiver's timer would, until `done` or five seconds have passed.
  static bool PollUntil(TGPS& gps, const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) {
      gps.Poll();
      QThread::msleep(5);
    }
    return done();
  }

  TFakeGarminUsbDevices devices;
  ScopedGarminUsbDevices installed{devices};
  std::vector<QByteArray> commands;
  bool unplugged = false;
};

TEST_F(GarminUsbReceiver, PositionsArriveAndClosingStopsTheUnit) {
  TGPS gps;
  gps.SetPort(cnUSB1);
  std::vector<TNmeaFix> fixes;
  gps.OnFix = [&](const TNmeaFix& f) {
    if (f.Id == std::string_view("GGA")) fixes.push_back(f);
  };
  std::vector<TNMEAStatus> statuses;
  gps.OnStatus = [&](TNMEAStatus s) { statuses.push_back(s); };
  gps.SetActive(true);
  ASSERT_TRUE(gps.IsActive()) << gps.OpenError().toStdString();
  ASSERT_TRUE(PollUntil(gps, [&] { return fixes.size() == 5; }));
  for (size_t i = 0; i < fixes.size(); ++i) EXPECT_NEAR(fixes[i].Latitude, -31.95 - double(i) * 1e-4, 1e-7);
  gps.SetActive(false);
  // Started with the start command, ended with the stop command.
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands.front(), Le16(kGarminStartPvt));
  EXPECT_EQ(commands.back(), Le16(kGarminStopPvt));
}

TEST_F(GarminUsbReceiver, MissingOrFailingUnitsCloseTheLineWithTheReason) {
  TGPS gps;
  gps.SetPort(cnUSB2);  // only one unit is attached
  gps.SetActive(true);
  EXPECT_FALSE(gps.IsActive());
  EXPECT_EQ(gps.OpenError(), QStringLiteral("no Garmin unit 2 is attached on USB"));

  unplugged = true;  // the unit opens, then every write fails
  gps.SetPort(cnUSB1);
  std::vector<TNMEAStatus> statuses;
  gps.OnStatus = [&](TNMEAStatus s) { statuses.push_back(s); };
  gps.SetActive(true);
  ASSERT_TRUE(gps.IsActive());  // opening does not wait on the unit
  EXPECT_TRUE(PollUntil(gps, [&] { return !gps.IsActive(); }));
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), nsPortClosed);
}

}  // namespace
}  // namespace trevanix
