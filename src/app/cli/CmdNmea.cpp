// trevanix-cli nmea: the fixes of an NMEA log or of a receiver on a serial line, one line
// per position sentence (GGA, RMC, GLL) that reports a fix.
#include "app/cli/CmdNmea.h"

#include "base/Numbers.h"
#include "gps/GPS.h"

#include <QEventLoop>
#include <QFileInfo>

#include <charconv>
#include <cstdio>

namespace trevanix::cli {

const char* const kNmeaHelp =
    "--replay FILE   read a recorded log (any line ends; text between sentences is skipped)\n"
    "--port DEVICE   read a receiver: a device path (/dev/ttyUSB0), a name under /dev (ttyACM0)\n"
    "                or \"COM 1\"..\"COM 9\" (COM 1 /dev/ttyUSB0, COM 2 /dev/ttyACM0, COM 3 /dev/ttyS0,\n"
    "                COM 4..6 and 7..9 the same kinds numbered 1 and 2)\n"
    "--baud N        baud rate of the port (default 4800)\n"
    "--limit N       stop after N fixes\n"
    "\n"
    "Output: a header, then 'time lat lon quality satellites hdop' tab-separated, one line per\n"
    "GGA, RMC or GLL sentence that reports a fix. time is hh:mm:ss UTC with the fraction the\n"
    "receiver gives; lat and lon are decimal degrees, north and east positive; quality is the GGA\n"
    "fix quality digit (1 GPS, 2 DGPS, 4 RTK fixed, 5 RTK float ...). Fields the sentence does not\n"
    "carry are empty. On a port the command runs until --limit fixes have arrived or it is\n"
    "interrupted; it fails when the port cannot be opened or goes away.";

namespace {

class FixWriter {
public:
  explicit FixWriter(qint64 limit) : limit_(limit) {
    out_.reserve(1 << 20);
    out_ += "time\tlat\tlon\tquality\tsatellites\thdop\n";
  }
  ~FixWriter() { Flush(); }

  // Drops everything not yet written (a run that failed before any fix).
  void Discard() { out_.clear(); }

  bool Done() const { return limit_ > 0 && count_ >= limit_; }

  void Add(const TNmeaFix& f) {
    if (!f.IsFix || Done()) return;
    if (f.Time.Valid) {
      AppendTwo(f.Time.Hour);
      out_ += ':';
      AppendTwo(f.Time.Minute);
      out_ += ':';
      AppendTwo(f.Time.Second);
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
    if (f.QualityCode >= 0) AppendInt(f.QualityCode);
    out_ += '\t';
    if (f.SatCount >= 0) AppendInt(f.SatCount);
    out_ += '\t';
    if (f.HasHDOP) {
      char buf[32];
      const auto r = std::to_chars(buf, buf + sizeof buf, f.HDOP);
      out_.append(buf, size_t(r.ptr - buf));
    }
    out_ += '\n';
    ++count_;
    if (out_.size() >= (1 << 20)) Flush();
  }

  void Flush() {
    if (!out_.empty()) std::fwrite(out_.data(), 1, out_.size(), stdout);
    out_.clear();
    std::fflush(stdout);
  }

private:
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

qint64 PositiveOption(const CliArgs& a, const QString& name, qint64 fallback) {
  if (!a.has(name)) return fallback;
  const auto v = TryStrToInt(QStringView(a.value(name)));
  if (!v || *v < 1) throw UsageError(QStringLiteral("--%1 needs a positive whole number").arg(name));
  return *v;
}

int Replay(const QString& file, FixWriter& out) {
  TGPS gps;
  gps.SetLineFactory([] { return std::make_unique<TFileLine>(); });
  gps.SetPortPath(file);
  gps.OnFix = [&out](const TNmeaFix& f) { out.Add(f); };
  gps.SetActive(true);
  if (!gps.IsActive()) {
    out.Discard();
    Err(QStringLiteral("trevanix-cli nmea: cannot open %1").arg(file));
    return 1;
  }
  // Each poll reads up to TGPS::kMaxReadsPerPoll pieces; the cap covers the whole file.
  const qint64 polls = QFileInfo(file).size() / (TGPS::kReadSize * TGPS::kMaxReadsPerPoll) + 2;
  for (qint64 i = 0; i < polls && !gps.LineAtEnd() && !out.Done(); ++i) gps.Poll();
  return 0;
}

QString DevicePath(const QString& device) {
  QString path = SerialPortPath(device);
  if (path.isEmpty() && !device.isEmpty() && !device.contains(QLatin1Char('/')))
    path = QStringLiteral("/dev/") + device;
  if (path.isEmpty()) throw UsageError(QStringLiteral("'%1' is not a serial device").arg(device));
  return path;
}

int ReadPort(const QString& path, int baud, FixWriter& out) {
  TGPS gps;
  gps.SetPortPath(path);
  gps.SetPortBaud(baud);
  QEventLoop loop;
  bool closed = false;
  gps.OnFix = [&](const TNmeaFix& f) {
    out.Add(f);
    if (out.Done()) loop.quit();
  };
  gps.SetActive(true);
  if (!gps.IsActive()) {
    out.Discard();
    Err(QStringLiteral("trevanix-cli nmea: cannot open %1").arg(path));
    return 1;
  }
  gps.OnStatus = [&](TNMEAStatus s) {
    out.Flush();  // what has arrived is shown at every poll
    if (s == nsPortClosed) {
      closed = true;
      loop.quit();
    }
  };
  loop.exec();
  gps.OnStatus = nullptr;
  gps.SetActive(false);
  if (closed && !out.Done()) {
    out.Flush();
    Err(QStringLiteral("trevanix-cli nmea: the line %1 went away").arg(path));
    return 1;
  }
  return 0;
}

}  // namespace

int RunNmea(const CliContext& ctx) {
  const CliArgs a(ctx.args, {{"replay", true}, {"port", true}, {"baud", true}, {"limit", true}});
  a.expectPositional(0, 0);
  if (a.has("replay") == a.has("port")) throw UsageError(QStringLiteral("give either --replay FILE or --port DEVICE"));
  if (a.has("baud") && !a.has("port")) throw UsageError(QStringLiteral("--baud goes with --port"));
  const qint64 limit = PositiveOption(a, QStringLiteral("limit"), 0);
  const qint64 baud = PositiveOption(a, QStringLiteral("baud"), 4800);
  if (baud > 4000000) throw UsageError(QStringLiteral("--baud %1 is not a serial rate").arg(baud));
  const QString device = a.has("port") ? DevicePath(a.value("port")) : QString();
  FixWriter out(limit);
  if (a.has("replay")) return Replay(a.value("replay"), out);
  return ReadPort(device, int(baud), out);
}

}  // namespace trevanix::cli
