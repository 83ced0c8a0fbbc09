// ER Mapper raster headers: nested "Name Begin" / "Name End" blocks of "Key = Value" lines.
#include "base/Errors.h"
#include "base/Numbers.h"
#include "images/GeorefReaders.h"
#include "images/TextLines.h"

#include <vector>

namespace trevanix {

namespace {

// The header's own errors; the reader wraps them, like every other error, with the line read.
class ERSError : public Exception {
public:
  using Exception::Exception;
};

// Words split at runs of blanks, tabs and commas; double quotes keep what they enclose in one
// word and are dropped.
QStringList ErsWords(const QString& line) {
  QStringList words;
  QString word;
  bool inQuotes = false, inWord = false;
  for (const QChar ch : line) {
    if (ch == QLatin1Char('"')) {
      inQuotes = !inQuotes;
      inWord = true;
      continue;
    }
    if (!inQuotes && (ch == QLatin1Char(' ') || ch == QLatin1Char('\t') || ch == QLatin1Char(','))) {
      if (inWord) words << word;
      word.clear();
      inWord = false;
      continue;
    }
    word += ch;
    inWord = true;
  }
  if (inWord) words << word;
  return words;
}

// The digits that follow position at in text; -1 when none do.
int ZoneAfter(const QString& text, qsizetype at) {
  qsizetype end = at;
  while (end < text.size() && end - at < 9 && text[end].isDigit()) ++end;
  if (end == at) return -1;
  return int(text.mid(at, end - at).toInt());
}

struct ErsValues {
  int system = 0;
  int zone = -1;
  bool north = false;    // a UTM zone of the northern hemisphere (NUTM)
  bool gda2020 = false;  // datum GDA2020
  double eastings = 0, northings = 0;
  double xdim = 0, ydim = 0;
  double cellX = 0, cellY = 0;  // the cell the registration coordinate refers to
  int64_t lines = 0, cells = 0;
};

void TakeProjection(ErsValues& v, const QString& value) {
  const QString low = value.toLower();
  struct {
    const char* letters;
    int system;
  } const kinds[] = {{"amg", mcAMG84}, {"mga", mcMGA94}, {"utm", mcMGA94}};
  for (const auto& k : kinds) {
    const qsizetype at = low.indexOf(QLatin1String(k.letters));
    if (at < 0) continue;
    v.system = k.system;
    v.zone = ZoneAfter(low, at + 3);
    // NUTM<zone> is a zone of the northern hemisphere; SUTM and UTM the southern ones.
    v.north = k.letters[0] == 'u' && at > 0 && low[at - 1] == QLatin1Char('n');
    return;
  }
  throw ERSError(QStringLiteral("Unidentified projection of ") + value +
                 QStringLiteral(" .. expected TM<Zone>, UTM<Zone>, or TMAMG<Zone>"));
}

}  // namespace

void PlaceFromERSFile(TMapImage& image, const QString& ers, GeorefResult& result) {
  QString current;
  bool finished = false;
  try {
    ErsValues v;
    std::vector<QString> blocks;
    for (const QString& line : ReadGeorefLines(ers)) {
      current = line;
      const QStringList words = ErsWords(line);
      if (words.size() >= 2 && words[1].compare(QLatin1String("end"), Qt::CaseInsensitive) == 0) {
        if (!blocks.empty()) blocks.pop_back();
        continue;
      }
      if (words.size() >= 2 && words[1].compare(QLatin1String("begin"), Qt::CaseInsensitive) == 0) {
        blocks.push_back(words[0].toLower());
        continue;
      }
      if (words.size() < 3 || blocks.empty()) continue;
      const QString& block = blocks.back();
      const QString& key = words[0];
      const QString& value = words[2];
      auto is = [&](const char* name) { return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
      if (block == QLatin1String("coordinatespace")) {
        if (is("projection")) TakeProjection(v, value);
        if (is("datum")) v.gda2020 = value.compare(QLatin1String("GDA2020"), Qt::CaseInsensitive) == 0;
      } else if (block == QLatin1String("registrationcoord")) {
        if (is("eastings")) v.eastings = StrToFloat(QStringView(value));
        if (is("northings")) v.northings = StrToFloat(QStringView(value));
      } else if (block == QLatin1String("cellinfo")) {
        if (is("xdimension")) v.xdim = StrToFloat(QStringView(value));
        if (is("ydimension")) v.ydim = StrToFloat(QStringView(value));
      } else if (block == QLatin1String("rasterinfo")) {
        if (is("nroflines")) v.lines = StrToInt(QStringView(value));
        if (is("nrofcellsperline")) v.cells = StrToInt(QStringView(value));
        if (is("registrationcellx")) v.cellX = StrToFloat(QStringView(value));
        if (is("registrationcelly")) v.cellY = StrToFloat(QStringView(value));
      }
    }
    finished = true;
    if (v.cells < 1 || v.lines < 1) throw ERSError(QStringLiteral("No pixel dimensions"));
    if (!(v.xdim > 0) || !(v.ydim > 0)) throw ERSError(QStringLiteral("No cell dimensions"));
    if (v.system == 0) throw ERSError(QStringLiteral("No coordinate system"));
    // The registration coordinate is the upper-left corner of its cell (the first one unless
    // the header names another).
    TMapRect rect;
    rect.West = v.eastings - v.cellX * v.xdim;
    rect.North = v.northings + v.cellY * v.ydim;
    rect.East = rect.West + double(v.cells) * v.xdim;
    rect.South = rect.North - double(v.lines) * v.ydim;
    int zone = v.zone;
    if (zone == 0) zone = AskZone();
    if (zone < 0) throw ERSError(QStringLiteral("Cannot import image without Zone!"));
    Frame frame{FrameKind::Program, v.system, zone};
    if (v.north)
      frame.kind = FrameKind::UtmNorth;
    else if (v.gda2020 && v.system == mcMGA94)
      frame.kind = FrameKind::Gda2020Mga;
    result.sourceRect = rect;
    result.frame = frame.name();
    PlaceImage(image, frame, rect);
  } catch (const SilentAbort&) {
    throw;
  } catch (const Exception& e) {
    throw EMapError(QStringLiteral("Error reading attached .ERS file : ") + e.message() +
                    QStringLiteral("\r\rError Line: ") +
                    (finished ? QStringLiteral("(finished reading file)") : current));
  }
}

}  // namespace trevanix
