#include "gps/GarminLinkDriver.h"

#include "gps/SerialExchange.h"

#include <QDateTime>

namespace trevanix {

GarminDriver::GarminDriver(GarminEngine& engine) : engine_(engine) { clock_.start(); }

GarminDriver::~GarminDriver() = default;

GarminLinkDriver::GarminLinkDriver(TSerialLine& line, GarminEngine& engine) : GarminDriver(engine), line_(line) {}

void GarminLinkDriver::Flush() {
  WriteOrFail(line_, engine_.TakeOutput(), lineError_);
}

bool GarminLinkDriver::Start(TGarminOperation operation, std::vector<TGarminWaypoint> upload) {
  if (!line_.IsOpen()) return false;
  lineError_.clear();
  // What the line held before the conversation is not part of it.
  DiscardPendingInput(line_);
  engine_.Start(operation, clock_.elapsed(), QDateTime::currentDateTime(), std::move(upload));
  Flush();
  return true;
}

bool GarminLinkDriver::Step(int waitMs) {
  if (!engine_.Running()) {
    Flush();  // what the engine said last (the abort command after an abort)
    return false;
  }
  line_.WaitForData(waitMs);
  char buffer[4096];
  // A read never blocks; the cap only bounds one step on a line that never pauses.
  for (int i = 0; i < 256; ++i) {
    const qint64 n = line_.Read(buffer, sizeof buffer);
    if (n < 0) {
      lineError_ = LineErrorText(line_, "the line went away");
      break;
    }
    if (n == 0) break;
    engine_.Receive(QByteArrayView(buffer, n), clock_.elapsed());
    Flush();
  }
  engine_.Tick(clock_.elapsed());
  Flush();
  if (!lineError_.isEmpty() && engine_.Running()) engine_.Abort();
  return engine_.Running();
}

void GarminDriver::Run(const std::function<bool()>& cancelled, const std::function<void()>& afterStep) {
  // Each step waits at most 50 ms, and the engine fails a silent unit after three timeouts,
  // so the loop ends; the cap is a guard far beyond that.
  const int64_t cap = 10'000'000;
  for (int64_t i = 0; i < cap && Step(50); ++i) {
    if (afterStep) afterStep();
    if (cancelled && cancelled()) {
      engine_.Abort();
      Flush();
    }
  }
  if (afterStep) afterStep();
}

}  // namespace trevanix
