#pragma once
// Mounted volumes, the places a backup can go: the fixed disks and the hot-pluggable media
// (USB sticks, memory cards) of the machine. The backup works through this interface so that
// tests can play volumes that fill up, go away or refuse writing.

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace trevanix {

struct TVolume {
  QString Root;            // mount point, without a trailing separator except for "/"
  QString Device;          // "/dev/sdb1"; what tells two media mounted in turn at one place apart
  QString Name;            // label or device, for lists
  bool Removable = false;  // hot-pluggable
  bool ReadOnly = false;
  bool Ready = false;       // mounted and readable
  int64_t BytesTotal = -1;  // -1: cannot be read
  int64_t BytesFree = -1;
  // Whether a path lies on or below the mount point.
  bool Holds(const QString& path) const;
};

class TVolumes {
public:
  virtual ~TVolumes() = default;
  // Every volume mounted now that a backup could use.
  virtual QList<TVolume> Mounted() = 0;
  // The volume a path is on: that of its deepest existing folder.
  virtual std::optional<TVolume> VolumeOf(const QString& path) = 0;
  // The volume mounted at a mount point now; nullopt when nothing is.
  std::optional<TVolume> At(const QString& root);
  // Makes one folder whose parent exists; false when it cannot.
  virtual bool MakeFolder(const QString& path);
};

// The machine's volumes through QStorageInfo; removable from sysfs.
class TSystemVolumes : public TVolumes {
public:
  explicit TSystemVolumes(QString sysfsRoot = QStringLiteral("/sys")) : sysfs_(std::move(sysfsRoot)) {}
  QList<TVolume> Mounted() override;
  std::optional<TVolume> VolumeOf(const QString& path) override;

private:
  QString sysfs_;
};

// Whether a block device ("/dev/sdb1") is hot-pluggable: its disk says removable, or it hangs
// off a USB, MMC or FireWire bus. `sysfsRoot` is "/sys" but for tests.
bool IsHotPluggable(const QString& device, const QString& sysfsRoot = QStringLiteral("/sys"));

// Whether a path lies on or below a mount point.
bool IsOnMount(const QString& root, const QString& path);

// The deepest folder of a path that exists (the path itself when it does).
QString DeepestExistingFolder(const QString& path);

}  // namespace trevanix
