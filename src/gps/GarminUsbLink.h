#pragma once
// A Garmin unit on USB: the endpoints it is reached through (TGarminUsbIo, played by a fake in
// tests), the driver that runs a GarminEngine on them, the question that names an attached
// unit, and device lists that find arrivals and removals by comparing what is attached now
// with what was attached before.
//
// The unit writes short packets to the interrupt IN endpoint. When it has more, it writes a
// "data available" packet there, and the host reads the bulk IN endpoint until a read comes
// back empty, then returns to the interrupt endpoint. The host writes every packet to the
// bulk OUT endpoint.

#include "gps/GarminLinkDriver.h"
#include "gps/GarminUsb.h"
#include "gps/GarminUsbPacket.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace trevanix {

class TGarminUsbIo {
public:
  virtual ~TGarminUsbIo();
  // Writes one whole packet to the bulk OUT endpoint; false when the link failed.
  virtual bool WriteBulk(QByteArrayView packet) = 0;
  // One transfer from the interrupt IN endpoint, waiting at most timeoutMs: its bytes (none
  // when nothing came in time), or nothing at all when the link failed.
  virtual std::optional<QByteArray> ReadInterrupt(int timeoutMs) = 0;
  // One transfer from the bulk IN endpoint: empty when the unit has nothing more to send.
  virtual std::optional<QByteArray> ReadBulk(int timeoutMs) = 0;
  virtual QString ErrorText() const = 0;
};

// Runs an engine made with TGarminSettings::Usb on a unit's endpoints.
class GarminUsbDriver : public GarminDriver {
public:
  GarminUsbDriver(TGarminUsbIo& io, GarminEngine& engine);

  // False (the engine untouched) when the engine was not made for USB.
  bool Start(TGarminOperation operation, std::vector<TGarminWaypoint> upload = {}) override;
  bool Step(int waitMs) override;
  // Packets whose size field was beyond any packet and were dropped.
  int Dropped() const { return reader_.Dropped(); }

private:
  void Flush() override;

  TGarminUsbIo& io_;
  GarminUsbPacketReader reader_;
  bool bulk_ = false;  // reading the bulk endpoint after "data available"
};

// Starts a session with the unit and asks its product: the item the device lists show
// (Identifier left empty). Nothing when the unit does not answer; `error` then says why.
std::optional<TGarminDeviceItem> QueryGarminUsbUnit(TGarminUsbIo& io, QString* error = nullptr);

// A device list that finds units by scanning: Scan names what is attached now, Query asks a
// newly seen unit what it is (once; the answer is kept while it stays attached). Poll, called
// from a timer, notifies one arrival or removal for each change since the last Poll.
//
// By default Poll and the first Units scan and ask on the calling thread, and a unit that is
// slow to answer holds the caller for as long as the question waits. RunInBackground moves
// that work to a worker thread, for callers such as a window that must never wait on a unit.
class TPolledGarminUsbDevices : public TGarminUsbDevices {
public:
  // Hands a callable to the thread that calls Poll (an event loop), to be run there later.
  using Poster = std::function<void(std::function<void()>)>;

  ~TPolledGarminUsbDevices() override;
  std::vector<TGarminDeviceItem> Units() override;
  void Poll();

  // From here on Poll never scans or asks itself: it starts a worker that does, and returns.
  // When the worker has finished it posts a Poll through `post`, which brings the list up to
  // date and notifies, on the polling thread. Units lists what the last finished scan found
  // (nothing before the first one has finished, whose units are then notified as arrivals).
  void RunInBackground(Poster post);

protected:
  // Keys of the Garmin units attached now, in a stable order.
  virtual std::vector<QString> Scan() = 0;
  // What the unit under `key` is; nothing when it cannot be asked (it is then not listed).
  virtual std::optional<TGarminDeviceItem> Query(const QString& key) = 0;
  // Whether units may have come or gone since the last Poll: a platform that tells of
  // arrivals and removals spares the scans in between. By default every Poll scans.
  virtual bool Changed() { return true; }
  // Waits for a worker still scanning. A derived class whose Scan or Query the worker calls
  // calls this first in its destructor, before its own parts go.
  void StopBackground();

private:
  struct TScanResult {
    std::vector<QString> Now;
    std::map<QString, std::optional<TGarminDeviceItem>> Asked;  // units not known before
  };
  TScanResult ScanAndAsk(const std::set<QString>& known);
  // Brings the list up to date from a scan; returns the arrivals and removals.
  std::pair<int, int> Apply(TScanResult scan);
  // Scans and applies on this thread.
  std::pair<int, int> Refresh();
  void Tell(std::pair<int, int> changes);
  void StartWorker();

  bool scanned_ = false;
  std::vector<QString> keys_;
  std::map<QString, std::optional<TGarminDeviceItem>> known_;

  Poster post_;
  std::thread worker_;
  std::mutex doneLock_;
  std::optional<TScanResult> done_;          // the worker's result, under doneLock_
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // posted Polls check it still lives
};

}  // namespace trevanix
