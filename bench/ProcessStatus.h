#pragma once
// What the kernel reports of the benchmark's own process.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace trevanix::bench {

// A line of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline long StatusKb(const char* key) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLong();
  return -1;
}

}  // namespace trevanix::bench
