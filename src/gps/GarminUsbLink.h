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

#include <memory>
#include <optional>
#include <set>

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
class TPolledGarminUsbDevices : public TGarminUsbDevices {
public:
  std::vector<TGarminDeviceItem> Units() override;
  void Poll();

protected:
  // Keys of the Garmin units attached now, in a stable order.
  virtual std::vector<QString> Scan() = 0;
  // What the unit under `key` is; nothing when it cannot be asked (it is then not listed).
  virtual std::optional<TGarminDeviceItem> Query(const QString& key) = 0;
  // Whether units may have come or gone since the last Poll: a platform that tells of
  // arrivals and removals spares the scans in between. By default every Poll scans.
  virtual bool Changed() { return true; }

private:
  // Brings the list up to date; returns the arrivals and removals.
  std::pair<int, int> Refresh();

  bool scanned_ = false;
  std::vector<QString> keys_;
  std::map<QString, std::optional<TGarminDeviceItem>> known_;
};

}  // namespace trevanix
