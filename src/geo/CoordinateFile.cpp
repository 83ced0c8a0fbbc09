/*
 * Reads lines of positions, checks them and converts each one between coordinate systems,
 * collecting a reason for every line that fails. ConvertCoordinateLines first runs a fixed probe
 * position through the same Convert path, so a pair of systems that cannot be converted fails once
 * with one message. After that, each line goes through ReadCoordLine and Convert in turn. Convert
 * catches information text from the conversion through CapturePrompts and treats any such text, or
 * any Exception, as a failure whose text becomes the reason.
 */
#include "geo/CoordinateFile.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "base/SplitDelimited.h"
#include "base/UserPrompts.h"
#include "geo/CoordSystems.h"

#include <QFile>

namespace trevanix {

namespace {

// Keeps what a conversion would show, so that it can be reported instead.
class CapturePrompts : public NonInteractivePrompts {
public:
  // Each call overwrites the previous one, so only the last text is kept.
  void information(const QString& text) override { shown = text; }
  QString shown;
};

// A position inside the valid range of each system the tool offers.
TCoordFileLine Probe(int system) {
  // Zone 53 is used for grid systems; no hemisphere or text is needed.
  if (IsGridCoordSystem(system)) return {500000, 7000000, 53, {}};
  return {134.0, -25.0, 0, {}};
}

// Converts one position; the message of anything that goes wrong in `why`.
std::optional<TCoordFileLine> Convert(const TCoordFileLine& in, int from, int to, int toZone, QString& why) {
  CapturePrompts capture;
  ScopedPrompts scoped(capture);
  try {
    // The input is validated before conversion, so an out-of-range position fails with the
    // validator's message.
    ValidatePosition(from, in.x, in.y, in.zone);
    // The output starts from the input's zone and text, so a line's trailing text is carried into
    // the result.
    TCoordFileLine out{0, 0, in.zone, in.text};
    ConvertCoords(from, to, out.x, out.y, out.zone, in.x, in.y, in.zone);
    // The conversion wrote to the prompts, so the result is rejected and that text becomes the
    // reason.
    if (!capture.shown.isEmpty()) {
      why = capture.shown;
      return std::nullopt;
    }
    // Systems without zones always report zone 0, so the grid output column and later checks never
    // see a leftover input zone.
    if (!CoordSystemHasZone(to)) out.zone = 0;
    if (toZone > 0 && CoordSystemHasZone(to)) GridToZone(to, out.x, out.y, out.zone, toZone);
    ValidateConversion(from, in.x, in.y, in.zone, to, out.x, out.y, out.zone);
    return out;
  } catch (const SilentAbort&) {
    // The reason comes from whatever was captured, which may be empty; the default reason below
    // covers that case.
    why = capture.shown;
  } catch (const Exception& e) {
    why = e.message();
  }
  if (why.isEmpty()) why = QStringLiteral("the position cannot be converted");
  return std::nullopt;
}

}  // namespace

const QList<int>& CoordinateFileSystems() {
  static const QList<int> systems{mcAMG84, mcWGS84, mcGDA94, mcAGD66, mcAGD84, mcMGA94};
  return systems;
}

std::optional<TCoordFileLine> ReadCoordLine(const QString& line, int system, int defaultZone, QString& why) {
  QStringList fields;
  if (SplitDelimited(line, fields, false, true) < 2) {
    why = QStringLiteral("fewer than two fields");
    return std::nullopt;
  }
  const std::optional<double> a = TryStrToFloat(QStringView(fields[0])), b = TryStrToFloat(QStringView(fields[1]));
  if (!a || !b) {
    why = QStringLiteral("the numbers do not read");
    return std::nullopt;
  }
  TCoordFileLine out;
  // The text follows the position: the third field of a geographic line, the fourth of a grid
  // line (whose third is its zone).
  out.text = fields.value(IsGridCoordSystem(system) ? 3 : 2);
  if (IsGridCoordSystem(system)) {
    out.x = *a, out.y = *b;
    out.zone = defaultZone;
    if (fields.size() > 2) {
      const std::optional<int64_t> z = TryStrToInt(QStringView(fields[2]));
      // A zone field must be a whole number from 1 to 60; an empty or non-numeric field is
      // rejected rather than replaced by defaultZone.
      if (!z || *z < 1 || *z > 60) {
        why = QStringLiteral("the zone \"%1\" is not a zone").arg(fields[2]);
        return std::nullopt;
      }
      out.zone = int(*z);
    }
    // The range test is negated, so a NaN value fails it as well.
    if (!(out.x >= 100000 && out.x <= 800000 && out.y >= 100000)) {
      why = Format("%s %s lies outside the accepted eastings and northings", {fields[0], fields[1]});
      return std::nullopt;
    }
  } else {
    // Files list latitude before longitude, but x holds longitude and y holds latitude.
    out.y = *a, out.x = *b;  // latitude first
    if (!(out.x >= -180 && out.x <= 180 && out.y >= -90 && out.y <= 90)) {
      why = Format("latitude %s, longitude %s lies outside the globe", {fields[0], fields[1]});
      return std::nullopt;
    }
  }
  return out;
}

TCoordConversion ConvertCoordinateLines(const QStringList& lines, int from, int defaultZone, int to, int toZone) {
  // Converting a system to itself is allowed only to move zoned grid positions into a forced zone.
  if (from == to && (toZone <= 0 || !CoordSystemHasZone(to)))
    throw Exception(QStringLiteral("You have selected the same coords for input and output."));
  // A pair the program cannot convert stops here, once, rather than on every line.
  {
    QString why;
    // The probe converts with toZone 0, so only the pair of systems is tested, not the zone
    // change.
    if (!Convert(Probe(from), from, to, 0, why))
      throw Exception(QStringLiteral("Positions in %1 cannot be converted to %2: %3")
                          .arg(CoordSystemName(from), CoordSystemName(to), why));
  }
  TCoordConversion r;
  const bool grid = IsGridCoordSystem(to);
  r.output << (grid ? QStringLiteral("Easting,Northing,Zone") : QStringLiteral("Latitude,Longitude"));
  // Every input line is counted, including ones that fail.
  r.lines = int(lines.size());
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString why;
    std::optional<TCoordFileLine> in = ReadCoordLine(lines[i], from, defaultZone, why);
    // A line that cannot be read is not converted, and its reading reason is reported.
    std::optional<TCoordFileLine> out = in ? Convert(*in, from, to, toZone, why) : std::nullopt;
    if (!out) {
      // Line numbers are 1-based.
      r.problems << QStringLiteral("line %1: %2").arg(QString::number(i + 1), why);
      continue;
    }
    // Geographic output writes latitude first, matching the input order.
    r.output << (grid ? Format("%.3f,%.3f,%d", {out->x, out->y, out->zone}) : Format("%.9f,%.9f", {out->y, out->x}));
    ++r.converted;
  }
  return r;
}

QString CoordinateOrderReminder() {
  // Starts with CRLF so that it goes on a new line after the message it follows.
  return QStringLiteral("\r\n(If this is lower than expected, ensure that you have the coordinates in the right order in the file)");
}

QString ConversionCompleteMessage(const TCoordConversion& result) {
  return Format("Complete.  Converted %d out of %d lines.", {result.converted, result.lines}) + CoordinateOrderReminder();
}

QStringList ReadTextLines(const QString& path) {
  QFile f(path);
  // Any failure to open the file is reported as "not found".
  if (!f.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Source file \"%1\" not found!").arg(path));
  QString text = QString::fromUtf8(f.readAll());
  // CRLF endings become LF before splitting; a lone CR is left in its line.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  // Only one trailing empty line is dropped, so an empty file gives an empty list.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace trevanix
