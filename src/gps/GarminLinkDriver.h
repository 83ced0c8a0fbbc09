#pragma once
// Runs a GarminEngine on a link: each step waits a little for what the unit sends, passes it
// to the engine, writes what it answers and tells it the time. The command line loops over
// Step until the engine is done; a window calls Step from a timer. GarminLinkDriver drives a
// serial line; GarminUsbDriver (GarminUsbLink.h) a unit on USB.

#include "gps/GarminEngine.h"
#include "gps/SerialLine.h"

#include <QElapsedTimer>

#include <functional>

namespace trevanix {

class GarminDriver {
public:
  explicit GarminDriver(GarminEngine& engine);
  virtual ~GarminDriver();

  // Starts the operation; false (the engine untouched) when the link is not open.
  virtual bool Start(TGarminOperation operation, std::vector<TGarminWaypoint> upload = {}) = 0;
  // One round: waits at most waitMs for the unit. A link that fails ends the operation with
  // the link's error. Returns whether the engine is still running.
  virtual bool Step(int waitMs) = 0;
  // Steps until the engine is done; `cancelled` is asked between steps and aborts it.
  void Run(const std::function<bool()>& cancelled = {}, const std::function<void()>& afterStep = {});
  QString LineError() const { return lineError_; }
  int64_t Elapsed() const { return clock_.elapsed(); }

protected:
  // Writes what the engine has to send.
  virtual void Flush() = 0;

  GarminEngine& engine_;
  QElapsedTimer clock_;
  QString lineError_;
};

class GarminLinkDriver : public GarminDriver {
public:
  GarminLinkDriver(TSerialLine& line, GarminEngine& engine);

  bool Start(TGarminOperation operation, std::vector<TGarminWaypoint> upload = {}) override;
  bool Step(int waitMs) override;

private:
  void Flush() override;

  TSerialLine& line_;
};

}  // namespace trevanix
