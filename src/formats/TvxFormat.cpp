/*
 * Writes and reads a brace-structured text form of map layers, kept in Windows-1252 with CRLF line
 * ends. On export, TvxWriter builds the whole file in memory: a General section, then a LayerGroup
 * holding one Layer section per layer with written objects, each Object section ending in a nested
 * Points section. The file is opened only once the text is complete. On import, the header line is
 * checked and a new layer group is made; every trimmed line then goes to TvxReader. The reader
 * keeps a stack of open section names, creates layers and objects as their sections appear, keeps
 * or destroys each object when its section closes, and links points with labels through their old
 * identifiers.
 */
#include "formats/TvxFormat.h"

#include "base/Cp1252.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "store/model/StandardLayers.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace trevanix {

namespace {

// Raised for any parse failure; read() appends the number of the line being read.
const QString kCorrupted = QStringLiteral("File is corrupted or truncated! - Aborting import");

// ---- writing ----------------------------------------------------------------------------------

class TvxWriter {
public:
  // Each line is prefixed by the current indent in blanks and ends in CRLF; the text goes in as
  // raw bytes, so it holds section names and fixed ASCII only.
  void line(std::string_view text) {
    out_.append(size_t(indent_), ' ');
    out_.append(text);
    out_.append("\r\n");
  }
  // Values are encoded to Windows-1252 here, so the file as a whole is a byte stream in that code
  // page.
  void key(std::string_view name, const QString& value) {
    const QByteArray v = EncodeCp1252(value);
    out_.append(size_t(indent_), ' ');
    out_.append(name);
    out_.push_back('=');
    out_.append(v.constData(), size_t(v.size()));
    out_.append("\r\n");
  }
  // Integers go through QString::number: a colour 0x00FF0000 cast to int32_t is written as
  // 16711680.
  void key(std::string_view name, int64_t value) { key(name, QString::number(value)); }
  // A section is a blank line, its name and "{" at the outer indent, with its keys two blanks
  // deeper; every open needs its close or the indent of all later lines is off.
  void open(std::string_view section) {
    out_.append("\r\n");
    line(section);
    line("{");
    indent_ += 2;
  }
  void close() {
    indent_ -= 2;
    line("}");
  }
  // Nine decimals per coordinate, comma-separated; the reader's "xyz" key demands exactly three
  // numbers.
  void xyz(const TMapPoint& p) {
    out_.append(size_t(indent_), ' ');
    out_.append("XYZ=");
    AppendFixed(out_, p.X, 9);
    out_.push_back(',');
    AppendFixed(out_, p.Y, 9);
    out_.push_back(',');
    AppendFixed(out_, p.Z, 9);
    out_.append("\r\n");
  }
  const std::string& text() const { return out_; }

private:
  std::string out_;
  int indent_ = 0;
};

// The reader strips one pair of enclosing quotes and trims blanks before that, so quoting keeps
// leading and trailing blanks and end quotes of the text.
QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// A label's line breaks travel as vertical tabs, which no line of the file breaks at (a soft
// line break in many text programs); reading turns them back.
QString LabelText(QString text) {
  // CRLF goes first so that a Windows break becomes one vertical tab, not two; e.g. "a\r\nb\nc"
  // becomes "a\vb\vc".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\v"));
  text.replace(QLatin1Char('\n'), QLatin1Char('\v')).replace(QLatin1Char('\r'), QLatin1Char('\v'));
  return text;
}

// Writes the object, or for a polygon one of its rings (vertices [first, end)).
void WriteObject(TvxWriter& w, TMapObject& o, TMapManager& manager, std::optional<std::pair<int, int>> ring = {}) {
  // Key order is type, optional tag, link identifiers, style, then the Points section; the reader
  // takes keys only before a nested section opens, so Points must stay last.
  const int32_t type = o.ObjectType();
  w.open("Object");
  w.key("Type", ObjectTypeName(type));
  if (o.Tag() != 0) w.key("Tag", o.Tag());
  // Old_ID lets the reader find the partner that named this object in its Attached_Object.
  if (type == otLabel || type == otNote) {
    // Notes travel like labels: the text of the first point, then all their points.
    w.key("Label", Quoted(LabelText(o.PointText(0))));
    w.key("Old_ID", o.ObjectID());
    if (o.ExtraID() > 0) w.key("Attached_Object", o.ExtraID());
  } else if (type == otPoint && o.ExtraID() > 0) {
    w.key("Old_ID", o.ObjectID());
    w.key("Attached_Object", o.ExtraID());
  }
  const TMapStyle& s = o.Style();
  // Line keys are left out when zero; the reader zeroes them on Type, so a missing key reads back
  // as zero.
  if (s.LineColor != 0) w.key("LineColor", int32_t(s.LineColor));
  if (s.LineWidth != 0) w.key("LineWidth", s.LineWidth);
  if (s.LineStyle != 0) w.key("LineStyle", s.LineStyle);
  w.key("FillColor", int32_t(s.FillColor));
  w.key("FillStyle", s.FillStyle);
  // A fill character of 0 means none, as a blank does; it is written as the blank.
  w.key("FillChar", Quoted(QString(QChar(s.FillChar == 0 ? ' ' : DecodeCp1252(QByteArrayView(&s.FillChar, 1)).front()))));
  w.key("FontColor", int32_t(s.FontColor));
  w.key("FontName", manager.FontNameOf(s.FontID));
  QString fontStyle;
  if (s.FontStyle & fsBold) fontStyle += QLatin1Char('B');
  if (s.FontStyle & fsItalic) fontStyle += QLatin1Char('I');
  if (s.FontStyle & fsUnderline) fontStyle += QLatin1Char('U');
  if (!fontStyle.isEmpty()) w.key("FontStyle", fontStyle);
  w.key("FontColor", int32_t(s.FontColor));
  w.key("FontHeight", s.FontHeight);
  if (s.FontEscapement != 0) w.key("FontEscapement", s.FontEscapement);
  if (s.FontOrientation != 0) w.key("FontOrientation", s.FontOrientation);
  w.key("FontUnits", s.FontUnits);
  w.open("Points");
  std::span<const TMapPoint> pts = o.Points();
  // For one ring the span is cut to [first, end): a ring (5, 9) writes vertices 5 to 8.
  if (ring) pts = pts.subspan(size_t(ring->first), size_t(ring->second - ring->first));
  // A label is written with at most its first point, because the reader refuses a second point on
  // a label; notes keep all their points.
  const size_t n = type == otLabel ? std::min<size_t>(1, pts.size()) : pts.size();
  for (size_t i = 0; i < n; ++i) w.xyz(pts[i]);
  // Closes Points, then Object.
  w.close();
  w.close();
}

}  // namespace

