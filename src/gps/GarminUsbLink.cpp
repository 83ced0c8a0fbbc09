/*
 * Drives a GarminEngine over a unit's USB endpoints and keeps a polled list of attached units.
 * Start resets the line state and starts the engine. Each Step reads the interrupt endpoint,
 * switches to bulk after a data-available packet until a bulk read comes back empty, and
 * reassembles packets. It hands each packet to the engine and writes the engine's replies after
 * every one. QueryGarminUsbUnit runs an Info operation to name one unit. TPolledGarminUsbDevices
 * compares each scan's keys with the last and asks only new ones, either inline or on a worker
 * whose result Poll collects under doneLock_.
 */
#include "gps/GarminUsbLink.h"

#include <QDateTime>

namespace trevanix {

TGarminUsbIo::~TGarminUsbIo() = default;

GarminUsbDriver::GarminUsbDriver(TGarminUsbIo& io, GarminEngine& engine) : GarminDriver(engine), io_(io) {}

void GarminUsbDriver::Flush() {
  for (const QByteArray& packet : engine_.TakePackets()) {
    // Once a write has failed, the rest of the packets already taken from the engine are dropped
    // unwritten. The error stays until the next Start.
    if (!lineError_.isEmpty()) return;
    if (!io_.WriteBulk(packet))
      lineError_ = io_.ErrorText().isEmpty() ? QStringLiteral("the unit refused a packet") : io_.ErrorText();
  }
}

bool GarminUsbDriver::Start(TGarminOperation operation, std::vector<TGarminWaypoint> upload) {
  if (!engine_.Settings().Usb) return false;
  // A new operation must not inherit a stale error, half a packet left in the reader, or bulk mode
  // from the previous one.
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
    // Only the first read waits. Later reads use a zero timeout, so the step ends as soon as the
    // unit has nothing ready.
    const int wait = i == 0 ? waitMs : 0;
    const std::optional<QByteArray> got = bulk_ ? io_.ReadBulk(wait) : io_.ReadInterrupt(wait);
    if (!got) {
      lineError_ = io_.ErrorText().isEmpty() ? QStringLiteral("the unit went away") : io_.ErrorText();
      break;
    }
    // An empty read on the interrupt endpoint means nothing came in time and ends the step. On the
    // bulk endpoint it means the pending packets are all read.
    if (got->isEmpty()) {
      if (!bulk_) break;
      bulk_ = false;  // the bulk endpoint is drained: back to the interrupt endpoint
      continue;
    }
    for (const TGarminUsbPacket& p : reader_.Feed(*got)) {
      // Data-available packets only switch endpoints; the engine never sees them.
      if (p.Type == kGarminUsbProtocolLayer && p.Id == gupDataAvailable) {
        bulk_ = true;
        continue;
      }
      engine_.ReceivePacket(p, clock_.elapsed());
      Flush();
    }
  }
  // The engine is ticked on every step, even one that brought no packets, so its time-based checks
  // keep running.
  engine_.Tick(clock_.elapsed());
  Flush();
  // A link failure aborts the engine, so Step returns false and the caller stops stepping.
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
    // When the link failed, its error text is reported instead of the engine's.
    if (error) *error = driver.LineError().isEmpty() ? engine.Error() : driver.LineError();
    return std::nullopt;
  }
  TGarminDeviceItem item;
  // The product fields are narrowed to the 16 bits the device item holds.
  item.ProductID = uint16_t(engine.Product().ProductID);
  item.SoftwareVersion = uint16_t(engine.Product().SoftwareVersion);
  item.UnitID = engine.UnitId();
  item.Description = GarminDeviceDescription(engine.Product().Description);
  return item;
}

TPolledGarminUsbDevices::~TPolledGarminUsbDevices() { StopBackground(); }

void TPolledGarminUsbDevices::StopBackground() {
  // Resetting alive_ expires the weak pointer captured by posted callbacks, so a Poll posted after
  // destruction does nothing. The join then waits out a worker still scanning.
  alive_.reset();
  if (worker_.joinable()) worker_.join();
}

