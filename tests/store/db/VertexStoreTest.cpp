// How plain vertices and object bounds are stored: the packed vertex rows and their checks,
// the one-time conversion of databases that keep a row per vertex, and the spatial index.
#include "DbTestSupport.h"
#include "store/db/SpatialIndex.h"
#include "store/db/VertexBlob.h"

#include <QFile>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <sqlite3.h>

namespace trevanix::test {
namespace {

// Fixture helpers that save vertices through the map classes and then read them back from the
// database file, not from memory.
struct VertexStore : DbFixture {
  // A map with one layer of lines, each with its own vertices; returns the object ids.
  std::vector<int32_t> SaveLines(const std::vector<std::vector<TMapPoint>>& lines, int32_t* mapID) {
    // Builds a map with one group "G" and one layer "Lines", holding one line object per inner
    // vector. The ids are read before Save and are later used to find the objects after a reopen,
    // so the test relies on them being final when the objects are created.
    TMap* map = TMap::Create(*manager);
    map->Description = "Packed";
    TMapLayer* layer = map->AddLayerGroup("G")->AddLayer("Lines");
    std::vector<int32_t> ids;
    for (const auto& points : lines) {
      TMapObject* o = TMapObject::Create(layer, otLine);
      for (const TMapPoint& p : points) o->AddPoint(p.X, p.Y, p.Z);
      ids.push_back(o->ObjectID());
    }
    map->Save();
    *mapID = map->MapID();
    return ids;
  }
  TMapObject* ReadBack(int32_t mapID, int32_t objectID) {
    // Reopen comes first, so the layer and the object are built from the stored rows. A missing
    // object comes back as null, which the callers assert against.
    Reopen();
    TMapLayer* layer = manager->GetMap(mapID)->FindLayerByName("Lines");
    layer->EnsureLoaded();
    return layer->FindObject(objectID);
  }
};

// Compares the raw eight bytes, so -0.0 differs from 0.0 and a NaN matches itself. The == operator
// gets both of these wrong for a bit-exact check.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Damages the first object's stored row in one way at a time and restores it after each case. The
// second object stays sound and acts as the partner in a batch read.
TEST_F(VertexStore, DamagedPackedRowsAreClearErrorsNamingTheObject) {
  int32_t mapID = 0;
  const std::vector<int32_t> ids = SaveLines({{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {10, 11, 12}}}, &mapID);
  struct Damage {
    const char* what;
    const char* sql;  // ?1 is the object
    const char* message;
  };
  // A sound row here holds a four-byte version and then 24 bytes per vertex. For two vertices that
  // is 4 + 48 = 52 bytes. Cutting it to 40 leaves 36 bytes after the header, which is not a
  // multiple of 24. The layout-2 cases write the version, then a four-byte ring count, then the
  // ring starts, and keep the old vertex bytes after them.
  const Damage cases[] = {
      {"cut short", "UPDATE Points3d SET Vertices=substr(Vertices, 1, 40) WHERE ObjectID=?1",
       "not a whole number of vertices"},
      {"count too large", "UPDATE Points3d SET PointCount=3 WHERE ObjectID=?1",
       "the count says 3 vertices, the data holds 2"},
      {"count too small", "UPDATE Points3d SET PointCount=1 WHERE ObjectID=?1",
       "the count says 1 vertices, the data holds 2"},
      {"negative count", "UPDATE Points3d SET PointCount=-2 WHERE ObjectID=?1", "vertex count -2"},
      {"unknown version", "UPDATE Points3d SET Vertices=X'03000000' || substr(Vertices, 5) WHERE ObjectID=?1",
       "unknown layout version 3"},
      // Layout 2 keeps ring starts before the vertices.
      {"no rings", "UPDATE Points3d SET Vertices=X'0200000000000000' || substr(Vertices, 5) WHERE ObjectID=?1",
       "0 rings"},
      {"ring count past the end",
       "UPDATE Points3d SET Vertices=X'02000000FFFFFFFF' || substr(Vertices, 5) WHERE ObjectID=?1", "4294967295 rings"},
      {"ring start past the vertices",
       "UPDATE Points3d SET Vertices=X'020000000100000002000000' || substr(Vertices, 5) WHERE ObjectID=?1",
       "a ring starts at vertex 2 of 2"},
      {"ring at the start",
       "UPDATE Points3d SET Vertices=X'020000000100000000000000' || substr(Vertices, 5) WHERE ObjectID=?1",
       "a ring starts at vertex 0 of 2"},
      {"no header", "UPDATE Points3d SET Vertices=X'01' WHERE ObjectID=?1", "1 bytes, no header"},
      {"text instead of data", "UPDATE Points3d SET Vertices='1,2,3' WHERE ObjectID=?1", "unknown layout version"},
  };
  // The intact bytes are kept so that each case can put the row back before the next one damages
  // it.
  const QVariant good = FetchValue("SELECT Vertices FROM Points3d WHERE ObjectID=?", {ids[0]});
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    ExecSQL(QString::fromLatin1(c.sql), {ids[0]});
    // Every case must report the same prefix with the object's id, and a detail specific to that
    // case.
    const QString expected = QStringLiteral("MapObject #%1 Load failure - stored vertices are damaged").arg(ids[0]);
    // Read on its own...
    TMapObject* o = ReadBack(mapID, ids[0]);
    ASSERT_NE(o, nullptr);
    try {
      o->EnsureLoaded();
      FAIL() << "no error";
    } catch (const EMapError& e) {
      EXPECT_TRUE(e.message().startsWith(expected)) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.message().toStdString();
    }
    // A failed load leaves the object NotLoaded rather than half filled, so a later load can try
    // again.
    EXPECT_EQ(o->LoadState(), TLoadState::NotLoaded);
    // ... and read together with a sound object: the batch fails as a whole, nothing half-read.
    TMapObject* other = manager->FindObject(ids[1]);
    std::vector<TMapObject*> both{other, o};
    EXPECT_THROW(TMapObject::EnsureLoaded(both), EMapError);
    EXPECT_FALSE(o->InMemory());
    EXPECT_FALSE(other->InMemory());
    // The sound object still loads on its own after the failed batch, which shows the failure left
    // nothing behind.
    other->EnsureLoaded();
    EXPECT_EQ(other->PointCount(), 2);
    // Both the count and the bytes are restored, because some cases change only one of the two.
    ExecSQL("UPDATE Points3d SET PointCount=2, Vertices=? WHERE ObjectID=?", {good, ids[0]});
  }
  EXPECT_EQ(ReadBack(mapID, ids[0])->PointCount(), 2);
}

TEST(VertexBlobTest, PackedValuesKeepEveryBitAndTheirRecordForm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The values are ones that arithmetic comparison blurs: a negative zero, a subnormal, the
  // largest double, a NaN, an infinity and the inexact sum 0.1 + 0.2.
  const std::vector<TMapPoint> points = {{-0.0, 1e-310, std::numeric_limits<double>::max()},
                                         {151.123456789012345, -33.987654321098765, nan},
                                         {-std::numeric_limits<double>::infinity(), 0.1 + 0.2, 6100000.125}};
  std::vector<unsigned char> packed;
  PackVertices(points, packed);
  ASSERT_EQ(packed.size(), PackedVertexBytes(3));
  EXPECT_EQ(packed[0], VertexBlobVersion);
  // Little-endian doubles after the header: the first Y (1e-310) starts at byte 12.
  double y0 = 0;
  std::memcpy(&y0, packed.data() + 12, 8);
  EXPECT_TRUE(SameBits(y0, 1e-310));
  std::vector<TMapPoint> back;
  UnpackVertices(9, 3, packed.data(), packed.size(), back);
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(SameBits(back[i].X, points[i].X)) << i;
    EXPECT_TRUE(SameBits(back[i].Y, points[i].Y)) << i;
    EXPECT_TRUE(SameBits(back[i].Z, points[i].Z)) << i;
  }
  // The record form gives one entry per vertex, carrying the object id passed in and the vertex's
  // index as PointID.
  const std::vector<TVertexRecord> records = VertexRecords(9, 3, packed.data(), packed.size());
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].ObjectID, 9);
  EXPECT_EQ(records[2].PointID, 2);
  EXPECT_TRUE(SameBits(records[2].Z, 6100000.125));
  // An object without vertices stores a bare header, or nothing at all.
  PackVertices({}, packed);
  back.clear();
  UnpackVertices(1, 0, packed.data(), packed.size(), back);
  UnpackVertices(1, 0, nullptr, 0, back);
  EXPECT_TRUE(back.empty());
}