// Builds the whole text first, so a failure while building leaves any existing file untouched.
ExportSummary TvxExporter::write(const QString& path, const ExportRequest& what, Progress& progress) {
  // The map supplies the font names and the datum.
  if (!what.map) throw EMapError(QStringLiteral("No map to export"));
  TMapManager& manager = *what.map->Manager();
  TvxWriter w;
  w.line("$TrevanixExport");
  w.open("General");
  w.key("Product", what.product);
  w.key("Version", what.version);
  w.close();
  w.open("LayerGroup");
  // Description is the absolute target path; the reader acts on no key of the General or
  // LayerGroup sections.
  w.key("Description", QFileInfo(path).absoluteFilePath());
  w.key("Datum", what.map->CoordSystemName());
  // CreatedOn is in the system locale's short form.
  w.key("CreatedOn", QLocale::system().toString(what.now, QLocale::ShortFormat));

  // Every layer is loaded and all its objects are counted, exportable or not, so the skipped ones
  // also move the progress toward the total.
  int64_t total = 0;
  for (TMapLayer* l : what.layers) {
    l->EnsureLoaded();
    total += l->ObjectCount();
  }
  ExportSummary summary;
  int64_t holes = 0;
  RunWithProgress(progress, QStringLiteral("Exporting ") + QFileInfo(path).fileName(), QString(), total,
                  QStringLiteral("Export"), [&](ProgressStep& step) {
    int64_t done = 0;
    for (TMapLayer* layer : what.layers) {
      bool any = false;
      for (TMapObject* o : layer->Objects())
        if (IsExportable(o->ObjectType())) any = true;
      // A layer with no exportable type at all is passed over, its count still added to done so
      // progress stays in step.
      if (!any) {
        done += layer->ObjectCount();
        continue;
      }
      // The Layer section opens at the first object actually written, so a layer whose objects all
      // fail the restriction or have no points leaves no empty section.
      bool opened = false;
      for (TMapObject* o : layer->Objects()) {
        // Reported before the filters, so skipped objects advance progress too.
        step.report(done++);
        if (!IsExportable(o->ObjectType()) || !PassesRestriction(*o, what)) continue;
        if (o->PointCount() < 1) continue;
        if (!opened) {
          w.open("Layer");
          // Quoted, as readers drop one quote at each end of every value: a name ending
          // in a quote character comes back whole.
          w.key("Description", Quoted(layer->Name()));
          opened = true;
        }
        // The format has no holes: each ring of a polygon goes as a polygon of its own.
        const int rings = o->ObjectType() == otPolygon ? o->RingCount() : 1;
        // A polygon with an outer ring and two holes writes three Object sections of the same
        // style, adds 2 to holes, and counts once in summary.objects.
        if (rings > 1) {
          for (int r = 0; r < rings; ++r) WriteObject(w, *o, manager, o->RingRange(r));
          holes += rings - 1;
        } else {
          WriteObject(w, *o, manager);
        }
        ++summary.objects;
      }
      if (opened) w.close();
    }
  });
  // Closes LayerGroup.
  w.close();

  QFile f(path);
  const std::string& text = w.text();
  // A failed open, a short write and a failed flush all give the same message.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
      !f.flush())
    throw EMapError(QStringLiteral("Unable to open the file named ") + path +
                    QStringLiteral("\r\rCheck that the directory exists, and, if the file already exists, that it "
                                   "is not being used by another application."));
  summary.files << path;
  summary.message = Format("Exported %d objects to %s", {summary.objects, path});
  // The note names how many holes became polygons, so the user knows the object count differs on
  // reading back.
  if (holes > 0)
    summary.message += Format(" (%d holes written as polygons of their own: the format has no holes)", {holes});
  return summary;
}

