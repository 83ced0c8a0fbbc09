// Garmin units on USB: the packet codec, a unit played behind the endpoint interface for the
// engine's conversations, and the device list's arrivals and removals.
#include "FakeGarminUsbUnit.h"

#include "gps/GarminLibUsb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

namespace trevanix {
namespace {

using testing_support::FakeUsbUnit;
using testing_support::Le16;
using testing_support::Le32;

// --- the packet codec ---------------------------------------------------------------------

TEST(GarminUsbPacket, HeaderFieldsAreLittleEndianAroundReservedBytes) {
  const QByteArray p = EncodeGarminUsbPacket(kGarminUsbApplication, 0x01FE, QByteArray("abc"));
  EXPECT_EQ(p.toHex(), QByteArray("14000000fe01000003000000616263"));
  EXPECT_EQ(EncodeGarminUsbPacket(kGarminUsbProtocolLayer, gupStartSession).toHex(),
            QByteArray("000000000500000000000000"));

  const TGarminUsbDecoded d = DecodeGarminUsbPacket(p + "tail");
  ASSERT_EQ(d.Status, TGarminUsbDecodeStatus::Ok);
  EXPECT_EQ(d.Packet.Type, kGarminUsbApplication);
  EXPECT_EQ(d.Packet.Id, 0x01FE);
  EXPECT_EQ(d.Packet.Data, QByteArray("abc"));
  EXPECT_EQ(d.Used, 15);  // the tail is left for the next packet
}

TEST(GarminUsbPacket, LengthsAreCheckedAgainstTheBytes) {
  const QByteArray full = EncodeGarminUsbPacket(kGarminUsbApplication, 35, QByteArray(100, 'x'));
  const QByteArray maxData = EncodeGarminUsbPacket(kGarminUsbApplication, 35, QByteArray(kGarminUsbMaxData, 'y'));
  QByteArray oversized = full;
  oversized.replace(8, 4, Le32(kGarminUsbMaxData + 1));
  QByteArray huge = full;
  huge.replace(8, 4, Le32(0xFFFFFFFFu));  // would wrap a signed or 32-bit sum
  struct Case {
    const char* what;
    QByteArray bytes;
    TGarminUsbDecodeStatus status;
    qsizetype used;
  } cases[] = {
      {"nothing", {}, TGarminUsbDecodeStatus::Short, 0},
      {"half a header", full.left(7), TGarminUsbDecodeStatus::Short, 0},
      {"a header without its data", full.left(12), TGarminUsbDecodeStatus::Short, 0},
      {"data one byte short", full.left(111), TGarminUsbDecodeStatus::Short, 0},
      {"whole", full, TGarminUsbDecodeStatus::Ok, 112},
      {"no data", EncodeGarminUsbPacket(0, 2), TGarminUsbDecodeStatus::Ok, 12},
      {"the largest packet", maxData, TGarminUsbDecodeStatus::Ok, 12 + qsizetype(kGarminUsbMaxData)},
      {"size one beyond the limit", oversized, TGarminUsbDecodeStatus::Oversized, 0},
      {"size 0xFFFFFFFF", huge, TGarminUsbDecodeStatus::Oversized, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TGarminUsbDecoded d = DecodeGarminUsbPacket(c.bytes);
    EXPECT_EQ(d.Status, c.status);
    EXPECT_EQ(d.Used, c.used);
  }
  EXPECT_THROW(EncodeGarminUsbPacket(kGarminUsbApplication, 35, QByteArray(kGarminUsbMaxData + 1, 'z')), EGarminError);
}

TEST(GarminUsbPacket, ReaderJoinsSplitPacketsAndCutsJoinedOnes) {
  const QByteArray a = EncodeGarminUsbPacket(kGarminUsbApplication, 35, QByteArray(70, 'a'));
  const QByteArray b = EncodeGarminUsbPacket(kGarminUsbProtocolLayer, gupDataAvailable);
  const QByteArray c = EncodeGarminUsbPacket(kGarminUsbApplication, 12, Le16(7));
  const QByteArray stream = a + b + c;
  for (int piece : {1, 5, 12, 64, 1000}) {
    SCOPED_TRACE(piece);
    GarminUsbPacketReader reader;
    std::vector<TGarminUsbPacket> got;
    for (qsizetype at = 0; at < stream.size(); at += piece)
      for (TGarminUsbPacket& p :
           reader.Feed(QByteArrayView(stream).sliced(at, std::min<qsizetype>(piece, stream.size() - at))))
        got.push_back(std::move(p));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Data, QByteArray(70, 'a'));
    EXPECT_EQ(got[1].Id, gupDataAvailable);
    EXPECT_EQ(got[2].Data, Le16(7));
    EXPECT_EQ(reader.Pending(), 0);
  }
  // An oversized header cannot be stepped over: what is buffered goes, and later packets read.
  GarminUsbPacketReader reader;
  QByteArray bad = a;
  bad.replace(8, 4, Le32(1u << 30));
  EXPECT_TRUE(reader.Feed(bad).empty());
  EXPECT_EQ(reader.Dropped(), 1);
  EXPECT_EQ(reader.Pending(), 0);
  EXPECT_EQ(reader.Feed(c).size(), 1u);
}

// --- a unit behind the endpoint interface -------------------------------------------------

std::vector<TGarminWaypoint> Waypoints(int n) {
  std::vector<TGarminWaypoint> out;
  for (int i = 0; i < n; ++i)
    out.push_back({QStringLiteral("WP%1").arg(i, 3, 10, QLatin1Char('0')), -35.0 - i * 0.001, 148.0 + i * 0.002});
  return out;
}

struct Exchange {
  GarminEngine engine;
  GarminUsbDriver driver;
  Exchange(FakeUsbUnit& unit, TGarminFormat format = TGarminFormat::Auto)
      : engine([format] {
          TGarminSettings s;
          s.Usb = true;
          s.Format = format;
          return s;
        }()),
        driver(unit, engine) {}
  GarminEngine::State Run(TGarminOperation op, std::vector<TGarminWaypoint> upload = {}) {
    EXPECT_TRUE(driver.Start(op, std::move(upload)));
    driver.Run();
    return engine.state();
  }
};

void ExpectSamePlaces(const std::vector<TGarminWaypoint>& got, const std::vector<TGarminWaypoint>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].Name, want[i].Name) << i;
    EXPECT_NEAR(got[i].Latitude, want[i].Latitude, 1e-6) << i;
    EXPECT_NEAR(got[i].Longitude, want[i].Longitude, 1e-6) << i;
  }
}