TPolledGarminUsbDevices::TScanResult TPolledGarminUsbDevices::ScanAndAsk(const std::set<QString>& known) {
  TScanResult scan;
  scan.Now = Scan();
  for (const QString& k : scan.Now)
    if (!known.count(k) && !scan.Asked.count(k)) {
      std::optional<TGarminDeviceItem> item = Query(k);
      if (item) item->Identifier = k;
      scan.Asked[k] = std::move(item);
    }
  return scan;
}

std::pair<int, int> TPolledGarminUsbDevices::Apply(TScanResult scan) {
  // For example, before {A,B} and now {B,C} give one removal (A, dropped from known_) and one
  // arrival (C, with its answer stored).
  const std::set<QString> before(keys_.begin(), keys_.end());
  const std::set<QString> after(scan.Now.begin(), scan.Now.end());
  int arrivals = 0, removals = 0;
  for (const QString& k : before)
    if (!after.count(k)) {
      known_.erase(k);
      ++removals;
    }
  for (const QString& k : scan.Now)
    if (!before.count(k)) {
      // A failed Query is stored as an empty answer. The unit is then not asked again while it
      // stays attached, and Units leaves it out.
      known_[k] = std::move(scan.Asked[k]);
      ++arrivals;
    }
  keys_ = std::move(scan.Now);
  scanned_ = true;
  return {arrivals, removals};
}

std::pair<int, int> TPolledGarminUsbDevices::Refresh() {
  const bool first = !scanned_;
  const std::pair<int, int> changes = Apply(ScanAndAsk({keys_.begin(), keys_.end()}));
  // The first look returns no changes, so units attached at start are not notified as arrivals.
  return first ? std::pair<int, int>{0, 0} : changes;  // the first look sets the scene
}

void TPolledGarminUsbDevices::Tell(std::pair<int, int> changes) {
  // Removals are told before arrivals.
  for (int i = 0; i < changes.second; ++i) Notify(TUsbChange::Removal);
  for (int i = 0; i < changes.first; ++i) Notify(TUsbChange::Arrival);
}

std::vector<TGarminDeviceItem> TPolledGarminUsbDevices::Units() {
  // The first call to Units triggers the first scan. In background mode it only starts the worker
  // and returns the still-empty list.
  if (!scanned_) {
    if (post_) {
      if (!worker_.joinable()) StartWorker();
    } else {
      Refresh();
    }
  }
  std::vector<TGarminDeviceItem> out;
  for (const QString& k : keys_)
    if (const auto it = known_.find(k); it != known_.end() && it->second) out.push_back(*it->second);
  return out;
}

void TPolledGarminUsbDevices::RunInBackground(Poster post) { post_ = std::move(post); }

void TPolledGarminUsbDevices::StartWorker() {
  std::set<QString> known;
  for (const auto& [k, item] : known_) known.insert(k);
  // The worker gets a copy of the known keys and only a weak reference to alive_. Its only shared
  // write is done_, under the lock. Poll then runs on the posting thread.
  worker_ = std::thread([this, known = std::move(known), alive = std::weak_ptr<int>(alive_)] {
    TScanResult scan = ScanAndAsk(known);
    {
      std::lock_guard<std::mutex> hold(doneLock_);
      done_ = std::move(scan);
    }
    post_([this, alive] {
      if (alive.lock()) Poll();
    });
  });
}

void TPolledGarminUsbDevices::Poll() {
  // Without a poster, everything is scanned, applied and told here on the calling thread.
  if (!post_) {
    const bool first = !scanned_;
    if (!first && !Changed()) return;
    Tell(Refresh());
    return;
  }
  if (worker_.joinable()) {
    std::optional<TScanResult> scan;
    {
      std::lock_guard<std::mutex> hold(doneLock_);
      scan.swap(done_);
    }
    // The swap leaves done_ empty, so each result is applied only once.
    if (!scan) return;  // still scanning; the worker posts a Poll when it has finished
    // This join returns quickly, since the worker has already stored its result and only posts
    // after that.
    worker_.join();
    Tell(Apply(std::move(*scan)));
    return;
  }
  // Here the first background scan is applied through Apply, not Refresh, so its units are
  // notified as arrivals.
  if (scanned_ && !Changed()) return;
  StartWorker();
}

}  // namespace trevanix