// ---- reading ------------------------------------------------------------------------------------

namespace {

// Blanks, tabs and CRs go from both ends; lines are split at LF, so this also drops the CR of
// CRLF.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// ASCII-only lower-casing: bytes outside A to Z, such as Windows-1252 letters, stay as they are.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  // Only the part of s is lowered, so the prefix must be given in lower case.
  return s.size() >= prefix.size() && Lower(s.substr(0, prefix.size())) == prefix;
}

// Fed one trimmed line at a time. A line without "=" names the next section, "{" pushes that name
// and allows keys, "}" pops it and stops keys until the next "{", so keys after an inner section's
// close are ignored. Key lines go to the innermost open section.
class TvxReader {
public:
  TvxReader(TMap& map, TMapLayerGroup& group, const QString& fileName, UserPrompts& ask)
      : map_(map), manager_(*map.Manager()), group_(group), fileName_(fileName), ask_(ask) {}

  void Line(std::string_view t) {
    // Skips comment lines (";") and the header line ("$").
    if (t.empty() || t.front() == ';' || t.front() == '$') return;
    if (t.front() == '{') {
      // An unnamed brace still pushes an empty name, which matches no section, so its keys are
      // ignored.
      if (pending_.empty()) ask_.information(QStringLiteral("Warning - Section start without section name in file"));
      sections_.push_back(pending_);
      Open(pending_);
      pending_.clear();
      keysOn_ = true;
      return;
    }
    if (t.front() == '}') {
      // A stray "}" with no open section is ignored.
      if (!sections_.empty()) {
        Close(sections_.back());
        sections_.pop_back();
      }
      pending_.clear();
      keysOn_ = false;
      return;
    }
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
      // The last name line before "{" is the one used.
      pending_ = Lower(t);
      return;
    }
    if (!keysOn_ || sections_.empty()) return;
    std::string_view value = Trim(t.substr(eq + 1));
    // A quoted value loses its quotes; a quote at one end only belongs to the value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    Key(sections_.back(), Lower(Trim(t.substr(0, eq))), value);
  }

  // The end of the file: sections still open mean the file was cut short.
  void Finish() {
    if (!sections_.empty()) {
      // Leaving the half-read object behind would keep an object whose section never closed.
      if (object_) Discard();
      throw EMapError(kCorrupted);
    }
  }

  // Forgets the object being read (a failed import).
  void Discard() {
    // Unlinks and destroys only the object whose section is still open; finished objects stay.
    if (!object_) return;
    Forget(object_);
    object_->Destroy();
    object_ = nullptr;
  }

  int objects = 0;
  std::vector<TMapLayer*> layers;