TEST(GarminUsbExchange, FiveHundredWaypointsEachWayArriveCompleteAndInOrder) {
  for (const QString& format : {QStringLiteral("D109"), QStringLiteral("D108"), QStringLiteral("D103")}) {
    SCOPED_TRACE(format.toStdString());
    FakeUsbUnit unit;
    unit.protocols.last() = format;
    unit.held = Waypoints(500);
    Exchange down(unit);
    ASSERT_EQ(down.Run(TGarminOperation::Download), GarminEngine::State::Done) << down.engine.Error().toStdString();
    ExpectSamePlaces(down.engine.Waypoints(), unit.held);
    EXPECT_EQ(down.engine.ExpectedRecords(), 500);
    EXPECT_EQ(down.engine.UnitId(), unit.unitId);

    FakeUsbUnit target;
    target.protocols.last() = format;
    Exchange up(target);
    const std::vector<TGarminWaypoint> sent = Waypoints(500);
    ASSERT_EQ(up.Run(TGarminOperation::Upload, sent), GarminEngine::State::Done) << up.engine.Error().toStdString();
    EXPECT_EQ(target.announcedRecords, 500);
    EXPECT_TRUE(target.uploadComplete);
    ExpectSamePlaces(target.received, sent);
    EXPECT_EQ(target.badHostPackets, 0);
    // The session comes first, and nothing the host writes on USB is an ACK or a NAK.
    ASSERT_FALSE(target.hostPackets.empty());
    EXPECT_EQ(target.hostPackets.front(), std::make_pair(kGarminUsbProtocolLayer, uint16_t(gupStartSession)));
    for (const auto& [type, id] : target.hostPackets) {
      if (type == kGarminUsbApplication) {
        EXPECT_TRUE(id != gpAck && id != gpNak) << id;
      }
    }
  }
}

TEST(GarminUsbExchange, QueryNamesTheUnitAndAFailedLinkIsReported) {
  FakeUsbUnit unit;
  unit.bulkPiece = 7;
  const std::optional<TGarminDeviceItem> item = QueryGarminUsbUnit(unit);
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->Description, QStringLiteral("eTrex Fake"));
  EXPECT_EQ(item->ProductID, 111);
  EXPECT_EQ(item->SoftwareVersion, 370);
  EXPECT_EQ(item->UnitID, 3456789012u);

  FakeUsbUnit gone;
  gone.failWrites = true;
  QString why;
  EXPECT_FALSE(QueryGarminUsbUnit(gone, &why).has_value());
  EXPECT_EQ(why, QStringLiteral("unplugged"));
}

