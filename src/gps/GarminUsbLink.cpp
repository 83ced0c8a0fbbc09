#include "gps/GarminUsbLink.h"

#include <QDateTime>

namespace trevanix {

TGarminUsbIo::~TGarminUsbIo() = default;

GarminUsbDriver::GarminUsbDriver(TGarminUsbIo& io, GarminEngine& engine) : GarminDriver(engine), io_(io) {}

void GarminUsbDriver::Flush() {
  for (const QByteArray& packet : engine_.TakePackets()) {
    if (!lineError_.isEmpty()) return;
    if (!io_.WriteBulk(packet))
      lineError_ = io_.ErrorText().isEmpty() ? QStringLiteral("the unit refused a packet") : io_.ErrorText();
  }
}

bool GarminUsbDriver::Start(TGarminOperation operation, std::vector<TGarminWaypoint> upload) {
  if (!engine_.Settings().Usb) return false;
  lineError_.clear();
  reader_.Clear();
  bulk_ = false;
  engine_.Start(operation, clock_.elapsed(), QDateTime::currentDateTime(), std::move(upload));
  Flush();
  return true;
}

bool GarminUsbDriver::Step(int waitMs) {
  if (!engine_.Running()) {
    Flush();  // what the engine said last (the abort command after an abort)
    return false;
  }
  // The first read may wait; the cap only bounds one step on a unit that never pauses.
  for (int i = 0; i < 256 && lineError_.isEmpty() && engine_.Running(); ++i) {
    const int wait = i == 0 ? waitMs : 0;
    const std::optional<QByteArray> got = bulk_ ? io_.ReadBulk(wait) : io_.ReadInterrupt(wait);
    if (!got) {
      lineError_ = io_.ErrorText().isEmpty() ? QStringLiteral("the unit went away") : io_.ErrorText();
      break;
    }
    if (got->isEmpty()) {
      if (!bulk_) break;
      bulk_ = false;  // the bulk endpoint is drained: back to the interrupt endpoint
      continue;
    }
    for (const TGarminUsbPacket& p : reader_.Feed(*got)) {
      if (p.Type == kGarminUsbProtocolLayer && p.Id == gupDataAvailable) {
        bulk_ = true;
        continue;
      }
      engine_.ReceivePacket(p, clock_.elapsed());
      Flush();
    }
  }
  engine_.Tick(clock_.elapsed());
  Flush();
  if (!lineError_.isEmpty() && engine_.Running()) engine_.Abort();
  return engine_.Running();
}

std::optional<TGarminDeviceItem> QueryGarminUsbUnit(TGarminUsbIo& io, QString* error) {
  TGarminSettings settings;
  settings.Usb = true;
  settings.LogLevel = glNone;
  GarminEngine engine(settings);
  GarminUsbDriver driver(io, engine);
  driver.Start(TGarminOperation::Info);
  driver.Run();
  if (engine.state() != GarminEngine::State::Done) {
    if (error) *error = driver.LineError().isEmpty() ? engine.Error() : driver.LineError();
    return std::nullopt;
  }
  TGarminDeviceItem item;
  item.ProductID = uint16_t(engine.Product().ProductID);
  item.SoftwareVersion = uint16_t(engine.Product().SoftwareVersion);
  item.UnitID = engine.UnitId();
  item.Description = GarminDeviceDescription(engine.Product().Description);
  return item;
}

std::pair<int, int> TPolledGarminUsbDevices::Refresh() {
  const std::vector<QString> now = Scan();
  const std::set<QString> before(keys_.begin(), keys_.end());
  const std::set<QString> after(now.begin(), now.end());
  int arrivals = 0, removals = 0;
  for (const QString& k : before)
    if (!after.count(k)) {
      known_.erase(k);
      if (scanned_) ++removals;
    }
  for (const QString& k : now)
    if (!before.count(k)) {
      std::optional<TGarminDeviceItem> item = Query(k);
      if (item) item->Identifier = k;
      known_[k] = std::move(item);
      if (scanned_) ++arrivals;
    }
  keys_ = now;
  scanned_ = true;
  return {arrivals, removals};
}

std::vector<TGarminDeviceItem> TPolledGarminUsbDevices::Units() {
  if (!scanned_) Refresh();
  std::vector<TGarminDeviceItem> out;
  for (const QString& k : keys_)
    if (const auto it = known_.find(k); it != known_.end() && it->second) out.push_back(*it->second);
  return out;
}

void TPolledGarminUsbDevices::Poll() {
  const bool first = !scanned_;
  if (!first && !Changed()) return;
  const auto [arrivals, removals] = Refresh();
  if (first) return;
  for (int i = 0; i < removals; ++i) Notify(TUsbChange::Removal);
  for (int i = 0; i < arrivals; ++i) Notify(TUsbChange::Arrival);
}

}  // namespace trevanix
