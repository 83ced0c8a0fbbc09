// trevanix-cli nmea: the fixes of an NMEA log or of a receiver on a serial line, one line
// per position sentence (GGA, RMC, GLL) that reports a fix.
#include "app/cli/CmdNmea.h"

#include "base/Numbers.h"
#include "gps/GPS.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <charconv>
#include <csignal>
#include <cstdio>

namespace trevanix::cli {

const char* const kNmeaHelp =
    "--replay FILE   read a recorded log (any line ends; text between sentences is skipped)\n"
    "--port DEVICE   read a receiver: a device path (/dev/ttyUSB0), a name under /dev (ttyACM0)\n"
    "                or \"COM 1\"..\"COM 9\" (COM 1 /dev/ttyUSB0, COM 2 /dev/ttyACM0, COM 3 /dev/ttyS0,\n"
    "                COM 4..6 and 7..9 the same kinds numbered 1 and 2); 'usb' reads the positions\n"
    "                of the first Garmin unit on USB, 'usb:N' of the Nth (1..4)\n"
    "--baud N        baud rate of a serial port (default 4800)\n"
    "--limit N       stop after N fixes\n"
    "\n"
    "Output: a header, then 'time lat lon quality satellites hdop' tab-separated, one line per\n"
    "GGA, RMC or GLL sentence that reports a fix. time is hh:mm:ss UTC with the fraction the\n"
    "receiver gives; lat and lon are decimal degrees, north and east positive; quality is the GGA\n"
    "fix quality digit (1 GPS, 2 DGPS, 4 RTK fixed, 5 RTK float ...). Fields the sentence does not\n"
    "carry are empty. On a port the command runs until --limit fixes have arrived or it is\n"
    "interrupted; it fails when the port cannot be opened or goes away.";

namespace {

// FixWriter gathers output lines in one string, starting with the header row. It writes the string
// to stdout once it reaches 1 MiB, when Flush is called, and when the writer is destroyed. A limit
// of 0 means no limit.
class FixWriter {
public:
  explicit FixWriter(qint64 limit) : limit_(limit) {
    // 1 << 20 is 1048576 bytes, the same size at which Add flushes, so the buffer does not
    // normally grow.
    out_.reserve(1 << 20);
    out_ += "time\tlat\tlon\tquality\tsatellites\thdop\n";
  }
  ~FixWriter() { Flush(); }

  // Drops everything not yet written (a run that failed before any fix).
  void Discard() { out_.clear(); }

  // With no limit (0), Done is never true.
  bool Done() const { return limit_ > 0 && count_ >= limit_; }

  void Add(const TNmeaFix& f) {
    // Sentences without a fix are skipped, and so is every fix after the limit has been reached.
    if (!f.IsFix || Done()) return;
    if (f.Time.Valid) {
      AppendTwo(f.Time.Hour);
      out_ += ':';
      AppendTwo(f.Time.Minute);
      out_ += ':';
      AppendTwo(f.Time.Second);
      // Digits are filled from the right, so Fraction 5 with FractionDigits 2 prints ".05". The
      // digits array has room for 16.
      if (f.Time.FractionDigits > 0) {
        char digits[16];
        uint32_t v = f.Time.Fraction;
        for (int i = f.Time.FractionDigits - 1; i >= 0; --i) {
          digits[i] = char('0' + v % 10);
          v /= 10;
        }
        out_ += '.';
        out_.append(digits, size_t(f.Time.FractionDigits));
      }
    }
    out_ += '\t';
    AppendFixed(out_, f.Latitude, 9);
    out_ += '\t';
    AppendFixed(out_, -f.Longitude, 9);  // the receiver's longitudes are positive west
    out_ += '\t';
    // A negative quality or satellite count leaves the field empty, but the tab is still written
    // so the columns stay aligned.
    if (f.QualityCode >= 0) AppendInt(f.QualityCode);
    out_ += '\t';
    if (f.SatCount >= 0) AppendInt(f.SatCount);
    out_ += '\t';
    if (f.HasHDOP) {
      char buf[32];
      // to_chars without a format gives the shortest text that reads back as the same double, for
      // example "1.2".
      const auto r = std::to_chars(buf, buf + sizeof buf, f.HDOP);
      out_.append(buf, size_t(r.ptr - buf));
    }
    out_ += '\n';
    ++count_;
    if (out_.size() >= (1 << 20)) Flush();
  }