// Checks that a polygon with two holes keeps its ring boundaries through save, reload and the
// record form, while a one-ring polygon keeps the older layout.
TEST_F(VertexStore, PolygonsKeepTheirRingsThroughTheDatabaseAndTheRecordForm) {
  TMap* map = TMap::Create(*manager);
  map->Description = "Rings";
  map->SetCoordSystem(mcMGA94);
  TMapLayer* layer = map->AddLayerGroup("G")->AddLayer("Lines");
  TMapObject* holed = TMapObject::Create(layer, otPolygon);
  const std::vector<TMapPoint> outline{{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}};
  const std::vector<TMapPoint> hole1{{10, 10, 0}, {20, 10, 0}, {20, 20, 0}};
  const std::vector<TMapPoint> hole2{{50, 50, 0}, {60, 50, 0}, {60, 60, 0}, {50, 60, 0}};
  holed->AddRing(outline);
  holed->AddRing(hole1);
  holed->AddRing(hole2);
  TMapObject* plain = TMapObject::Create(layer, otPolygon);
  plain->AddRing(outline);
  const int32_t holedID = holed->ObjectID(), plainID = plain->ObjectID();
  map->Save();
  const int32_t mapID = map->MapID();

  // One ring stays in the first layout, byte for byte as before.
  const QByteArray one = FetchValue("SELECT Vertices FROM Points3d WHERE ObjectID=?", {plainID}).toByteArray();
  // A single ring needs no ring table, so its blob is exactly the plain layout for four vertices.
  EXPECT_EQ(one.size(), qsizetype(PackedVertexBytes(4)));
  EXPECT_EQ(one[0], char(VertexBlobVersion));
  const QByteArray three = FetchValue("SELECT Vertices FROM Points3d WHERE ObjectID=?", {holedID}).toByteArray();
  // 4 + 3 + 4 = 11 vertices in 3 rings, stored in the ring layout.
  EXPECT_EQ(three.size(), qsizetype(PackedVertexBytes(11, 3)));
  EXPECT_EQ(three[0], char(VertexBlobRingsVersion));

  const std::vector<TVertexRecord> records = VertexRecords(holedID, 11, three.constData(), size_t(three.size()));
  std::vector<int32_t> ringOf;
  for (const TVertexRecord& r : records) ringOf.push_back(r.Ring);
  // The rings start at vertices 4 and 7, so the first four records belong to ring 0, the next
  // three to ring 1 and the last four to ring 2.
  EXPECT_EQ(ringOf, (std::vector<int32_t>{0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}));

  // Read alone and read in a batch, the rings come back.
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch" : "alone");
    TMapObject* o = ReadBack(mapID, holedID);
    ASSERT_NE(o, nullptr);
    if (batch) {
      // The plain polygon comes first in the batch, so the holed one is read behind an object that
      // has no ring table.
      std::vector<TMapObject*> both{manager->FindObject(plainID), o};
      TMapObject::EnsureLoaded(both);
      EXPECT_EQ(manager->FindObject(plainID)->RingCount(), 1);
    }
    ASSERT_EQ(o->RingCount(), 3);
    // The ranges end one past the ring's last vertex: (4, 7) covers the three points of the first
    // hole.
    EXPECT_EQ(o->RingRange(1), std::make_pair(4, 7));
    EXPECT_EQ(o->RingRange(2), std::make_pair(7, 11));
    // Reading the rings back must not mark the object as changed.
    EXPECT_FALSE(o->Modified());
    // The outline is 100 × 100 = 10000. The triangular hole covers 10 × 10 / 2 = 50 and the square
    // hole 10 × 10 = 100, which leaves 9850.
    EXPECT_NEAR(o->Area(), 10000 - 50 - 100, 1e-9);
  }
}

