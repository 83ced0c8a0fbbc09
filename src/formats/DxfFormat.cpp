#include "formats/DxfFormat.h"

#include "base/Cp1252.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "geo/GeometryTools.h"
#include "store/model/StandardLayers.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <string_view>

namespace trevanix {

// ---- colours ------------------------------------------------------------------------------------

namespace {

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

// Indices 10 to 249 run round the colour wheel in steps of 15 degrees, ten shades each: full
// and half saturation at five brightnesses.
uint32_t WheelColor(int index) {
  const int hueStep = (index - 10) / 10, shade = (index - 10) % 10;
  static constexpr double kValue[] = {1.0, 0.8, 0.6, 0.5, 0.3};
  const double v = kValue[shade / 2], s = shade % 2 == 0 ? 1.0 : 0.5;
  const double h = hueStep * 15.0 / 60.0;  // sextant of the wheel
  const int sextant = int(h) % 6;
  const double f = h - std::floor(h);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  double r = 0, g = 0, b = 0;
  switch (sextant) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  auto byte = [](double c) { return int(c * 255); };
  return Rgb(byte(r), byte(g), byte(b));
}

}  // namespace

uint32_t AciColor(int index) {
  static constexpr uint32_t kBasic[] = {0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00,
                                        0xFF0000, 0xFF00FF, 0x000000, 0x808080, 0xC0C0C0};
  if (index >= 1 && index <= 9) return kBasic[index];
  if (index >= 10 && index <= 249) return WheelColor(index);
  static constexpr int kGreys[] = {51, 91, 132, 173, 214, 255};
  if (index >= 250 && index <= 255) return Rgb(kGreys[index - 250], kGreys[index - 250], kGreys[index - 250]);
  return 0;
}

int NearestAci(uint32_t colour) {
  auto part = [](uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
  int best = 7, bestDistance = 1 << 30;
  for (int i = 1; i <= 255; ++i) {
    const uint32_t c = AciColor(i);
    const int d = std::abs(part(c, 0) - part(colour, 0)) + std::abs(part(c, 8) - part(colour, 8)) +
                  std::abs(part(c, 16) - part(colour, 16));
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

// ---- reading ------------------------------------------------------------------------------------

namespace {

constexpr double kPi = 3.14159265358979323846;
// Chords that follow arcs and bulges: at most this many degrees each, and at most this many
// per arc.
constexpr double kChordDegrees = 5;
constexpr int kMostChords = 72;
// Block references inside blocks: how deep, and how many positions they may place in all.
constexpr int kMostBlockDepth = 8;
constexpr int64_t kMostPlacedPositions = 20'000'000;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The group code / value pairs of the file, one line each.
class PairReader {
public:
  PairReader(std::string_view all, const QString& path) : all_(all), path_(path) {
    // Lines end with a line feed (after a carriage return or not), or with carriage returns
    // alone in files from old systems.
    eol_ = all.find('\n') == std::string_view::npos && all.find('\r') != std::string_view::npos ? '\r' : '\n';
  }

  // The next pair; false at the end of the file.
  bool next() {
    if (end_ || at_ >= all_.size()) return End();
    const std::string_view codeLine = nextLine();
    line = lineNo_;
    const std::string_view c = Trim(codeLine);
    if (c.empty() && Trim(all_.substr(at_)).empty()) return End();  // blank lines at the end
    int v = 0;
    const auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), v);
    // Codes run from 0 to 1071: anything else is text where a code should be.
    if (c.empty() || ec != std::errc() || end != c.data() + c.size() || v < 0 || v > 1071)
      throw EMapError(
          Format("%s: Non-numeric where group code expected at line %d (\"%s\"): this is not an ASCII "
                 "DXF file, or its lines are out of step",
                 {path_, line, DecodeCp1252(QByteArrayView(c.data(), qsizetype(std::min<size_t>(c.size(), 40))))}));
    if (at_ >= all_.size())
      throw EMapError(Format("%s: the group code %d at line %d has no value: the file ends early", {path_, v, line}));
    code = v;
    raw = nextLine();
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    value = Trim(raw);
    if (code == 0 && value == "EOF") end_ = true;  // what follows the end is not read
    return true;
  }
  int64_t position() const { return int64_t(at_); }
  // The last pair has been read.
  bool atEnd() const { return ended_; }

  int code = 0;
  std::string_view value;  // trimmed
  std::string_view raw;    // as written (texts keep their blanks)
  int line = 0;            // of the group code

private:
  bool End() {
    ended_ = true;
    code = -1;
    value = raw = {};
    return false;
  }
  std::string_view nextLine() {
    const size_t end = all_.find(eol_, at_);
    const std::string_view l = all_.substr(at_, end == std::string_view::npos ? std::string_view::npos : end - at_);
    at_ = end == std::string_view::npos ? all_.size() : end + 1;
    ++lineNo_;
    return l;
  }

  std::string_view all_;
  QString path_;
  size_t at_ = 0;
  int lineNo_ = 0;
  char eol_ = '\n';
  bool end_ = false, ended_ = false;
};

// What one entity gives, in the drawing's coordinates.
struct Shape {
  int32_t type = 0;  // an object type; 0 for a block reference
  // Points and Lines: their positions. Polygons: the rings one after another. Circles: the
  // centre and a point on the circle. Labels: the text's insertion point, the top of the text.
  std::vector<TMapXY> pts;
  std::vector<size_t> ringStarts;  // of the holes
  QString text;
  double height = 0;    // of a text, in drawing units
  double rotation = 0;  // of a text, degrees
  std::string layer;
  int aci = 256;  // 256 by layer, 0 by block
  int64_t trueColor = -1;
  // A block reference: the block, where it goes, its scales and turn.
  std::string block;
  double sx = 1, sy = 1;
  int line = 0;  // where the entity starts in the file
};

struct Block {
  TMapXY base;
  std::vector<Shape> shapes;
};

// The entity being collected: its type and pairs (codes with their values), and for a
// POLYLINE its vertices.
struct RawEntity {
  std::string type;
  int line = 0;
  std::vector<std::pair<int, std::string_view>> pairs;  // raw values
  struct Vertex {
    double x = 0, y = 0, bulge = 0;
    int flags = 0;
    bool ok = true;
  };
  std::vector<Vertex> vertices;
};

// A flag or count of the file as an integer; 0 for what is no integer of that size.
int ToInt(double d) { return std::isfinite(d) && std::fabs(d) < 2147483647.0 ? int(d) : 0; }

std::optional<double> Number(std::string_view v) {
  const std::optional<double> d = TryStrToFloat(Trim(v));
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// Follows an arc from a to b that turns by the bulge (the tangent of a quarter of its angle,
// positive counter-clockwise); appends the positions after a, up to and without b.
void AppendBulge(std::vector<TMapXY>& out, const TMapXY& a, const TMapXY& b, double bulge) {
  if (bulge == 0 || !std::isfinite(bulge)) return;
  const double angle = 4 * std::atan(bulge);
  const double dx = b.X - a.X, dy = b.Y - a.Y, chord = std::hypot(dx, dy);
  if (!(chord > 0)) return;
  const double radius = chord / (2 * std::sin(std::fabs(angle) / 2));
  // The centre lies on the perpendicular bisector of the chord.
  const double mx = (a.X + b.X) / 2, my = (a.Y + b.Y) / 2;
  const double toCentre = radius * std::cos(std::fabs(angle) / 2) * (bulge > 0 ? 1 : -1);
  const double cx = mx - dy / chord * toCentre, cy = my + dx / chord * toCentre;
  const double start = std::atan2(a.Y - cy, a.X - cx);
  const int steps = std::clamp(int(std::ceil(std::fabs(angle) * 180 / kPi / kChordDegrees)), 1, kMostChords);
  for (int i = 1; i < steps; ++i) {
    const double t = start + angle * i / steps;
    out.push_back({cx + radius * std::cos(t), cy + radius * std::sin(t)});
  }
}

// The positions of an arc around (cx, cy) from one angle to another (degrees, counter-clockwise).
void AppendArc(std::vector<TMapXY>& out, double cx, double cy, double r, double from, double to) {
  from = std::fmod(from, 360.0);
  to = std::fmod(to, 360.0);
  if (to <= from) to += 360;
  const int steps = std::clamp(int(std::ceil((to - from) / kChordDegrees)), 1, kMostChords);
  for (int i = 0; i <= steps; ++i) {
    const double t = (from + (to - from) * i / steps) * kPi / 180;
    out.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
  }
}

// A polyline's positions with its bulges followed.
std::vector<TMapXY> FollowBulges(const std::vector<RawEntity::Vertex>& v, bool closed) {
  std::vector<TMapXY> out;
  for (size_t i = 0; i < v.size(); ++i) {
    out.push_back({v[i].x, v[i].y});
    if (i + 1 < v.size())
      AppendBulge(out, {v[i].x, v[i].y}, {v[i + 1].x, v[i + 1].y}, v[i].bulge);
    else if (closed && v.size() > 1)
      AppendBulge(out, {v[i].x, v[i].y}, {v[0].x, v[0].y}, v[i].bulge);
  }
  return out;
}

// Drops a closing position that repeats the first.
void DropClosing(std::vector<TMapXY>& ring) {
  if (ring.size() > 1 && ring.front().X == ring.back().X && ring.front().Y == ring.back().Y) ring.pop_back();
}

class DxfReader {
public:
  DxfReader(std::string_view all, const QString& path) : in_(all, path), path_(path) {}

  // Reads the whole file into shapes.
  void Read(ProgressStep& step) {
    while (in_.next()) {
      if (in_.code == 0) step.report(in_.position());
      if (in_.code == 999) {
        Comment(in_.raw);
        continue;
      }
      if (in_.code != 0) continue;
      if (in_.value == "EOF") break;
      if (in_.value != "SECTION") continue;
      if (!in_.next()) break;
      if (in_.code != 2) continue;
      const std::string section = Upper(in_.value);
      if (section == "HEADER")
        Header();
      else if (section == "TABLES")
        Tables(step);
      else if (section == "BLOCKS")
        Blocks(step);
      else if (section == "ENTITIES")
        Entities(step, shapes);
      else
        SkipSection(step);
    }
  }

  // The block references of the entities replaced by what their blocks hold.
  void PlaceBlocks() {
    std::vector<Shape> placed;
    for (Shape& s : shapes) {
      if (s.type != 0) {
        placed.push_back(std::move(s));
        continue;
      }
      Place(s, placed, 0);
    }
    shapes = std::move(placed);
  }

  // The decoded text of a value.
  QString Text(std::string_view raw) const {
    QString t = utf8_ ? QString::fromUtf8(raw.data(), qsizetype(raw.size()))
                      : DecodeCp1252(QByteArrayView(raw.data(), qsizetype(raw.size())));
    // Characters written as \U+XXXX.
    static const QRegularExpression kUnicode(QStringLiteral("\\\\U\\+([0-9A-Fa-f]{4})"));
    if (t.contains(QLatin1String("\\U+"))) {
      QString out;
      qsizetype last = 0;
      for (auto it = kUnicode.globalMatch(t); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += t.mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
      }
      out += t.mid(last);
      t = out;
    }
    return t;
  }

  std::vector<Shape> shapes;
  std::map<std::string, int> layerColors;  // upper-cased layer name -> colour index
  std::optional<std::pair<int, int>> declaredSystem;
  std::map<std::string, int> skipped;  // entity types not read -> count
  int unreadable = 0;                  // entities with numbers that cannot be read

private:
  void Comment(std::string_view raw) {
    // This program's own drawings name their coordinate system.
    static const QRegularExpression kSystem(QStringLiteral("coordinates in ([A-Za-z0-9]+)(?: zone (\\d+))?"));
    const QRegularExpressionMatch m = kSystem.match(Text(raw));
    if (!m.hasMatch() || declaredSystem) return;
    try {
      const int system = CoordSystemFromName(m.captured(1));
      const int zone = m.captured(2).toInt();
      if (system == mcWGS84 || system == mcGDA94 || system == mcAGD66 || system == mcAGD84 || system == mcNZMG ||
          ((system == mcMGA94 || system == mcAMG84) && zone > 0 && zone < 100))
        declaredSystem = std::pair<int, int>(system, zone);
    } catch (const ECoordsError&) {
    }
  }

  void SkipSection(ProgressStep& step) {
    while (in_.next()) {
      if (in_.code != 0) continue;
      step.report(in_.position());
      if (in_.value == "ENDSEC" || in_.value == "EOF") return;
    }
  }

  void Header() {
    std::string variable;
    while (in_.next()) {
      if (in_.code == 0 && in_.value == "ENDSEC") return;
      if (in_.code == 999) Comment(in_.raw);
      if (in_.code == 9) variable = Upper(in_.value);
      // Drawings of AutoCAD 2007 on hold their texts in UTF-8; older ones in their code page.
      if (in_.code == 1 && variable == "$ACADVER")
        utf8_ = in_.value.size() == 6 && in_.value.substr(0, 2) == "AC" && in_.value.substr(2) >= "1021";
      if (in_.code == 3 && variable == "$DWGCODEPAGE" && SameNoCase(in_.value, "UTF-8")) utf8_ = true;
    }
  }

  void Tables(ProgressStep& step) {
    bool inLayer = false;
    std::string name;
    int color = 7;
    auto finish = [&] {
      if (inLayer && !name.empty()) layerColors[name] = color;
      inLayer = false;
    };
    while (in_.next()) {
      if (in_.code == 0) {
        step.report(in_.position());
        finish();
        if (in_.value == "ENDSEC") return;
        inLayer = in_.value == "LAYER";
        name.clear();
        color = 7;
      } else if (inLayer && in_.code == 2) {
        name = Upper(in_.value);
      } else if (inLayer && in_.code == 62) {
        // A layer switched off has its colour negative.
        if (const std::optional<double> c = Number(in_.value)) color = int(std::min(std::fabs(*c), 256.0));
      }
    }
  }

  void Blocks(ProgressStep& step) {
    while (in_.next()) {
      if (in_.code != 0) continue;
      step.report(in_.position());
      if (in_.value == "ENDSEC") return;
      if (in_.value != "BLOCK") continue;
      // The block's name and base point, then its entities up to ENDBLK.
      std::string name;
      TMapXY base;
      std::vector<Shape> content;
      for (;;) {
        if (!in_.next()) return;
        if (in_.code == 0) break;
        if (in_.code == 2) name = Upper(in_.value);
        if (in_.code == 10) base.X = Number(in_.value).value_or(0);
        if (in_.code == 20) base.Y = Number(in_.value).value_or(0);
      }
      const bool ended = EntityList(step, content, "ENDBLK");
      if (!name.empty()) blocks_[name] = Block{base, std::move(content)};
      if (!ended) return;
    }
  }

  void Entities(ProgressStep& step, std::vector<Shape>& out) { EntityList(step, out, "ENDSEC"); }

  // Reads entities from the current pair (a code 0) up to the closing word; true when it was met.
  bool EntityList(ProgressStep& step, std::vector<Shape>& out, std::string_view until) {
    RawEntity e;
    bool inPolyline = false;
    RawEntity polyline;
    RawEntity::Vertex vertex;
    bool inVertex = false;
    auto endVertex = [&] {
      if (inVertex) polyline.vertices.push_back(vertex);
      inVertex = false;
    };
    auto finishPolyline = [&] {
      endVertex();
      if (inPolyline) Make(polyline, out);
      inPolyline = false;
    };
    // The pairs of the entity begun at the current code 0.
    for (;;) {
      if (in_.atEnd()) break;
      if (in_.code != 0) {
        if (!in_.next()) break;
        continue;
      }
      step.report(in_.position());
      const std::string_view type = in_.value;
      if (type == until || type == "ENDSEC" || type == "EOF") {
        finishPolyline();
        return type == until;
      }
      if (inPolyline && type == "VERTEX") {
        endVertex();
        vertex = {};
        inVertex = true;
        while (in_.next() && in_.code != 0) {
          if (in_.code == 10 || in_.code == 20 || in_.code == 42) {
            const std::optional<double> d = Number(in_.value);
            if (!d) vertex.ok = false;
            (in_.code == 10 ? vertex.x : in_.code == 20 ? vertex.y : vertex.bulge) = d.value_or(0);
          } else if (in_.code == 70) {
            vertex.flags = ToInt(Number(in_.value).value_or(0));
          }
        }
        continue;
      }
      if (inPolyline) {
        finishPolyline();  // SEQEND, or an entity after a polyline without one
        if (type == "SEQEND") {
          while (in_.next() && in_.code != 0) {
          }
          continue;
        }
      }
      e = {};
      e.type = Upper(type);
      e.line = in_.line;
      while (in_.next() && in_.code != 0) {
        e.pairs.emplace_back(in_.code, (in_.code == 1 || in_.code == 3) ? in_.raw : in_.value);
      }
      if (e.type == "POLYLINE") {
        polyline = std::move(e);
        inPolyline = true;
      } else {
        Make(e, out);
      }
    }
    finishPolyline();
    return false;
  }

  // A shape of a collected entity (appended to out), or a count of why none.
  void Make(const RawEntity& e, std::vector<Shape>& out) {
    Shape s;
    s.line = e.line;
    s.layer = "0";  // the drawing's default layer
    bool bad = false;
    auto num = [&](std::string_view v) {
      const std::optional<double> d = Number(v);
      if (!d) bad = true;
      return d.value_or(0);
    };
    // The first value of each code (the common attributes).
    std::map<int, std::string_view> first;
    for (const auto& [code, value] : e.pairs) {
      first.emplace(code, value);
      if (code == 8 && !Trim(value).empty()) s.layer = std::string(Trim(value));
      if (code == 62) s.aci = int(std::clamp(num(value), -256.0, 256.0));
      if (code == 420) s.trueColor = int64_t(std::clamp(num(value), 0.0, double(0xFFFFFF)));
    }
    if (s.aci < 0) s.aci = -s.aci;
    auto get = [&](int code, double fallback = 0) {
      const auto it = first.find(code);
      return it == first.end() ? fallback : num(it->second);
    };
    const std::string& t = e.type;
    if (t == "POINT") {
      s.type = otPoint;
      s.pts = {{get(10), get(20)}};
    } else if (t == "LINE") {
      s.type = otLine;
      s.pts = {{get(10), get(20)}, {get(11), get(21)}};
    } else if (t == "CIRCLE" || t == "ARC") {
      const double cx = get(10), cy = get(20), r = std::fabs(get(40));
      if (t == "CIRCLE") {
        s.type = otCircle;
        s.pts = {{cx, cy}, {cx + r, cy}};
      } else {
        s.type = otLine;
        AppendArc(s.pts, cx, cy, r, get(50), get(51));
      }
    } else if (t == "LWPOLYLINE") {
      std::vector<RawEntity::Vertex> v;
      for (const auto& [code, value] : e.pairs) {
        if (code == 10) v.push_back({num(value), 0, 0, 0, true});
        if (code == 20 && !v.empty()) v.back().y = num(value);
        if (code == 42 && !v.empty()) v.back().bulge = num(value);
      }
      MakePolyline(s, v, (ToInt(get(70)) & 1) != 0);
    } else if (t == "POLYLINE") {
      const int flags = ToInt(get(70));
      if (flags & (16 | 64)) {  // polygon meshes and polyface meshes are surfaces, not outlines
        ++skipped["POLYLINE (mesh)"];
        return;
      }
      std::vector<RawEntity::Vertex> v;
      for (const RawEntity::Vertex& x : e.vertices) {
        if (!x.ok) bad = true;
        if (!(x.flags & 16)) v.push_back(x);  // spline frame control points are not on the line
      }
      MakePolyline(s, v, (flags & 1) != 0);
    } else if (t == "TEXT" || t == "MTEXT") {
      s.type = otLabel;
      s.height = std::fabs(get(40));
      s.rotation = get(50);
      if (t == "TEXT") {
        // Aligned texts are placed by their second point.
        const bool aligned = (get(72) != 0 || get(73) != 0) && first.count(11);
        s.pts = {aligned ? TMapXY{get(11), get(21)} : TMapXY{get(10), get(20)}};
        const int vertical = ToInt(get(73));
        // The point is on the base line (or the middle or the top): the label hangs from the top.
        s.pts[0].Y += vertical == 3 ? 0 : vertical == 2 ? s.height / 2 : s.height;
        s.text = TextValue(e.pairs, false);
      } else {
        s.pts = {{get(10), get(20)}};
        const int attach = ToInt(get(71, 1));
        s.pts[0].Y += attach >= 7 ? s.height : attach >= 4 ? s.height / 2 : 0;
        if (!first.count(50) && first.count(11)) s.rotation = std::atan2(get(21), get(11)) * 180 / kPi;
        s.text = TextValue(e.pairs, true);
      }
      if (s.text.trimmed().isEmpty()) return;
    } else if (t == "HATCH") {
      MakeHatch(e, out, s, bad);
      return;
    } else if (t == "INSERT") {
      s.type = 0;
      s.block = Upper(Trim(first.count(2) ? first[2] : std::string_view()));
      s.pts = {{get(10), get(20)}};
      s.sx = get(41, 1), s.sy = get(42, 1), s.rotation = get(50);
    } else {
      ++skipped[t.empty() ? std::string("(no type)") : t];
      return;
    }
    if (bad) {
      ++unreadable;
      return;
    }
    out.push_back(std::move(s));
  }

  void MakePolyline(Shape& s, const std::vector<RawEntity::Vertex>& v, bool closed) {
    s.pts = FollowBulges(v, closed);
    if (closed) {
      DropClosing(s.pts);
      s.type = otPolygon;
    } else {
      s.type = otLine;
    }
  }

  // The text of codes 3 (leading pieces) and 1 (the last), with the writer's escapes read.
  QString TextValue(const std::vector<std::pair<int, std::string_view>>& pairs, bool mtext) const {
    std::string raw;
    std::string_view last;
    for (const auto& [code, value] : pairs) {
      if (code == 3 && mtext) raw.append(value);
      if (code == 1) last = value;
    }
    raw.append(last);
    const QString t = Text(raw);
    QString out;
    out.reserve(t.size());
    if (!mtext) {
      // %%d degree, %%p plus-minus, %%c diameter, %%% percent, %%u and %%o (underline and
      // overline switches) nothing, %%nnn the character nnn.
      for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == QLatin1Char('%') && i + 2 < t.size() && t[i + 1] == QLatin1Char('%')) {
          const QChar c = t[i + 2].toLower();
          if (c == QLatin1Char('d'))
            out += QChar(0xB0), i += 2;
          else if (c == QLatin1Char('p'))
            out += QChar(0xB1), i += 2;
          else if (c == QLatin1Char('c'))
            out += QChar(0x2300), i += 2;
          else if (c == QLatin1Char('%'))
            out += QLatin1Char('%'), i += 2;
          else if (c == QLatin1Char('u') || c == QLatin1Char('o'))
            i += 2;
          else if (c.isDigit() && i + 4 < t.size() && t[i + 3].isDigit() && t[i + 4].isDigit())
            out += QChar(char16_t(t.mid(i + 2, 3).toInt())), i += 4;
          else
            out += t[i];
        } else {
          out += t[i];
        }
      }
      return out;
    }
    // MTEXT: \P a new line, \~ a blank, \\ \{ \} the characters, \S a stacked fraction (its
    // text), other switches up to their ';' (or the one letter) nothing; braces group.
    for (qsizetype i = 0; i < t.size(); ++i) {
      const QChar c = t[i];
      if (c == QLatin1Char('{') || c == QLatin1Char('}')) continue;
      if (c != QLatin1Char('\\') || i + 1 >= t.size()) {
        out += c;
        continue;
      }
      const QChar k = t[++i];
      if (k == QLatin1Char('P'))
        out += QLatin1Char('\n');
      else if (k == QLatin1Char('~'))
        out += QLatin1Char(' ');
      else if (k == QLatin1Char('\\') || k == QLatin1Char('{') || k == QLatin1Char('}'))
        out += k;
      else if (QStringLiteral("LlOoKkN").contains(k))
        continue;
      else if (k == QLatin1Char('S')) {
        const qsizetype end = t.indexOf(QLatin1Char(';'), i);
        QString stacked = t.mid(i + 1, end < 0 ? -1 : end - i - 1);
        out += stacked.replace(QLatin1Char('^'), QLatin1Char('/')).replace(QLatin1Char('#'), QLatin1Char('/'));
        i = end < 0 ? t.size() : end;
      } else {
        const qsizetype end = t.indexOf(QLatin1Char(';'), i);
        i = end < 0 ? t.size() : end;
      }
    }
    return out;
  }

  // A HATCH: each boundary path a ring; rings inside others are their holes.
  void MakeHatch(const RawEntity& e, std::vector<Shape>& out, const Shape& common, bool& bad) {
    std::vector<std::vector<TMapXY>> rings;
    const auto& p = e.pairs;
    size_t i = 0;
    auto num = [&](std::string_view v) {
      const std::optional<double> d = Number(v);
      if (!d) bad = true;
      return d.value_or(0);
    };
    // Up to the number of paths (the elevation point before it is no position).
    while (i < p.size() && p[i].first != 91) ++i;
    if (i == p.size()) return;
    const int64_t paths = ToInt(num(p[i++].second));
    bool unsupported = false;
    for (int64_t n = 0; n < paths && i < p.size(); ++n) {
      while (i < p.size() && p[i].first != 92) ++i;
      if (i == p.size()) break;
      const int flags = ToInt(num(p[i++].second));
      std::vector<TMapXY> ring;
      if (flags & 2) {  // a polyline path
        std::vector<RawEntity::Vertex> v;
        for (; i < p.size() && p[i].first != 92 && p[i].first != 97 && p[i].first != 75; ++i) {
          if (p[i].first == 10) v.push_back({num(p[i].second), 0, 0, 0, true});
          if (p[i].first == 20 && !v.empty()) v.back().y = num(p[i].second);
          if (p[i].first == 42 && !v.empty()) v.back().bulge = num(p[i].second);
        }
        ring = FollowBulges(v, true);
      } else {  // edges: lines and arcs
        while (i < p.size() && p[i].first != 93) ++i;
        const int64_t edges = i < p.size() ? ToInt(num(p[i++].second)) : 0;
        for (int64_t k = 0; k < edges && i < p.size(); ++k) {
          while (i < p.size() && p[i].first != 72) ++i;
          if (i == p.size()) break;
          const int edge = ToInt(num(p[i++].second));
          std::map<int, double> v;
          for (; i < p.size() && p[i].first != 72 && p[i].first != 92 && p[i].first != 97 && p[i].first != 75; ++i)
            v.emplace(p[i].first, num(p[i].second));
          if (edge == 1) {
            ring.push_back({v[10], v[20]});
          } else if (edge == 2) {
            std::vector<TMapXY> arc;
            const bool ccw = !v.count(73) || v[73] != 0;
            if (ccw)
              AppendArc(arc, v[10], v[20], v[40], v[50], v[51]);
            else {  // angles of a clockwise edge are measured clockwise
              AppendArc(arc, v[10], v[20], v[40], -v[51], -v[50]);
              std::reverse(arc.begin(), arc.end());
            }
            if (!arc.empty()) arc.pop_back();  // the next edge starts there
            ring.insert(ring.end(), arc.begin(), arc.end());
          } else {
            unsupported = true;  // ellipse and spline edges
          }
        }
      }
      DropClosing(ring);
      if (ring.size() >= 3) rings.push_back(std::move(ring));
    }
    if (unsupported) ++skipped["HATCH (ellipse or spline edges)"];
    if (bad) {
      ++unreadable;
      return;
    }
    for (const RingGroup& g : GroupRings(rings)) {
      Shape s = common;
      s.type = otPolygon;
      s.pts = rings[g.outline];
      for (size_t h : g.holes) {
        s.ringStarts.push_back(s.pts.size());
        s.pts.insert(s.pts.end(), rings[h].begin(), rings[h].end());
      }
      out.push_back(std::move(s));
    }
  }

  // A block reference's shapes, moved into place (nested references too, to a depth).
  void Place(const Shape& ref, std::vector<Shape>& out, int depth) {
    const auto it = blocks_.find(ref.block);
    if (it == blocks_.end()) {
      ++skipped["INSERT (of a block not in the file)"];
      return;
    }
    if (depth >= kMostBlockDepth) {
      ++skipped["INSERT (blocks nested too deep)"];
      return;
    }
    const Block& b = it->second;
    const double turn = ref.rotation * kPi / 180, c = std::cos(turn), s = std::sin(turn);
    auto move = [&](const TMapXY& p) {
      const double x = (p.X - b.base.X) * ref.sx, y = (p.Y - b.base.Y) * ref.sy;
      return TMapXY{ref.pts[0].X + x * c - y * s, ref.pts[0].Y + x * s + y * c};
    };
    for (const Shape& inner : b.shapes) {
      placed_ += int64_t(inner.pts.size());
      if (placed_ > kMostPlacedPositions)
        throw EMapError(Format("%s: the block references place more than %d positions", {path_, kMostPlacedPositions}));
      Shape s = inner;
      for (TMapXY& p : s.pts) p = move(p);
      // Entities of layer 0 and of the colour "by block" take the reference's.
      if (s.layer == "0") s.layer = ref.layer;  // "0" has no letters: no case to ignore
      if (s.aci == 0 && s.trueColor < 0) s.aci = ref.aci, s.trueColor = ref.trueColor;
      if (s.type == otLabel) {
        s.height *= std::fabs(ref.sy);
        s.rotation += ref.rotation;
      }
      if (s.type == 0) {
        s.sx *= ref.sx, s.sy *= ref.sy, s.rotation += ref.rotation;
        Place(s, out, depth + 1);
        continue;
      }
      out.push_back(std::move(s));
    }
  }

  PairReader in_;
  QString path_;
  bool utf8_ = false;
  std::map<std::string, Block> blocks_;
  int64_t placed_ = 0;
};

}  // namespace

ImportSummary DxfImporter::read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  TMap& map = *into.map;
  TMapManager& manager = *map.Manager();
  const QByteArray data = ReadWholeFile(path);
  if (data.startsWith("AutoCAD Binary DXF"))
    throw EMapError(path + QStringLiteral(": this is a binary DXF file; only ASCII DXF files can be read"));
  const std::string_view all(data.constData(), size_t(data.size()));
  const QString fileName = QFileInfo(path).fileName();

