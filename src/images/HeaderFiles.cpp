// The program's own georeference files: the header file (.tvm) and the grid bitmap file (.gbm).
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "base/UserPrompts.h"
#include "images/GeorefReaders.h"
#include "images/TextLines.h"

#include <QLocale>
#include <cmath>

namespace trevanix {

namespace {

// Must be the first line of a header file. The reader compares it ignoring case and blanks around
// it; the writer emits it as it is.
const QString kMagic = QStringLiteral("$Trevanix");
// Values are cut to this many characters when read, and to at most this many when written.
constexpr int kMaxValueLength = 999;
// A value that begins or ends with a quote or a blank is written between quotes: the reader
// takes off one quote at each end, so it comes back as it was. The quotes and the text stay
// within what the reader keeps of a value.
constexpr int kMaxWrittenText = kMaxValueLength - 2;

// A number of the file: the point is the decimal separator; files written under a locale whose
// separator is the comma have one comma and no point, which is read as the point.
double HeaderNumber(const QString& value) {
  // The plain parse is tried first. "1234,5" fails it, has one comma and no point, and is read as
  // 1234.5. "1,234.5" contains a point, so it goes on to StrToFloat.
  if (const auto v = TryStrToFloat(QStringView(value))) return *v;
  if (value.count(QLatin1Char(',')) == 1 && !value.contains(QLatin1Char('.'))) {
    QString point = value;
    point.replace(QLatin1Char(','), QLatin1Char('.'));
    if (const auto v = TryStrToFloat(QStringView(point))) return *v;
  }
  return StrToFloat(QStringView(value));  // raises the conversion error
}

// ISO 8601 first (what this program writes), then the regional formats of the user.
QDateTime HeaderDateTime(QString value) {
  // A value between '#' marks loses both marks. A lone "#" becomes empty, because the chop applies
  // only to longer values.
  if (value.startsWith(QLatin1Char('#'))) value = value.mid(1).chopped(value.size() > 1 ? 1 : 0);
  QDateTime t = QDateTime::fromString(value, Qt::ISODate);
  // Each locale and format is tried only while the result is still invalid. A value that none can
  // read returns an invalid QDateTime, which the reader ignores.
  for (const QLocale& locale : {QLocale(), QLocale::system()})
    for (QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat})
      if (!t.isValid()) t = locale.toDateTime(value, f);
  return t;
}

QString Quoted(QString text) {
  // A line break would split the entry across lines of the file, so line breaks become blanks.
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // For example, " North " begins with a blank, so it is written as "\" North \"". The reader
  // trims the line, then strips one quote from each end, so the inner blanks come back.
  const bool needsQuotes = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace() ||
                                               text.front() == QLatin1Char('"') || text.back() == QLatin1Char('"'));
  // Unquoted text is cut to the reader's limit, and quoted text to two fewer so the quotes still
  // fit.
  if (!needsQuotes) return text.left(kMaxValueLength);
  text.truncate(kMaxWrittenText);
  return QLatin1Char('"') + text + QLatin1Char('"');
}

// The zone of a header or grid bitmap file as a whole zone number.
int ZoneNumber(double zone) {
  // The zone is truncated, so 55.7 becomes 55. NaN, a value that cannot be truncated, and anything
  // outside 0..61 raise.
  const std::optional<int64_t> z = TryTrunc(zone);
  if (!z || *z < 0 || *z > 61) throw ECoordsError(Format("Zone %g does not exist", {zone}));
  return int(*z);
}

}  // namespace

// ---- header file ------------------------------------------------------------------------------

