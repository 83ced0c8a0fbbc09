#include "formats/MifFormat.h"

#include "base/Cp1252.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "geo/GeometryTools.h"
#include "store/model/StandardLayers.h"

#include <QFileInfo>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace trevanix {

namespace {

// An object that cannot be read (a number that is not one, the file ending early): it is
// left out and reading goes on with the next line.
struct Abandon {};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\f'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\f'))
    s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The lines of the file, whatever ends them: CR LF, LF or CR alone.
std::vector<std::string_view> SplitLines(std::string_view all) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] != '\n' && all[i] != '\r') continue;
    out.push_back(all.substr(start, i - start));
    if (all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < all.size()) out.push_back(all.substr(start));
  return out;
}

// The words of a clause line: brackets and quotes left out, commas and blanks between words.
std::vector<std::string> Tokens(std::string_view line) {
  std::vector<std::string> out;
  std::string word;
  for (char c : line) {
    if (c == '(' || c == ')' || c == '"') continue;
    if (c == ',' || c == ' ' || c == '\t') {
      if (!word.empty()) out.push_back(Lower(word)), word.clear();
      continue;
    }
    word.push_back(c);
  }
  if (!word.empty()) out.push_back(Lower(word));
  return out;
}

double Number(std::string_view t) {
  const std::optional<double> d = TryStrToFloat(Trim(t));
  if (!d || !std::isfinite(*d)) throw Abandon();
  return *d;
}

int64_t Integer(std::string_view t) {
  const double d = Number(t);
  const std::optional<int64_t> i = TryTrunc(d);
  if (!i || double(*i) != d) throw Abandon();
  return *i;
}

// A colour of the file (red × 65536 + green × 256 + blue) as the program keeps it.
uint32_t FileColor(int64_t c) {
  const uint32_t v = uint32_t(c) & 0xFFFFFF;
  return (v >> 16 & 0xFF) | (v & 0xFF00) | (v & 0xFF) << 16;
}

// Pen patterns: 1 none, 2 solid, 3 and 4 dotted, 5 to 13 dashed, the others mixed dashes.
uint8_t LineStyleOf(int64_t pattern) {
  if (pattern == 1) return 5;
  if (pattern == 2) return 0;
  if (pattern == 3 || pattern == 4) return 2;
  if (pattern >= 5 && pattern <= 13) return 1;
  return 3;
}

// Brush patterns: 1 none, 2 solid, 3 to 8 the hatches (horizontal, vertical, the two
// diagonals, cross, diagonal cross), the finer patterns solid.
uint8_t FillStyleOf(int64_t pattern) {
  if (pattern == 1) return 1;
  if (pattern >= 3 && pattern <= 8) return uint8_t(pattern - 1);
  return 0;
}

class MifReader {
public:
  MifReader(std::vector<std::string_view> lines, size_t first, const QString& path, ImportTarget& into,
            UserPrompts& ask, TMapLayer& layer, bool utf8)
      : lines_(std::move(lines)),
        next_(first),
        path_(path),
        into_(into),
        ask_(ask),
        layer_(layer),
        manager_(*layer.Manager()),
        map_(*layer.Map()),
        utf8_(utf8),
        base_(manager_.DefaultStyle()) {}

  void Read(ProgressStep& step) {
    while (next_ < lines_.size()) {
      if ((next_ & 255) == 0) step.report(int64_t(next_));
      const std::string_view line = Trim(lines_[next_++]);
      if (line.empty()) continue;
      tokens_.clear();
      const size_t blank = line.find_first_of(" \t(");
      const std::string keyword = Lower(line.substr(0, blank));
      try {
        Keyword(keyword, line);
      } catch (const Abandon&) {
        for (TMapObject* o : made_) o->Destroy();
        made_.clear();
        ++abandoned;
      }
    }
    Finish();
  }

