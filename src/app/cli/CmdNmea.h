#pragma once
#include "app/cli/Cli.h"
#include "app/cli/CliArgs.h"

#include <functional>
#include <optional>

namespace trevanix {
class TGPS;
}

namespace trevanix::cli {

// The value of --NAME as a whole number of at least 1 (UsageError otherwise); fallback without it.
qint64 PositiveOption(const CliArgs& a, const QString& name, qint64 fallback);

// The device path of a serial line the user named ("COM 1", "ttyUSB0", "/dev/ttyS0");
// UsageError when it names none.
QString SerialDevicePath(const QString& device);

// The unit's position among the Garmin units on USB for "usb" and "usb:N" (from 0); nothing
// for a serial port. UsageError for a unit number below 1 or beyond `units`.
std::optional<int> UsbUnitIndex(const QString& port, int units = 1000);

// Where a receiver command reads from: --replay FILE, or --port DEVICE with --baud N, or
// --port usb[:N] (a Garmin unit's positions).
struct ReceiverSource {
  QString replay;    // a recorded log, or
  QString device;    // the device path of a serial line, or
  int usbUnit = -1;  // a Garmin unit on USB, from 0
  int baud = 4800;
};
// The source as the user named it, for messages.
QString SourceName(const ReceiverSource& source);
// The options --replay, --port and --baud of a command, checked (UsageError otherwise).
ReceiverSource ReadReceiverSource(const CliArgs& a);
// Points the receiver at the source; SetActive(true) then opens it.
void SetUpReceiver(TGPS& gps, const ReceiverSource& source);

enum class ReceiverEnd { Done, LineGone, Interrupted };
// Runs an open receiver: a replay is read to its end, a port until the line goes away or
// the command is interrupted (Ctrl-C, SIGTERM). done() is asked after every poll and ends
// the run when true; afterPoll runs after every poll of a port (to show what arrived).
ReceiverEnd RunReceiver(TGPS& gps, const ReceiverSource& source, const std::function<bool()>& done,
                        const std::function<void()>& afterPoll = {});

// trevanix-cli nmea (--replay FILE | --port DEVICE [--baud N]) [--limit N]
int RunNmea(const CliContext& ctx);
extern const char* const kNmeaHelp;
}  // namespace trevanix::cli