  DxfReader reader(all, path);
  RunWithProgress(progress, QStringLiteral("Reading ") + fileName, QString(), int64_t(all.size()),
                  QStringLiteral("DXF Import"), [&](ProgressStep& step) { reader.Read(step); });
  reader.PlaceBlocks();

  DroppedCounts dropped;
  QStringList notes;
  for (const auto& [type, count] : reader.skipped)
    notes << Format("%d %s entities", {count, QString::fromStdString(type)});
  if (reader.unreadable > 0) notes << Format("%d entities with numbers that cannot be read", {reader.unreadable});

  // The drawing's coordinate system: as it says, else WGS84 when every position is
  // geographic, else the grid the user picks.
  std::pair<int, int> system{mcWGS84, 0};
  if (reader.declaredSystem) {
    system = *reader.declaredSystem;
  } else {
    bool geographic = true;
    for (const Shape& s : reader.shapes)
      for (const TMapXY& p : s.pts)
        if (!(std::fabs(p.X) <= 180 && std::fabs(p.Y) <= 90)) geographic = false;
    if (!geographic) {
      const std::optional<std::pair<int, int>> chosen = AskGridSystem(into, ask, map);
      if (!chosen) throw SilentAbort();
      system = *chosen;
    }
  }
  const FileToMap toMap(system.first, system.second, map);