  int objects = 0;
  int abandoned = 0;
  int shapes = 0;  // objects met (kept, left out or not read)
  DroppedCounts dropped;
  std::optional<std::pair<int, int>> system;

private:
  void Keyword(const std::string& k, std::string_view line) {
    if (k == "region" || k == "pline" || k == "line" || k == "point" || k == "rect" || k == "roundrect" ||
        k == "ellipse" || k == "text") {
      Finish();
      ++shapes;
    }
    const std::vector<std::string> t = Tokens(line);
    if (k == "region") {
      const int64_t n = t.size() >= 2 ? Integer(t[1]) : 0;
      std::vector<std::vector<TMapXY>> rings;
      for (int64_t r = 0; r < n; ++r) {
        std::vector<TMapXY> ring = Pairs(Count());
        if (ring.size() > 1 && ring.front().X == ring.back().X && ring.front().Y == ring.back().Y) ring.pop_back();
        rings.push_back(std::move(ring));
      }
      // The rings inside others are their holes; the others polygons of their own.
      for (const RingGroup& g : GroupRings(rings)) {
        std::vector<std::vector<TMapXY>> parts{rings[g.outline]};
        for (size_t h : g.holes) parts.push_back(rings[h]);
        Make(otPolygon, parts);
      }
    } else if (k == "pline") {
      bool multiple = false;
      for (const std::string& w : t) multiple = multiple || w == "multiple";
      if (multiple) {
        const int64_t n = Integer(t.back());
        std::vector<std::vector<TMapXY>> sections;
        for (int64_t s = 0; s < n; ++s) sections.push_back(Pairs(Count()));
        for (const auto& s : sections) Make(otLine, {s});
      } else {
        const std::optional<int64_t> given = t.size() >= 2 ? TryStrToInt(std::string_view(t[1])) : std::nullopt;
        const int64_t n = t.size() == 1 ? Count() : given.value_or(0);
        Make(otLine, {Pairs(n)});
      }
    } else if (k == "line" && t.size() == 5) {
      Make(otLine, {{{Number(t[1]), Number(t[2])}, {Number(t[3]), Number(t[4])}}});
    } else if (k == "point" && t.size() == 3) {
      Make(otPoint, {{{Number(t[1]), Number(t[2])}}});
    } else if ((k == "rect" || k == "roundrect") && t.size() == 5) {
      Make(otRectangle, {{{Number(t[1]), Number(t[2])}, {Number(t[3]), Number(t[4])}}});
    } else if (k == "ellipse" && t.size() == 5) {
      Make(otCircle, {{{Number(t[1]), Number(t[2])}, {Number(t[3]), Number(t[4])}}});
    } else if (k == "text") {
      TextObject(line);
    } else if (k == "pen" && t.size() == 4) {
      const int64_t width = Integer(t[1]), pattern = Integer(t[2]), colour = Integer(t[3]);
      Restyle([&](TMapStyle& s) {
        // Widths from 11 up are tenths of a point above 10.
        if (width >= 1 && width <= 7) s.LineWidth = uint16_t(width);
        if (width >= 11)
          s.LineWidth = uint16_t(std::clamp<int64_t>((std::min<int64_t>(width, 10000) - 10) * 96 / 720, 1, 100));
        s.LineStyle = LineStyleOf(pattern);
        s.LineColor = FileColor(colour);
      });
    } else if (k == "brush" && (t.size() == 3 || t.size() == 4)) {
      const int64_t pattern = Integer(t[1]), fore = Integer(t[2]);
      Restyle([&](TMapStyle& s) {
        s.FillStyle = FillStyleOf(pattern);
        s.FillColor = FileColor(fore);
      });
    } else if (k == "font") {
      FontClause(line);
    } else if (k == "angle" && t.size() == 2) {
      const double a = Number(t[1]);
      Restyle([&](TMapStyle& s) { s.FontEscapement = int32_t(Round(std::fmod(a, 360.0) * 10)); });
    }
    // "symbol", the other clauses and what is left of an object that was not read: nothing.
  }

  // The objects of the last keyword are judged.
  void Finish() {
    for (TMapObject* o : made_) {
      if (o->IsValid()) {
        ++objects;
      } else {
        o->Destroy();
        dropped.add(QStringLiteral("have too few points"));
      }
    }
    made_.clear();
    groundText_ = false;
  }

  // The next number of the data, across lines.
  double NextNumber() {
    while (tokens_.empty()) {
      if (next_ >= lines_.size()) throw Abandon();
      const std::string_view l = lines_[next_++];
      size_t i = 0;
      while (i < l.size()) {
        while (i < l.size() && (l[i] == ' ' || l[i] == '\t' || l[i] == '\r' || l[i] == ',')) ++i;
        const size_t start = i;
        while (i < l.size() && l[i] != ' ' && l[i] != '\t' && l[i] != '\r' && l[i] != ',') ++i;
        if (i > start) tokens_.push_back(l.substr(start, i - start));
      }
      std::reverse(tokens_.begin(), tokens_.end());
    }
    const std::string_view t = tokens_.back();
    tokens_.pop_back();
    return Number(t);
  }

  int64_t Count() {
    const double d = NextNumber();
    const std::optional<int64_t> n = TryTrunc(d);
    if (!n || *n < 0 || double(*n) != d) throw Abandon();
    return *n;
  }