TEST(GarminUsbExchange, AbortDuringADownloadTellsTheUnitToStop) {
  FakeUsbUnit unit;
  unit.ignoresTransfer = true;
  Exchange x(unit);
  ASSERT_TRUE(x.driver.Start(TGarminOperation::Download));
  for (int i = 0; i < 100 && unit.hostCommands.size() < 2; ++i) x.driver.Step(0);
  ASSERT_EQ(unit.hostCommands, (std::vector<QByteArray>{Le16(gcAbortTransfer), Le16(gcTransferWaypoints)}));
  x.engine.Abort();
  EXPECT_FALSE(x.driver.Step(0));
  EXPECT_EQ(x.engine.state(), GarminEngine::State::Aborted);
  EXPECT_EQ(unit.hostCommands.back(), Le16(gcAbortTransfer));
  EXPECT_EQ(unit.hostCommands.size(), 3u);
}

TEST(GarminUsbExchange, SilentUnitGetsTheSessionStartTwiceMoreThenTheMessage) {
  // The engine alone, with a clock of its own: no waiting in the test.
  TGarminSettings s;
  s.Usb = true;
  GarminEngine engine(s);
  engine.Start(TGarminOperation::Info, 0);
  const QByteArray start = EncodeGarminUsbPacket(kGarminUsbProtocolLayer, gupStartSession);
  EXPECT_EQ(engine.TakePackets(), std::vector<QByteArray>{start});
  EXPECT_TRUE(engine.TakeOutput().isEmpty());  // nothing framed for a serial line
  // Application packets before the session has started wait for it.
  engine.ReceivePacket({kGarminUsbApplication, gpProductData, Le16(1) + Le16(2)}, 10);
  EXPECT_EQ(engine.Product().ProductID, 0);
  int64_t now = 0;
  for (int resend = 1; resend <= 2; ++resend) {
    now += GarminEngine::kTimeoutMs + 1;
    engine.Tick(now);
    EXPECT_EQ(engine.TakePackets(), std::vector<QByteArray>{start}) << resend;
  }
  now += GarminEngine::kTimeoutMs + 1;
  engine.Tick(now);
  EXPECT_EQ(engine.state(), GarminEngine::State::Failed);
  EXPECT_EQ(engine.Error(), QString::fromLatin1(kGarminNotResponding));
  EXPECT_TRUE(engine.TakePackets().empty());
}

// --- device lists ---------------------------------------------------------------------------

class ScriptedDevices : public TPolledGarminUsbDevices {
public:
  ~ScriptedDevices() override { StopBackground(); }
  std::vector<QString> attached;
  std::map<QString, TGarminDeviceItem> answers;  // units missing here do not answer
  std::atomic<int> queries = 0;
  bool changed = true;                 // what the platform's hotplug events would say
  std::function<void()> beforeAnswer;  // a unit that is slow to answer

protected:
  bool Changed() override { return changed; }
  std::vector<QString> Scan() override { return attached; }
  std::optional<TGarminDeviceItem> Query(const QString& key) override {
    ++queries;
    if (beforeAnswer) beforeAnswer();
    const auto it = answers.find(key);
    if (it == answers.end()) return std::nullopt;
    return it->second;
  }
};

TEST(GarminUsbDevicesList, PollNotifiesArrivalsAndRemovalsAndAsksEachUnitOnce) {
  ScriptedDevices devices;
  devices.answers["1-2"] = {QStringLiteral("GPSMAP 60"), {}, 123, 450, 77};
  devices.answers["1-3"] = {QStringLiteral("eTrex"), {}, 124, 300, 88};
  std::vector<TUsbChange> told;
  devices.Subscribe([&](TUsbChange c) { told.push_back(c); });

  devices.attached = {"1-2"};
  devices.Poll();  // the first look sets the scene: nothing has changed yet
  EXPECT_TRUE(told.empty());
  ASSERT_EQ(devices.Units().size(), 1u);
  EXPECT_EQ(devices.Units()[0].Identifier, QStringLiteral("1-2"));
  EXPECT_EQ(devices.Units()[0].UnitID, 77u);

  devices.attached = {"1-2", "1-3", "1-4"};  // 1-4 does not answer: not listed
  devices.Poll();
  EXPECT_EQ(told, (std::vector<TUsbChange>{TUsbChange::Arrival, TUsbChange::Arrival}));
  ASSERT_EQ(devices.Units().size(), 2u);
  EXPECT_EQ(devices.Units()[1].Description, QStringLiteral("eTrex"));
  EXPECT_EQ(devices.queries, 3);

  told.clear();
  devices.Poll();  // no change: no notice, no new questions
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(devices.queries, 3);

  devices.attached = {"1-3"};
  devices.Poll();
  EXPECT_EQ(told, (std::vector<TUsbChange>{TUsbChange::Removal, TUsbChange::Removal}));
  ASSERT_EQ(devices.Units().size(), 1u);
  EXPECT_EQ(devices.Units()[0].ProductID, 124);

  // Plugged in again, a unit is asked again.
  devices.attached = {"1-3", "1-2"};
  devices.Poll();
  EXPECT_EQ(devices.queries, 4);
  EXPECT_EQ(devices.Units().size(), 2u);

  // Where the platform tells of changes, the bus is looked at only after it has told of one.
  told.clear();
  devices.changed = false;
  devices.attached = {"1-3"};
  devices.Poll();
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(devices.Units().size(), 2u);
  devices.changed = true;
  devices.Poll();
  EXPECT_EQ(told, std::vector<TUsbChange>{TUsbChange::Removal});
  EXPECT_EQ(devices.Units().size(), 1u);
}

