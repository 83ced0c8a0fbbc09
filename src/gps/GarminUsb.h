#pragma once
// Garmin units on USB, as a list of the units attached now and a notification when one
// arrives or goes. The program reaches them only through TGarminUsbDevices, so tests play
// units with TFakeGarminUsbDevices.

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace trevanix {

class TGarminUsbIo;  // GarminUsbLink.h

// One unit as its USB link reports it.
struct TGarminDeviceItem {
  QString Description;  // shown to the user: see GarminDeviceDescription
  QString Identifier;   // what opens the unit
  uint16_t ProductID = 0;
  uint16_t SoftwareVersion = 0;
  uint64_t UnitID = 0;
};

// The description of a unit from the product text it reports: the text before the word
// "software" (in any letter case), trimmed; the whole text, trimmed, when the word is absent.
QString GarminDeviceDescription(const QString& productText);

enum class TUsbChange { Arrival, Removal };

class TGarminUsbDevices {
public:
  using Listener = std::function<void(TUsbChange)>;
  // Units beyond this many are not offered anywhere (the line indices hold four).
  static constexpr int kMaxUnits = 4;

  virtual ~TGarminUsbDevices();
  // The units attached now, in the order the link reports them.
  virtual std::vector<TGarminDeviceItem> Units() = 0;
  // Opens the unit listed under `identifier` for a conversation; nothing, with `error` set,
  // when it cannot be opened (these devices open none).
  virtual std::unique_ptr<TGarminUsbIo> Open(const QString& identifier, QString* error);

  // Listeners are told after the list has changed. A listener may subscribe or unsubscribe
  // others, or itself, while being told. The devices must outlive their subscribers.
  int Subscribe(Listener listener);
  void Unsubscribe(int id);

protected:
  void Notify(TUsbChange change);

private:
  std::map<int, Listener> listeners_;
  int nextId_ = 1;
};

// What the program uses until the Garmin USB link is built: no units, never a change.
class TNoGarminUsbDevices : public TGarminUsbDevices {
public:
  std::vector<TGarminDeviceItem> Units() override { return {}; }
};

// Units played by tests: attaching and detaching notify as a real arrival or removal does.
class TFakeGarminUsbDevices : public TGarminUsbDevices {
public:
  std::vector<TGarminDeviceItem> Units() override { return units_; }
  void Attach(TGarminDeviceItem unit);
  // Detaches the unit at that position; false when there is none.
  bool Detach(int index);
  // Opens units for tests that talk to them; without it no unit opens.
  std::function<std::unique_ptr<TGarminUsbIo>(const QString& identifier)> Opener;
  std::unique_ptr<TGarminUsbIo> Open(const QString& identifier, QString* error) override;

private:
  std::vector<TGarminDeviceItem> units_;
};

// The devices the program's receivers see; TNoGarminUsbDevices unless others are installed.
TGarminUsbDevices& GarminUsbDevices();

// Installs other devices for as long as it lives, then restores the previous ones.
// Receivers made meanwhile must be gone before it ends.
class ScopedGarminUsbDevices {
public:
  explicit ScopedGarminUsbDevices(TGarminUsbDevices& devices);
  ~ScopedGarminUsbDevices();
  ScopedGarminUsbDevices(const ScopedGarminUsbDevices&) = delete;
  ScopedGarminUsbDevices& operator=(const ScopedGarminUsbDevices&) = delete;

private:
  TGarminUsbDevices* previous_;
};

}  // namespace trevanix
