/*
 * Reads and writes georeference text files as Windows-1252 lines, with reading capped at
 * kMaxGeorefTextBytes.
 */
#include "images/TextLines.h"

#include "base/Cp1252.h"
#include "base/Errors.h"

#include <QFile>
#include <QSaveFile>

namespace trevanix {

QStringList ReadGeorefLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw EMapError(QStringLiteral("Unable to open the file named ") + path);
  if (f.size() > kMaxGeorefTextBytes)
    throw EMapError(
        QStringLiteral("The file %1 is too large (%2 bytes) to be a georeference file").arg(path).arg(f.size()));
  // Read piece by piece: a file that grows, or reports no size, still stops at the limit.
  QByteArray bytes;
  // A 64 KiB piece can take the buffer past the limit before the loop checks again, which the test
  // below catches.
  while (!f.atEnd() && bytes.size() <= kMaxGeorefTextBytes) {
    const QByteArray piece = f.read(64 * 1024);
    if (piece.isEmpty()) break;
    bytes += piece;
  }
  if (bytes.size() > kMaxGeorefTextBytes)
    throw EMapError(QStringLiteral("The file %1 is too large to be a georeference file").arg(path));
  QString text = DecodeCp1252(bytes);
  // CR LF is replaced first, or it would become two line breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  // "a\r\nb\r\n" gives ["a", "b"]; an empty file gives an empty list.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

void WriteGeorefLines(const QString& path, const QStringList& lines) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) throw EMapError(QStringLiteral("Unable to create the file ") + path);
  QByteArray bytes;
  for (const QString& line : lines) {
    bytes += EncodeCp1252(line);
    bytes += "\r\n";
  }
  if (f.write(bytes) != bytes.size() || !f.commit())
    throw EMapError(QStringLiteral("Unable to write the file ") + path + QStringLiteral(": ") + f.errorString());
}

}  // namespace trevanix
