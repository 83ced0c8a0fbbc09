// Stored palettes and palette files.
#include "store/db/PaletteStore.h"

#include "base/Cp1252.h"
#include "base/Errors.h"
#include "store/db/SchemaDefinition.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace trevanix {

std::vector<TPaletteRow> ListPalettes(const QString& connection) {
  std::vector<TPaletteRow> out;
  // Ordered by PaletteID, so the list comes out in identifier order.
  QSqlQuery q = FetchSQL(QStringLiteral("SELECT PaletteID, Description, Hidden FROM MapPalettes ORDER BY PaletteID"),
                         {}, connection);
  while (q.next()) out.push_back({q.value(0).toInt(), q.value(1).toString(), BoolFromSQL(q.value(2))});
  return out;
}

std::optional<TMapPalette> LoadPalette(const QString& name, const QString& connection) {
  const QVariant construct = FetchValue(
      QStringLiteral("SELECT Construct FROM MapPalettes WHERE Description=? COLLATE NOCASE ORDER BY PaletteID LIMIT 1"),
      {name}, connection);
  // An invalid value means no row matched; with several of the same name, the lowest PaletteID
  // wins.
  if (!construct.isValid()) return std::nullopt;
  return PaletteFromText(construct.toString());
}

int DeletePalette(const QString& name, const QString& connection) {
  // ExecSQL's count of deleted rows is returned: 0 when no palette has that name.
  return ExecSQL(QStringLiteral("DELETE FROM MapPalettes WHERE Description=? COLLATE NOCASE"), {name}, connection);
}

std::optional<QString> ReadPaletteFile(const QString& path) {
  QFile f(path);
  // A palette file is a few kilobytes; anything far larger is not one.
  constexpr qint64 kLimit = 4 * 1024 * 1024;
  // A file that cannot be opened or is over 4 MiB gives nullopt.
  if (!f.open(QIODevice::ReadOnly) || f.size() > kLimit) return std::nullopt;
  // Parsing and printing again turns whatever the file holds into the standard text form.
  return PaletteToText(PaletteFromText(DecodeCp1252(f.readAll())));
}

void WritePaletteFile(const QString& path, const TMapPalette& palette) {
  QFile f(path);
  const QByteArray bytes = EncodeCp1252(PaletteToText(palette));
  // A short write or a failed flush counts as a failure, just like a failed open.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
    throw EMapError(QStringLiteral("Unable to write palette file ") + path);
}

QString PaletteFileFolder() {
  // applicationDirPath needs an application object; without one, the build-time folder is used.
  if (QCoreApplication::instance()) {
    const QDir installed(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/trevanix/palettes"));
    if (installed.exists()) return installed.absolutePath();
  }
  return QStringLiteral(TREVANIX_PALETTE_DIR);
}

void RunDataFixesWithPalettes(const QString& connection) {
  // ReadPaletteFile is handed over as the reader the data fixes use for palette files in that
  // folder.
  RunDataFixes(connection, ReadPaletteFile, PaletteFileFolder());
}

}  // namespace trevanix
