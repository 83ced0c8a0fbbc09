/*
 * Lists the machine's mounted volumes through QStorageInfo, drops kernel and container file
 * systems, and turns each one into a TVolume whose removable flag comes from sysfs. Mount points
 * are compared as cleaned paths with trailing separators chopped. VolumeOf asks about a path's
 * deepest existing folder, so a folder not yet made still finds its volume.
 */
#include "backup/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace trevanix {

namespace {

// Chops every trailing '/' but keeps a lone "/", so "/media/usb//" becomes "/media/usb" and the
// root stays "/".
QString TrimmedRoot(QString root) {
  while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) root.chop(1);
  return root;
}

// File systems that hold no user data (kernel views, memory, containers' plumbing).
bool IsUserFileSystem(const QStorageInfo& s) {
  static const QStringList skip = {"proc",       "sysfs",    "devtmpfs", "devpts", "cgroup",      "cgroup2",
                                   "securityfs", "debugfs",  "tracefs",  "pstore", "bpf",         "mqueue",
                                   "hugetlbfs",  "configfs", "fusectl",  "autofs", "binfmt_misc", "nsfs",
                                   "rpc_pipefs", "squashfs", "overlay"};
  return !skip.contains(QString::fromLatin1(s.fileSystemType()));
}

TVolume FromStorage(const QStorageInfo& s, const QString& sysfs) {
  TVolume v;
  v.Root = TrimmedRoot(s.rootPath());
  v.Device = QString::fromLocal8Bit(s.device());
  v.Name = s.displayName();
  v.ReadOnly = s.isReadOnly();
  v.Ready = s.isValid() && s.isReady();
  // Sizes are read only from a ready volume; otherwise -1 marks them unknown, as TVolume
  // documents.
  v.BytesTotal = v.Ready ? s.bytesTotal() : -1;
  v.BytesFree = v.Ready ? s.bytesAvailable() : -1;
  // Only devices named under /dev/ are looked up in sysfs, so tmpfs or network sources never count
  // as removable.
  v.Removable = v.Device.startsWith(QLatin1String("/dev/")) && IsHotPluggable(v.Device, sysfs);
  return v;
}

QString ReadSysfs(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(f.readAll()).trimmed();
}

}  // namespace

bool TVolume::Holds(const QString& path) const { return IsOnMount(Root, path); }

bool IsOnMount(const QString& root, const QString& path) {
  if (root.isEmpty()) return false;
  const QString r = TrimmedRoot(root);
  const QString p = QDir::cleanPath(path);
  // The root mount holds every absolute path.
  if (r == QLatin1String("/")) return p.startsWith(QLatin1Char('/'));
  // Requiring the separator after the root keeps "/media/usb2" from matching root "/media/usb".
  return p == r || p.startsWith(r + QLatin1Char('/'));
}

std::optional<TVolume> TVolumes::At(const QString& root) {
  const QString r = TrimmedRoot(root);
  for (const TVolume& v : Mounted())
    if (v.Root == r) return v;
  return std::nullopt;
}

bool TVolumes::MakeFolder(const QString& path) { return QDir().mkdir(path); }

QList<TVolume> TSystemVolumes::Mounted() {
  QList<TVolume> list;
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
    if (s.isValid() && IsUserFileSystem(s)) list << FromStorage(s, sysfs_);
  return list;
}

std::optional<TVolume> TSystemVolumes::VolumeOf(const QString& path) {
  const QStorageInfo s(DeepestExistingFolder(path));
  if (!s.isValid()) return std::nullopt;
  return FromStorage(s, sysfs_);
}

bool IsHotPluggable(const QString& device, const QString& sysfsRoot) {
  const QString name = QFileInfo(device).fileName();  // sdb1
  if (name.isEmpty()) return false;
  const QString entry = sysfsRoot + QStringLiteral("/class/block/") + name;
  const QFileInfo link(entry);
  if (!link.exists()) return false;
  // A partition's own folder has a "partition" file; its disk is the folder above.
  QString disk = link.canonicalFilePath();
  // For sdb1 the canonical entry ends in .../block/sdb/sdb1; going up one folder gives sdb, whose
  // "removable" file describes the whole disk.
  if (QFileInfo::exists(disk + QStringLiteral("/partition"))) disk = QFileInfo(disk).path();
  if (ReadSysfs(disk + QStringLiteral("/removable")) == QLatin1String("1")) return true;
  // Bus names are matched anywhere in the canonical path, which sysfs builds from the chain of
  // parent devices.
  for (const char* bus : {"/usb", "/mmc", "/firewire", "/ieee1394"})
    if (disk.contains(QLatin1String(bus))) return true;
  return false;
}

QString DeepestExistingFolder(const QString& path) {
  QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  while (!QFileInfo(p).isDir()) {
    const QString up = QFileInfo(p).path();
    // The path of "/" is "/" itself, so when nothing exists the loop stops at the root.
    if (up == p) break;
    p = up;
  }
  return p;
}

}  // namespace trevanix