// The layout of an earlier build: every vertex its own row, keyed by object and vertex number.
QStringList OldDefinition() {
  // Takes the current definition text and rewrites it into the older layout, with X, Y and Z
  // columns and a unique index on object and vertex.
  QFile f(SchemaDirectory() + QStringLiteral("/Mapping.ddf"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(f.readAll()).remove(QLatin1Char('\r'));
  const QString packed = QStringLiteral(
      "Table: Points3d\nObjectID, L, 0, 1\nPointCount, L, 0, 1\nVertices, G, 0, 1\n"
      "Indexes:\nPrimaryKey, ObjectID, P\n");
  // If the current file changes, the replace below would quietly do nothing. This check makes that
  // show up as a failure instead.
  EXPECT_TRUE(text.contains(packed));
  text.replace(packed, QStringLiteral("Table: Points3d\nObjectID, L, 0, 1\nPointID, L, 0, 1\nX, F, 0, 0\nY, F, 0, 0\n"
                                      "Z, F, 0, 0\nIndexes:\nObjectIDPointID, ObjectID;PointID, PU\n"));
  text.replace(QStringLiteral("LayerTypeWidth, LayerID;ObjectType;stLineWidth, "),
               QStringLiteral("LayerID, LayerID, "));
  // The Date line's value is swapped for a fixed one. The span runs from the leading newline up
  // to, but not including, the next one, so the lines around it stay whole.
  const qsizetype at = text.indexOf(QStringLiteral("\nDate: "));
  const qsizetype end = text.indexOf(QLatin1Char('\n'), at + 1);
  text.replace(at, end - at, QStringLiteral("\nDate: 45000"));
  return text.split(QLatin1Char('\n'));
}

TEST(VertexConversion, ADatabaseWithAVertexARowIsPackedOnceKeepingEveryBit) {
  QTemporaryDir dir;
  ScriptedPrompts prompts;
  ScopedPrompts scoped{prompts};
  const QString path = dir.filePath(QStringLiteral("Old.db"));
  // An old database: the earlier layout, a map with one layer, 300 objects of up to 40 vertices
  // (one with none), rows written in no particular order.
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> coord(-1e7, 1e7);
  std::map<int32_t, std::vector<TMapPoint>> objects;
  {
    OpenConnection(QStringLiteral("Old"), path);
    const TSchemaRunResult made = ApplyDefinition(QStringLiteral("Old"), OldDefinition(), false);
    ASSERT_TRUE(made.Failed.isEmpty());
    // The raw handle writes the old-layout rows directly, without going through the map classes,
    // which only know the packed layout.
    sqlite3* db = SqliteHandle(QStringLiteral("Old"));
    ASSERT_EQ(
        sqlite3_exec(db,
                     "BEGIN; INSERT INTO Maps (MapID, Description, CoordSystem) VALUES (1, 'Old', 'MGA94');"
                     "INSERT INTO LayerGroups (LayerGroupID, MapID, Description) VALUES (2, 1, 'G');"
                     "INSERT INTO Layers (LayerID, MapID, LayerGroupID, Description, Visible, North, South, East, West)"
                     " VALUES (3, 1, 2, 'Lines', 1, 1e7, -1e7, 1e7, -1e7);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_stmt *obj = nullptr, *pt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Objects (ObjectID, LayerID, ObjectType, PointTableID, North, South, East, West) "
                       "VALUES (?, 3, 2, 1, 1e7, -1e7, 1e7, -1e7)",
                       -1, &obj, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO Points3d (ObjectID, PointID, X, Y, Z) VALUES (?, ?, ?, ?, ?)", -1, &pt,
                       nullptr);
    std::vector<std::tuple<int32_t, int, TMapPoint>> rows;
    for (int32_t id = 10; id < 310; ++id) {
      // Objects 10 to 309 make 300 objects. Object 20 gets no vertices and each of the others gets
      // 1 to 40.
      const int n = id == 20 ? 0 : int(rng() % 40) + 1;
      auto& points = objects[id];
      for (int k = 0; k < n; ++k) {
        // Every seventh Z is exactly zero. The other Z values are scaled down to magnitudes around
        // 1e-293, which only a bit-exact copy keeps.
        points.push_back({coord(rng), coord(rng), k % 7 == 0 ? 0.0 : coord(rng) * 1e-300});
        rows.emplace_back(id, k, points.back());
      }
      sqlite3_bind_int(obj, 1, id);
      ASSERT_EQ(sqlite3_step(obj), SQLITE_DONE);
      sqlite3_reset(obj);
    }
    // The shuffle means the conversion cannot rely on the order the rows were stored in. It has to
    // order the vertices by PointID.
    std::shuffle(rows.begin(), rows.end(), rng);
    for (const auto& [id, k, p] : rows) {
      sqlite3_bind_int(pt, 1, id);
      sqlite3_bind_int(pt, 2, k);
      sqlite3_bind_double(pt, 3, p.X);
      sqlite3_bind_double(pt, 4, p.Y);
      sqlite3_bind_double(pt, 5, p.Z);
      ASSERT_EQ(sqlite3_step(pt), SQLITE_DONE);
      sqlite3_reset(pt);
    }
    sqlite3_finalize(obj);
    sqlite3_finalize(pt);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    // All connections are closed so that the open below reads the file fresh.
    CloseAllConnections();
  }
  auto open = [&](TMapManager& manager, TMapDatabase& loader) { return OpenMappingDatabase(path, manager, loader); };
  {
    TMapDatabase loader;
    TMapManager manager;
    const TSchemaRunResult r = open(manager, loader);
    EXPECT_TRUE(r.Rebuilt.contains(QStringLiteral("Points3d"))) << r.Rebuilt.join(',').toStdString();
    EXPECT_TRUE(r.Failed.isEmpty()) << r.Failed.join(',').toStdString();
    // 300 objects minus object 20, which has no vertices, leave 299 packed rows.
    EXPECT_EQ(FetchValue(QStringLiteral("SELECT count(*) FROM Points3d")).toInt(), 299);  // the empty object has no row
    TMapLayer* layer = manager.GetMap(1)->FindLayerByName(QStringLiteral("Lines"));
    layer->EnsureLoaded();
    ASSERT_EQ(layer->ObjectCount(), 300);
    for (const auto& [id, points] : objects) {
      TMapObject* o = layer->FindObject(id);
      ASSERT_NE(o, nullptr);
      ASSERT_EQ(o->PointCount(), int(points.size())) << id;
      // Every vertex is compared bit for bit, in PointID order, against what was written.
      for (int k = 0; k < o->PointCount(); ++k) {
        const TMapPoint& p = o->Point(k);
        ASSERT_TRUE(SameBits(p.X, points[size_t(k)].X) && SameBits(p.Y, points[size_t(k)].Y) &&
                    SameBits(p.Z, points[size_t(k)].Z))
            << id << " " << k;
      }
    }
  }
  CloseAllConnections();
  {
    // The second time there is nothing to convert.
    TMapDatabase loader;
    TMapManager manager;
    // The schema text is captured on a separate connection before the second open, so the
    // comparison below sees whether that open changed anything.
    const QString before = [&] {
      OpenConnection(QStringLiteral("Peek"), path);
      const QString s = SchemaText(QStringLiteral("Peek"));
      CloseConnection(QStringLiteral("Peek"));
      return s;
    }();
    const TSchemaRunResult r = open(manager, loader);
    EXPECT_TRUE(r.Rebuilt.isEmpty());
    EXPECT_EQ(SchemaText(dbnames::MappingLocal), before);
    // Forced, the check finds the table as it should be.
    EXPECT_TRUE(ApplyDefinition(
                    dbnames::MappingLocal,
                    [] {
      // Reads the current definition unchanged, unlike OldDefinition.
      QFile f(SchemaDirectory() + QStringLiteral("/Mapping.ddf"));
      f.open(QIODevice::ReadOnly);
      return QString::fromUtf8(f.readAll()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
                    }(),
                    true)
                    .Rebuilt.isEmpty());
  }
  ClearConfigLocations();
  CloseAllConnections();
}

// ---- the spatial index ----------------------------------------------------------------------

struct Window {
  // A window with west greater than east wraps across the antimeridian. One with south above north
  // is empty.
  const char* name;
  double west, east, south, north;
};

// The reference test that the index results are checked against. It is inclusive at every edge, so
// boxes that only touch a window still meet it.
bool Meets(const TMapRect& box, const Window& w) {
  if (w.south > w.north) return false;  // no window at all
  auto spans = [&](double a, double b) { return box.East >= a && box.West <= b; };
  // A wrapped window is split into two spans. For 179.5..-179.5, a box at 179.8 meets the first
  // span and a box at -179.8 meets the second.
  const bool x = w.west <= w.east ? spans(w.west, w.east)
                                  : spans(w.west, std::numeric_limits<double>::max()) ||
                                        spans(-std::numeric_limits<double>::max(), w.east);
  return x && box.North >= w.south && box.South <= w.north;
}

struct SpatialIndexTest : DbFixture {
  sqlite3* Db() { return SqliteHandle(dbnames::MappingLocal); }

  // What a full scan of the object rows finds.
  std::set<int64_t> Scan(const Window& w) {
    std::set<int64_t> ids;
    QSqlQuery q = FetchSQL(QStringLiteral("SELECT ObjectID, West, East, South, North FROM Objects"));
    while (q.next()) {
      TBoundsEntry e{q.value(0).toLongLong(), q.value(1).toDouble(), q.value(2).toDouble(),
                     q.value(3).toDouble(),   q.value(4).toDouble(), !q.value(1).isNull()};
      if (Meets(IndexedBox(e), w)) ids.insert(e.ObjectID);
    }
    return ids;
  }
  // What the index finds, checked against the rows' own bounds as its users do.
  std::set<int64_t> Search(const Window& w) {
    std::set<int64_t> ids;
    // The index gives candidates, and each one is filtered against its own row. An id with no row
    // left is skipped.
    for (int64_t id : SearchSpatialIndex(Db(), w.west, w.east, w.south, w.north)) {
      QSqlQuery q =
          FetchSQL(QStringLiteral("SELECT West, East, South, North FROM Objects WHERE ObjectID=?"), {qlonglong(id)});
      if (!q.next()) continue;
      TBoundsEntry e{id,
                     q.value(0).toDouble(),
                     q.value(1).toDouble(),
                     q.value(2).toDouble(),
                     q.value(3).toDouble(),
                     !q.value(0).isNull()};
      if (Meets(IndexedBox(e), w)) ids.insert(id);
    }
    return ids;
  }
  void ExpectAgreement(const std::vector<Window>& windows) {
    // SQLite's R*Tree integrity check returns "ok" for a consistent index. The count comparison
    // that follows requires one index entry for each object row.
    EXPECT_EQ(FetchValue(QStringLiteral("SELECT rtreecheck('ObjectBounds')")).toString(), "ok");
    EXPECT_EQ(FetchValue(QStringLiteral("SELECT count(*) FROM ObjectBounds")).toLongLong(),
              FetchValue(QStringLiteral("SELECT count(*) FROM Objects")).toLongLong());
    for (const Window& w : windows) EXPECT_EQ(Search(w), Scan(w)) << w.name;
  }
};

TEST_F(SpatialIndexTest, AgreesWithAFullScanThroughBulkAndSingleChanges) {
  // A geographic map: small lines scattered over the globe, many near the antimeridian, a few
  // exactly on window edges, and objects whose stored bounds are empty.
  TMap* map = TMap::Create(*manager);
  map->Description = "World";
  TMapLayer* layer = map->AddLayerGroup("G")->AddLayer("L");
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> lon(-180, 180), lat(-85, 85), size(0, 0.5), edge(178, 180);
  auto addLine = [&](double x, double y, double w, double h) {
    TMapObject* o = TMapObject::Create(layer, otLine);
    o->AddPoint(x, y, 0);
    o->AddPoint(x + w, y + h, 0);
    return o;
  };
  for (int i = 0; i < 2600; ++i) {
    // Every fifth object lies 178 to 180 degrees from zero, alternating east and west, so the
    // wrapped windows have many objects to find.
    if (i % 5 == 0)
      addLine((i % 2 ? 1 : -1) * edge(rng), lat(rng), 0, size(rng));  // beside the antimeridian
    else
      addLine(lon(rng), lat(rng), size(rng), size(rng));
  }
  // This line runs from (10, 10) to (11, 11), so its corner touches the window that begins at 11,
  // 11.
  addLine(10, 10, 1, 1);                                 // edges exactly on the window "touching" below
  addLine(12.5, 12.5, 0, 0);                             // a single spot
  TMapObject* logo = TMapObject::Create(layer, otLogo);  // bounds never set: stored as the empty box
  logo->SetGeometryExternal(true);
  map->Save();
  const std::vector<Window> windows = {
      {"everything", -180, 180, -90, 90},
      {"touching a line's corner", 11, 12, 11, 12},
      {"touching the spot", 12.5, 13, 12, 12.5},
      {"a degree square", 30, 31, -20, -19},
      {"across the antimeridian", 179.5, -179.5, -30, 30},
      {"across the antimeridian, wide", 170, -170, -85, 85},
      {"east edge only", 179.9, 180, -85, 85},
      {"empty: south above north", 0, 10, 5, 4},
      {"empty: nothing there", 500, 600, 500, 600},
      {"a point window", 10.5, 10.5, 10.5, 10.5},
  };
  ExpectAgreement(windows);
  // The 520 objects beside the antimeridian all fall inside the 170..-170 window, so the count is
  // well above 300.
  EXPECT_EQ(Search(windows[5]).size() > 300, true);  // the wrapped window finds the edge objects

  // A small change goes entry by entry: moved, deleted and added objects.
  std::vector<TMapObject*> objects;
  for (TMapObject* o : layer->Objects()) objects.push_back(o);
  for (int i = 0; i < 30; ++i) {
    // Indexes 0 to 377 in steps of 13 are flipped across the antimeridian. Some of them, such as
    // 39, are also among the objects destroyed below.
    TMapObject* o = objects[size_t(i * 13)];
    o->EnsureLoaded();
    // EnsureLoaded comes first so that the vertex being read and moved is in memory.
    o->SetPointX(0, o->Point(0).X > 0 ? -179.9 : 179.9);
  }
  for (int i = 0; i < 20; ++i) objects[size_t(i * 17 + 5)]->Destroy();
  for (int i = 0; i < 10; ++i) addLine(-179.95, i, 0.01, 0.01);
  map->Save();
  ExpectAgreement(windows);

  // A large one packs the index again.
  for (TMapObject* o : layer->Objects()) {
    o->EnsureLoaded();
    // The logo has no points, and the PointCount check skips it.
    if (o->PointCount() > 0) o->SetPointY(0, -o->Point(0).Y);
  }
  map->Save();
  ExpectAgreement(windows);
  // Nothing may have been shown to the user during any of the saves.
  EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('\n').toStdString();
}

TEST_F(SpatialIndexTest, AnIndexLostOrMissingIsMadeAgainOnOpening) {
  TMap* map = TMap::Create(*manager);
  TMapLayer* layer = map->AddLayerGroup("G")->AddLayer("L");
  for (int i = 0; i < 50; ++i) {
    TMapObject* o = TMapObject::Create(layer, otPolygon);
    // Each triangle spans i to i + 1 on both axes.
    o->AddPoint(i, i, 0), o->AddPoint(i + 1, i, 0), o->AddPoint(i, i + 1, 0);
  }
  map->Save();
  ExecSQL(QStringLiteral("DROP TABLE ObjectBounds"));
  // The manager, the loader and all connections are dropped, so the reopen starts from the file
  // alone.
  manager.reset();
  loader.reset();
  ClearConfigLocations();
  CloseAllConnections();
  loader = std::make_unique<TMapDatabase>();
  manager = std::make_unique<TMapManager>();
  OpenMappingDatabase(path, *manager, *loader);
  ExpectAgreement({{"some", 10.5, 20.5, 0, 30}, {"none", 100, 200, 100, 200}});
  // A triangle meets the window when i + 1 >= 10.5 and i <= 20.5, which holds for i = 10 to 20: 11
  // objects.
  EXPECT_EQ(Search({"some", 10.5, 20.5, 0, 30}).size(), 11u);
}

}  // namespace
}  // namespace trevanix::test