  void Flush() {
    // fflush makes lines appear promptly even when stdout is a pipe; on a port, Flush runs after
    // every poll through afterPoll.
    if (!out_.empty()) std::fwrite(out_.data(), 1, out_.size(), stdout);
    out_.clear();
    std::fflush(stdout);
  }

private:
  // AppendTwo handles values 0 to 99 only; 7 gives "07".
  void AppendTwo(int v) {
    out_ += char('0' + v / 10);
    out_ += char('0' + v % 10);
  }
  void AppendInt(int v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, size_t(r.ptr - buf));
  }

  std::string out_;
  qint64 limit_;
  qint64 count_ = 0;
};

// Only OnStopSignal sets gStop, and RunReceiver clears it before each run on a port.
volatile std::sig_atomic_t gStop = 0;
void OnStopSignal(int) { gStop = 1; }

}  // namespace

// SerialPortPath is tried first. A name with no slash that it does not know is taken from /dev, so
// "ttyACM0" becomes "/dev/ttyACM0". An empty name, or a name with a slash that SerialPortPath
// rejects, is a usage error.
QString SerialDevicePath(const QString& device) {
  QString path = SerialPortPath(device);
  if (path.isEmpty() && !device.isEmpty() && !device.contains(QLatin1Char('/')))
    path = QStringLiteral("/dev/") + device;
  if (path.isEmpty()) throw UsageError(QStringLiteral("'%1' is not a serial device").arg(device));
  return path;
}

// "usb" gives 0 and "USB:3" gives 2, while "usb:0" is an error. Any other port, such as "usbx",
// gives nothing and is treated as a serial port.
std::optional<int> UsbUnitIndex(const QString& port, int units) {
  if (port.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0) return 0;
  if (!port.startsWith(QLatin1String("usb:"), Qt::CaseInsensitive)) return std::nullopt;
  const auto n = TryStrToInt(QStringView(port).mid(4));
  if (!n || *n < 1 || *n > units)
    throw UsageError(QStringLiteral("--port usb:N needs a unit number from 1 to %1").arg(units));
  return int(*n) - 1;
}

qint64 PositiveOption(const CliArgs& a, const QString& name, qint64 fallback) {
  if (!a.has(name)) return fallback;
  const auto v = TryStrToInt(QStringView(a.value(name)));
  if (!v || *v < 1) throw UsageError(QStringLiteral("--%1 needs a positive whole number").arg(name));
  return *v;
}

ReceiverSource ReadReceiverSource(const CliArgs& a) {
  // Equal answers mean both options or neither, and both cases are refused.
  if (a.has("replay") == a.has("port")) throw UsageError(QStringLiteral("give either --replay FILE or --port DEVICE"));
  if (a.has("baud") && !a.has("port")) throw UsageError(QStringLiteral("--baud goes with --port"));
  // The baud is still checked when it is absent, and then gives the default 4800.
  const qint64 baud = PositiveOption(a, QStringLiteral("baud"), 4800);
  if (baud > 4000000) throw UsageError(QStringLiteral("--baud %1 is not a serial rate").arg(baud));
  ReceiverSource source;
  source.baud = int(baud);
  if (a.has("replay")) {
    source.replay = a.value("replay");
  } else if (const std::optional<int> unit = UsbUnitIndex(a.value("port"), cnUSB4 - cnUSB1 + 1)) {
    if (a.has("baud")) throw UsageError(QStringLiteral("--baud goes with a serial port, not a unit on USB"));
    source.usbUnit = *unit;
  } else {
    source.device = SerialDevicePath(a.value("port"));
  }
  return source;
}

QString SourceName(const ReceiverSource& source) {
  if (!source.replay.isEmpty()) return source.replay;
  if (source.usbUnit >= 0) return QStringLiteral("usb:%1").arg(source.usbUnit + 1);
  return source.device;
}

