#pragma once
// Garmin units on USB reached through libusb-1.0: the list of attached units (found by the
// vendor id, each asked for its unit id and product once) and the endpoints of one unit.
// Arrivals and removals are found by Poll, which the program calls from a timer; where libusb
// reports hotplug events, Poll scans the bus only after one.

#include "gps/GarminUsbLink.h"

#include <atomic>

namespace trevanix {

inline constexpr uint16_t kGarminUsbVendor = 0x091E;

class TLibUsbGarminDevices : public TPolledGarminUsbDevices {
public:
  TLibUsbGarminDevices() = default;
  ~TLibUsbGarminDevices() override;
  TLibUsbGarminDevices(const TLibUsbGarminDevices&) = delete;
  TLibUsbGarminDevices& operator=(const TLibUsbGarminDevices&) = delete;
  // Why USB cannot be used here (libusb could not start), or empty.
  static QString Unavailable();
  std::unique_ptr<TGarminUsbIo> Open(const QString& identifier, QString* error) override;

protected:
  std::vector<QString> Scan() override;
  std::optional<TGarminDeviceItem> Query(const QString& key) override;
  bool Changed() override;

private:
  enum class Hotplug { Unknown, Registered, Unsupported };
  Hotplug hotplug_ = Hotplug::Unknown;
  int hotplugHandle_ = 0;
  std::atomic<bool> dirty_ = false;  // set by libusb's event handling, on whichever thread

public:
  void MarkDirty() { dirty_ = true; }  // from the hotplug callback
};

// Opens the unit listed under `key` (its Identifier) and claims its interface; nothing, with
// `error` set, when it is gone or cannot be opened.
std::unique_ptr<TGarminUsbIo> OpenGarminUsbUnit(const QString& key, QString* error = nullptr);

}  // namespace trevanix