void PlaceFromHeaderFile(TMapImage& image, const QString& tvm) {
  const QStringList lines = ReadGeorefLines(tvm);
  if (lines.isEmpty() || lines.front().trimmed().compare(kMagic, Qt::CaseInsensitive) != 0)
    throw NotAHeaderFile(QStringLiteral("The file ") + tvm +
                         QStringLiteral(" is not a header file (its first line is not ") + kMagic +
                         QStringLiteral(")"));
  QString pending, section;
  bool inSection = false;
  QStringList legend, palette;
  std::optional<double> sides[4];  // east, west, north, south
  // Reading starts at the second line. Any line outside a section becomes the pending name, so the
  // last such line before "{" names the section: "Global" then "{" opens section "global".
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    if (line == QLatin1String("{")) {
      if (pending.isEmpty())
        Prompts().information(QStringLiteral("Warning - Section start without section name in file"));
      section = pending;
      inSection = true;
      continue;
    }
    if (line == QLatin1String("}")) {
      // "}" also clears the pending name, so the next section needs its own name line.
      inSection = false;
      section.clear();
      pending.clear();
      continue;
    }
    if (!inSection) {
      pending = line.toLower();
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Inside a section, a line without '=' is skipped.
    if (eq < 0) continue;
    const QString key = line.left(eq).trimmed().toLower();
    // Keys are lower-cased, so they match in any case. The value is cut to kMaxValueLength before
    // its quotes are removed.
    QString value = line.mid(eq + 1).trimmed().left(kMaxValueLength);
    // A lone quote becomes empty. Otherwise one quote is removed from each end independently, so
    // "\"x\"" gives x and "x\"" gives x too.
    if (value.startsWith(QLatin1Char('"')) && value.size() < 2) {
      value.clear();
    } else {
      if (value.endsWith(QLatin1Char('"'))) value.chop(1);
      if (value.startsWith(QLatin1Char('"'))) value.remove(0, 1);
    }
    if (section == QLatin1String("global")) {
      if (key == QLatin1String("description")) {
        image.Description = value;
      } else if (key == QLatin1String("createdon")) {
        const QDateTime t = HeaderDateTime(value);
        // An unreadable date leaves CreatedOn as it was.
        if (t.isValid()) image.CreatedOn = t;
      } else if (key == QLatin1String("transparent")) {
        // "true" or "false" in any case are accepted, or else a whole number where nonzero means
        // true. Any other text leaves the flag unchanged.
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
          image.Transparent = true;
        else if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
          image.Transparent = false;
        else if (const auto n = TryStrToInt(QStringView(value)))
          image.Transparent = *n != 0;
      } else if (key == QLatin1String("transparentcolor")) {
        // Both the signed and unsigned 32-bit ranges are accepted, and the bit pattern is kept,
        // e.g. 4294967295 is stored as -1.
        if (const auto n = TryStrToInt(QStringView(value)); n && *n >= INT32_MIN && *n <= UINT32_MAX)
          image.TransparentColour = int32_t(uint32_t(*n));
      }
    } else if (section == QLatin1String("coordinates")) {
      if (key == QLatin1String("datum")) {
        image.CoordSystem = CoordSystemFromName(value);
      } else if (key == QLatin1String("zone")) {
        // The zone is stored as read, possibly fractional; it is turned into a whole zone only
        // when the image is placed.
        image.Zone = HeaderNumber(value);
      } else {
        static const char* const names[] = {"east", "west", "north", "south"};
        // When a side repeats, the last value read wins.
        for (int s = 0; s < 4; ++s)
          if (key == QLatin1String(names[s])) sides[s] = HeaderNumber(value);
      }
    } else if (section == QLatin1String("image")) {
      if (key == QLatin1String("datum"))
        image.ImageDatum = CoordSystemFromName(value);
      else if (key == QLatin1String("projection"))
        image.Projection = value;
    } else if (section == QLatin1String("precision")) {
      if (key == QLatin1String("generated"))
        image.Generated = TryStrToInt(QStringView(value)).value_or(0) != 0;
      else if (key == QLatin1String("group") && !value.isEmpty())
        image.GroupName = value;
      else if (key == QLatin1String("area") && !value.isEmpty())
        image.AreaName = value;
      else if (key == QLatin1String("year") && !value.isEmpty())
        image.Year = value;
    } else if (section == QLatin1String("legend")) {
      // Legend and palette entries keep their file order, with lower-cased keys.
      legend << key + QLatin1Char('=') + value;
    } else if (section == QLatin1String("palette")) {
      palette << key + QLatin1Char('=') + value;
    }
  }
  image.LegendText = legend.join(QLatin1Char('\n'));
  image.PaletteText = palette.join(QLatin1Char('\n'));
  static const char* const keys[] = {"East", "West", "North", "South"};
  // All four sides are required; for example, a file with no "North=" raises an error that names
  // North.
  for (int s = 0; s < 4; ++s)
    if (!sides[s])
      throw EMapError(QStringLiteral("The header file %1 gives no %2 coordinate").arg(tvm, QLatin1String(keys[s])));
  // The zone is checked only for systems that have zones; other systems are placed with zone 0.
  const int zone = CoordSystemHasZone(image.CoordSystem) ? ZoneNumber(image.Zone) : 0;
  // The rectangle takes West, North, East, South, which are indexes 1, 2, 0, 3 of sides.
  PlaceImage(image, Frame{FrameKind::Program, image.CoordSystem, zone},
             TMapRect{*sides[1], *sides[2], *sides[0], *sides[3]});
}

