/*
 * Turns angles and map positions into display text and reads entry-field text back into degrees.
 * Formatting first splits a magnitude into rounded integer parts, so that rounding carries into
 * the next unit. The sign or hemisphere letter is then taken from the unrounded value.
 * Whole-position texts are built on FormatAngle and FormatLatLong, converting with ConvertCoords
 * when the source and target systems differ. The dialog helpers read fixed character positions
 * laid out as LatitudeTemplate shows, with longitude shifted one place for its third degree digit.
 * No state is shared between calls.
 */
#include "geo/CoordText.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"

#include <cmath>

namespace trevanix {

namespace {
const QString kDeg = QStringLiteral("\u00B0");
}

// A negative angle carries its sign once, before the degrees; minutes and seconds are
// written as magnitudes ("-35° 3' 45.000"" rather than "-35° -3' -45.000"").
namespace {

// A magnitude in degrees as the parts of its text, rounded as it is printed: whole degrees
// and seconds to the thousandth (DMS), or whole degrees and minutes to 15 digits (decimal
// minutes). A rounding that reaches 60 carries into the next unit, so no text reads 60
// seconds or 60 minutes.
struct AngleParts {
  int64_t degrees = 0, minutes = 0;
  double seconds = 0;     // DMS
  QString minutesText;    // decimal minutes
};

// Works in whole thousandths of a second, so integer division does the carrying: 35.0625 gives
// 126225000, which splits into 35 degrees, 3 minutes and 45.000 seconds, while 1.9999999 rounds to
// 7200000 and reads 2° 00' 0.000".
AngleParts DmsParts(double magnitude) {
  const int64_t thousandths = Round(magnitude * 3600000.0);
  AngleParts p;
  p.degrees = thousandths / 3600000;
  p.minutes = thousandths % 3600000 / 60000;
  p.seconds = double(thousandths % 60000) / 1000;
  return p;
}

// Degrees are truncated and the remainder is printed as minutes; only that printed text can reach
// 60.
AngleParts DecimalMinuteParts(double magnitude) {
  AngleParts p;
  p.degrees = Trunc(magnitude);
  p.minutesText = Format("%g", {(magnitude - double(p.degrees)) * 60});
  // When the minutes print as exactly "60", one degree is carried and the minutes become "0".
  if (p.minutesText == QLatin1String("60")) ++p.degrees, p.minutesText = QStringLiteral("0");
  return p;
}

}  // namespace

// Mode 1 prints the signed value with %g; mode 2 gives decimal minutes; every other mode gives
// degrees, minutes and seconds. Any Exception raised while building the text returns "<invalid>"
// instead.
QString FormatAngle(int Mode, double Value) {
  try {
    if (Mode == 1) return Format("%g", {Value});
    const double A = std::fabs(Value);
    if (Mode == 2) {
      const AngleParts p = DecimalMinuteParts(A);
      // The minus is dropped when both the degrees and the minutes text read zero, so no "-0° 0'"
      // is shown.
      const QString sign = Value < 0 && (p.degrees != 0 || p.minutesText != QLatin1String("0")) ? QStringLiteral("-") : QString();
      return sign + Format(QString("%d" + kDeg + " %s'"), {p.degrees, p.minutesText});
    }
    const AngleParts p = DmsParts(A);
    // A negative angle that rounds to nothing prints without its sign.
    const QString sign = Value < 0 && (p.degrees != 0 || p.minutes != 0 || p.seconds != 0) ? QStringLiteral("-") : QString();
    return sign + Format(QString("%d" + kDeg + " %02d' %.03f\""), {p.degrees, p.minutes, p.seconds});
  } catch (const Exception&) {
    return QStringLiteral("<invalid>");
  }
}

// The letter comes from the sign of the unrounded value: -0.0 counts as N or E, and a tiny
// negative value keeps S or W even when its digits round to zero.
QString FormatLatLong(bool IsLongitude, int Mode, double Value) {
  try {
    const QString letter = Value >= 0 ? (IsLongitude ? QStringLiteral("E") : QStringLiteral("N"))
                                      : (IsLongitude ? QStringLiteral("W") : QStringLiteral("S"));
    const double A = std::abs(Value);
    if (Mode == 1) return Format("%g %s", {A, letter});
    if (Mode == 2) {
      const AngleParts p = DecimalMinuteParts(A);
      return Format(QString("%d" + kDeg + " %s' %s"), {p.degrees, p.minutesText, letter});
    }
    const AngleParts p = DmsParts(A);
    // Unlike decimal minutes, the DMS form puts the letter straight after the closing quote, with
    // no space.
    return Format(QString("%d" + kDeg + " %02d' %.03f\"%s"), {p.degrees, p.minutes, p.seconds, letter});
  } catch (const Exception&) {
    return QStringLiteral("<invalid>");
  }
}

}  // namespace trevanix

