/*
 * Keeps the current Garmin USB device list and the listeners told of its changes.
 * GarminUsbDevices() returns whatever one process-wide pointer holds. That pointer starts at a
 * static TNoGarminUsbDevices, and ScopedGarminUsbDevices swaps it for a while. The fake list
 * notifies as soon as Attach or Detach changes its units. The base Open always fails with an error
 * text, and the fake falls back to it when Opener is unset or returns nothing.
 */
#include "gps/GarminUsb.h"

#include "gps/GarminUsbLink.h"

#include <utility>

namespace trevanix {

QString GarminDeviceDescription(const QString& productText) {
  // indexOf finds the first match, or -1 when the word is absent. For example, "Unit X Software
  // Version 2.10" is cut to "Unit X " and trimmed to "Unit X".
  const qsizetype at = productText.indexOf(QStringLiteral("software"), 0, Qt::CaseInsensitive);
  return (at < 0 ? productText : productText.left(at)).trimmed();
}

TGarminUsbDevices::~TGarminUsbDevices() = default;

std::unique_ptr<TGarminUsbIo> TGarminUsbDevices::Open(const QString& identifier, QString* error) {
  if (error) *error = QStringLiteral("the unit %1 cannot be opened here").arg(identifier);
  return nullptr;
}

std::unique_ptr<TGarminUsbIo> TFakeGarminUsbDevices::Open(const QString& identifier, QString* error) {
  if (Opener)
    if (std::unique_ptr<TGarminUsbIo> io = Opener(identifier)) return io;
  return TGarminUsbDevices::Open(identifier, error);
}

int TGarminUsbDevices::Subscribe(Listener listener) {
  // Ids start at 1 and only grow. An id that has been unsubscribed therefore never comes to stand
  // for a later listener.
  const int id = nextId_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void TGarminUsbDevices::Unsubscribe(int id) { listeners_.erase(id); }

void TGarminUsbDevices::Notify(TUsbChange change) {
  // Listeners may change the subscriptions while being told: walk a copy of the ids and
  // skip those that are gone by their turn.
  std::vector<int> ids;
  ids.reserve(listeners_.size());
  for (const auto& entry : listeners_) ids.push_back(entry.first);
  for (int id : ids) {
    const auto it = listeners_.find(id);
    if (it == listeners_.end()) continue;
    const Listener listener = it->second;  // a copy: the entry may go while it runs
    listener(change);
  }
}

void TFakeGarminUsbDevices::Attach(TGarminDeviceItem unit) {
  units_.push_back(std::move(unit));
  Notify(TUsbChange::Arrival);
}

bool TFakeGarminUsbDevices::Detach(int index) {
  // The negative case is rejected first, so the cast to size_t cannot wrap.
  if (index < 0 || size_t(index) >= units_.size()) return false;
  units_.erase(units_.begin() + index);
  Notify(TUsbChange::Removal);
  return true;
}

namespace {

// The default list and the pointer are function-local statics, so both exist on first use whatever
// the static initialisation order. The reference lets callers repoint the pointer.
TGarminUsbDevices*& Installed() {
  static TNoGarminUsbDevices none;
  static TGarminUsbDevices* installed = &none;
  return installed;
}

}  // namespace

TGarminUsbDevices& GarminUsbDevices() { return *Installed(); }

// The previous list is kept so that nested scopes unwind in reverse order, each restoring what it
// found.
ScopedGarminUsbDevices::ScopedGarminUsbDevices(TGarminUsbDevices& devices) : previous_(Installed()) {
  Installed() = &devices;
}

ScopedGarminUsbDevices::~ScopedGarminUsbDevices() { Installed() = previous_; }

}  // namespace trevanix
