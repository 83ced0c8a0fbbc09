/*
 * Reaches Garmin units through libusb, with one context for the process that is created on first
 * use. Units are found by vendor id and named by a key built from bus and port path. LibUsbIo
 * opens one unit, finds the bulk-in, bulk-out and interrupt-in endpoints of its first interface,
 * claims that interface and moves whole packets. TLibUsbGarminDevices tells its caller when the
 * set of units may have changed, through a hotplug callback where libusb supports one and on every
 * call otherwise; it then lists, opens or queries units by key, and OpenGarminUsbUnit turns a key
 * back into an opened unit.
 */
#include "gps/GarminLibUsb.h"

#include <libusb.h>

namespace trevanix {

namespace {

// If libusb_init fails, ctx stays null and error keeps the text; every user checks ctx first.
struct Context {
  libusb_context* ctx = nullptr;
  QString error;
  Context() {
    const int rc = libusb_init(&ctx);
    if (rc != 0) {
      ctx = nullptr;
      error = QString::fromUtf8(libusb_strerror(rc));
    }
  }
  ~Context() {
    if (ctx) libusb_exit(ctx);
  }
};

Context& Usb() {
  // Function-local static: initialised once, on the first call.
  static Context context;
  return context;
}

// "bus-port.port...": stays the same while the unit stays in the same socket.
QString DeviceKey(libusb_device* dev) {
  uint8_t ports[8];
  const int n = libusb_get_port_numbers(dev, ports, int(sizeof ports));
  QString key = QString::number(libusb_get_bus_number(dev));
  // Without port numbers the key falls back to "bus:address", for example "2:7"; with bus 2 and
  // ports 1, 4 the key is "2-1.4".
  if (n <= 0) return key + QStringLiteral(":") + QString::number(libusb_get_device_address(dev));
  for (int i = 0; i < n; ++i) key += (i == 0 ? QStringLiteral("-") : QStringLiteral(".")) + QString::number(ports[i]);
  return key;
}

bool IsGarmin(libusb_device* dev) {
  libusb_device_descriptor d{};
  // A device whose descriptor cannot be read counts as not being a Garmin.
  return libusb_get_device_descriptor(dev, &d) == 0 && d.idVendor == kGarminUsbVendor;
}

class LibUsbIo : public TGarminUsbIo {
public:
  ~LibUsbIo() override {
    // Only what Open acquired is released: the interface if it was claimed, the handle if it was
    // opened.
    if (!handle_) return;
    if (claimed_) libusb_release_interface(handle_, interface_);
    libusb_close(handle_);
  }

  bool Open(libusb_device* dev) {
    libusb_config_descriptor* config = nullptr;
    if (!Check(libusb_get_active_config_descriptor(dev, &config))) return false;
    // Only interface 0, alternate setting 0, is examined; if several endpoints of one kind appear,
    // the last one wins.
    if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
      const libusb_interface_descriptor& in = config->interface[0].altsetting[0];
      interface_ = in.bInterfaceNumber;
      for (int i = 0; i < in.bNumEndpoints; ++i) {
        const libusb_endpoint_descriptor& ep = in.endpoint[i];
        const int type = ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
        const bool input = (ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
        if (type == LIBUSB_TRANSFER_TYPE_BULK && input) bulkIn_ = ep.bEndpointAddress;
        if (type == LIBUSB_TRANSFER_TYPE_BULK && !input) {
          bulkOut_ = ep.bEndpointAddress;
          // Kept so that WriteBulk knows when a write ends exactly on a packet boundary.
          bulkOutSize_ = ep.wMaxPacketSize;
        }
        if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT && input) interruptIn_ = ep.bEndpointAddress;
      }
    }
    libusb_free_config_descriptor(config);
    // Endpoint address 0 is the control endpoint and never bulk or interrupt, so 0 means not
    // found.
    if (!bulkIn_ || !bulkOut_ || !interruptIn_) {
      error_ = QStringLiteral("the unit does not offer the Garmin endpoints");
      return false;
    }
    if (!Check(libusb_open(dev, &handle_))) return false;
    // Lets the claim succeed while an operating-system driver holds the interface.
    libusb_set_auto_detach_kernel_driver(handle_, 1);
    if (!Check(libusb_claim_interface(handle_, interface_))) return false;
    claimed_ = true;
    return true;
  }

  bool WriteBulk(QByteArrayView packet) override {
    // Copied because libusb takes a non-const buffer.
    QByteArray bytes = packet.toByteArray();
    int done = 0;
    if (!Check(libusb_bulk_transfer(handle_, bulkOut_, reinterpret_cast<unsigned char*>(bytes.data()),
                                    int(bytes.size()), &done, kWriteTimeoutMs)))
      return false;
    if (done != bytes.size()) {
      error_ = QStringLiteral("the unit took %1 of %2 bytes").arg(done).arg(bytes.size());
      return false;
    }
    // A packet that fills whole USB packets is ended by an empty one.
    if (bulkOutSize_ > 0 && bytes.size() % bulkOutSize_ == 0) {
      unsigned char none = 0;
      if (!Check(libusb_bulk_transfer(handle_, bulkOut_, &none, 0, &done, kWriteTimeoutMs))) return false;
    }
    return true;
  }

  std::optional<QByteArray> ReadInterrupt(int timeoutMs) override { return Read(interruptIn_, true, timeoutMs); }
  std::optional<QByteArray> ReadBulk(int timeoutMs) override { return Read(bulkIn_, false, timeoutMs); }
  QString ErrorText() const override { return error_; }

private:
  static constexpr unsigned kWriteTimeoutMs = 3000;

