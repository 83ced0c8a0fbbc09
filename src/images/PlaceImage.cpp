/*
 * Puts georeferenced pictures onto map layers as Image objects, and copies picture files with
 * their georeference companions into a local folder. PlaceRegisteredImage, PlaceFarmPicture and
 * ImportImageMosaic each load a TMapImage, from the database or through LoadFromFile. They check
 * that it is placed and hand it to AddImageObject, which builds the two-vertex object and takes
 * ownership of the image. PlaceFarmPicture first copies the picture by CopyImageToFolder and
 * registers the copy only when it was not registered already. MediaOf and MediaName tell where a
 * file lies, and LocalImagesFolder names the default copy target beside the mapping database.
 */
#include "images/PlaceImage.h"

#include "base/Errors.h"
#include "images/GeorefReaders.h"
#include "store/db/Database.h"
#include "store/model/StandardLayers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace trevanix {

namespace {

// Suffixes the mosaic import accepts, compared lowercased.
const QStringList kPictureSuffixes{QStringLiteral("bmp"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                   QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("ecw")};
// The files beside a picture that its georeference readers (and its overviews) use.
const QStringList kCompanions{QStringLiteral("tvm"), QStringLiteral("ers"),   QStringLiteral("gbm"),
                              QStringLiteral("jpw"), QStringLiteral("jpegw"), QStringLiteral("jgw"),
                              QStringLiteral("bpw"), QStringLiteral("tfw"),   QStringLiteral("ovr")};

// SHA-256 of the file's contents; an empty array when the file cannot be opened.
QByteArray FileHash(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash h(QCryptographicHash::Sha256);
  h.addData(&f);
  return h.result();
}

// The target is removed first because QFile::copy does not overwrite an existing file. A
// permission error, or a target that is still there, gives the read-only message; any other
// failure gives the error code. The copy is then given owner read-write permissions, so a copy of
// a read-only file does not stay read-only.
void CopyOne(const QString& from, const QString& to) {
  QFile::remove(to);  // only ever a companion that goes with a fresh or identical copy
  QFile source(from);
  if (!source.copy(to)) {
    if (source.error() == QFileDevice::PermissionsError || QFileInfo::exists(to))
      throw EMapError(
          QStringLiteral("Copy of \"%1\" to \"%2\" failed! - is destination file read only?").arg(from, to));
    throw EMapError(
        QStringLiteral("Copy of \"%1\" to \"%2\" failed! (Code %3)").arg(from, to).arg(int(source.error())));
  }
  QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

}  // namespace

// The vertices are north-west then south-east, converted when the image's system differs from the
// map's; without a map, WGS84 zone 0 is assumed. Bounds are recalculated after both vertices
// exist, and the object then owns the image.
TMapObject* AddImageObject(TMapLayer& layer, std::unique_ptr<TMapImage> image) {
  if (!image || !image->IsPlaced()) throw EMapError(QStringLiteral("The image has no georeference"));
  TMap* map = layer.Map();
  const int system = map ? map->CoordSystem() : mcWGS84;
  const int zone = map ? map->Zone() : 0;
  TMapObject* o = TMapObject::Create(&layer, otImage);
  const TMapRect& b = image->Bounds;
  const int from = image->CoordSystem;
  const int inZone = int(image->Zone);
  if (system == from) {
    TMapPoint::Create(o, b.West, b.North, 0);
    TMapPoint::Create(o, b.East, b.South, 0);
  } else {
    // For a WGS84 image the map's zone is passed, otherwise the image's own zone.
    TMapPoint::CreateConverted(o, b.West, b.North, from == mcWGS84 ? zone : inZone, from, system);
    TMapPoint::CreateConverted(o, b.East, b.South, from == mcWGS84 ? zone : inZone, from, system);
  }
  o->SetExtraID(image->ImageID);
  o->RecalcBounds();
  o->SetPicture(std::move(image));
  return o;
}

// The locator lets a missing file be found; an image that still does not load throws.
TMapObject* PlaceRegisteredImage(TMap& map, int32_t imageID, TMapLayer* layer, const TMissingFileLocator& locator) {
  auto image = std::make_unique<TMapImage>();
  image->LoadFromDB(imageID, locator);
  if (!image->Loaded) throw EMapError(QStringLiteral("The bitmap could not be loaded!?"));
  // The layer is made visible so the placed image shows.
  TMapLayer* target = layer ? layer : AerialPhotoLayer(map);
  target->SetVisible(true);
  return AddImageObject(*target, std::move(image));
}

TMapObject* PlaceFarmPicture(TMap& map, const QString& picture, int zone, const QString& folder) {
  TMapManager* manager = map.Manager();
  if (!manager) throw EMapError(QStringLiteral("The map has no manager"));
  const QString target = folder.isEmpty() ? LocalImagesFolder() : folder;
  QString copy;
  try {
    copy = CopyImageToFolder(picture, target);
  } catch (const Exception& e) {
    throw EMapError(QStringLiteral("Unable to copy \"%1\" to \"%2\"! (%3)").arg(picture, target, e.message()));
  }
  auto image = std::make_unique<TMapImage>();
  // A copy registered already returns its stored ImageID; an ImageID below zero means it was not
  // found, and only then is it saved as new.
  const GeorefResult r = image->LoadFromFile(*manager, copy, zone);
  if (!image->IsPlaced())
    throw EMapError(copy + QStringLiteral(": ") +
                    (r.error.isEmpty() ? QStringLiteral("the picture has no georeference") : r.error));
  if (image->ImageID < 0) {
    // A description is set before Save so that Save does not prompt for one.
    image->Description = QFileInfo(picture).completeBaseName();
    image->Transparent = true;
    image->TransparentColour = 0xFFFFFF;
    image->ImagePath = copy;
    image->Save(*manager);
  }
  TMapLayer* layer = AerialPhotoLayer(map);
  layer->SetVisible(true);
  return AddImageObject(*layer, std::move(image));
}

// Files are taken in name order, hidden and system files included, filtered by suffix. The path
// becomes each description before Save, so no prompt appears per file. SilentAbort is rethrown so
// a cancel stops the whole import, while any other Exception skips only that file.
MosaicResult ImportImageMosaic(TMap& map, const QString& folder, Progress& progress) {
  MosaicResult result;
  TMapManager* manager = map.Manager();
  if (!manager) throw EMapError(QStringLiteral("The map has no manager"));
  const QDir dir(folder);
  if (!dir.exists()) throw EMapError(QStringLiteral("The folder \"%1\" does not exist").arg(folder));
  QStringList files;
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
    if (kPictureSuffixes.contains(f.suffix().toLower())) files << f.absoluteFilePath();
  result.group = EnsureLayerGroup(map, QStringLiteral("Image Mosaic"));
  TMapLayer* layer = EnsureLayer(*result.group, QStringLiteral("Images"));
  layer->SetVisible(true);
  RunWithProgress(progress, QStringLiteral("Importing images..."), folder, files.size(),
                  QStringLiteral("Aerial Photo Mosaic Import"), [&](ProgressStep& step) {
                    for (int i = 0; i < files.size(); ++i) {
                      step.report(i);
                      const QString& path = files[i];
                      step.setInformation(QFileInfo(path).fileName());
                      try {
                        auto image = std::make_unique<TMapImage>();
                        const GeorefResult r = image->LoadFromFile(*manager, path);
                        if (!image->IsPlaced()) {
                          result.skipped << path + QStringLiteral(": ") +
                                                (r.error.isEmpty() ? QStringLiteral("no georeference") : r.error);
                          continue;
                        }
                        image->Description = path;
                        image->Save(*manager);
                        AddImageObject(*layer, std::move(image));
                        ++result.placed;
                      } catch (const SilentAbort&) {
                        throw;
                      } catch (const Exception& e) {
                        result.skipped << path + QStringLiteral(": ") + e.message();
                      }
                    }
                  });
  return result;
}

// Paths starting with two slashes or backslashes are network paths without a disk lookup; storage
// that cannot be found counts as local.
MediaKind MediaOf(const QString& path) {
  if (path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"))) return MediaKind::Network;
  const QStorageInfo storage(QFileInfo(path).absolutePath());
  if (!storage.isValid()) return MediaKind::Local;
  const QByteArray type = storage.fileSystemType().toLower();
  if (type == "iso9660" || type == "udf") return MediaKind::Optical;
  for (const char* net : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p", "afs"})
    if (type == net) return MediaKind::Network;
  // A block device the kernel marks removable (USB sticks, card readers).
  const QString device = QString::fromLocal8Bit(storage.device());
  if (device.startsWith(QLatin1String("/dev/"))) {
    // Trailing digits are chopped until a /sys/block entry exists: /dev/sdb1 becomes sdb. For
    // /dev/mmcblk0p1 the chop stops at mmcblk0p and the partition suffix is then cut to mmcblk0.
    QString name = device.mid(5);
    while (!name.isEmpty() && name.back().isDigit() && !QFileInfo::exists(QStringLiteral("/sys/block/") + name))
      name.chop(1);
    if (name.startsWith(QLatin1String("mmcblk")) && name.contains(QLatin1Char('p')))
      name = name.left(name.lastIndexOf(QLatin1Char('p')));
    QFile removable(QStringLiteral("/sys/block/") + name + QStringLiteral("/removable"));
    // Removable only when the kernel's flag reads exactly 1.
    if (removable.open(QIODevice::ReadOnly) && removable.readAll().trimmed() == "1") return MediaKind::Removable;
  }
  return MediaKind::Local;
}

QString MediaName(MediaKind kind) {
  switch (kind) {
    case MediaKind::Removable: return QStringLiteral("removable disk");
    case MediaKind::Network: return QStringLiteral("network drive");
    case MediaKind::Optical: return QStringLiteral("CD Rom");
    case MediaKind::Local: break;
  }
  return {};
}

QString LocalImagesFolder() { return QFileInfo(MappingDatabasePath()).absolutePath() + QStringLiteral("/Images"); }

// When the target name is taken by the same file (same canonical path), that path is returned at
// once. An identical picture (same hash and size) is kept as the copy. Otherwise the names "photo
// (2).jpg", "photo (3).jpg" and so on are tried up to "(9999)", after which it throws.
QString CopyImageToFolder(const QString& path, const QString& folder) {
  const QFileInfo source(path);
  if (!source.isFile()) throw EMapError(QStringLiteral("The file \"%1\" does not exist").arg(path));
  if (!QDir().mkpath(folder)) throw EMapError(QStringLiteral("The folder \"%1\" cannot be created").arg(folder));
  const QString base = source.completeBaseName(), suffix = source.suffix();
  QString target = QDir(folder).filePath(source.fileName());
  for (int n = 2; QFileInfo::exists(target); ++n) {
    if (QFileInfo(target).canonicalFilePath() == source.canonicalFilePath()) return target;      // already there
    if (FileHash(target) == FileHash(path) && QFileInfo(target).size() == source.size()) break;  // the same picture
    target = QDir(folder).filePath(QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(suffix));
    if (n > 9999) throw EMapError(QStringLiteral("No free name for \"%1\" in \"%2\"").arg(path, folder));
  }
  // Copied only when the name is free; a matching file already there is kept.
  if (!QFileInfo::exists(target)) CopyOne(path, target);
  const QFileInfo copied(target);
  // The .ovr file is named after the picture's full name (photo.jpg.ovr) and follows the copy's
  // full name. Other companions are found case-insensitively under the base name and renamed to
  // the copy's base name, so "photo (2).jpg" gets "photo (2).tfw". An existing companion at the
  // target is replaced.
  for (const QString& ext : kCompanions) {
    const QString companion =
        ext == QLatin1String("ovr")
            ? (QFileInfo::exists(path + QStringLiteral(".ovr")) ? path + QStringLiteral(".ovr") : QString())
            : Companion(path, ext);
    if (companion.isEmpty()) continue;
    const QString to =
        ext == QLatin1String("ovr")
            ? target + QStringLiteral(".ovr")
            : QDir(folder).filePath(copied.completeBaseName() + QLatin1Char('.') + QFileInfo(companion).suffix());
    CopyOne(companion, to);
  }
  return target;
}

}  // namespace trevanix