  const QString groupName =
      !into.groupName.isEmpty()
          ? into.groupName
          : UniqueGroupName(manager, QFileInfo(path).completeBaseName() + QStringLiteral(" (DXF)"));
  if (map.FindLayerGroupByName(groupName))
    throw EMapError(QStringLiteral("A layer group \"%1\" already exists").arg(groupName));
  TMapLayerGroup* group = map.AddLayerGroup(groupName);
  ImportSummary summary;
  try {
    std::map<std::string, TMapLayer*> layers;  // drawing layer -> map layer
    const TMapStyle base = manager.DefaultStyle();
    std::vector<TMapPoint> converted;
    const double metresPerUnit = IsGeogCoordSystem(system.first) ? 111320.0 : 1.0;
    RunWithProgress(progress, QStringLiteral("Importing ") + fileName, QString(), int64_t(reader.shapes.size()),
                    QStringLiteral("DXF Import"),
                    [&](ProgressStep& step) {
      int64_t n = 0;
      for (const Shape& s : reader.shapes) {
        step.report(n++);
        // Positions into the map: all of them, or the entity is left out.
        converted.clear();
        QString outside;
        bool inside = true;
        std::vector<TMapXY> pts = s.pts;
        if (s.type == otCircle) {
          const double r = std::hypot(pts[1].X - pts[0].X, pts[1].Y - pts[0].Y);
          pts = {{pts[0].X - r, pts[0].Y + r}, {pts[0].X + r, pts[0].Y - r}};
        }
        for (const TMapXY& p : pts) {
          TMapPoint q;
          if (!toMap.convert(p.X, p.Y, q, outside)) {
            inside = false;
            break;
          }
          converted.push_back(q);
        }
        if (!inside) {
          dropped.add(Format("lie outside the valid range for %s", {outside}));
          continue;
        }
        const std::string key = Upper(s.layer);  // drawing layer names ignore case
        TMapLayer*& layer = layers[key];
        if (!layer) {
          const QString name = reader.Text(s.layer);
          layer = group->FindLayerByName(name);
          if (!layer) layer = group->AddLayer(UniqueLayerName(manager, name));
          summary.layers.push_back(layer);
        }
        int aci = s.aci;
        if (aci == 256 || aci == 0) {
          const auto c = reader.layerColors.find(key);
          aci = c == reader.layerColors.end() ? 7 : c->second;
        }
        const uint32_t colour =
            s.trueColor >= 0 ? Rgb(int(s.trueColor >> 16) & 0xFF, int(s.trueColor >> 8) & 0xFF, int(s.trueColor) & 0xFF)
                             : AciColor(aci);
        TMapObject* o = TMapObject::Create(layer, s.type);
        TMapStyle style = base;
        style.LineColor = colour;
        if (s.type == otPolygon) style.FillStyle = 1;  // outlines, as the drawing shows them
        if (s.type == otPoint) style.FillColor = colour;
        if (s.type == otLabel) {
          style.FontColor = colour;
          // The text's height on the ground, in whole metres; smaller texts keep the default size.
          const double metres = s.height * metresPerUnit;
          if (metres >= 0.5 && metres < 1e6) {
            style.FontUnits = fuMetres;
            style.FontHeight = int32_t(Round(metres));
          }
          if (const std::optional<int64_t> tenths = TryRound(s.rotation * 10))
            style.FontEscapement = int32_t(*tenths % 3600);
        }
        o->SetStyle(style);
        if (s.type == otLabel) {
          o->AddPoint(TMapPointText{{converted[0].X, converted[0].Y, 0}, s.text});
        } else if (s.type == otPolygon && !s.ringStarts.empty()) {
          const std::span<const TMapPoint> all(converted);
          o->AddPoints(all.subspan(0, s.ringStarts[0]));
          for (size_t h = 0; h < s.ringStarts.size(); ++h) {
            const size_t end = h + 1 < s.ringStarts.size() ? s.ringStarts[h + 1] : converted.size();
            o->AddRing(all.subspan(s.ringStarts[h], end - s.ringStarts[h]));
          }
        } else {
          o->AddPoints(converted);
        }
        if (!o->IsValid()) {
          o->Destroy();
          dropped.add(QStringLiteral("have too few points"));
          continue;
        }
        ++summary.objects;
      }
    });
    // Layers whose every entity was left out go again.
    for (auto it = summary.layers.begin(); it != summary.layers.end();) {
      if ((*it)->ObjectCount() == 0) {
        (*it)->Destroy();
        it = summary.layers.erase(it);
      } else {
        ++it;
      }
    }
    const int entities = int(reader.shapes.size());
    QString left;
    if (!dropped.empty()) left = dropped.text(entities, QStringLiteral("entities"));
    if (!notes.isEmpty())
      left += (left.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("not read: ") +
              notes.join(QStringLiteral(", "));
    if (summary.objects == 0)
      throw EMapError(path + QStringLiteral(": no entity of the drawing could be imported") +
                      (left.isEmpty() ? QString() : QStringLiteral(" (") + left + QStringLiteral(")")));
    if (!left.isEmpty()) ask.information(path + QStringLiteral(": ") + left);
    SettleImportedBounds(summary.layers);
  } catch (...) {
    // Nothing of a file that failed stays in the map.
    group->Destroy();
    throw;
  }
  summary.message = Format("DXF Import complete.  Imported %d objects into %d layers from %s",
                           {summary.objects, int64_t(summary.layers.size()), fileName});
  return summary;
}

// ---- writing ------------------------------------------------------------------------------------

namespace {

class DxfWriter {
public:
  void pair(int code, std::string_view value) {
    char buf[8];
    const int n = std::snprintf(buf, sizeof buf, "%3d", code);
    out.append(buf, size_t(n));
    out.append("\r\n");
    out.append(value);
    out.append("\r\n");
  }
  void pair(int code, int64_t value) { pair(code, std::to_string(value)); }
  void number(int code, double value) {
    std::string v;
    AppendFixed(v, value == 0 ? 0.0 : value, 9);  // never "-0.000000000"
    pair(code, v);
  }
  void text(int code, const QString& value) {
    // Windows-1252, the code page the header names; characters outside it as \U+XXXX.
    std::string v;
    for (QChar c : value) {
      const QByteArray b = EncodeCp1252(QStringView(&c, 1));
      if (c.unicode() < 32) {
        v.push_back(' ');  // one line per value
      } else if (b.size() == 1 && (b[0] != '?' || c == QLatin1Char('?'))) {
        v.push_back(b[0]);
      } else {
        char buf[12];
        std::snprintf(buf, sizeof buf, "\\U+%04X", unsigned(c.unicode()));
        v.append(buf);
      }
    }
    pair(code, v);
  }
  std::string out;
};

// Layer names as R12 drawings allow them: without the characters CAD programs refuse.
QString DxfLayerName(const QString& name) {
  QString out;
  for (QChar c : name.trimmed())
    out += QStringLiteral("<>/\\\":;?*|=,`").contains(c) || c.unicode() < 32 ? QLatin1Char('_') : c;
  return out.isEmpty() ? QStringLiteral("0") : out;
}

// Positions of the map into the file's system and zone.
class MapToFile {
public:
  MapToFile(int mapSystem, int mapZone, int system, int zone)
      : mapSystem_(mapSystem), mapZone_(mapZone), system_(system), zone_(zone) {
    identity_ = mapSystem == system && (!CoordSystemHasZone(system) || mapZone == zone);
  }
  bool convert(double x, double y, double& X, double& Y) const {
    if (identity_) {
      X = x, Y = y;
      return std::isfinite(x) && std::isfinite(y);
    }
    try {
      int zone = zone_;
      ConvertCoords(mapSystem_, system_, X, Y, zone, x, y, mapZone_);
      if (CoordSystemHasZone(system_) && zone != zone_) GridToZone(system_, X, Y, zone, zone_);
      ValidatePosition(system_, X, Y, zone_);
      return true;
    } catch (const Exception&) {
      return false;
    }
  }

private:
  int mapSystem_, mapZone_, system_, zone_;
  bool identity_ = false;
};

// The height of a style's text on the ground, in metres. Sizes in points are a screen size:
// they are taken at a scale of 1:10 000.
double TextHeightMetres(const TMapStyle& s) {
  const double perUnit = FontUnitsInMetres(s.FontUnits);
  const double h = perUnit > 0 ? s.FontHeight * perUnit : s.FontHeight * 0.0254 / 72 * 10000;
  return h > 0 ? h : 1;
}

}  // namespace

ExportSummary DxfExporter::write(const QString& path, const ExportRequest& what, Progress& progress) {
  if (!what.map) throw EMapError(QStringLiteral("No map to export"));
  const TMap& map = *what.map;
  const int mapSystem = map.CoordSystem(), mapZone = map.Zone();

  // What is written: the exportable objects of the layers.
  std::vector<std::pair<TMapLayer*, std::vector<TMapObject*>>> chosen;
  TMapRect all = EmptyMapRect();
  int64_t total = 0;
  for (TMapLayer* l : what.layers) {
    l->EnsureLoaded();
    std::vector<TMapObject*> objects;
    for (TMapObject* o : l->Objects()) {
      if (!IsExportable(o->ObjectType()) || !PassesRestriction(*o, what) || o->PointCount() < 1) continue;
      objects.push_back(o);
      UnionMapRect(all, o->Bounds());
    }
    total += int64_t(objects.size());
    if (!objects.empty()) chosen.emplace_back(l, std::move(objects));
  }

  // One system and zone for the whole file.
  int system = what.coordSystem ? what.coordSystem->first : mapSystem;
  int zone = what.coordSystem ? what.coordSystem->second : mapZone;
  if (!CoordSystemHasZone(system)) {
    zone = 0;
  } else if (zone <= 0) {
    if (system == mapSystem && mapZone > 0) {
      zone = mapZone;
    } else if (MapRectIsSet(all)) {
      // The zone of the middle of what is written.
      double lon = 0, lat = 0;
      int z = mapZone;
      try {
        ConvertCoords(mapSystem, mcWGS84, lon, lat, z, (all.West + all.East) / 2, (all.North + all.South) / 2, mapZone);
        zone = ZoneOfLongitude(lon);
      } catch (const Exception& e) {
        throw EMapError(QStringLiteral("The map's positions cannot be written in %1: %2")
                            .arg(CoordSystemName(system), e.message()));
      }
    } else {
      zone = 50;
    }
  }
  const QString systemText = CoordSystemText(system, zone);
  const MapToFile toFile(mapSystem, mapZone, system, zone);
  const bool geographic = IsGeogCoordSystem(system);
  const double unitsPerMetre = geographic ? 1 / 111320.0 : 1.0;

  DxfWriter e;  // the entities
  ExportSummary summary;
  int64_t outside = 0, holes = 0;
  TMapRect extent = EmptyMapRect();
  QStringList layerNames;
  RunWithProgress(progress, QStringLiteral("Exporting ") + QFileInfo(path).fileName(), QString(), total,
                  QStringLiteral("Export"), [&](ProgressStep& step) {
                    int64_t done = 0;
                    std::vector<TMapXY> xy;
                    for (const auto& [layer, objects] : chosen) {
                      const QString layerName = DxfLayerName(layer->Name());
                      bool any = false;
                      for (TMapObject* o : objects) {
                        step.report(done++);
                        const int32_t type = o->ObjectType();
                        const std::span<const TMapPoint> pts = o->Points();
                        // Every position into the file's system, or the object is left out.
                        xy.clear();
                        bool ok = true;
                        for (const TMapPoint& p : pts) {
                          double X = 0, Y = 0;
                          if (!toFile.convert(p.X, p.Y, X, Y)) {
                            ok = false;
                            break;
                          }
                          xy.push_back({X, Y});
                        }
                        if (!ok || xy.empty()) {
                          ++outside;
                          continue;
                        }
                        const TMapStyle& s = o->Style();
                        auto polyline = [&](size_t first, size_t end, bool closed, uint32_t colour) {
                          e.pair(0, "POLYLINE");
                          e.text(8, layerName);
                          e.pair(6, "CONTINUOUS");
                          e.pair(62, NearestAci(colour));
                          e.pair(66, 1);  // vertices follow
                          e.number(10, 0);
                          e.number(20, 0);
                          e.number(30, 0);
                          e.pair(70, closed ? 1 : 0);
                          for (size_t i = first; i < end; ++i) {
                            e.pair(0, "VERTEX");
                            e.text(8, layerName);
                            e.number(10, xy[i].X);
                            e.number(20, xy[i].Y);
                            e.number(30, 0);
                            e.pair(70, 0);
                            ExtendMapRect(extent, xy[i].X, xy[i].Y);
                          }
                          e.pair(0, "SEQEND");
                          e.text(8, layerName);
                        };
                        switch (type) {
                          case otPolygon: {
                            // Every ring closed on its own: the format knows no holes.
                            const int rings = o->RingCount();
                            for (int r = 0; r < rings; ++r) {
                              const auto [first, end] = o->RingRange(r);
                              polyline(size_t(first), size_t(end), true, s.LineColor);
                            }
                            holes += rings - 1;
                            break;
                          }
                          case otLine: polyline(0, xy.size(), false, s.LineColor); break;
                          case otRectangle: {
                            if (xy.size() < 2) continue;
                            // The four corners of the two that are stored.
                            const TMapXY a = xy[0], b = xy[1];
                            xy = {{a.X, a.Y}, {b.X, a.Y}, {b.X, b.Y}, {a.X, b.Y}};
                            polyline(0, 4, true, s.LineColor);
                            break;
                          }
                          case otPoint:
                            e.pair(0, "POINT");
                            e.text(8, layerName);
                            e.pair(62, NearestAci(s.FillColor));
                            e.number(10, xy[0].X);
                            e.number(20, xy[0].Y);
                            e.number(30, 0);
                            ExtendMapRect(extent, xy[0].X, xy[0].Y);
                            break;
                          case otCircle: {
                            if (xy.size() < 2) continue;
                            const double cx = (xy[0].X + xy[1].X) / 2, cy = (xy[0].Y + xy[1].Y) / 2;
                            const double r = std::fabs(xy[1].X - xy[0].X) / 2;
                            e.pair(0, "CIRCLE");
                            e.text(8, layerName);
                            e.pair(62, NearestAci(s.LineColor));
                            e.number(10, cx);
                            e.number(20, cy);
                            e.number(30, 0);
                            e.number(40, r);
                            ExtendMapRect(extent, cx - r, cy - r);
                            ExtendMapRect(extent, cx + r, cy + r);
                            break;
                          }
                          case otSymbol:
                          case otLabel:
                          case otNote: {
                            const double h = TextHeightMetres(s) * unitsPerMetre;
                            QString text = type == otSymbol ? QStringLiteral("*") : o->PointText(0);
                            // Two percent signs begin a special character: the first of them is written as one.
                            text.replace(QStringLiteral("%%"), QStringLiteral("%%%%"));
                            e.pair(0, "TEXT");
                            e.text(8, layerName);
                            e.pair(62, NearestAci(s.FontColor));
                            // The label's point is the top of its text; the drawing's is on the base line.
                            e.number(10, xy[0].X);
                            e.number(20, xy[0].Y - h);
                            e.number(30, 0);
                            e.number(40, h);
                            e.text(1, text.isEmpty() ? QStringLiteral(" ") : text);
                            if (s.FontEscapement % 3600 != 0) e.number(50, s.FontEscapement / 10.0);
                            e.pair(7, "STANDARD");
                            ExtendMapRect(extent, xy[0].X, xy[0].Y - h);
                            ExtendMapRect(extent, xy[0].X, xy[0].Y);
                            break;
                          }
                          default: continue;
                        }
                        any = true;
                        ++summary.objects;
                      }
                      if (any && !layerNames.contains(layerName, Qt::CaseInsensitive)) layerNames << layerName;
                    }
                  });

  DxfWriter f;
  f.text(999, QStringLiteral("Trevanix %1 DXF export: coordinates in %2 (%3)")
                  .arg(what.version, systemText,
                       geographic ? QStringLiteral("longitude and latitude in degrees")
                                  : QStringLiteral("eastings and northings in metres")));
  f.pair(0, "SECTION");
  f.pair(2, "HEADER");
  f.pair(9, "$ACADVER");
  f.pair(1, "AC1009");
  f.pair(9, "$DWGCODEPAGE");
  f.pair(3, "ANSI_1252");
  if (!MapRectIsSet(extent)) extent = TMapRect{0, 0, 0, 0};
  for (const char* v : {"$EXTMIN", "$LIMMIN"}) {
    f.pair(9, v);
    f.number(10, extent.West);
    f.number(20, extent.South);
  }
  for (const char* v : {"$EXTMAX", "$LIMMAX"}) {
    f.pair(9, v);
    f.number(10, extent.East);
    f.number(20, extent.North);
  }
  f.pair(9, "$INSBASE");
  f.number(10, 0);
  f.number(20, 0);
  f.number(30, 0);
  f.pair(9, "$ORTHOMODE");
  f.pair(70, 0);
  f.pair(9, "$FILLMODE");
  f.pair(70, 1);
  f.pair(9, "$TEXTSTYLE");
  f.pair(7, "STANDARD");
  f.pair(9, "$LUNITS");
  f.pair(70, 2);
  f.pair(0, "ENDSEC");

  f.pair(0, "SECTION");
  f.pair(2, "TABLES");
  f.pair(0, "TABLE");
  f.pair(2, "LTYPE");
  f.pair(70, 1);
  f.pair(0, "LTYPE");
  f.pair(2, "CONTINUOUS");
  f.pair(70, 0);
  f.pair(3, "Solid line");
  f.pair(72, 65);
  f.pair(73, 0);
  f.number(40, 0);
  f.pair(0, "ENDTAB");
  f.pair(0, "TABLE");
  f.pair(2, "LAYER");
  f.pair(70, int64_t(layerNames.size()) + 1);
  QStringList tableLayers{QStringLiteral("0")};
  for (const QString& n : layerNames)
    if (n != QLatin1String("0")) tableLayers << n;
  for (const QString& n : tableLayers) {
    f.pair(0, "LAYER");
    f.text(2, n);
    f.pair(70, 0);
    f.pair(62, 7);
    f.pair(6, "CONTINUOUS");
  }
  f.pair(0, "ENDTAB");
  f.pair(0, "TABLE");
  f.pair(2, "STYLE");
  f.pair(70, 1);
  f.pair(0, "STYLE");
  f.pair(2, "STANDARD");
  f.pair(70, 0);
  f.number(40, 0);
  f.number(41, 1);
  f.number(50, 0);
  f.pair(71, 0);
  f.number(42, 1);
  f.pair(3, "txt");
  f.pair(4, "");
  f.pair(0, "ENDTAB");
  f.pair(0, "ENDSEC");

  f.pair(0, "SECTION");
  f.pair(2, "BLOCKS");
  f.pair(0, "ENDSEC");
  f.pair(0, "SECTION");
  f.pair(2, "ENTITIES");
  f.out += e.out;
  f.pair(0, "ENDSEC");
  f.pair(0, "EOF");

  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(f.out.data(), qint64(f.out.size())) != qint64(f.out.size()) || !file.flush())
    throw EMapError(QStringLiteral("Unable to open the file named ") + path +
                    QStringLiteral("\r\rCheck that the directory exists, and, if the file already exists, that it "
                                   "is not being used by another application."));
  summary.files << path;
  summary.message = Format("Exported %d objects to %s in %s", {summary.objects, path, systemText});
  if (holes > 0)
    summary.message += Format(" (%d holes written as closed polylines of their own: the format has no holes)", {holes});
  if (outside > 0)
    summary.message +=
        Format("; %d objects lie outside the valid range for %s and were not written", {outside, systemText});
  return summary;
}

}  // namespace trevanix
