#pragma once
// Volumes for tests of the backup.

#include "backup/Volumes.h"

#include <QDir>
#include <QStringList>

namespace trevanix::test {

// Volumes played by the test: folders of a temporary directory standing for mount points,
// beneath a system disk at "/".
struct FakeVolumes : TVolumes {
  QList<TVolume> volumes;
  bool failMakeFolder = false;
  QStringList made;

  QList<TVolume> Mounted() override {
    QList<TVolume> all = volumes;
    all << System();
    return all;
  }
  std::optional<TVolume> VolumeOf(const QString& path) override {
    const QString folder = DeepestExistingFolder(path);
    std::optional<TVolume> best = System();
    for (const TVolume& v : volumes)
      if (v.Holds(folder) && v.Root.size() > best->Root.size()) best = v;
    return best;
  }
  bool MakeFolder(const QString& path) override {
    if (failMakeFolder) return false;
    made << path;
    return QDir().mkdir(path);
  }
  static TVolume System() { return {"/", "/dev/sda1", "system", false, false, true, 1 << 30, 1 << 29}; }
  TVolume& at(int i) { return volumes[i]; }
};

}  // namespace trevanix::test
