/*
 * Reads two field-data text formats into map layers. SoilTrax files are scanned for "$"
 * directives: "$paddock:" sets a name that later layers carry, and "$operation:" opens a section
 * that runs to "$endlayer:". In a section, waypoint and sample rows become points, and boundary
 * rows gather MGA94 vertices until a "+" line closes them into a polygon or line with a label.
 * Fugro files are read whole first, so the grid question is asked at most once; the extension then
 * picks a single track, labelled points or labelled polygons. Both readers count positions outside
 * the valid range into the message and settle bounds last.
 */
#include "formats/FieldFormat.h"

#include "base/Errors.h"
#include "base/Numbers.h"
#include "base/SplitDelimited.h"
#include "geo/CoordSystems.h"
#include "store/model/MapManager.h"
#include "store/model/StandardLayers.h"

#include <QDate>
#include <QFileInfo>
#include <cmath>

namespace trevanix {

namespace {

// Yields field i as a finite number, else the fallback; an index past the end also gives the
// fallback. For example, f = {"a", "1.5"} gives 1.5 for i = 1 and the fallback for i = 0 or i = 3.
double NumberOr(const QStringList& f, qsizetype i, double fallback) {
  if (i >= f.size()) return fallback;
  const std::optional<double> d = TryStrToFloat(f[i]);
  return d && std::isfinite(*d) ? *d : fallback;
}

// Reuses a group of that name when the map has one, so repeated imports share it.
TMapLayerGroup* GroupOf(TMap& map, const QString& name) {
  TMapLayerGroup* g = map.FindLayerGroupByName(name);
  return g ? g : map.AddLayerGroup(name);
}

// Counts the object only when it is valid; an invalid one is destroyed, so it does not stay on its
// layer. A null object gives false and counts nothing.
bool Keep(TMapObject* o, int& objects) {
  if (!o) return false;
  if (o->IsValid()) {
    ++objects;
    return true;
  }
  o->Destroy();
  return false;
}

// The completion text, naming the layer the caller passes (the last one made).
QString ReadyText(const QString& layer) {
  return QStringLiteral(
             "Data imported into layer \"%1\"\n\nThe Labels have been set to a default height of 12 points.\n\nYou may "
             "adjust these label objects style to suit your needs via the Drawing ToolBar.")
      .arg(layer);
}

}  // namespace

// ---- SoilTrax -----------------------------------------------------------------------------------

ImportSummary SoilTraxImporter::read(const QString& path, ImportTarget& into, UserPrompts&, Progress&) {
  // Nothing is read without a map to import into.
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  TMap& map = *into.map;
  TMapManager& manager = *map.Manager();
  const QStringList lines = ReadFileLines(path);
  // An empty target name falls back to "SoilTrax".
  const QString groupName = into.groupName.isEmpty() ? QStringLiteral("SoilTrax") : into.groupName;
  // Made on first need by newLayer, so a file with no operation sections adds no group.
  TMapLayerGroup* group = nullptr;
  ImportSummary s;
  QString paddock;
  int outside = 0;
  // A zone outside 1 to 60 is refused without adding to outside, so boundary rows without a zone
  // are not reported. Other refusals come from the conversion and are counted.
  auto place = [&](int system, int zone, double x, double y, TMapPoint& p) {
    QString why;
    if (system == mcMGA94 && (zone < 1 || zone > 60)) return false;
    if (FileToMap(system, zone, map).convert(x, y, p, why)) return true;
    ++outside;
    return false;
  };
  // With byName, an existing layer of that name is reused (the samples layer of the year).
  // Otherwise the name is made unique across the manager, so each section gets a layer of its own.
  // Each layer enters s.layers once.
  auto newLayer = [&](const QString& name, bool byName) {
    if (!group) group = GroupOf(map, groupName);
    TMapLayer* l = byName ? group->FindLayerByName(name) : nullptr;
    if (!l) l = group->AddLayer(byName ? name : UniqueLayerName(manager, name));
    l->SetVisible(true);
    if (std::find(s.layers.begin(), s.layers.end(), l) == s.layers.end()) s.layers.push_back(l);
    return l;
  };
  QStringList f;
  // Caps the count so the line index fits an int.
  const int kLines = int(std::min<qsizetype>(lines.size(), 100000000));
  for (int i = 0; i < kLines; ++i) {
    SplitDelimited(lines[i], f, true, true);
    // Outside a section, only lines whose first field starts with "$" matter.
    if (f.isEmpty() || !f[0].startsWith(QLatin1Char('$'))) continue;
    const QString directive = f[0].toLower();
    // The paddock name is the line's last field. A bare "$paddock:" takes its name from a
    // following "$paddockid:" line and consumes that line. Otherwise the paddock is left
    // unchanged.
    if (directive == QLatin1String("$paddock:")) {
      if (f.size() > 1) {
        paddock = f.last();
      } else if (i + 1 < kLines) {
        QStringList g;
        SplitDelimited(lines[i + 1], g, true, true);
        if (!g.isEmpty() && g[0].toLower() == QLatin1String("$paddockid:")) {
          paddock = QStringLiteral("Paddock ID: ") + (g.size() > 1 ? g.last() : QString());
          ++i;
        }
      }
      continue;
    }
    // Directives other than these two are passed over.
    if (directive != QLatin1String("$operation:")) continue;
    enum { None, Waypoints, Samples, Boundaries } kind = None;
    // The operation may be written with blanks ("soil sample"): the fields after the directive
    // are tried one by one and also joined.
    QStringList names = f.mid(1);
    // The first candidate that matches decides the kind; later fields are not tried.
    names << f.mid(1).join(QLatin1Char(' '));
    for (const QString& n0 : names) {
      const QString n = n0.toLower();
      if (n == QLatin1String("waypoint") || n == QLatin1String("waypoints"))
        kind = Waypoints;
      else if (n == QLatin1String("boundary") || n == QLatin1String("boundaries"))
        kind = Boundaries;
      else if (n == QLatin1String("soil sample") || n == QLatin1String("soil samples") ||
               n == QLatin1String("soilsample") || n == QLatin1String("soilsamples") ||
               n == QLatin1String("soilsampling") || n == QLatin1String("soil sampling"))
        kind = Samples;
      if (kind != None) break;
    }
    // An unknown operation gets no layer, and its rows are skipped until "$endlayer:".
    TMapLayer* layer = nullptr;
    if (kind == Waypoints) layer = newLayer(paddock + QStringLiteral(" Waypoints"), false);
    if (kind == Samples) layer = newLayer(QString::number(QDate::currentDate().year()), true);
    if (kind == Boundaries) layer = newLayer(paddock + QStringLiteral(" Boundaries"), false);
    // Vertices that no "+" line closes are dropped when the section ends.
    std::vector<TMapPoint> collected;
    // Advances the shared index, so the outer loop resumes after "$endlayer:". Without that line,
    // the section runs to the end of the file.
    for (++i; i < kLines; ++i) {
      SplitDelimited(lines[i], f, false, true);
      if (f.isEmpty()) continue;
      if (f[0].toLower() == QLatin1String("$endlayer:")) break;
      // Other "$" lines, including a new "$operation:", are ignored until "$endlayer:".
      if (f[0].startsWith(QLatin1Char('$')) || kind == None) continue;
      if (kind == Waypoints || kind == Samples) {
        const bool wp = kind == Waypoints;
        // The sentinel marks a field that is absent or does not read, and such rows are skipped.
        const double missing = wp ? 200 : -9999;
        // Waypoints hold latitude and longitude in fields 1 and 2, samples in fields 6 and 7. The
        // label is field 0 or field 3, and f.value gives an empty label when that field is absent.
        const double lat = NumberOr(f, wp ? 1 : 6, missing), lon = NumberOr(f, wp ? 2 : 7, missing);
        if (lat == missing || lon == missing) continue;
        TMapPoint p;
        if (!place(mcWGS84, 0, lon, lat, p)) continue;
        Keep(TMapObject::CreatePoint(layer, p.X, p.Y, 0, 0xFF0000, f.value(wp ? 0 : 3), 0x000000, 12, fuPoints),
             s.objects);
      } else if (f[0].startsWith(QLatin1Char('+'))) {
        // Field 1 "1" closes a polygon and "0" a line. Any other value, or no gathered vertex,
        // makes nothing, but the vertices are still cleared below.
        if (f.size() >= 2 && !collected.empty() && (f[1] == QLatin1String("0") || f[1] == QLatin1String("1"))) {
          TMapObject* o = TMapObject::Create(layer, f[1] == QLatin1String("1") ? otPolygon : otLine);
          TMapStyle st = manager.DefaultStyle();
          st.FillChar = ' ';
          st.FillStyle = 12;
          o->SetStyle(st);
          o->AddPoints(collected);
          // The label is made only when the object is kept. It sits on the first vertex, with the
          // fields after field 1 joined by spaces.
          if (Keep(o, s.objects)) {
            TMapObject* label = TMapObject::Create(layer, otLabel);
            TMapPointText t;
            t.X = collected.front().X;
            t.Y = collected.front().Y;
            t.Text = QStringList(f.mid(2)).join(QLatin1Char(' '));
            label->AddPoint(t);
            Keep(label, s.objects);
          }
        }
        collected.clear();
      } else {
        // Easting, northing and zone come from fields 1 to 3, with -1 as the sentinel. A missing
        // zone stays -1, which place refuses.
        const double e = NumberOr(f, 1, -1), n = NumberOr(f, 2, -1), z = NumberOr(f, 3, -1);
        if (e == -1 || n == -1) continue;
        TMapPoint p;
        // Clamping keeps the value inside int range before truncation; a zone above 60 is then
        // refused by place.
        if (place(mcMGA94, TruncInt(std::clamp(z, -1.0, 100.0)), e, n, p)) collected.push_back(p);
      }
    }
  }
  // Refused objects may have widened the layer bounds, so those bounds are recomputed.
  SettleImportedBounds(s.layers);
  s.message = s.layers.empty() ? QStringLiteral("No data imported.") : ReadyText(s.layers.back()->Name());
  // Appends how many positions failed conversion.
  if (outside) s.message += QStringLiteral("\n%1 positions lie outside the valid range").arg(outside);
  return s;
}

// ---- Fugro --------------------------------------------------------------------------------------

ImportSummary FugroImporter::read(const QString& path, ImportTarget& into, UserPrompts& ask, Progress&) {
  if (!into.map) throw EMapError(QStringLiteral("No map to import into"));
  TMap& map = *into.map;
  // The trimmed, lower-cased suffix with its dot decides the kind of file.
  const QString ext = QStringLiteral(".") + QFileInfo(path).suffix().trimmed().toLower();
  if (ext != QLatin1String(".pts") && ext != QLatin1String(".ope") && ext != QLatin1String(".trk"))
    throw EMapError(QStringLiteral("Unknown Fugro file type - must have extension of .pts / .ope or .trk"));
  const QStringList lines = ReadFileLines(path);
  struct Row {
    QStringList f;
    double x, y, z;
  };
  std::vector<Row> rows;
  bool geographic = true;
  // Splits fields at commas for the rest of this function.
  const ScopedDelimitedSeparator comma(QLatin1Char(','));
  // Starts at 1 to pass over the header line; rows with fewer than three fields are skipped.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QStringList f;
    if (SplitDelimited(lines[i], f, false, true) < 3) continue;
    const std::optional<double> y = TryStrToFloat(f[1]), x = TryStrToFloat(f[2]);
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) continue;
    // A single position beyond ±180/±90 makes the whole file grid, for example an easting of
    // 415000.
    if (std::fabs(*x) > 180 || std::fabs(*y) > 90) geographic = false;
    rows.push_back({f, *x, *y, NumberOr(f, 3, 0)});
  }
  int system = mcWGS84, zone = 0;
  // The grid is asked once for the whole file; a cancel aborts silently.
  if (!geographic) {
    const std::optional<std::pair<int, int>> grid = AskGridSystem(into, ask, map);
    if (!grid) throw SilentAbort();
    system = grid->first, zone = grid->second;
  }
  const FileToMap toMap(system, zone, map);
  // An existing "Standard Farm Layers" group takes precedence over the target or default group
  // name.
  TMapLayerGroup* group = map.FindLayerGroupByName(QStringLiteral("Standard Farm Layers"));
  if (!group) group = GroupOf(map, into.groupName.isEmpty() ? QStringLiteral("Fugro") : into.groupName);
  ImportSummary s;
  auto layer = [&](const QString& name) {
    TMapLayer* l = group->FindLayerByName(name);
    if (!l) l = group->AddLayer(name);
    l->SetVisible(true);
    if (std::find(s.layers.begin(), s.layers.end(), l) == s.layers.end()) s.layers.push_back(l);
    return l;
  };
  // Gives the text between the first and second ";" when the field has at least two, for example
  // "A;Paddock 3;x" gives "Paddock 3". With fewer separators it gives the whole field or nothing.
  auto between = [](const QString& field, bool wholeWhenShort) {
    const QStringList parts = field.split(QLatin1Char(';'));
    if (parts.size() >= 3) return parts[1];  // two ';' at least
    return wholeWhenShort ? field : QString();
  };
  int outside = 0;
  TMapObject* current = nullptr;
  QString pendingLabel;
  TMapLayer* main = layer(ext == QLatin1String(".ope")   ? QStringLiteral("Polygon Areas")
                          : ext == QLatin1String(".pts") ? QStringLiteral("Points")
                                                         : QStringLiteral("Tracking"));
  // Keeps the open polygon. When it is kept and a label is pending, a label goes on the "Polygon
  // Labels" layer at its first vertex, and the label's id is stored on the polygon. The open
  // object is reset whether or not it was kept.
  auto finishPolygon = [&] {
    if (current && Keep(current, s.objects) && !pendingLabel.isEmpty()) {
      TMapObject* label = TMapObject::Create(layer(QStringLiteral("Polygon Labels")), otLabel);
      TMapPointText t;
      t.X = current->Points()[0].X;
      t.Y = current->Points()[0].Y;
      t.Text = pendingLabel;
      label->AddPoint(t);
      if (Keep(label, s.objects)) current->SetExtraID(label->ObjectID());
    }
    current = nullptr;
  };
  for (const Row& r : rows) {
    TMapPoint p;
    QString why;
    const bool placed = toMap.convert(r.x, r.y, p, why);
    // Failed conversions are counted for all three kinds.
    if (!placed) ++outside;
    if (ext == QLatin1String(".trk")) {
      if (!placed) continue;
      // Every placed row of a track file joins one line.
      if (!current) current = TMapObject::Create(main, otLine);
      current->AddPoint(p.X, p.Y, r.z);
    } else if (ext == QLatin1String(".pts")) {
      if (!placed) continue;
      Keep(TMapObject::CreatePoint(main, p.X, p.Y, r.z, 0x0000FF, r.f.size() > 4 ? between(r.f[4], false) : QString(),
                                   0x000000, 12, fuPoints),
           s.objects);
    } else {
      // A row whose field 0 is "0" starts a new polygon. Its label is read even when this row's
      // own position fails.
      if (r.f[0] == QLatin1String("0")) {
        finishPolygon();
        pendingLabel = r.f.size() > 5 ? between(r.f[5], true) : QString();
      }
      if (!placed) continue;
      if (!current) current = TMapObject::Create(main, otPolygon);
      current->AddPoint(p.X, p.Y, r.z);
    }
  }
  // The last polygon, or the single track, is completed after the loop.
  if (ext == QLatin1String(".ope"))
    finishPolygon();
  else if (current)
    Keep(current, s.objects);
  SettleImportedBounds(s.layers);
  s.message = ReadyText(main->Name());
  if (outside) s.message += QStringLiteral("\n%1 positions lie outside the valid range").arg(outside);
  return s;
}

}  // namespace trevanix