namespace trevanix {

// mcLoMetric values are divided by ten and labelled mm. Grid and geographic positions put Y
// (northing or latitude) before X. Mode is used only for geographic systems.
QString FormatCoord(int System, const TMapXY& Point, int Mode) {
  if (System == mcLoMetric) return Format("X: %.1fmm  Y: %.1fmm", {Point.X / 10, Point.Y / 10});
  if (IsGridCoordSystem(System)) return Format("North: %.1f  East: %.1f", {Point.Y, Point.X});
  if (IsGeogCoordSystem(System))
    return QStringLiteral("Latitude: ") + FormatLatLong(false, Mode, Point.Y) + QStringLiteral("  Longitude: ") +
           FormatLatLong(true, Mode, Point.X);
  return QStringLiteral("(Unknown coord system!)");
}

// Geographic fixes always use mode 0 (degrees, minutes and seconds) with hemisphere letters.
QString FormatLogPoint(int System, const QString& Source, const TMapXY& Point) {
  if (System == mcLoMetric || !(IsGridCoordSystem(System) || IsGeogCoordSystem(System)))
    return QStringLiteral("(Unknown coord system!)");
  if (IsGridCoordSystem(System)) return Format("%s North: %.1f  East: %.1f", {Source, Point.Y, Point.X});
  return Source + QStringLiteral(": ") + FormatLatLong(false, 0, Point.Y) + QStringLiteral("  ") +
         FormatLatLong(true, 0, Point.X);
}

// Both texts are cleared when either system is mcNone. mcLoMetric and mcOneToOne can only be shown
// in their own system and raise ECoordsError otherwise. Other systems are converted with
// ConvertCoords, which writes the result into x, y and zone; the converted zone is not shown. If
// To is neither a grid nor a geographic system, both texts are left as they were.
void FormatCoordPair(int From, int To, double X, double Y, int Zone, int Mode, QString& XText, QString& YText) {
  if (From == mcNone || To == mcNone) {
    XText.clear();
    YText.clear();
    return;
  }
  if (From == mcLoMetric) {
    if (To != mcLoMetric) throw ECoordsError(QStringLiteral("Metric coords only displayable as mm!"));
    XText = Format("%.02fmm", {X / 10});
    YText = Format("%.02fmm", {Y / 10});
    return;
  }
  if (From == mcOneToOne) {
    if (To != mcOneToOne) throw ECoordsError(QStringLiteral("OneToOne coords only displayable as OneToOne!"));
    XText = Format("%.1f", {X});
    YText = Format("%.1f", {Y});
    return;
  }
  double x = X, y = Y;
  int zone = Zone;
  ConvertCoords(From, To, x, y, zone, X, Y, Zone);
  if (IsGridCoordSystem(To)) {
    XText = Format("%.1fE", {x});
    YText = Format("%.1fN", {y});
  } else if (IsGeogCoordSystem(To)) {
    XText = FormatAngle(Mode, x);
    YText = FormatAngle(Mode, y);
  }
}

// Converts the north-west corner and then the south-east corner, passing zone 51 and mode 1
// (decimal degrees). Each text is followed by a fixed "N" or "E" label.
QString FormatRect(const TMapRect& Rect, int From, int To) {
  QString w, n, e, s;
  FormatCoordPair(From, To, Rect.West, Rect.North, 51, 1, w, n);
  FormatCoordPair(From, To, Rect.East, Rect.South, 51, 1, e, s);
  return QStringLiteral("(") + n + QStringLiteral("N, ") + w + QStringLiteral("E .. ") + s + QStringLiteral("N, ") + e +
         QStringLiteral("E)");
}

// Spaces inside the seconds text are removed before it is read. The sign comes from the degrees
// alone, and minutes and seconds add as magnitudes: "-35", "3", "45" gives -(35 + 0.05 + 0.0125) =
// -35.0625.
double ParseDMS(const QString& Deg, const QString& Min, const QString& Sec) {
  QString sec = Sec;
  sec.remove(QLatin1Char(' '));
  const auto D = TryStrToFloat(Deg.trimmed());
  const auto M = TryStrToFloat(Min.trimmed());
  const auto S = TryStrToFloat(sec.trimmed());
  // Minutes and seconds of 60 or more are typing errors, not angles: 12 61' would silently
  // become 13 01'.
  if (!D || !M || !S || std::fabs(*M) >= 60 || std::fabs(*S) >= 60)
    throw ECoordsError(QStringLiteral("Coordinate ") + Deg + kDeg + QStringLiteral(" ") + Min + QStringLiteral("'") +
                       QStringLiteral(" ") + sec + QStringLiteral("\"") + QStringLiteral(" is invalid!"));
  const double v = std::fabs(*D) + std::fabs(*M) / 60 + std::fabs(*S) / 3600;
  return *D < 0 ? -v : v;
}

// Bits 0 to 10 are checked in ascending order, so 24 (bits 3 and 4) gives {3, 4}.
QList<int> CoordSystemsOfSet(int set) {
  QList<int> codes;
  for (int code = 0; code <= 10; ++code)
    if (set & (1 << code)) codes.append(code);
  return codes;
}

// Falls back to index 0 when the default system is not in the set.
int DefaultCoordSystemIndex(int set) {
  const qsizetype i = CoordSystemsOfSet(set).indexOf(int(DefaultCoordSystem()));
  return i < 0 ? 0 : int(i);
}

// Each '#' is one character position. ReadField and WriteField depend on this exact layout.
QString LatitudeTemplate(int listFormat) {
  switch (listFormat) {
    case 1: return QStringLiteral("##\u00B0 ##.######'");
    case 2: return QStringLiteral("##.######");
    default: return QStringLiteral("##\u00B0 ##' ##.### \"");
  }
}

QString LongitudeTemplate(int listFormat) { return QLatin1Char('#') + LatitudeTemplate(listFormat); }

namespace {

// Characters from..to (1-based, inclusive) of a field text; short texts give what they have.
QString Chars(const QString& text, int from, int to) { return text.mid(from - 1, to - from + 1); }

// Cuts or zero-pads on the right, so typed fraction digits keep their place value: "25" becomes
// "250000", which is 0.25 when read as millionths.
QString PadRight(QString digits, int n) {
  digits = digits.left(n);
  while (digits.size() < n) digits.append(QLatin1Char('0'));
  return digits;
}

// Blank or unreadable text counts as 0.
double NumberOrZero(const QString& text) { return TryStrToFloat(text.trimmed()).value_or(0); }

// Only the template's literal characters and the '_' placeholder are removed. Any other character
// left over counts as content.
bool HoldsDigits(QString text) {
  for (const char* c : {"_", "\u00B0", "'", " ", ".", "\""}) text.remove(QString::fromUtf8(c));
  return !text.isEmpty();
}

// One field in a list format; `wide` shifts every position by one (longitude has three degree digits).
double ReadField(int listFormat, QString t, bool wide) {
  // Mask placeholders become blanks, so partly typed fields read like short numbers.
  t.replace(QLatin1Char('_'), QLatin1Char(' '));
  const int k = wide ? 1 : 0;
  switch (listFormat) {
    case 1: {
      // With decimal minutes, degrees are at positions 1–2, whole minutes at 5–6 and fraction
      // digits at 8–13. "35° 04.5_____'" gives 35 + (4 + 0.5) / 60 = 35.075.
      const double millionths = NumberOrZero(PadRight(Chars(t, 8 + k, 13 + k).trimmed(), 6));
      return NumberOrZero(Chars(t, 1, 2 + k)) + (NumberOrZero(Chars(t, 5 + k, 6 + k)) + millionths / 1e6) / 60;
    }
    case 2: {
      // With decimal degrees, the fraction digits are at positions 4–9 after the whole degrees.
      const double millionths = NumberOrZero(PadRight(Chars(t, 4 + k, 9 + k).trimmed(), 6));
      return NumberOrZero(Chars(t, 1, 2 + k)) + millionths / 1e6;
    }
    default: {
      // Seconds text is rebuilt as "SS.fff" from positions 9–10 and 12–14. This path goes through
      // ParseDMS, so unreadable parts, or minutes or seconds of 60 or more, raise ECoordsError.
      const QString sec =
          Chars(t, 9 + k, 10 + k).trimmed() + QLatin1Char('.') + PadRight(Chars(t, 12 + k, 14 + k).trimmed(), 3);
      return ParseDMS(Chars(t, 1, 2 + k), Chars(t, 5 + k, 6 + k), sec);
    }
  }
}

// The field text of a magnitude; `filled` writes every digit position of the field template
// (zeros instead of blanks, the template's blank before the closing quote) for masked fields.
QString WriteField(int listFormat, double value, bool wide, bool filled) {
  // Filled fields use precision, which pads with zeros ("%.2d" writes 5 as "05"). Unfilled fields
  // use width, which pads with blanks.
  const QString d = filled ? QString::fromLatin1(wide ? "%.3d" : "%.2d") : QString::fromLatin1(wide ? "%3d" : "%2d");
  const QString two = filled ? QStringLiteral("%.2d") : QStringLiteral("%2d");
  switch (listFormat) {
    case 1: {
      // 35.075 gives 2104500000 millionths, which splits into 35 degrees, rest 4500000, written as
      // minutes 04 and fraction 500000. Carrying happens through integer division.
      const int64_t total = Round(value * 60 * 1e6);  // millionths of a minute
      const int64_t D = total / 60000000, rest = total % 60000000;
      return Format(d + kDeg + QStringLiteral(" ") + two + QStringLiteral(".%0.6d'"), {D, rest / 1000000, rest % 1000000});
    }
    case 2: {
      const int64_t total = Round(value * 1e6);  // millionths of a degree
      return Format(d + QStringLiteral(".%0.6d"), {total / 1000000, total % 1000000});
    }
    default: {
      // Splits the value as DmsParts does; filled fields add the template's blank before the
      // closing quote.
      const int64_t total = Round(value * 3600 * 1000);  // thousandths of a second
      const int64_t D = total / 3600000, M = total % 3600000 / 60000, S = total % 60000;
      return Format(d + kDeg + QStringLiteral(" ") + two + QStringLiteral("' ") + two + QStringLiteral(".%0.3d") +
                        (filled ? QStringLiteral(" \"") : QStringLiteral("\"")),
                    {D, M, S / 1000, S % 1000});
    }
  }
}

}  // namespace

bool ReadGeoFields(int listFormat, const QString& latText, const QString& lonText, double& lat, double& lon) {
  // Both fields are checked before either is read, so lat and lon stay untouched when false is
  // returned.
  if (!HoldsDigits(latText) || !HoldsDigits(lonText)) return false;
  // Any sign is dropped; the hemisphere is kept elsewhere.
  lat = std::fabs(ReadField(listFormat, latText, false));
  lon = std::fabs(ReadField(listFormat, lonText, true));
  return true;
}

void WriteGeoFields(int listFormat, double lat, double lon, QString& latText, QString& lonText, bool filled) {
  latText = WriteField(listFormat, std::fabs(lat), false, filled);
  lonText = WriteField(listFormat, std::fabs(lon), true, filled);
}

// 2730.5 gives floor(27.305) = 27 degrees and 30.5 minutes, which is 27.508333. Values of 1e6 or
// more are rejected, and so is 2775, whose minutes are 75.
std::optional<double> DdmmToDegrees(double ddmm) {
  if (!std::isfinite(ddmm) || ddmm < 0 || ddmm >= 1e6) return std::nullopt;
  const double degrees = std::floor(ddmm / 100);
  const double minutes = ddmm - degrees * 100;
  if (minutes >= 60) return std::nullopt;
  return degrees + minutes / 60;
}

// 27.508333 gives round(30499.98) / 1000 = 30.5 minutes, which is 2730.5. For 27.99999999 the
// minutes round to 60, which becomes 28 degrees and 0 minutes: 2800. The sign is dropped.
double DegreesToDdmm(double degrees) {
  const double magnitude = std::fabs(degrees);
  double whole = std::floor(magnitude);
  double minutes = std::round((magnitude - whole) * 60 * 1000) / 1000;
  if (minutes >= 60) whole += 1, minutes -= 60;
  return whole * 100 + minutes;
}

}  // namespace trevanix