private:
  [[noreturn]] static void Corrupted() { throw EMapError(kCorrupted); }

  // Any non-integer value fails the whole import.
  static int64_t Int(std::string_view v) {
    const std::optional<int64_t> i = TryStrToInt(v);
    if (!i) Corrupted();
    return *i;
  }

  void Open(const std::string& name) {
    // Each Layer section makes a new layer named uniquely after the file; a later Description
    // renames it.
    if (name == "layer") {
      layer_ = group_.AddLayer(UniqueLayerName(manager_, fileName_));
      layers.push_back(layer_);
    } else if (name == "object") {
      // An object section inside another would leave the outer object unjudged.
      if (object_) Corrupted();
      text_.clear();
    }
  }

  void Close(const std::string& name) {
    // An object is kept and counted only if IsValid holds on close; otherwise it is unlinked and
    // destroyed here.
    if (name == "object") {
      if (object_) {
        if (object_->IsValid()) {
          ++objects;
        } else {
          Forget(object_);
          object_->Destroy();
        }
      }
      object_ = nullptr;
    } else if (name == "layer") {
      // Waypoint linking runs on the finished layer, after all its Old_ID pairs are made.
      if (layer_) LinkWaypoints(*layer_);
      layer_ = nullptr;
    }
  }

  // Before a discarded object goes: nothing waits for it, and a partner it was linked with
  // keeps no link to it.
  void Forget(TMapObject* o) {
    // Only points and labels carry links.
    const bool linkable = o->ObjectType() == otPoint || o->ObjectType() == otLabel;
    if (linkable && o->ExtraID() > 0 && o->RawObjectID() > 0) {
      if (TMapObject* partner = manager_.FindObject(o->ExtraID()); partner && partner->ExtraID() == o->RawObjectID())
        partner->SetExtraID(0);
      o->SetExtraID(0);  // destroying a point takes its linked label with it: the label stays
    }
    // Any waiting entry for o is dropped, so a later Old_ID cannot link to a destroyed object.
    for (auto* waiting : {&waiting_, &waitingLabels_})
      for (auto it = waiting->begin(); it != waiting->end();)
        it = it->second == o ? waiting->erase(it) : std::next(it);
  }

  // Links the object being read with the partner that named its old identifier, if any.
  // A link joins two objects that have none yet: a file that names a partner twice links
  // the first pair only, so every link goes both ways.
  void LinkWaiting(std::unordered_map<int64_t, TMapObject*>& waiting, int64_t oldID) {
    // Writing a point with Attached_Object=7 puts waiting_[7]; the label whose Old_ID is 7 then
    // finds it, and both get the other's new ObjectID.
    auto it = waiting.find(oldID);
    if (it == waiting.end()) return;
    if (it->second->ExtraID() > 0 || object_->ExtraID() > 0) {
      waiting.erase(it);
      return;
    }
    it->second->SetExtraID(object_->ObjectID());
    object_->SetExtraID(it->second->ObjectID());
    waiting.erase(it);
  }

  // Waypoints without a label take the first free label of the layer within 10 m.
  void LinkWaypoints(TMapLayer& layer) {
    // Every unlinked waypoint scans all labels of the layer, taking the first unlinked one under
    // 10 in GroundDistance for the map's system; both sides are set, so a label is taken once.
    const int system = map_.CoordSystem();
    for (TMapObject* p : layer.Objects()) {
      if (p->ObjectType() != otPoint || p->Tag() != WaypointTag || p->ExtraID() > 0 || p->PointCount() < 1) continue;
      const TMapXY a{p->Point(0).X, p->Point(0).Y};
      for (TMapObject* l : layer.Objects()) {
        if (l->ObjectType() != otLabel || l->ExtraID() > 0 || l->PointCount() < 1) continue;
        const TMapXY b{l->Point(0).X, l->Point(0).Y};
        if (GroundDistance(system, a, b) < 10) {
          p->SetExtraID(l->ObjectID());
          l->SetExtraID(p->ObjectID());
          break;
        }
      }
    }
  }

  void SetStyle(const std::function<void(TMapStyle&)>& change) {
    // The style is copied, changed and set back whole, as each key changes one field.
    TMapStyle s = object_->Style();
    change(s);
    object_->SetStyle(s);
  }

  void Key(const std::string& section, const std::string& key, std::string_view value) {
    if (section == "layer") {
      if (key == "description") {
        // A Description before any Layer section is corruption; the rename keeps the name unique,
        // leaving the layer itself out of the check.
        if (!layer_) Corrupted();
        layer_->SetName(UniqueLayerName(manager_, DecodeCp1252(QByteArrayView(value.data(), qsizetype(value.size()))), layer_));
      } else if (key == "datum") {
        const TMapCoordSystem system = CoordSystemFromName(QString::fromLatin1(value.data(), qsizetype(value.size())));
        // A datum other than the map's stops the import; positions are never converted.
        if (system != map_.CoordSystem())
          throw EMapError(QStringLiteral("Differing coordinate systems - Import:") + CoordSystemName(system) +
                          QStringLiteral(" to Current:") + map_.CoordSystemName());
      }
      return;
    }
    if (section == "object") {
      if (key == "type") {
        // Type opens the object, so it must come inside a layer with no other object open.
        if (!layer_ || object_) Corrupted();
        object_ = TMapObject::Create(layer_, ObjectTypeFromName(QString::fromLatin1(value.data(), qsizetype(value.size()))));
        // The writer leaves these keys out when they are 0, so a key that is missing means 0,
        // whatever the layer's default style says (its line width is 1).
        SetStyle([](TMapStyle& s) {
          s.LineColor = 0;
          s.LineWidth = 0;
          s.LineStyle = 0;
          s.FontStyle = 0;
          s.FontEscapement = 0;
          s.FontOrientation = 0;
        });
        return;
      }
      // Any other object key before Type is corruption.
      if (!object_) Corrupted();
      const int32_t type = object_->ObjectType();
      if (key == "tag") {
        object_->SetTag(int32_t(Int(value)));
      } else if (key == "label") {
        // The text waits for the first point; vertical tabs become line breaks again.
        text_ = DecodeCp1252(QByteArrayView(value.data(), qsizetype(value.size()))).replace(QLatin1Char('\v'), QLatin1Char('\n'));
      } else if (key == "attached_object") {
        // A pair links whichever of its two objects comes first in the file.
        if (type == otPoint) waiting_[Int(value)] = object_;
        if (type == otLabel) waitingLabels_[Int(value)] = object_;
      } else if (key == "old_id") {
        // Old_ID is matched against objects of the other kind waiting for it.
        if (type == otLabel) LinkWaiting(waiting_, Int(value));
        if (type == otPoint) LinkWaiting(waitingLabels_, Int(value));
      } else if (key == "linecolor") {
        // Each numeric key parses as a 64-bit integer and is cut to its field by cast: LineColor
        // -16777216 becomes 0xFF000000.
        const auto v = Int(value);
        SetStyle([&](TMapStyle& s) { s.LineColor = uint32_t(v); });
      } else if (key == "linewidth") {
        const auto v = Int(value);
        SetStyle([&](TMapStyle& s) { s.LineWidth = uint16_t(v); });
      } else if (key == "linestyle") {
        const auto v = Int(value);
        SetStyle([&](TMapStyle& s) { s.LineStyle = uint8_t(v); });
      } else if (key == "fillcolor") {
        const auto v = Int(value);
        SetStyle([&](TMapStyle& s) { s.FillColor = uint32_t(v); });
      } else if (key == "fillstyle") {
        const auto v = Int(value);
        SetStyle([&](TMapStyle& s) { s.FillStyle = uint8_t(v); });
      } else if (key == "fontcolor") {
        const auto v = Int(value);
        SetStyle([&](TMapStyle& s) { s.FontColor = uint32_t(v); });
      } else if (key == "fontheight") {
        const auto v = Int(value);
        SetStyle([&](TMapStyle& s) { s.FontHeight = int32_t(v); });
      } else if (key == "fontescapement") {
        const auto v = Int(value);
        SetStyle([&](TMapStyle& s) { s.FontEscapement = int32_t(v); });
      } else if (key == "fontorientation") {
        const auto v = Int(value);
        SetStyle([&](TMapStyle& s) { s.FontOrientation = int32_t(v); });
      } else if (key == "fontunits") {
        const auto v = Int(value);
        SetStyle([&](TMapStyle& s) { s.FontUnits = uint8_t(v); });
      } else if (key == "fillchar") {
        // A three-character value gives its middle character, as in 'x'; any other gives its
        // first; an empty value gives 'M'.
        std::string_view c = value.size() == 3 ? value.substr(1, 1) : value;
        const char ch = c.empty() ? 'M' : c.front();
        SetStyle([&](TMapStyle& s) { s.FillChar = ch; });
      } else if (key == "fontname") {
        // The font name becomes the manager's font ID.
        const int32_t id = manager_.FontIDOf(DecodeCp1252(QByteArrayView(value.data(), qsizetype(value.size()))));
        SetStyle([&](TMapStyle& s) { s.FontID = id; });
      } else if (key == "fontstyle") {
        uint8_t bits = 0;
        // Letters are found anywhere in the value and only in upper case.
        if (value.find('B') != std::string_view::npos) bits |= fsBold;
        if (value.find('I') != std::string_view::npos) bits |= fsItalic;
        if (value.find('U') != std::string_view::npos) bits |= fsUnderline;
        SetStyle([&](TMapStyle& s) { s.FontStyle = bits; });
      }
      return;
    }
    if (section == "points" && key == "xyz") {
      if (!object_) Corrupted();
      double v[3];
      int n = 0;
      size_t start = 0;
      // "1.5,2,3" gives {1.5, 2, 3}; a fourth part or an unreadable number is corruption, and
      // "1,2" fails the count after the loop.
      for (;;) {
        const size_t comma = value.find(',', start);
        const std::string_view part = value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (n == 3) Corrupted();
        const std::optional<double> d = TryStrToFloat(part);
        if (!d) Corrupted();
        v[n++] = *d;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      if (n != 3) Corrupted();
      const int32_t type = object_->ObjectType();
      if (type == otLabel || type == otNote) {
        // A label takes one point only; the text goes on the first point, so later points of a
        // note have none.
        if (type == otLabel && object_->PointCount() > 0) Corrupted();
        TMapPointText p;
        p.X = v[0], p.Y = v[1], p.Z = v[2];
        if (object_->PointCount() == 0) p.Text = text_;
        object_->AddPoint(p);
      } else {
        object_->AddPoint(v[0], v[1], v[2]);
      }
    }
  }

  TMap& map_;
  TMapManager& manager_;
  TMapLayerGroup& group_;
  QString fileName_;
  UserPrompts& ask_;
  // Lower-cased names of the open sections, innermost last.
  std::vector<std::string> sections_;
  // The section name waiting for its "{".
  std::string pending_;
  bool keysOn_ = false;
  TMapLayer* layer_ = nullptr;
  TMapObject* object_ = nullptr;
  QString text_;
  std::unordered_map<int64_t, TMapObject*> waiting_;  // attached-object ID -> the Point waiting for it
  std::unordered_map<int64_t, TMapObject*> waitingLabels_;  // the same for Labels before their Point
};

}  // namespace

