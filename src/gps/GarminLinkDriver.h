#pragma once
// Runs a GarminEngine on a serial line: each step waits a little for bytes, passes what
// arrived to the engine, writes what it answers and tells it the time. The command line
// loops over Step until the engine is done; a window calls Step from a timer.

#include "gps/GarminEngine.h"
#include "gps/SerialLine.h"

#include <QElapsedTimer>

#include <functional>

namespace trevanix {

class GarminLinkDriver {
public:
  GarminLinkDriver(TSerialLine& line, GarminEngine& engine);

  // Starts the operation; false (the engine untouched) when the line is not open.
  bool Start(TGarminOperation operation, std::vector<TGarminWaypoint> upload = {});
  // One round: waits at most waitMs for bytes. A line that fails or refuses bytes ends the
  // operation with the line's error. Returns whether the engine is still running.
  bool Step(int waitMs);
  // Steps until the engine is done; `cancelled` is asked between steps and aborts it.
  void Run(const std::function<bool()>& cancelled = {}, const std::function<void()>& afterStep = {});
  QString LineError() const { return lineError_; }
  int64_t Elapsed() const { return clock_.elapsed(); }

private:
  void Flush();

  TSerialLine& line_;
  GarminEngine& engine_;
  QElapsedTimer clock_;
  QString lineError_;
};

}  // namespace trevanix
