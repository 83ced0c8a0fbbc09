#pragma once
// Text files of positions, one per line: read, checked and converted between coordinate
// systems (the coordinate conversion tool and its command line). Fields are split at commas
// and tabs. Grid systems give easting, northing, an optional zone and an optional text; the
// others latitude, longitude and an optional text.

#include <QString>
#include <QStringList>
#include <optional>

namespace trevanix {

// The systems the tool offers, in its order.
const QList<int>& CoordinateFileSystems();

struct TCoordFileLine {
  double x = 0, y = 0;  // easting or longitude, northing or latitude
  int zone = 0;         // 0 for geographic positions
  QString text;         // the third field, if any
};

// One line read in a system; nullopt with the reason in `why` for a line of fewer than two
// fields, numbers that do not read or a position outside the accepted range (eastings 100000
// to 800000 and northings from 100000 on grids; longitudes within 180 and latitudes within 90
// degrees). A grid line without a zone takes defaultZone.
std::optional<TCoordFileLine> ReadCoordLine(const QString& line, int system, int defaultZone, QString& why);

struct TCoordConversion {
  QStringList output;    // the output file's lines, its header first
  int converted = 0;     // positions written
  int lines = 0;         // lines read
  QStringList problems;  // "line N: why" for every line not converted
};

// Converts the lines of a file from one system to another (toZone > 0 forces the zone of a
// zoned grid output). Geographic results are written to nine decimals of a degree, grid
// results to the millimetre. Raises an Exception with one message when the two systems are
// the same or the program cannot convert between them.
TCoordConversion ConvertCoordinateLines(const QStringList& lines, int from, int defaultZone, int to, int toZone);

// "Complete.  Converted N out of M lines." and the reminder about the order of the fields.
QString ConversionCompleteMessage(const TCoordConversion& result);
// The reminder that follows both completion messages.
QString CoordinateOrderReminder();

// The lines of a text file; the last empty line after a final line break is not one.
QStringList ReadTextLines(const QString& path);

}  // namespace trevanix
