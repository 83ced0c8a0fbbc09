#pragma once
// Shared pieces of the exchange-format tests: a map manager without a database, GDAL's tools
// as the independent producer and reader of shapefiles, and expectations read straight from
// the GeoJSON sources of the fixtures.

#include "ToolRun.h"
#include "base/Errors.h"
#include "base/Progress.h"
#include "base/UserPrompts.h"
#include "store/model/MapManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trevanix::test {

inline QString FixturePath(const QString& name) { return QStringLiteral(TREVANIX_TEST_DATA "/formats/") + name; }

// Makes dir/<name>.shp (with .shx and .dbf) from a GeoJSON fixture with ogr2ogr; extra
// arguments such as "-dim XYZ" go before the files.
inline QString MakeShapefile(const QDir& dir, const QString& geojson, const QString& name,
                             const QStringList& extra = {}) {
  const QString out = dir.filePath(name + QStringLiteral(".shp"));
  QStringList args{QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), QStringLiteral("-lco"),
                   QStringLiteral("ENCODING=CP1252")};
  args << extra << out << FixturePath(geojson);
  const ToolRun r = RunTool(QStringLiteral("ogr2ogr"), args);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  return out;
}

#ifdef TREVANIX_CLI
// Runs the built trevanix-cli on the database, with configuration and data folders of its own
// inside dir.
inline ToolRun RunCli(const QDir& dir, const QString& db, const QStringList& args) {
  return RunCli(QStringList{"--db", db} + args, ToolOptions().Env(HomeEnvironment(dir.path())));
}
#endif

// Positions converted by PROJ between longitude and latitude and a UTM-style grid of the
// southern hemisphere on the GRS80 ellipsoid (MGA94 zone `zone`): toGrid, or back.
inline std::vector<TMapXY> Cs2cs(const std::vector<TMapXY>& pts, bool toGrid, int zone) {
  const QStringList geographic{"+proj=longlat", "+ellps=GRS80"};
  const QStringList grid{"+proj=utm", QStringLiteral("+zone=%1").arg(zone), "+south", "+ellps=GRS80"};
  QProcess p;
  p.start("cs2cs", QStringList{"-f", "%.10f"} + (toGrid ? geographic : grid) + QStringList{"+to"} +
                       (toGrid ? grid : geographic));
  for (const TMapXY& q : pts) p.write(QStringLiteral("%1 %2\n").arg(q.X, 0, 'f', 12).arg(q.Y, 0, 'f', 12).toLatin1());
  p.closeWriteChannel();
  p.waitForFinished(30000);
  std::vector<TMapXY> out;
  for (const QString& line : QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.simplified().split(' ');
    out.push_back({f.value(0).toDouble(), f.value(1).toDouble()});
  }
  EXPECT_EQ(out.size(), pts.size()) << "cs2cs gave " << out.size() << " positions";
  return out;
}

// One expected map object: its type and its vertices (a polygon's outline), and a polygon's
// holes.
struct ExpectedObject {
  int32_t type;
  std::vector<TMapXY> points;
  std::vector<std::vector<TMapXY>> holes = {};
};

// The objects an import must make of a GeoJSON source: one Point per point (multipoints too),
// one Line per line part, one Polygon with its holes per polygon part, rings without their
// closing point.
inline std::vector<ExpectedObject> ExpectedFromGeoJson(const QString& geojson) {
  QFile f(FixturePath(geojson));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonArray features = QJsonDocument::fromJson(f.readAll()).object().value("features").toArray();
  std::vector<ExpectedObject> out;
  auto xy = [](const QJsonValue& v) { return TMapXY{v.toArray()[0].toDouble(), v.toArray()[1].toDouble()}; };
  auto path = [&](const QJsonArray& a, bool ring) {
    std::vector<TMapXY> pts;
    for (const QJsonValue& v : a) pts.push_back(xy(v));
    if (ring && pts.size() > 1 && pts.front().X == pts.back().X && pts.front().Y == pts.back().Y) pts.pop_back();
    return pts;
  };
  for (const QJsonValue& fv : features) {
    const QJsonObject g = fv.toObject().value("geometry").toObject();
    const QString type = g.value("type").toString();
    const QJsonArray c = g.value("coordinates").toArray();
    if (type == "Point") out.push_back({otPoint, {xy(c)}});
    if (type == "MultiPoint")
      for (const QJsonValue& p : c) out.push_back({otPoint, {xy(p)}});
    if (type == "LineString") out.push_back({otLine, path(c, false)});
    if (type == "MultiLineString")
      for (const QJsonValue& l : c) out.push_back({otLine, path(l.toArray(), false)});
    auto polygon = [&](const QJsonArray& rings) {
      ExpectedObject o{otPolygon, path(rings[0].toArray(), true)};
      for (qsizetype r = 1; r < rings.size(); ++r) o.holes.push_back(path(rings[r].toArray(), true));
      out.push_back(o);
    };
    if (type == "Polygon") polygon(c);
    if (type == "MultiPolygon")
      for (const QJsonValue& p : c) polygon(p.toArray());
  }
  return out;
}

// A ring's vertices in either direction and from any start compare equal to the expected ring
// (shapefile writers may reorient rings).
inline bool SameRing(std::vector<TMapXY> a, const std::vector<TMapXY>& b, double tol) {
  if (a.size() != b.size()) return false;
  auto near = [&](const TMapXY& p, const TMapXY& q) {
    return std::abs(p.X - q.X) <= tol && std::abs(p.Y - q.Y) <= tol;
  };
  for (int dir = 0; dir < 2; ++dir) {
    for (size_t shift = 0; shift < a.size(); ++shift) {
      bool all = true;
      for (size_t i = 0; i < a.size() && all; ++i) all = near(a[(i + shift) % a.size()], b[i]);
      if (all) return true;
    }
    std::reverse(a.begin(), a.end());
  }
  return false;
}

inline std::vector<TMapXY> PointsOf(TMapObject& o) {
  std::vector<TMapXY> out;
  for (const TMapPoint& p : o.Points()) out.push_back({p.X, p.Y});
  return out;
}

// The vertices of one ring of a polygon.
inline std::vector<TMapXY> RingOf(TMapObject& o, int ring) {
  const auto [first, end] = o.RingRange(ring);
  const std::vector<TMapXY> all = PointsOf(o);
  return {all.begin() + first, all.begin() + end};
}

inline std::string Describe(const std::vector<TMapXY>& pts) {
  std::string s;
  for (const TMapXY& p : pts) s += "(" + std::to_string(p.X) + " " + std::to_string(p.Y) + ")";
  return s;
}

// A manager without a database, with scripted prompts.
struct FormatsFixture : ::testing::Test {
  QTemporaryDir tmp;
  QDir dir{tmp.path()};
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  NullProgress progress;
  TMapManager manager;
  TMap* map = nullptr;

  FormatsFixture() {
    manager.UseDatabase = false;
    map = TMap::Create(manager);
    map->Description = QStringLiteral("Test farm");
  }

  // Every object of the layers, in order.
  static std::vector<TMapObject*> objectsOf(const std::vector<TMapLayer*>& layers) {
    std::vector<TMapObject*> out;
    for (TMapLayer* l : layers)
      for (TMapObject* o : l->Objects()) out.push_back(o);
    return out;
  }
};

}  // namespace trevanix::test
