// trevanix-cli garmin against a unit played on a pseudo-terminal (fake_garmin_unit).
#include "ToolRun.h"
#include "WaypointFarm.h"
#include "base/UserPrompts.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trevanix {
namespace {

struct CliRun {
  int code;
  QStringList lines;
  QString err;
};

struct GarminExchange : ::testing::Test {
  QTemporaryDir dir;
  QString db;
  std::vector<std::unique_ptr<QProcess>> units;

  void SetUp() override { MakeDatabase("farm.db"); }

  // A database with the map "Farm" and empty layers, named by `db` from then on.
  void MakeDatabase(const QString& name) {
    db = dir.filePath(name);
    testing_support::MakeWaypointFarm(db);
  }

  void TearDown() override {
    for (auto& u : units) {
      u->kill();
      u->waitForFinished(5000);
    }
  }

  // Starts a unit and returns the path of its terminal.
  QString StartUnit(const QStringList& args) {
    units.push_back(std::make_unique<QProcess>());
    QProcess& p = *units.back();
    p.start(QStringLiteral(FAKE_GARMIN_UNIT), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    for (int i = 0; i < 100 && !p.canReadLine(); ++i) p.waitForReadyRead(100);
    return QString::fromUtf8(p.readLine()).trimmed();
  }

  CliRun Cli(const QStringList& args) {
    const test::ToolRun r = test::RunCli(QStringList{"--db", db} + args, test::ToolOptions().Env(test::HomeEnvironment(dir.path())));
    return {r.code, r.Lines(), r.err};
  }

  QStringList Lines(const QString& name) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
};

TEST_F(GarminExchange, FiveHundredWaypointsEachWayThroughNaksLossesAndSlowAnswers) {
  const QString port = StartUnit({"--waypoints", "500", "--faults", "--list", dir.filePath("held.txt")});
  ASSERT_FALSE(port.isEmpty());
  const CliRun down =
      Cli({"garmin", "--port", port, "--download", "--map", "Farm", "--layer", "Waypoints", "--log", "minimal"});
  ASSERT_EQ(down.code, 0) << down.err.toStdString();
  // The unit damaged frames (answered with NAK) and lost some (resent by the unit).
  EXPECT_GE(down.err.count("Failed Checksum"), 5);
  const QStringList held = Lines("held.txt");
  ASSERT_EQ(held.size(), 500);
  ASSERT_EQ(down.lines.size(), 501) << down.err.toStdString();
  for (int i = 0; i < 500; ++i) EXPECT_EQ(down.lines[i], "added\t" + held[i]) << i;
  EXPECT_EQ(down.lines[500], "500 waypoints downloaded.");

  // The same waypoints again move the ones on the map instead of adding others.
  const QString again = StartUnit({"--waypoints", "500"});
  const CliRun second = Cli({"garmin", "--port", again, "--download", "--map", "Farm", "--layer", "Empty"});
  ASSERT_EQ(second.code, 0) << second.err.toStdString();
  EXPECT_EQ(second.lines.filter(QRegularExpression("^updated\t")).size(), 500);

  // What was downloaded goes back to a unit, complete and in order.
  const QString receiver = StartUnit({"--faults", "--store", dir.filePath("stored.txt")});
  const CliRun up =
      Cli({"garmin", "--port", receiver, "--upload", "--map", "Farm", "--layer", "Waypoints", "--log", "minimal"});
  ASSERT_EQ(up.code, 0) << up.err.toStdString();
  // The unit NAKed some records and lost one, which was sent again after a silence.
  EXPECT_GE(up.err.count("Packet Resent: "), 7);
  EXPECT_EQ(up.err.count("  Timeout 1\n"), 1);
  EXPECT_EQ(up.lines, QStringList{"500 WayPoints sent to your Garmin!"});
  const QStringList stored = Lines("stored.txt");
  ASSERT_EQ(stored.size(), 500);
  for (int i = 0; i < 500; ++i) {
    const QStringList want = held[i].split('\t'), got = stored[i].split('\t');
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0], want[0]) << i;
    EXPECT_NEAR(got[1].toDouble(), want[1].toDouble(), 1e-6) << i;
    EXPECT_NEAR(got[2].toDouble(), want[2].toDouble(), 1e-6) << i;
  }
}