  std::vector<TMapXY> Pairs(int64_t n) {
    std::vector<TMapXY> out;
    for (int64_t i = 0; i < n; ++i) {
      const double x = NextNumber();
      out.push_back({x, NextNumber()});
    }
    return out;
  }

  // The file's system, decided by its first position.
  void Decide(double x, double y) {
    if (std::fabs(x) <= 180 && std::fabs(y) <= 90) {
      system = std::pair<int, int>(mcWGS84, 0);
    } else if (x > 150000) {
      const std::optional<std::pair<int, int>> chosen = AskGridSystem(into_, ask_, map_);
      if (!chosen) throw SilentAbort();
      system = chosen;
    } else {
      throw EMapError(Format("Unknown coordinate system .. X=%f,Y=%f .. not decodable!", {x, y}));
    }
    toMap_ = FileToMap(system->first, system->second, map_);
  }

  // Positions into the map's system; false, with the object counted as left out, when one
  // lies outside the valid range.
  bool Convert(const std::vector<TMapXY>& in, std::vector<TMapPoint>& out) {
    out.clear();
    for (const TMapXY& p : in) {
      if (!system) Decide(p.X, p.Y);
      TMapPoint q;
      QString outside;
      if (!toMap_.convert(p.X, p.Y, q, outside)) {
        dropped.add(Format("lie outside the valid range for %s", {outside}));
        return false;
      }
      out.push_back(q);
    }
    return true;
  }

  // An object of the parts (a polygon's outline and holes, else one list of positions).
  void Make(int32_t type, const std::vector<std::vector<TMapXY>>& parts) {
    std::vector<std::vector<TMapPoint>> converted(parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
      if (!Convert(parts[i], converted[i])) return;
    TMapObject* o = TMapObject::Create(&layer_, type);
    o->SetStyle(base_);
    o->AddPoints(converted[0]);
    for (size_t i = 1; i < converted.size(); ++i)
      if (converted[i].size() >= 3) o->AddRing(converted[i]);
    made_.push_back(o);
  }

  void Restyle(const std::function<void(TMapStyle&)>& change) {
    for (TMapObject* o : made_) {
      TMapStyle s = o->Style();
      change(s);
      o->SetStyle(s);
    }
  }

  QString Decode(std::string_view raw) const {
    return utf8_ ? QString::fromUtf8(raw.data(), qsizetype(raw.size()))
                 : DecodeCp1252(QByteArrayView(raw.data(), qsizetype(raw.size())));
  }

  // A quoted text: from the first quote to the last (or the end of the line); a doubled
  // quote inside is one quote, \n a new line. Nothing when the line holds no quote.
  std::optional<QString> Quoted(std::string_view line) const {
    const size_t open = line.find('"');
    if (open == std::string_view::npos) return std::nullopt;
    const size_t close = line.rfind('"');
    std::string_view inner = close > open ? line.substr(open + 1, close - open - 1) : line.substr(open + 1);
    QString t = Decode(inner);
    t.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    t.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return t;
  }

  void TextObject(std::string_view line) {
    std::string_view rest = Trim(line.substr(4));
    if (rest.empty()) {
      if (next_ >= lines_.size()) throw Abandon();
      rest = Trim(lines_[next_++]);
    }
    const std::optional<QString> text = Quoted(rest);
    if (!text) return;
    const double x1 = NextNumber(), y1 = NextNumber(), x2 = NextNumber(), y2 = NextNumber();
    tokens_.clear();
    if (text->trimmed().isEmpty()) return;
    // The label hangs from the top left corner of the text's box, as high as the box.
    std::vector<TMapPoint> at;
    if (!Convert({{std::min(x1, x2), std::max(y1, y2)}}, at)) return;
    TMapObject* o = TMapObject::Create(&layer_, otLabel);
    TMapStyle s = base_;
    const double metres = std::fabs(y2 - y1) * (IsGeogCoordSystem(system->first) ? 111320.0 : 1.0);
    if (metres >= 0.5 && metres < 1e6) {
      s.FontUnits = fuMetres;
      s.FontHeight = int32_t(Round(metres));
      groundText_ = true;
    }
    o->SetStyle(s);
    o->AddPoint(TMapPointText{{at[0].X, at[0].Y, 0}, *text});
    made_.push_back(o);
  }

  // Font ("name", style, size, colour[, background]): the name may hold blanks and commas.
  void FontClause(std::string_view line) {
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string_view::npos) return;
    const std::string_view inner = line.substr(
        open + 1, close == std::string_view::npos || close < open ? std::string_view::npos : close - open - 1);
    std::vector<std::string_view> fields;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i <= inner.size(); ++i) {
      if (i < inner.size() && inner[i] == '"') quoted = !quoted;
      if (i == inner.size() || (inner[i] == ',' && !quoted)) {
        fields.push_back(Trim(inner.substr(start, i - start)));
        start = i + 1;
      }
    }
    if (fields.size() < 4) return;
    std::string_view name = fields[0];
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    const int64_t style = Integer(fields[1]), size = Integer(fields[2]), colour = Integer(fields[3]);
    const int32_t fontID = name.empty() ? base_.FontID : manager_.FontIDOf(Decode(name));
    const bool ground = groundText_;
    Restyle([&](TMapStyle& s) {
      s.FontID = fontID;
      s.FontStyle = uint8_t((style & 1 ? fsBold : 0) | (style & 2 ? fsItalic : 0) | (style & 4 ? fsUnderline : 0));
      s.FontColor = FileColor(colour);
      // A text without a height on the ground is as high as its font.
      if (!ground && size > 0 && size < 1000) {
        s.FontUnits = fuPoints;
        s.FontHeight = int32_t(size);
      }
    });
  }

  std::vector<std::string_view> lines_;
  size_t next_;
  QString path_;
  ImportTarget& into_;
  UserPrompts& ask_;
  TMapLayer& layer_;
  TMapManager& manager_;
  TMap& map_;
  bool utf8_;
  TMapStyle base_;
  FileToMap toMap_;
  std::vector<std::string_view> tokens_;  // numbers still to read, the next last
  std::vector<TMapObject*> made_;         // the objects of the last keyword
  bool groundText_ = false;               // the last text has a height on the ground
};

}  // namespace

