// trevanix-cli satellites: the satellites in view of an NMEA log or of a receiver on a serial
// line, one block of lines per complete GSV cycle, as the satellite window shows them.
#include "app/cli/CmdNmea.h"
#include "app/cli/Commands.h"
#include "gps/GPS.h"
#include "gps/GPSSatellites.h"

namespace trevanix::cli {

const char* const kSatellitesHelp =
    "--replay FILE   read a recorded log\n"
    "--port DEVICE   read a receiver (device names as for 'nmea')\n"
    "--baud N        baud rate of the port (default 4800)\n"
    "--limit N       stop after N cycles\n"
    "\n"
    "Output: a header, then 'cycle prn elevation azimuth snr used' tab-separated, one line per\n"
    "satellite of each complete GSV cycle (cycles counted from 1, satellites in number order).\n"
    "Elevation and azimuth are degrees (0..90, 0..359); snr is 0 for a satellite the receiver\n"
    "does not track; used is 1 when the last GSA named the satellite among those in the fix. A\n"
    "cycle with a lost message is not reported. On a port the command runs until --limit cycles\n"
    "have arrived or it is interrupted.";

int RunSatellites(const CliContext& ctx) {
  const CliArgs a(ctx.args, {{"replay", true}, {"port", true}, {"baud", true}, {"limit", true}});
  a.expectPositional(0, 0);
  const ReceiverSource source = ReadReceiverSource(a);
  // A limit of 0, the default, means no limit.
  const qint64 limit = PositiveOption(a, QStringLiteral("limit"), 0);

  TGPS gps;
  SetUpReceiver(gps, source);
  TSatelliteSky sky;
  qint64 cycles = 0;
  // The header waits in pending, so it is printed by the first flush along with the first lines.
  QStringList pending{QStringLiteral("cycle\tprn\televation\tazimuth\tsnr\tused")};
  sky.OnCycle = [&] {
    // Once the limit is reached, later cycles add nothing, though the receiver may still deliver
    // some before it stops.
    if (limit > 0 && cycles >= limit) return;
    ++cycles;
    for (const TSkySatellite& s : sky.Satellites())
      pending << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
                     .arg(cycles)
                     .arg(s.PRN)
                     .arg(s.Elevation)
                     .arg(s.Azimuth)
                     .arg(s.SNR)
                     .arg(s.InUse ? 1 : 0);
  };
  // flush is handed to RunReceiver so lines come out while a port runs, and it is called once more
  // at the end.
  const auto flush = [&] {
    for (const QString& line : pending) Out(line);
    pending.clear();
  };
  // The sky is registered before the receiver starts, so no GSV cycle is missed.
  gps.RegisterSatelliteView(&sky);
  gps.SetActive(true);
  const QString name = source.replay.isEmpty() ? source.device : source.replay;
  // An open failure is reported with the log or device name and exits with 1.
  if (!gps.IsActive()) {
    Err(QStringLiteral("trevanix-cli satellites: cannot open %1: %2").arg(name, gps.OpenError()));
    return 1;
  }
  const ReceiverEnd end = RunReceiver(
      gps, source, [&] { return limit > 0 && cycles >= limit; }, flush);
  gps.SetActive(false);
  gps.UnregisterSatelliteView(&sky);
  flush();
  // A line that goes away only counts as a failure when the limit was not already reached.
  if (end == ReceiverEnd::LineGone && !(limit > 0 && cycles >= limit)) {
    Err(QStringLiteral("trevanix-cli satellites: the line %1 went away").arg(name));
    return 1;
  }
  return 0;
}

}  // namespace trevanix::cli
