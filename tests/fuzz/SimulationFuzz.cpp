// A recorded log played as the GPS setup's simulation line: read to its end with a clock that
// moves on between reads, every byte comes out once and in order (nothing dropped, doubled or
// reordered, however long or odd its lines and times), and the play ends within a bounded
// number of reads.
//
// Input: a byte that sets how far the clock moves between reads, then the log.
#include "FuzzSupport.h"

#include "gps/SerialLine.h"

namespace trevanix::fuzz {

namespace {
constexpr const char* kName = "simulation";
}

int FuzzSimulation(const uint8_t* data, size_t size) {
  Input in(data, size);
  const qint64 step = 1 + in.byte() * 40;  // 1 ms .. about 10 s a read
  const std::string_view log = in.rest();
  const QString file = ScratchDir() + QStringLiteral("/simulation.nmea");
  WriteFile(file, log);
  qint64 now = 0;
  TPacedFileLine line([&now] { return now; });
  FUZZ_CHECK(kName, line.Open({file}), "the log did not open");
  std::string played;
  char buffer[257];
  // Each read that finds the clock due releases at least one line; a line is never more
  // than the log, and waiting for one is at most 5 s.
  const qint64 cap = qint64(log.size()) * (5000 / step + 2) + 16;
  qint64 reads = 0;
  while (!line.AtEnd() && reads < cap) {
    const qint64 n = line.Read(buffer, qint64(sizeof buffer));
    FUZZ_CHECK(kName, n >= 0 && n <= qint64(sizeof buffer), "read " + std::to_string(n));
    played.append(buffer, size_t(n));
    now += step;
    ++reads;
  }
  line.Close();
  RemoveFile(file);
  FUZZ_CHECK(kName, reads < cap, "the play did not end within " + std::to_string(cap) + " reads");
  FUZZ_CHECK(kName, played == log,
             "played " + std::to_string(played.size()) + " bytes of " + std::to_string(log.size()));
  return 0;
}

}  // namespace trevanix::fuzz