// The USB and serial branches clear the line factory and port path, so nothing from an earlier
// source carries over.
void SetUpReceiver(TGPS& gps, const ReceiverSource& source) {
  if (!source.replay.isEmpty()) {
    gps.SetLineFactory([] { return std::make_unique<TFileLine>(); });
    gps.SetPortPath(source.replay);
  } else if (source.usbUnit >= 0) {
    gps.SetLineFactory({});
    gps.SetPortPath({});
    gps.SetPort(cnUSB1 + source.usbUnit);
  } else {
    gps.SetLineFactory({});
    gps.SetPortPath(source.device);
    gps.SetPortBaud(source.baud);
  }
}

ReceiverEnd RunReceiver(TGPS& gps, const ReceiverSource& source, const std::function<bool()>& done,
                        const std::function<void()>& afterPoll) {
  if (!source.replay.isEmpty()) {
    // Each poll reads up to TGPS::kMaxReadsPerPoll pieces; the cap covers the whole file.
    const qint64 polls = QFileInfo(source.replay).size() / (TGPS::kReadSize * TGPS::kMaxReadsPerPoll) + 2;
    for (qint64 i = 0; i < polls && !gps.LineAtEnd(); ++i) {
      gps.Poll();
      // done is asked after each poll, so a --limit stops reading before the rest of the file is
      // read.
      if (done && done()) return ReceiverEnd::Done;
    }
    return ReceiverEnd::Done;
  }
  // A port: the receiver polls on its own timer; this loop looks after it between polls.
  gStop = 0;
  // The previous handlers are saved here and put back once the loop ends.
  const auto oldInt = std::signal(SIGINT, OnStopSignal);
  const auto oldTerm = std::signal(SIGTERM, OnStopSignal);
  ReceiverEnd end = ReceiverEnd::Done;
  QEventLoop loop;
  QTimer watch;
  watch.setInterval(TGPS::kPollIntervalMs);
  // On each tick afterPoll runs first, then the checks apply in order: a line that has gone away,
  // then an interrupt, then done(). Only when none of them holds does the loop keep waiting.
  QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
    if (afterPoll) afterPoll();
    if (!gps.IsActive())
      end = ReceiverEnd::LineGone;
    else if (gStop)
      end = ReceiverEnd::Interrupted;
    else if (!(done && done()))
      return;
    loop.quit();
  });
  watch.start();
  loop.exec();
  std::signal(SIGINT, oldInt);
  std::signal(SIGTERM, oldTerm);
  return end;
}

namespace {

int ReadNmea(const ReceiverSource& source, FixWriter& out) {
  TGPS gps;
  SetUpReceiver(gps, source);
  gps.OnFix = [&out](const TNmeaFix& f) { out.Add(f); };
  gps.SetActive(true);
  const QString name = SourceName(source);
  if (!gps.IsActive()) {
    // The header is discarded so that a run whose source cannot be opened writes nothing to
    // stdout.
    out.Discard();
    Err(QStringLiteral("trevanix-cli nmea: cannot open %1: %2").arg(name, gps.OpenError()));
    return 1;
  }
  const ReceiverEnd end = RunReceiver(
      gps, source, [&] { return out.Done(); }, [&] { out.Flush(); });
  gps.SetActive(false);
  // A line that goes away after the limit has been reached still counts as success.
  if (end == ReceiverEnd::LineGone && !out.Done()) {
    out.Flush();
    Err(QStringLiteral("trevanix-cli nmea: the line %1 went away").arg(name));
    return 1;
  }
  return 0;
}

}  // namespace

int RunNmea(const CliContext& ctx) {
  const CliArgs a(ctx.args, {{"replay", true}, {"port", true}, {"baud", true}, {"limit", true}});
  a.expectPositional(0, 0);
  const ReceiverSource source = ReadReceiverSource(a);
  const qint64 limit = PositiveOption(a, QStringLiteral("limit"), 0);
  FixWriter out(limit);
  return ReadNmea(source, out);
}

}  // namespace trevanix::cli