  bool Check(int rc) {
    if (rc >= 0) return true;
    error_ = QString::fromUtf8(libusb_strerror(rc));
    return false;
  }

  std::optional<QByteArray> Read(uint8_t endpoint, bool interrupt, int timeoutMs) {
    QByteArray buffer(kGarminUsbHeader + int(kGarminUsbMaxData), '\0');
    int got = 0;
    // libusb waits for ever on 0.
    const unsigned timeout = unsigned(std::max(1, timeoutMs));
    auto* data = reinterpret_cast<unsigned char*>(buffer.data());
    const int rc = interrupt ? libusb_interrupt_transfer(handle_, endpoint, data, int(buffer.size()), &got, timeout)
                             : libusb_bulk_transfer(handle_, endpoint, data, int(buffer.size()), &got, timeout);
    // A timeout is not an error: the bytes got so far are returned, possibly none, so callers tell
    // silence (empty) from failure (nullopt).
    if (rc != 0 && rc != LIBUSB_ERROR_TIMEOUT) {
      Check(rc);
      return std::nullopt;
    }
    buffer.truncate(got);
    return buffer;
  }

  libusb_device_handle* handle_ = nullptr;
  int interface_ = 0;
  bool claimed_ = false;
  uint8_t bulkIn_ = 0, bulkOut_ = 0, interruptIn_ = 0;
  int bulkOutSize_ = 0;
  QString error_;
};

// Calls `f` with each attached Garmin unit and its key.
template <typename F>
void ForEachGarmin(F f) {
  if (!Usb().ctx) return;
  libusb_device** list = nullptr;
  const ssize_t n = libusb_get_device_list(Usb().ctx, &list);
  for (ssize_t i = 0; i < n; ++i)
    if (IsGarmin(list[i]) && !f(list[i], DeviceKey(list[i]))) break;
  // A negative count means listing failed and nothing was visited; the list is freed only when it
  // was obtained.
  if (n >= 0) libusb_free_device_list(list, 1);
}

int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device*, libusb_hotplug_event, void* devices) {
  // Runs inside libusb_handle_events_timeout_completed, which Changed calls, and only raises the
  // flag that Changed clears.
  static_cast<TLibUsbGarminDevices*>(devices)->MarkDirty();
  return 0;  // stay registered
}

}  // namespace

QString TLibUsbGarminDevices::Unavailable() { return Usb().error; }

TLibUsbGarminDevices::~TLibUsbGarminDevices() {
  StopBackground();
  if (hotplug_ == Hotplug::Registered) libusb_hotplug_deregister_callback(Usb().ctx, hotplugHandle_);
}

bool TLibUsbGarminDevices::Changed() {
  if (!Usb().ctx) return false;
  // The first call tries to register for hotplug and reports a change in any case, so the caller
  // scans once.
  if (hotplug_ == Hotplug::Unknown) {
    hotplug_ = Hotplug::Unsupported;
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) &&
        libusb_hotplug_register_callback(
            Usb().ctx, libusb_hotplug_event(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            libusb_hotplug_flag(0), kGarminUsbVendor, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, OnHotplug,
            this, &hotplugHandle_) == LIBUSB_SUCCESS)
      hotplug_ = Hotplug::Registered;
    return true;  // what came or went before the registration is found by this scan
  }
  // Without hotplug every call reports a change, and the caller rescans each time.
  if (hotplug_ == Hotplug::Unsupported) return true;
  // A zero timeout handles pending events without blocking.
  timeval none{0, 0};
  libusb_handle_events_timeout_completed(Usb().ctx, &none, nullptr);
  // Clearing the flag reports each batch of events once.
  return dirty_.exchange(false);
}

std::unique_ptr<TGarminUsbIo> TLibUsbGarminDevices::Open(const QString& identifier, QString* error) {
  return OpenGarminUsbUnit(identifier, error);
}

std::vector<QString> TLibUsbGarminDevices::Scan() {
  std::vector<QString> keys;
  ForEachGarmin([&](libusb_device*, const QString& key) {
    keys.push_back(key);
    return true;
  });
  return keys;
}

std::optional<TGarminDeviceItem> TLibUsbGarminDevices::Query(const QString& key) {
  // The unit is opened only for the query and is closed when io goes out of scope.
  std::unique_ptr<TGarminUsbIo> io = OpenGarminUsbUnit(key);
  if (!io) return std::nullopt;
  return QueryGarminUsbUnit(*io);
}

std::unique_ptr<TGarminUsbIo> OpenGarminUsbUnit(const QString& key, QString* error) {
  std::unique_ptr<LibUsbIo> io;
  // This default message is kept when no unit has the key; if libusb failed to start, its error is
  // reported instead.
  QString why = Usb().error.isEmpty() ? QStringLiteral("no Garmin unit %1 on USB").arg(key) : Usb().error;
  ForEachGarmin([&](libusb_device* dev, const QString& k) {
    if (k != key) return true;
    auto opened = std::make_unique<LibUsbIo>();
    if (opened->Open(dev))
      io = std::move(opened);
    else
      why = opened->ErrorText();
    // The first device with the key ends the scan, whether it opened or not.
    return false;
  });
  if (!io && error) *error = why;
  return io;
}

}  // namespace trevanix