ImportSummary MifImporter::read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  TMap& map = *into.map;
  TMapManager& manager = *map.Manager();
  const QByteArray data = ReadWholeFile(path);
  std::vector<std::string_view> lines = SplitLines(std::string_view(data.constData(), size_t(data.size())));

  // The header, up to the line "Data": only its character set is of use here.
  bool utf8 = false;
  size_t first = 0;
  for (; first < lines.size(); ++first) {
    const std::string lower = Lower(Trim(lines[first]));
    if (lower.rfind("data", 0) == 0 && (lower.size() == 4 || lower[4] == ' ' || lower[4] == '\t')) break;
    if (lower.rfind("charset", 0) == 0 && lower.find("utf-8") != std::string::npos) utf8 = true;
  }
  if (first == lines.size()) throw EMapError(path + QStringLiteral(": No data found in file"));
  ++first;

  const QString fileName = QFileInfo(path).fileName();
  TMapLayerGroup* group = map.FindLayerGroupByName(QStringLiteral("MapInfo"));
  const bool newGroup = group == nullptr;
  if (newGroup) group = map.AddLayerGroup(QStringLiteral("MapInfo"));
  TMapLayer* layer = nullptr;
  ImportSummary summary;
  try {
    layer = group->AddLayer(UniqueLayerName(manager, fileName));
    summary.layers.push_back(layer);
    const int64_t count = int64_t(lines.size());
    MifReader reader(std::move(lines), first, path, into, ask, *layer, utf8);
    RunWithProgress(progress, QStringLiteral("Importing ") + fileName, QString(), count,
                    QStringLiteral("MapInfo Import"), [&](ProgressStep& step) { reader.Read(step); });
    summary.objects = reader.objects;
    QString left;
    if (!reader.dropped.empty()) left = reader.dropped.text(reader.shapes, QStringLiteral("objects"));
    if (reader.abandoned > 0)
      left += (left.isEmpty() ? QString() : QStringLiteral("; ")) +
              Format("%d objects could not be read (a number that is not one, or lines missing)", {reader.abandoned});
    if (summary.objects == 0)
      throw EMapError(path + QStringLiteral(": no object of the file could be imported") +
                      (left.isEmpty() ? QString() : QStringLiteral(" (") + left + QStringLiteral(")")));
    if (!left.isEmpty()) ask.information(path + QStringLiteral(": ") + left);
    SettleImportedBounds(summary.layers);
  } catch (...) {
    // Nothing of a file that failed stays in the map.
    if (newGroup)
      group->Destroy();
    else if (layer)
      layer->Destroy();
    throw;
  }
  summary.message = Format("MapInfo Import complete.  Imported %d objects from %s", {summary.objects, fileName});
  return summary;
}

}  // namespace trevanix
