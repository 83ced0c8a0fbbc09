#pragma once
// The lines of the text files beside a picture (header, grid bitmap, world and ER Mapper files).

#include <QString>
#include <QStringList>

namespace trevanix {

// Georeference text files are small; a larger file is refused rather than read into memory.
inline constexpr qint64 kMaxGeorefTextBytes = 16 * 1024 * 1024;

// The lines of a Windows-1252 text file, split at CR LF, LF or CR; a last empty line after a
// final line break is not one. Raises EMapError when the file cannot be read or is too large.
QStringList ReadGeorefLines(const QString& path);

// Writes the lines, each ended by CR LF, as Windows-1252 through a temporary file that replaces
// path only when everything was written; raises EMapError naming the file otherwise.
void WriteGeorefLines(const QString& path, const QStringList& lines);

}  // namespace trevanix