ImportSummary TvxImporter::read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress& progress) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  TMap& map = *into.map;
  // The whole file is read at once and split at LF by hand.
  const QByteArray data = ReadWholeFile(path);
  const std::string_view all(data.constData(), size_t(data.size()));
  size_t end = all.find('\n');
  // After trimming, the first line must be "$TrevanixExport" in any case and of that exact length:
  // "$TrevanixExport2" is refused.
  if (!StartsWithNoCase(Trim(all.substr(0, end)), "$trevanixexport") ||
      Trim(all.substr(0, end)).size() != std::string_view("$TrevanixExport").size())
    throw EMapError(QStringLiteral("Not a Trevanix import/export file"));

  const QString fileName = QFileInfo(path).fileName();
  QString groupName = into.groupName.isEmpty() ? UniqueGroupName(*map.Manager(), fileName) : into.groupName;
  // An existing group name is refused before anything is created.
  if (map.FindLayerGroupByName(groupName))
    throw EMapError(QStringLiteral("A layer group \"%1\" already exists").arg(groupName));
  TMapLayerGroup* group = map.AddLayerGroup(groupName);

  TvxReader reader(map, *group, fileName, ask);
  // Starts at 1 for the header, so the count names the line the reader was on when an error came.
  int lineNo = 1;
  try {
    RunWithProgress(progress, QStringLiteral("Importing ") + fileName, QString(), int64_t(all.size()),
                    QStringLiteral("Import"), [&](ProgressStep& step) {
      size_t at = end == std::string_view::npos ? all.size() : end + 1;
      while (at < all.size()) {
        ++lineNo;
        size_t next = all.find('\n', at);
        if (next == std::string_view::npos) next = all.size();
        reader.Line(Trim(all.substr(at, next - at)));
        at = next + 1;
        // Progress goes by byte offset, once every 1024 lines.
        if ((lineNo & 1023) == 0) step.report(int64_t(at));
      }
      reader.Finish();
    });
  } catch (const SilentAbort&) {
    reader.Discard();
    throw;
  } catch (const Exception& e) {
    reader.Discard();
    throw EMapError(e.message() + QStringLiteral(", on line #%1").arg(lineNo));
  }
  ImportSummary summary;
  summary.layers = reader.layers;
  summary.objects = reader.objects;
  // Run only over the layers this import made.
  SettleImportedBounds(summary.layers);
  summary.message = Format("Imported %d objects into %d layers from %s", {reader.objects, int64_t(summary.layers.size()), path});
  return summary;
}

}  // namespace trevanix