void TMapImage::WriteHeaderFile(const QString& path, const std::optional<PrecisionNames>& precision) const {
  QStringList out{kMagic, QString()};
  // Each section is written as its name, "{", indented entries, "}" and a blank line, which is the
  // layout PlaceFromHeaderFile parses.
  auto section = [&](const QString& name, const QStringList& entries) {
    out << name << QStringLiteral("{");
    for (const QString& e : entries) out << QStringLiteral("  ") + e;
    out << QStringLiteral("}") << QString();
  };
  // An invalid creation time is written as empty, which the reader cannot parse, so it leaves
  // CreatedOn alone.
  section(QStringLiteral("Global"),
          {QStringLiteral("Description=") + Quoted(Description),
           QStringLiteral("CreatedOn=") + (CreatedOn.isValid() ? CreatedOn.toString(Qt::ISODate) : QString()),
           QStringLiteral("Transparent=") + (Transparent ? QStringLiteral("True") : QStringLiteral("False")),
           QStringLiteral("TransparentColor=") + QString::number(TransparentColour)});
  QStringList coords{
      QStringLiteral("Datum=") + CoordSystemName(CoordSystem), QStringLiteral("East=") + FloatToStr(Bounds.East),
      QStringLiteral("West=") + FloatToStr(Bounds.West), QStringLiteral("North=") + FloatToStr(Bounds.North),
      QStringLiteral("South=") + FloatToStr(Bounds.South)};
  // The zone is written only for grid systems.
  if (IsGridCoordSystem(CoordSystem)) coords << QStringLiteral("Zone=") + FloatToStr(Zone);
  section(QStringLiteral("Coordinates"), coords);
  section(QStringLiteral("Image"),
          {QStringLiteral("Width=") + QString::number(Width), QStringLiteral("Height=") + QString::number(Height)});
  // The Precision section is written only when names are given; its Group and Area come from
  // precision, not from the image.
  if (precision)
    section(QStringLiteral("Precision"),
            {QStringLiteral("Generated=") + (Generated ? QStringLiteral("1") : QStringLiteral("0")),
             QStringLiteral("Group=") + Quoted(precision->group), QStringLiteral("Area=") + Quoted(precision->area),
             QStringLiteral("Year=") + Quoted(Year)});
  if (Generated) {
    auto text = [](const QString& t, const QString& magic) {
      QStringList lines = t.split(QLatin1Char('\n'));
      // A leading magic line is dropped, and text that splits into a single empty line gives no
      // entries, so an empty palette or legend writes an empty section.
      if (!lines.isEmpty() && lines.front() == magic) lines.removeFirst();
      if (lines.size() == 1 && lines.front().isEmpty()) lines.clear();
      return lines;
    };
    section(QStringLiteral("Palette"), text(PaletteText, QStringLiteral("$TrevanixPalette")));
    section(QStringLiteral("Legend"), text(LegendText, QStringLiteral("$TrevanixLegend")));
  }
  // path may be the picture's own name; CompanionToWrite gives the ".tvm" beside it, reusing an
  // existing file whatever its case.
  WriteGeorefLines(CompanionToWrite(path, QStringLiteral("tvm")), out);
}

// ---- grid bitmap file -------------------------------------------------------------------------