TEST_F(GarminExchange, EachRecordTypeTheUnitListsIsReadAndWritten) {
  const struct {
    const char *type, *protocols;
    int nameLength;  // what the type keeps of a name
  } cases[] = {{"D103", "A100,D103", 6}, {"D108", "A100,D108", 50}, {"D110", "A100,D110", 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Names are merged over the whole map: each type gets a map of its own.
    MakeDatabase(QStringLiteral("%1.db").arg(c.type));
    const QString layer = QStringLiteral("Waypoints");
    const QString list = dir.filePath(QString(c.type) + ".held"), store = dir.filePath(QString(c.type) + ".stored");
    const QStringList unit{"--waypoints", "12", "--type", c.type, "--protocols", c.protocols};
    const CliRun info = Cli({"garmin", "--port", StartUnit(unit), "--info"});
    EXPECT_EQ(info.lines.value(1), QStringLiteral("protocols\t") + QString(c.protocols).replace(',', ' '));
    const CliRun down = Cli({"garmin", "--port", StartUnit(unit + QStringList{"--list", list}), "--download", "--map",
                             "Farm", "--layer", layer});
    ASSERT_EQ(down.code, 0) << down.err.toStdString();
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList held = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(held.size(), 12);
    ASSERT_EQ(down.lines.size(), 13);
    for (int i = 0; i < 12; ++i) {
      QStringList want = held[i].split('\t');
      want[0] = want[0].left(c.nameLength).trimmed();
      // Generic names are six characters: different waypoints may share one and are merged.
      if (c.nameLength > 6) {
        EXPECT_EQ(down.lines[i], "added\t" + want.join('\t'));
      } else {
        EXPECT_TRUE(down.lines[i].endsWith(want.join('\t'))) << down.lines[i].toStdString();
      }
    }
    const CliRun up =
        Cli({"garmin", "--port", StartUnit({"--type", c.type, "--protocols", c.protocols, "--store", store}),
             "--upload", "--map", "Farm", "--layer", layer});
    ASSERT_EQ(up.code, 0) << up.err.toStdString();
    QFile s(store);
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    const QStringList stored = QString::fromUtf8(s.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(stored.size(), 1);
    EXPECT_EQ(up.lines, QStringList{QStringLiteral("%1 WayPoints sent to your Garmin!").arg(stored.size())});
    for (const QString& line : stored) {
      EXPECT_TRUE(down.lines.join('\n').contains(line.split('\t')[0])) << line.toStdString();
    }
  }
}

TEST_F(GarminExchange, UnpluggedUnitIsResentTwiceThenReported) {
  const QString port = StartUnit({"--silent"});
  const CliRun r = Cli({"garmin", "--port", port, "--info", "--log", "minimal"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.lines.isEmpty());
  EXPECT_EQ(r.err.count("Packet Resent: 10 0A 02 00 00 F4 10 03"), 2) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("  Timeout 1\n") && r.err.contains("  Timeout 2\n"));
  EXPECT_FALSE(r.err.contains("Timeout 3"));
  EXPECT_TRUE(
      r.err.contains("trevanix-cli garmin: Your Garmin is not responding!\r\nEnsure that you have :\r\n"
                     "  1. Selected the \"Interface\" type on your Garmin to be \"Garmin/Garmin\", \r\n"))
      << r.err.toStdString();
}

TEST_F(GarminExchange, DecodeFindsEveryFrameOfACaptureWithEveryStuffingCase) {
  const QString capture = dir.filePath("capture.bin");
  const QString port = StartUnit({"--waypoints", "20", "--capture", capture});
  const CliRun down = Cli({"garmin", "--port", port, "--download", "--map", "Farm", "--layer", "Waypoints"});
  ASSERT_EQ(down.code, 0) << down.err.toStdString();
  units.back()->kill();
  units.back()->waitForFinished(5000);

  QFile f(capture);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // The capture holds each case: a size field of 0x10, data "10 03", a checksum of 0x10.
  EXPECT_TRUE(bytes.contains(QByteArray::fromHex("10FF1010")));
  EXPECT_TRUE(bytes.contains(QByteArray::fromHex("1010031010")) || bytes.contains(QByteArray::fromHex("101003")));
  EXPECT_TRUE(bytes.contains(QByteArray::fromHex("10101003")));

  const CliRun r = Cli({"garmin", "--decode", capture});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  // ACKs of the abort command, product request and transfer command; product data, protocol
  // array, records, 20 waypoints and transfer complete.
  ASSERT_EQ(r.lines.size(), 28) << r.lines.join("|").toStdString();
  EXPECT_EQ(r.lines.last(), "good 27 bad 0");
  qint64 previous = -1, longest = 0;
  int waypoints = 0;
  for (int i = 0; i < 27; ++i) {
    const QStringList cells = r.lines[i].split('\t');
    ASSERT_EQ(cells.size(), 4) << r.lines[i].toStdString();
    EXPECT_EQ(cells[3], "yes");
    if (cells[1] == "35") ++waypoints;
    const qint64 offset = cells[0].toLongLong();
    if (previous >= 0) longest = std::max(longest, offset - previous);
    previous = offset;
  }
  EXPECT_EQ(waypoints, 20);
  EXPECT_GT(longest, 255);  // a frame of more than 255 wire bytes was read
}

TEST_F(GarminExchange, UsageAndUsb) {
  EXPECT_EQ(Cli({"garmin", "--info"}).code, 2);
  EXPECT_EQ(Cli({"garmin", "--port", "/dev/null", "--download"}).code, 2);
  EXPECT_EQ(Cli({"garmin", "--port", "/dev/null", "--info", "--upload"}).code, 2);
  // No USB unit is attached to the machines the tests run on: the USB bus is searched and
  // found empty.
  for (const char* port : {"usb", "USB:2"}) {
    const CliRun usb = Cli({"garmin", "--port", port, "--info"});
    EXPECT_EQ(usb.code, 1);
    EXPECT_TRUE(usb.err.contains("no Garmin unit is attached on USB")) << usb.err.toStdString();
  }
  EXPECT_EQ(Cli({"garmin", "--port", "usb:0", "--info"}).code, 2);
  EXPECT_EQ(Cli({"garmin", "--port", "usb", "--info", "--baud", "4800"}).code, 2);
  const CliRun missing = Cli({"garmin", "--decode", dir.filePath("nothing.bin")});
  EXPECT_EQ(missing.code, 1);
}

}  // namespace
}  // namespace trevanix
