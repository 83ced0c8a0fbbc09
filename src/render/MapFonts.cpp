/*
 * Registers the two map font files with Qt's font database and checks that each requested family
 * really resolves to itself, throwing EMapError otherwise. LoadMapFonts drives LoadOne for each
 * map font file, then checks the Liberation families, which are not loaded here and must already
 * be installed. DrawingFontFamily maps font names from map data to those families, and
 * MapGlyphFont builds exact-size fonts for single glyphs.
 */
#include "render/MapFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>

#include "base/Errors.h"
#include "base/Format.h"

namespace trevanix {

namespace {

// Pairs a font name found in map data with the family actually used for drawing it.
struct StandIn {
  QLatin1StringView name;    // as map data names it
  QLatin1StringView family;  // what we draw with
};

constexpr StandIn kStandIns[] = {
    {QLatin1StringView("Arial"), QLatin1StringView("Liberation Sans")},
    {QLatin1StringView("Times New Roman"), QLatin1StringView("Liberation Serif")},
};

bool HasBothFiles(const QDir& dir) {
  return QFileInfo::exists(dir.filePath(kSymbolFontFile)) && QFileInfo::exists(dir.filePath(kHatchFontFile));
}

// The family Qt really uses when asked for `family`.
QString ResolvedFamily(const QString& family) {
  QFont font(family);
  // Without merging, QFontInfo reports the family Qt matched rather than one that would only fill
  // in missing glyphs.
  font.setStyleStrategy(QFont::NoFontMerging);
  return QFontInfo(font).family();
}

void LoadOne(const QString& fontDir, QLatin1StringView fileName, const QString& family) {
  // Ids of the files that loaded with the right family, by absolute path, so loading
  // again does not register a file twice.
  static QHash<QString, int> loaded;

  // Keying the cache by absolute path makes different relative spellings of one file count as a
  // single entry.
  const QString path = QFileInfo(QDir(fontDir).filePath(fileName)).absoluteFilePath();
  if (!QFileInfo(path).isFile())
    throw EMapError(Format("Map font \"%s\" cannot be loaded: the file %s does not exist", {family, path}));

  int id = loaded.value(path, -1);
  if (id < 0) {
    id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
      throw EMapError(Format("Map font \"%s\" cannot be loaded: %s is not a usable font file", {family, path}));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // A file holding the wrong family is unregistered again and left out of the cache, so a later
    // call retries it.
    if (!families.contains(family)) {
      QFontDatabase::removeApplicationFont(id);
      throw EMapError(Format("Map font \"%s\" cannot be loaded: %s holds the family \"%s\" instead",
                             {family, path, families.join(QStringLiteral("\", \""))}));
    }
    loaded.insert(path, id);
  }
  // This check also runs when the file was already cached.
  const QString resolved = ResolvedFamily(family);
  if (resolved != family) {
    throw EMapError(
        Format("Map font \"%s\" did not resolve: the font database gives \"%s\" instead", {family, resolved}));
  }
}

}  // namespace

QString MapFontDir() {
  // applicationDirPath needs an application instance; without one, the build folder is returned.
  if (QCoreApplication::instance()) {
    const QDir installed(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/trevanix/fonts"));
    if (HasBothFiles(installed)) return installed.absolutePath();
  }
  return QStringLiteral(TREVANIX_FONT_BUILD_DIR);
}

void LoadMapFonts(const QString& fontDir) {
  LoadOne(fontDir, kSymbolFontFile, kSymbolFontFamily);
  LoadOne(fontDir, kHatchFontFile, kHatchFontFamily);
  for (const StandIn& s : kStandIns) {
    const QString resolved = ResolvedFamily(s.family);
    if (resolved != s.family) {
      throw EMapError(Format("Font \"%s\" (drawn for \"%s\") is not installed: the font database gives \"%s\" "
                             "instead. Install the package fonts-liberation.",
                             {QString(s.family), QString(s.name), resolved}));
    }
  }
}

QString DrawingFontFamily(const QString& name) {
  for (const StandIn& s : kStandIns) {
    // Matching ignores case, so "arial" also gives "Liberation Sans".
    if (name.compare(s.name, Qt::CaseInsensitive) == 0) return s.family;
  }
  return name;
}

QFont MapGlyphFont(const QString& family, int pixelSize) {
  QFont font(family);
  // A size of zero or less becomes 1, because setPixelSize needs a positive size.
  font.setPixelSize(pixelSize > 0 ? pixelSize : 1);
  font.setStyleStrategy(QFont::NoFontMerging);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(false);
  return font;
}

}  // namespace trevanix