void PlaceFromGridBitmapFile(TMapImage& image, const QString& gbm) {
  std::optional<double> top, left, right, bottom;
  std::optional<int> system, zone;
  for (const QString& raw : ReadGeorefLines(gbm)) {
    // Lines are upper-cased so keys match in any case. Lines of four characters or fewer, and
    // section lines starting with '[', are skipped.
    const QString line = raw.toUpper();
    if (line.size() <= 4 || line.startsWith(QLatin1Char('['))) continue;
    auto number = [&](const char* key, std::optional<double>& into) {
      const QLatin1String k(key);
      if (!line.startsWith(k)) return;
      // The rest of the line after the key goes to StrToFloat, which raises on text it cannot
      // read; a repeated key overwrites the earlier value.
      into = StrToFloat(QStringView(line).mid(k.size()));
    };
    number("TOP=", top);
    number("LEFT=", left);
    number("RIGHT=", right);
    number("BOTTOM=", bottom);
    if (line.startsWith(QLatin1String("GRID="))) {
      // The three letters after "GRID=" choose mcMGA94 for "MGA" and mcAMG84 for anything else.
      // The rest is the zone, e.g. "GRID=MGA55" gives mcMGA94 zone 55.
      system = QStringView(line).mid(5, 3) == QLatin1String("MGA") ? mcMGA94 : mcAMG84;
      const int64_t z = StrToInt(QStringView(line).mid(8));
      zone = z >= 0 && z <= 61 ? int(z) : -1;
      if (*zone < 0) throw ECoordsError(Format("Zone %d does not exist", {z}));
    }
  }
  auto need = [&](bool present, const char* what) {
    if (!present)
      throw EMapError(QStringLiteral("The grid bitmap file %1 has no %2 line").arg(gbm, QLatin1String(what)));
  };
  // "Grid=" is required first; zone always has a value whenever system does, since both are set by
  // the same line.
  need(system.has_value(), "Grid=");
  need(top.has_value(), "Top=");
  need(left.has_value(), "Left=");
  need(bottom.has_value(), "Bottom=");
  need(right.has_value(), "Right=");
  PlaceImage(image, Frame{FrameKind::Program, *system, *zone}, TMapRect{*left, *top, *right, *bottom});
}

void TMapImage::WriteGridBitmapFile(const QString& path) const {
  if (!IsPlaced()) throw EMapError(QStringLiteral("The image is not placed: no grid bitmap file can be written"));
  // The height is needed because metres per pixel is divided by it.
  if (Height <= 0)
    throw EMapError(QStringLiteral("The picture's height is not known: no grid bitmap file can be written"));
  const int inZone = CoordSystemHasZone(CoordSystem) ? ZoneNumber(Zone) : 0;
  ValidatePosition(CoordSystem, Bounds.West, Bounds.North, inZone);
  ValidatePosition(CoordSystem, Bounds.East, Bounds.South, inZone);
  double left = 0, top = 0, right = 0, bottom = 0;
  int nwZone = 0, seZone = 0;
  // Each corner is converted to AMG and picks its own zone, so the two zones may differ.
  ConvertCoords(CoordSystem, mcAMG84, left, top, nwZone, Bounds.West, Bounds.North, inZone);
  ConvertCoords(CoordSystem, mcAMG84, right, bottom, seZone, Bounds.East, Bounds.South, inZone);
  // The file holds one zone, that of the south-east corner. A picture across a zone boundary
  // has its north-west corner given in that zone too, so that both corners read back where
  // they are; a corner too far from that zone for its grid is refused.
  if (nwZone != seZone) GridToZone(mcAMG84, left, top, nwZone, seZone);
  ValidatePosition(mcAMG84, left, top, seZone);
  ValidatePosition(mcAMG84, right, bottom, seZone);
  // The pixel size follows from the whole metres written.
  const QString topText = Format("%.0f", {top}), bottomText = Format("%.0f", {bottom});
  const double metresPerPixel = (StrToFloat(QStringView(topText)) - StrToFloat(QStringView(bottomText))) / Height;
  // The grid line always says AMG with the south-east zone. The " " line is two characters long,
  // so the reader skips it.
  WriteGeorefLines(CompanionToWrite(path, QStringLiteral("gbm")),
                   {QStringLiteral("[CoordSystem]"), QStringLiteral("Grid=AMG") + FloatToStr(seZone),
                    QStringLiteral(" "), QStringLiteral("[Coords]"), QStringLiteral("Top=") + topText,
                    Format("Left=%.0f", {left}), QStringLiteral("Bottom=") + bottomText, Format("Right=%.0f", {right}),
                    QStringLiteral("mPerPix=") + FloatToStr(metresPerPixel)});
}

}  // namespace trevanix