// Calls handed to the polling thread, as an event loop would queue them.
class PostedCalls {
public:
  void Push(std::function<void()> call) {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(std::move(call));
    ready_.notify_all();
  }
  // The first call posted, waiting up to five seconds for one; empty when none came.
  std::function<void()> Take() {
    std::unique_lock<std::mutex> hold(lock_);
    if (!ready_.wait_for(hold, std::chrono::seconds(5), [&] { return !calls_.empty(); })) return {};
    std::function<void()> call = std::move(calls_.front());
    calls_.pop_front();
    return call;
  }

private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> calls_;
};

TEST(GarminUsbDevicesList, InTheBackgroundASlowUnitNeverHoldsThePollingThread) {
  PostedCalls posted;
  ScriptedDevices devices;
  devices.answers["1-2"] = {QStringLiteral("GPSMAP 60"), {}, 123, 450, 77};
  std::promise<void> answer;
  const std::shared_future<void> gate = answer.get_future().share();
  std::atomic<bool> answered = false;
  devices.beforeAnswer = [&] {
    gate.wait_for(std::chrono::seconds(5));
    answered = true;
  };
  devices.RunInBackground([&](std::function<void()> call) { posted.Push(std::move(call)); });
  std::vector<TUsbChange> told;
  devices.Subscribe([&](TUsbChange c) { told.push_back(c); });

  devices.attached = {"1-2"};
  EXPECT_TRUE(devices.Units().empty());  // starts the first scan and returns at once
  devices.Poll();                        // the scan is still waiting on the unit: back at once
  EXPECT_FALSE(answered);                // a Poll that waited would have seen the answer
  EXPECT_TRUE(told.empty());

  answer.set_value();
  std::function<void()> poll = posted.Take();
  ASSERT_TRUE(poll);
  poll();  // on the polling thread: the first scan's units are told as arrivals
  EXPECT_EQ(told, std::vector<TUsbChange>{TUsbChange::Arrival});
  ASSERT_EQ(devices.Units().size(), 1u);
  EXPECT_EQ(devices.Units()[0].Identifier, QStringLiteral("1-2"));

  devices.attached = {};
  devices.Poll();
  poll = posted.Take();
  ASSERT_TRUE(poll);
  poll();
  EXPECT_EQ(told.back(), TUsbChange::Removal);
  EXPECT_TRUE(devices.Units().empty());
  EXPECT_EQ(devices.queries, 1);

  // Devices that go while their worker is scanning wait for it, and its late Poll does nothing.
  std::function<void()> late;
  {
    ScriptedDevices going;
    going.RunInBackground([&](std::function<void()> call) { posted.Push(std::move(call)); });
    going.attached = {"1-2"};
    going.Poll();
  }
  late = posted.Take();
  ASSERT_TRUE(late);
  late();
}

// The machines the tests run on have no Garmin unit attached: the real list enumerates the bus,
// registers for hotplug events where libusb has them, and finds nothing to list or open.
TEST(GarminUsbDevicesList, LibUsbFindsNoUnitHere) {
  if (!TLibUsbGarminDevices::Unavailable().isEmpty()) GTEST_SKIP() << TLibUsbGarminDevices::Unavailable().toStdString();
  TLibUsbGarminDevices devices;
  int told = 0;
  devices.Subscribe([&](TUsbChange) { ++told; });
  EXPECT_TRUE(devices.Units().empty());
  devices.Poll();
  devices.Poll();
  EXPECT_EQ(told, 0);
  QString why;
  EXPECT_EQ(devices.Open(QStringLiteral("1-1"), &why), nullptr);
  EXPECT_EQ(why, QStringLiteral("no Garmin unit 1-1 on USB"));
}

}  // namespace
}  // namespace trevanix
